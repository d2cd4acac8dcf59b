#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2154 # tgz, deb, rpm and the like are set by package_names
# shellcheck disable=SC2153 # VERSION, CONFIG and the like come from ctest
# What the packages of the build under test say of the libraries its
# binary holds or loads: the SBOM, the .deb's fields, the .rpm's License,
# the notice and the licence texts. Each expected value comes from the
# system (the link map, dpkg, readelf), never from the output under test.

load common
load packaging

# The real paths of the files the link map names with an archive member,
# or as a whole start file, but for num_comps's own objects: read here
# with grep, not as the packaging reads it.
mapped_files() {
  local map=$NUM_COMPS.map
  {
    grep -oE '[^ ()]+\.a\([^)]+\)' "$map" | sed 's/(.*//'
    grep -oE '^LOAD [^ ]+\.o$' "$map" | sed 's/^LOAD //'
  } | (cd "$BUILD_DIR" && xargs -d '\n' realpath) | grep -vxFf <(xargs -d '\n' realpath <"$NUM_COMPS.objects") | LC_ALL=C sort -u
}

# The source package and its version that dpkg says the file $1 came from,
# by the path given or by the other half of a merged /usr, under which
# Debian 12 registers many libraries.
source_of() {
  local path package
  for path in "$1" "/usr${1#/usr}" "${1#/usr}"; do
    package=$(dpkg -S "$path" 2>/dev/null | sed -n '$s/: .*//p') && [ -n "$package" ] && break
  done
  dpkg-query -W -f='${source:Package} ${source:Version}\n' "$package"
}

@test "the SBOM is valid CycloneDX and names each file the binary holds or loads, as the distribution knows it" {
  sbom "$PKG/num_comps-$VERSION.cdx.json"
  cat "$BATS_TEST_TMPDIR/sbom"
  # The application, by the hash of the program that every package ships.
  local sha256
  sha256=$(tar -xOzf "$tgz" "num_comps-$VERSION-Linux/$BINDIR/num_comps" | sha256sum | cut -d' ' -f1)
  grep -qx "application num_comps $VERSION $sha256 declared MIT" "$BATS_TEST_TMPDIR/sbom"
  if [ -z "$NO_DEB" ]; then
    [ "$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/$BINDIR/num_comps" | sha256sum | cut -d' ' -f1)" = "$sha256" ]
  fi
  # The files the link copied code from (GNU ld's map, as the README's
  # build writes it), and those the binary loads, as the loader finds them.
  if LC_ALL=C grep -q '^Archive member included' "$NUM_COMPS.map"; then
    diff <(mapped_files) <(awk '$1 == "library" && $4 == "static" { print $6 }' "$BATS_TEST_TMPDIR/sbom" | LC_ALL=C sort -u)
  fi
  if [ "$EXPECT_STATIC" = ON ]; then
    awk '$1 == "library" && $6 ~ /\/libc\.a$/ { found = 1 } END { exit !found }' "$BATS_TEST_TMPDIR/sbom"
    run grep '^library .* dynamic ' "$BATS_TEST_TMPDIR/sbom"
    [ "$status" -eq 1 ]
  else
    LC_ALL=C ldd "$NUM_COMPS" | grep -oE '/[^ ]+' | xargs realpath | LC_ALL=C sort -u >"$BATS_TEST_TMPDIR/loaded"
    awk '$1 == "library" && $4 == "dynamic" { print $6 }' "$BATS_TEST_TMPDIR/sbom" | xargs realpath |
      LC_ALL=C sort -u | diff "$BATS_TEST_TMPDIR/loaded" -
  fi
  # Each file belongs to the component of the source package that dpkg
  # says it came from, at that version; the libraries' licences are
  # concluded, num_comps's own declared.
  command -v dpkg >/dev/null || skip "no dpkg on this host to trace the linked files with"
  local component file source version
  while read -r _ component _ _ _ file _; do
    read -r source version < <(source_of "$file")
    [ "$component" = "$source" ]
    grep -q "^component $source $version deb " "$BATS_TEST_TMPDIR/sbom"
  done < <(grep '^library ' "$BATS_TEST_TMPDIR/sbom")
  run awk '($1 == "component" || $1 == "library") && !/ concluded /' "$BATS_TEST_TMPDIR/sbom"
  [ -z "$output" ]
}

@test "the SBOM names the distribution, its supplier and its tools" {
  sbom "$PKG/num_comps-$VERSION.cdx.json"
  local id release
  # shellcheck source=/dev/null
  read -r id release < <(. /etc/os-release 2>/dev/null || . /usr/lib/os-release && echo "$ID ${VERSION_ID:--}")
  grep -qx "os $id $release" "$BATS_TEST_TMPDIR/sbom"
  [ "$(grep -c '^os ' "$BATS_TEST_TMPDIR/sbom")" -eq 1 ]
  run awk -v ns="$id" -v d="$id-$release" '$1 == "component" && ($5 != ns || $6 != d)' "$BATS_TEST_TMPDIR/sbom"
  [ -z "$output" ]
  grep -qx "supplier num_comps maintainers" "$BATS_TEST_TMPDIR/sbom"
  grep -qx "tool cmake $("$CMAKE_COMMAND" --version | sed -n '1s/.* //p')" "$BATS_TEST_TMPDIR/sbom"
}

# Packages the build under test, from its CPackConfig, into
# $BATS_TEST_TMPDIR/out on a host whose os-release says ID $1 and
# VERSION_ID $2, and reads that SBOM.
emulate_os() {
  os_release_of "$1" "$2"
  emulate --os "$BATS_TEST_TMPDIR/os-release" "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" \
    -C "$CONFIG" -B "$BATS_TEST_TMPDIR/out" >/dev/null
  sbom "$BATS_TEST_TMPDIR/out/num_comps-$VERSION.cdx.json"
}

@test "on Ubuntu the SBOM is in Ubuntu's namespace, for its release, with a serial of its own, and the rest is what dpkg says" {
  sbom "$PKG/num_comps-$VERSION.cdx.json"
  local serial
  serial=$(sed -n 's/^serial //p' "$BATS_TEST_TMPDIR/sbom")
  [[ "$serial" =~ ^urn:uuid:[0-9a-f-]{36}$ ]]
  emulate_os ubuntu 22.04
  # A document that differs only in the distribution it names.
  [ "$(sed -n 's/^serial //p' "$BATS_TEST_TMPDIR/sbom")" != "$serial" ]
  cat "$BATS_TEST_TMPDIR/sbom"
  grep -qx 'os ubuntu 22.04' "$BATS_TEST_TMPDIR/sbom"
  grep -q '^component ' "$BATS_TEST_TMPDIR/sbom"
  run awk '$1 == "component" && ($5 != "ubuntu" || $6 != "ubuntu-22.04")' "$BATS_TEST_TMPDIR/sbom"
  [ -z "$output" ]
  declarations "$PKG" "$deb_arch" | grep -v '^os \|^component ' >"$BATS_TEST_TMPDIR/debian.txt"
  declarations "$BATS_TEST_TMPDIR/out" "$deb_arch" | grep -v '^os \|^component ' | diff "$BATS_TEST_TMPDIR/debian.txt" -
}

@test "the packages name the libraries the linker copied in, with their licences, texts and a notice" {
  declarations "$PKG" "$deb_arch" >"$BATS_TEST_TMPDIR/declared.txt"
  cat "$BATS_TEST_TMPDIR/declared.txt"
  local doc=$BATS_TEST_TMPDIR/declared/num_comps-$VERSION-Linux/$DOCDIR
  cmp "$SOURCE_DIR/LICENSES/MIT.txt" "$doc/LICENSE"
  # Every text the notice names travels with it.
  local text
  for text in $(sed -n 's/^  Texts: *//p' "$doc/NOTICE" | tr -d ,); do
    [ -s "$doc/$text" ]
  done
  [ -z "$NO_DEB" ] || return 0
  local glibc
  glibc=$(dpkg-query -W -f='${source:Version}' libc6-dev)
  if [ "$EXPECT_STATIC" = ON ]; then
    # The C library's LGPL asks that its source be kept: Built-Using, in
    # the .rpm's License, in the notice with the source the release
    # carries; the GCC runtime's exception frees the program of its terms.
    [ "$(dpkg-deb --field "$deb" Built-Using)" = "glibc (= $glibc)" ]
    [[ "$(dpkg-deb --field "$deb" Static-Built-Using)" == "gcc-"*" (= "*")" ]]
    grep -qxF -- "- glibc $glibc" "$doc/NOTICE"
    grep -A1 -F "(libc.a, " "$doc/NOTICE" | grep -q 'LGPL-2.1-or-later'
    grep -qF "num_comps-$VERSION-linked-sources.tar" "$doc/NOTICE"
    cmp "$SOURCE_DIR/packaging/licences/LGPL-2.1.txt" "$doc/LGPL-2.1.txt"
    [ -n "$NO_RPM" ] || [[ "$(LC_ALL=C rpm -qp --qf '%{LICENSE}' - <"$rpm")" == "MIT AND LGPL-2.1-or-later"* ]]
  else
    # A dynamic binary loads the C library: Depends names its package, at
    # the version its symbols file gives for the newest symbol version the
    # binary requires of it; nothing of it is copied in.
    [ -z "$(dpkg-deb --field "$deb" Built-Using)" ]
    local newest
    newest=$(LC_ALL=C readelf -VW "$NUM_COMPS" | sed -n 's/.*Name: \(GLIBC_[^ ]*\) .*/\1/p' | while read -r node; do
      sed -n "s/^ $node@$node \([^ ]*\)$/\1/p" "$(dpkg-query --control-path libc6 symbols)"
    done | sort -V | tail -n 1)
    [ -n "$newest" ]
    [[ ", $(dpkg-deb --field "$deb" Depends), " == *", libc6 (>= $newest), "* ]]
    depends_cover_shlibdeps "$NUM_COMPS" "$deb"
    [ -n "$NO_RPM" ] || [[ "$(LC_ALL=C rpm -qp --qf '%{LICENSE}' - <"$rpm")" != *LGPL* ]]
  fi
  # The .deb tells the same: its notice beside Debian's copyright file,
  # which holds num_comps's own licence there.
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/$DATAROOTDIR/doc/num-comps/NOTICE" |
    diff <(sed '1s/, in LICENSE\. /, in copyright. /' "$doc/NOTICE") -
  if [ -z "$NO_RPM" ]; then
    diff <(find "$doc" -type f -printf "/usr/$DATAROOTDIR/licenses/num_comps/%f\n" | LC_ALL=C sort) \
      <(LC_ALL=C rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' - <"$rpm" | sed -n 's/^l //p' | LC_ALL=C sort)
  fi
}
