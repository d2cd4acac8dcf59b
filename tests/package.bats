#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # VERSION, CONFIG and the like come from ctest
# Packages the build tree as a distribution would, with cpack, then runs
# and reads what came out: the binary packages and the source release.

load common

setup_file() {
  export LC_ALL=C # until these tests set it per command
  : "${BUILD_DIR:?set BUILD_DIR to the build tree}"
  # Packed under the tightest umask in use, so that any mode or owner taken
  # from the disk rather than set shows up below.
  export PKG=$BATS_FILE_TMPDIR/pkg
  (umask 077 && "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -C "$CONFIG" -B "$PKG" >/dev/null &&
    "$CPACK_COMMAND" --config "$BUILD_DIR/CPackSourceConfig.cmake" -B "$PKG/source" >/dev/null)
}

setup() {
  printf '0\n' >"$BATS_TEST_TMPDIR/expected"
  tgz=$PKG/num_comps-$VERSION-Linux.tar.gz
  deb=$PKG/num-comps_${VERSION}_amd64.deb
  rpm=$PKG/num_comps-$VERSION-1.x86_64.rpm
  src=$PKG/source/num_comps-$VERSION.tar.gz
}


deb_made() { [ -z "$NO_DEB" ] || skip "no .deb on this host: $NO_DEB"; }
rpm_made() { [ -z "$NO_RPM" ] || skip "no .rpm on this host: $NO_RPM"; }

# Reads "mode owner path" lines: every entry must be root's, directories
# and programs 0755, other files 0644.
assert_standard_entries() {
  awk '{
    want = $1 ~ /^d/ ? "drwxr-xr-x" : $3 ~ /(bin\/num_comps|\.ci\/(run|install)|\.sh)$/ ? "-rwxr-xr-x" : "-rw-r--r--"
    if ($1 != want || $2 != "root/root") { print "bad entry: " $0; bad = 1 }
    n++
  } END { exit bad || !n }'
}

# A tarball's entries: standard, with owner 0/0 by number too, and in name
# order rather than the file system's: a directory's entries sorted, each
# directory's contents right after it.
assert_standard_tar() {
  tar -tvf - <"$1" | awk '{ print $1, $2, $6 }' | assert_standard_entries
  tar --numeric-owner -tvf - <"$1" | awk '$2 != "0/0" { print "bad owner: " $0; bad = 1 } END { exit bad }'
  tar -tf - <"$1" | tr / '\001' | sort -c
}

@test "makes each package this host can, each with its checksum" {
  local made=("$tgz")
  [[ " $PACKAGES " == *" DEB "* ]] && made+=("$deb")
  [[ " $PACKAGES " == *" RPM "* ]] && made+=("$rpm")
  ls "${made[@]}"
  [ "$(find "$PKG" -maxdepth 1 \( -name '*.tar.gz' -o -name '*.deb' -o -name '*.rpm' \) | wc -l)" -eq "${#made[@]}" ]
  (cd "$PKG" && sha256sum --quiet -c ./*.sha256)
}

@test "the .tar.gz holds the program, its man page and licence, in standard entries" {
  run tar -tzf "$tgz"
  [[ "$output" == *"/$BINDIR/num_comps"* ]]
  [[ "$output" == *"/$MANDIR/man1/num_comps.1.gz"* ]]
  [[ "$output" == *"/$DOCDIR/LICENSE"* ]]
  gzip -dc "$tgz" >"$BATS_TEST_TMPDIR/tar"
  assert_standard_tar "$BATS_TEST_TMPDIR/tar"
}

@test "the README's extraction over /usr/local leaves its directories as they were" {
  # A /usr/local as Debian long made it: group staff, setgid and group
  # writable, and old.
  local usr=$BATS_TEST_TMPDIR/usr/local group
  group=$( [ "$(id -u)" -eq 0 ] && echo staff || id -gn)
  mkdir -p "$usr/$BINDIR" "$usr/$MANDIR/man1" "$usr/$DATAROOTDIR/doc"
  chgrp -R "$group" "$usr"
  chmod -R 2775 "$usr"
  find "$usr" -exec touch -d 2001-01-01 {} +
  local before
  before=$(cd "$usr" && stat -c '%A %G %y %n' . "$DATAROOTDIR" "$MANDIR")

  tar -xzf "$tgz" --no-overwrite-dir --touch --strip-components=1 -C "$usr"

  "$usr/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  # Those gained no entry, so even their times stand; bin and man1 gained
  # one, so only their modes and groups are compared.
  [ "$(cd "$usr" && stat -c '%A %G %y %n' . "$DATAROOTDIR" "$MANDIR")" = "$before" ]
  [ "$(cd "$usr" && stat -c '%A %G' "$BINDIR" "$MANDIR/man1" "$DATAROOTDIR/doc" | sort -u)" = "drwxrwsr-x $group" ]
}

@test "the .deb has standard entries, is lintian-clean and says one version everywhere" {
  deb_made
  need lintian
  { dpkg-deb --fsys-tarfile "$deb" | tar -tv
    dpkg-deb --ctrl-tarfile "$deb" | tar -tv; } | awk '{ print $1, $2, $6 }' | assert_standard_entries
  dpkg-deb --fsys-tarfile "$deb" | tar --numeric-owner -tv |
    awk '$2 != "0/0" { print "bad owner: " $0; bad = 1 } END { exit bad }'
  # The .deb's own ar members: readable by all, owned by 0.
  ar tv "$deb" | awk '!/^rw-r--r-- 0\/0 / { print "bad member: " $0; bad = 1 } END { exit bad }'

  # Errors and warnings fail; pedantic and info tags are shown only.
  run lintian --pedantic --info --fail-on error,warning "$deb"
  echo "$output"
  [ "$status" -eq 0 ]

  local root=$BATS_TEST_TMPDIR/root
  dpkg-deb --extract "$deb" "$root"
  "$root/usr/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  [ "$(dpkg-deb --field "$deb" Version)" = "$VERSION" ]
  local doc=$root/usr/$DATAROOTDIR/doc/num-comps
  [[ "$(zcat "$doc/changelog.gz")" == "num-comps ($VERSION) "* ]]
  grep -qx 'License: Expat' "$doc/copyright"
  # Its text is the licence's, as Debian's copyright format indents it.
  sed -n '/^Permission/,$p' "$SOURCE_DIR/LICENSES/MIT.txt" | sed 's/^$/./; s/^/ /' >"$BATS_TEST_TMPDIR/text"
  sed -n '/^ Permission/,$p' "$doc/copyright" | diff "$BATS_TEST_TMPDIR/text" -
}

@test "a static .deb holds the C library of this system, a dynamic one depends on it" {
  deb_made
  if [ "$EXPECT_STATIC" = ON ]; then
    [[ "$(dpkg-deb --field "$deb" Built-Using)" == *"glibc (= $(dpkg-query -W -f='${source:Version}' libc6-dev))"* ]]
  else
    [ -z "$(dpkg-deb --field "$deb" Built-Using Static-Built-Using)" ]
    [[ "$(dpkg-deb --field "$deb" Depends)" == *libc6* ]]
  fi
}

@test "the .rpm has standard entries, runs from its payload, and is rpmlint-clean" {
  rpm_made
  need rpm2cpio cpio rpmlint
  rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$rpm" |
    assert_standard_entries
  local root=$BATS_TEST_TMPDIR/rpmroot
  mkdir "$root"
  rpm2cpio "$rpm" | (cd "$root" && cpio -idm --quiet)
  "$root/usr/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  cmp "$SOURCE_DIR/LICENSES/MIT.txt" "$root/usr/$DATAROOTDIR/licenses/num_comps/LICENSE"
  [ -s "$root/usr/$MANDIR/man1/num_comps.1.gz" ]
  run rpm -qp --changelog "$rpm"
  [[ "${lines[0]}" == "* "*" - $VERSION-1" ]]

  run rpmlint -c "$SOURCE_DIR/packaging/rpmlint.toml" "$rpm"
  echo "$output"
  [ "$status" -eq 0 ]
  [[ "${lines[-1]}" == *' 0 errors, 0 warnings,'* ]]
}

@test "the .rpm installs into an empty root" {
  rpm_made
  # rpm changes root to install, which only root may do everywhere.
  [ "$(id -u)" -eq 0 ] || skip "installing into another root needs root"
  local root=$BATS_TEST_TMPDIR/rpmroot
  mkdir "$root"
  rpm --root "$root" --dbpath /rpmdb --initdb
  rpm --root "$root" --dbpath /rpmdb -i --nodeps "$rpm"
  "$root/usr/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
}

@test "the source release holds what git tracks, in standard entries dated by the changelog" {
  [ "$(find "$PKG/source" -maxdepth 1 -type f -printf '%f\n' | sort)" = \
    "$(printf '%s\n' "${src##*/}" "${src##*/}.sha256")" ]
  gzip -dc "$src" >"$BATS_TEST_TMPDIR/tar"
  assert_standard_tar "$BATS_TEST_TMPDIR/tar"
  tar -tf "$BATS_TEST_TMPDIR/tar" | sed -n "s|^num_comps-$VERSION/||p" | grep -v '/$' | grep . \
    >"$BATS_TEST_TMPDIR/members"
  if git -C "$SOURCE_DIR" rev-parse --show-toplevel >/dev/null 2>&1; then
    sort "$BATS_TEST_TMPDIR/members" | diff <(git -C "$SOURCE_DIR" ls-tree -r --name-only HEAD | sort) -
  else
    grep -qx CMakeLists.txt "$BATS_TEST_TMPDIR/members"
  fi
  local when
  when=$(sed -n 's/^## [^ ]* (\(.*\))$/\1/p' "$SOURCE_DIR/CHANGELOG.md" | head -n 1)
  when=$(TZ=UTC0 date -d "$when" '+%F %R')
  TZ=UTC0 tar -tvf "$BATS_TEST_TMPDIR/tar" |
    awk -v d="$when" '$4 " " $5 != d { print "bad date: " $0; bad = 1 } END { exit bad }'
}

@test "cpack -G with any other generator stops before writing anything, naming the command to use" {
  local out=$BATS_TEST_TMPDIR/out row config generator
  for row in CPackConfig:TGZ CPackConfig:DEB CPackConfig:RPM 'CPackConfig:TGZ;DEB' CPackConfig:ZIP \
    CPackSourceConfig:TXZ 'CPackSourceConfig:DEB;TGZ'; do
    IFS=: read -r config generator <<<"$row"
    run "$CPACK_COMMAND" --config "$BUILD_DIR/$config.cmake" -C "$CONFIG" -G "$generator" -B "$out"
    [ "$status" -ne 0 ]
    # shellcheck disable=SC2016 # the backquotes are the message's own
    [[ "$(unwrap)" == *'Run `cpack` with no -G'* || "$(unwrap)" == *'--target package_source`'* ]]
    [ ! -e "$out" ]
  done
}

# Validates the SBOM in $1 with the CycloneDX project's own library and
# writes what it says, a line a fact, to $BATS_TEST_TMPDIR/sbom.
sbom() {
  need node npm
  NODE_PATH=$(npm root -g) node "$SOURCE_DIR/tests/sbom.cjs" "$1" >"$BATS_TEST_TMPDIR/sbom"
}

# The source package and its version that the file $1 came from, by dpkg.
source_of() {
  dpkg-query -W -f='${source:Package} ${source:Version}\n' "$(dpkg -S "$1" | sed 's/: .*//')"
}

# The distribution this host says it is, as "ID VERSION_ID".
os_release() {
  # shellcheck source=/dev/null
  (. /etc/os-release 2>/dev/null || . /usr/lib/os-release && echo "$ID ${VERSION_ID:--}")
}

@test "the SBOM is valid CycloneDX and names what the binary holds, as the distribution knows it" {
  sbom "$PKG/num_comps-$VERSION.cdx.json"
  cat "$BATS_TEST_TMPDIR/sbom"
  # The application, by the hash of the program that every package ships.
  local sha256
  sha256=$(tar -xOzf "$tgz" "num_comps-$VERSION-Linux/$BINDIR/num_comps" | sha256sum | cut -d' ' -f1)
  grep -qx "application num_comps $VERSION $sha256" "$BATS_TEST_TMPDIR/sbom"
  if [ -z "$NO_DEB" ]; then
    [ "$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/$BINDIR/num_comps" | sha256sum | cut -d' ' -f1)" = "$sha256" ]
  fi
  # The distribution, which scanners match security data by, and every
  # package URL in its namespace, with its release.
  local id release
  read -r id release < <(os_release)
  grep -qx "os $id $release" "$BATS_TEST_TMPDIR/sbom"
  [ "$(grep -c '^os ' "$BATS_TEST_TMPDIR/sbom")" -eq 1 ]
  run awk -v ns="$id" -v d="$id-$release" '$1 == "component" && ($7 != ns || $8 != d)' "$BATS_TEST_TMPDIR/sbom"
  [ -z "$output" ]
  # Each linked file belongs to the component of its source package, at
  # the version installed; the C library's archive is among them.
  command -v dpkg >/dev/null || skip "no dpkg on this host to trace the linked files with"
  grep -q '^file /.*/libc\.a ' "$BATS_TEST_TMPDIR/sbom" || [ "$EXPECT_STATIC" != ON ]
  local file name source version
  while read -r _ file name; do
    read -r source version < <(source_of "$file")
    grep -q "^component $source $version static " "$BATS_TEST_TMPDIR/sbom"
    [ "$source" = "$name" ]
  done < <(grep '^file ' "$BATS_TEST_TMPDIR/sbom")
  # A dynamic binary loads the C library's runtime package instead.
  if [ "$EXPECT_STATIC" != ON ]; then
    grep -q "^component libc6 $(dpkg-query -W -f='${Version}' libc6) dynamic 0 deb " "$BATS_TEST_TMPDIR/sbom"
  fi
}

# What the packages in $1 declare of the binary, a line a fact: the SBOM
# but for the binary's hash, the .deb's fields, the .rpm's License, and
# the licence files with their checksums.
declarations() {
  sbom "$1/num_comps-$VERSION.cdx.json"
  grep -v '^application ' "$BATS_TEST_TMPDIR/sbom"
  [ -n "$NO_DEB" ] || dpkg-deb --field "$1/num-comps_${VERSION}_amd64.deb" Built-Using Static-Built-Using Depends
  [ -n "$NO_RPM" ] || rpm -qp --qf 'License: %{LICENSE}\n' "$1/num_comps-$VERSION-1.x86_64.rpm"
  rm -rf "$BATS_TEST_TMPDIR/declared"
  mkdir "$BATS_TEST_TMPDIR/declared"
  tar -xzf "$1/num_comps-$VERSION-Linux.tar.gz" -C "$BATS_TEST_TMPDIR/declared"
  (cd "$BATS_TEST_TMPDIR/declared/num_comps-$VERSION-Linux/$DOCDIR" && sha256sum -- *)
}

@test "the packages name the libraries in the binary, and carry their licences and a notice" {
  declarations "$PKG" >"$BATS_TEST_TMPDIR/declared.txt"
  cat "$BATS_TEST_TMPDIR/declared.txt"
  local doc=$BATS_TEST_TMPDIR/declared/num_comps-$VERSION-Linux/$DOCDIR
  cmp "$SOURCE_DIR/LICENSES/MIT.txt" "$doc/LICENSE"
  if [ "$EXPECT_STATIC" != ON ]; then
    # Only start files are linked in: nothing to declare but MIT.
    [ "$(ls "$doc")" = LICENSE ]
    [ -n "$NO_RPM" ] || [ "$(rpm -qp --qf '%{LICENSE}' "$rpm")" = MIT ]
    return
  fi
  # The reviewed conclusions, as Debian 12's glibc and GCC give them: the
  # LGPL binds the binary, the GCC runtime's exception frees it.
  local glibc gcc
  glibc=$(awk '$1 == "component" && $2 == "glibc" { print $3 }' "$BATS_TEST_TMPDIR/sbom")
  gcc=$(awk '$1 == "component" && $2 ~ /^gcc(-[0-9]+)?$/ { print $2, $3 }' "$BATS_TEST_TMPDIR/sbom")
  [ -n "$glibc" ] && [ -n "$gcc" ]
  grep -qx "component glibc $glibc static [1-9][0-9]* .* LGPL-2.1-or-later" "$BATS_TEST_TMPDIR/sbom"
  grep -qx "component ${gcc% *} ${gcc#* } static [1-9][0-9]* .* GPL-3.0-or-later WITH GCC-exception-3.1" \
    "$BATS_TEST_TMPDIR/sbom"
  # Each library's texts, from the tree whatever the host, a notice naming
  # each with its version, licence and source, and the copyright file
  # where the host is Debian's.
  cmp "$SOURCE_DIR/packaging/licences/LGPL-2.1.txt" "$doc/LGPL-2.1.txt"
  cmp "$SOURCE_DIR/packaging/licences/GPL-3.0.txt" "$doc/GPL-3.0.txt"
  cmp "$SOURCE_DIR/packaging/licences/GCC-exception-3.1.txt" "$doc/GCC-exception-3.1.txt"
  grep -qxF -- "- glibc $glibc, under LGPL-2.1-or-later" "$doc/NOTICE"
  grep -qxF -- "- $gcc, under GPL-3.0-or-later WITH GCC-exception-3.1" "$doc/NOTICE"
  run grep -c '^  Source: the source package ' "$doc/NOTICE"
  [ "$output" -eq 2 ]
  if command -v dpkg >/dev/null; then
    grep -qF "apt-get source glibc=$glibc" "$doc/NOTICE"
    [ -s "$doc/glibc.copyright" ] && [ -s "$doc/${gcc% *}.copyright" ]
  fi
  if [ -z "$NO_RPM" ]; then
    [ "$(rpm -qp --qf '%{LICENSE}' "$rpm")" = "MIT AND LGPL-2.1-or-later" ]
    diff <(find "$doc" -type f -printf "/usr/$DATAROOTDIR/licenses/num_comps/%f\n" | sort) \
      <(rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm" | sed -n 's/^l //p' | sort)
  fi
  if [ -z "$NO_DEB" ]; then
    [ "$(dpkg-deb --field "$deb" Built-Using)" = "glibc (= $glibc)" ]
    [ "$(dpkg-deb --field "$deb" Static-Built-Using)" = "${gcc% *} (= ${gcc#* })" ]
  fi
}

# Configures and builds a tree in $1 as this one is configured, but for any
# -D options that follow, so that its packages can be compared with these;
# from the source tree in $SOURCE, if set. What configuring said is kept in
# $1.configure.log.
configure_like_this() {
  local dir=$1 source=${SOURCE:-$SOURCE_DIR}
  shift
  mkdir -p "$dir"
  local -a options
  mapfile -t options < <("$CMAKE_COMMAND" -LA -N "$BUILD_DIR" | sed -n \
    -e 's/^\(CMAKE_CXX_COMPILER\):FILEPATH=/-D\1=/p' -e 's/^\([A-Za-z_]*\):\(STRING\|BOOL\|PATH\)=/-D\1=/p')
  "$CMAKE_COMMAND" -S "$source" -B "$dir" -G "$GENERATOR" "${options[@]}" "$@" >"$dir.configure.log" &&
    "$CMAKE_COMMAND" --build "$dir" --config "$CONFIG" >/dev/null
}

# The names and checksums of the packages in $1.
sums() { (cd "$1" && sha256sum -- *.tar.gz *.deb *.rpm 2>/dev/null); }

@test "packs the same bytes from an odd path, with HOME nowhere" {
  [ "$EXPECT_SANITIZE" != ON ] || skip "g++ 12's sanitizers keep the source file's full path in the binary"
  # A build tree under a name with a space, a quote, a "$" and a "[", packed
  # into another, with no home directory at all.
  local odd="$BATS_TEST_TMPDIR/it's \$HOME [1]" home=$BATS_TEST_TMPDIR/nowhere
  configure_like_this "$odd/build"
  (cd "$odd/build" && HOME=$home "$CPACK_COMMAND" -C "$CONFIG" -B "$odd/out 2" >/dev/null)
  [ "$(sums "$odd/out 2")" = "$(sums "$PKG")" ]
  [ ! -e "$home" ]
}

@test "stamps every entry of every package with SOURCE_DATE_EPOCH" {
  local out=$BATS_TEST_TMPDIR/epoch when='1970-01-02 00:00:00'
  SOURCE_DATE_EPOCH=86400 "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -C "$CONFIG" -B "$out" >/dev/null
  SOURCE_DATE_EPOCH=86400 "$CPACK_COMMAND" --config "$BUILD_DIR/CPackSourceConfig.cmake" -B "$out/source" >/dev/null
  # "date time name" lines, in UTC, from every archive's listing.
  {
    TZ=UTC0 tar --full-time -tvzf "$out/num_comps-$VERSION-Linux.tar.gz"
    TZ=UTC0 tar --full-time -tvzf "$out/source/num_comps-$VERSION.tar.gz"
    if [ -z "$NO_DEB" ]; then
      dpkg-deb --fsys-tarfile "$out/num-comps_${VERSION}_amd64.deb" | TZ=UTC0 tar --full-time -tv
      dpkg-deb --ctrl-tarfile "$out/num-comps_${VERSION}_amd64.deb" | TZ=UTC0 tar --full-time -tv
    fi
  } | awk '{ print $4, $5, $6 }' >"$BATS_TEST_TMPDIR/times"
  if [ -z "$NO_DEB" ]; then
    # The .deb's own ar members.
    TZ=UTC0 ar tv "$out/num-comps_${VERSION}_amd64.deb" | awk '{ print $4, $5, $6, $7, $8 }' |
      while read -r month day clock year name; do
        echo "$(TZ=UTC0 date -d "$month $day $year $clock" '+%F %T') $name"
      done >>"$BATS_TEST_TMPDIR/times"
  fi
  if [ -z "$NO_RPM" ]; then
    rpm -qp --qf '[%{FILEMTIMES} %{FILENAMES}\n]%{BUILDTIME} buildtime\n' "$out/num_comps-$VERSION-1.x86_64.rpm" |
      while read -r seconds name; do
        echo "$(TZ=UTC0 date -d "@$seconds" '+%F %T') $name"
      done >>"$BATS_TEST_TMPDIR/times"
  fi
  grep -q '"timestamp" *: *"1970-01-02T00:00:00Z"' "$out/num_comps-$VERSION.cdx.json"
  [ "$(wc -l <"$BATS_TEST_TMPDIR/times")" -gt 20 ]
  run grep -v "^$when " "$BATS_TEST_TMPDIR/times"
  echo "$output"
  [ -z "$output" ]
}

@test "refuses a SOURCE_DATE_EPOCH that is not one, naming it, and makes nothing" {
  local epoch out=$BATS_TEST_TMPDIR/out
  for epoch in '' abc -1 1.5 ' 1' 4294967296; do
    run env SOURCE_DATE_EPOCH="$epoch" "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" \
      -C "$CONFIG" -B "$out"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"SOURCE_DATE_EPOCH is \"$epoch\""* ]]
    [ ! -e "$out" ]
  done
}

# Runs the rest of its arguments on a host like this one but for what the
# options change, in a mount namespace of this test's own:
#   --hide GLOB  the commands in /usr/bin that match GLOB are whited out
#   --os FILE    FILE is the os-release
#   --etc DIR    DIR's files are laid over /etc
emulate() {
  local hide='' os='' etc='' tool
  while [[ "$1" == --* ]]; do
    case $1 in
      --hide) hide=$BATS_TEST_TMPDIR/hidden && rm -rf "$hide" && mkdir "$hide" &&
        for tool in /usr/bin/$2; do mknod "$hide/${tool##*/}" c 0 0; done ;;
      --os) os=$2 ;;
      --etc) etc=$2 ;;
    esac
    shift 2
  done
  # shellcheck disable=SC2016 # the quoted script is the inner shell's
  unshare --mount sh -c 'set -e
    [ -z "$1" ] || mount -t overlay overlay -o "lowerdir=$1:/usr/bin" /usr/bin
    [ -z "$2" ] || mount --bind "$2" /usr/lib/os-release
    [ -z "$3" ] || mount -t overlay overlay -o "lowerdir=$3:/etc" /etc
    shift 3 && exec "$@"' - "$hide" "$os" "$etc" "$@"
}

# Configures, builds and packages a tree like this one in $BATS_TEST_TMPDIR,
# its packages in out/, on a host changed as emulate's options say.
package_on() {
  rm -rf "$BATS_TEST_TMPDIR"/{build,out}
  emulate "$@" bash -c "$(declare -f configure_like_this); configure_like_this \"\$1\" &&
    cd \"\$1\" && \"\$2\" -C \"\$3\" -B \"\$4\"" - "$BATS_TEST_TMPDIR/build" "$CPACK_COMMAND" "$CONFIG" \
    "$BATS_TEST_TMPDIR/out"
}

@test "a host without rpm gets the other packages, and is told why; one where no package manager knows the linked files gets none" {
  [ "$(id -u)" -eq 0 ] || skip "emulating another host takes a mount namespace, so root"
  local reason='rpmbuild is missing (Debian package rpm, Fedora rpm-build)'
  run package_on --hide 'rpm*'
  echo "$output"
  [ "$status" -eq 0 ]
  [[ "$output" == *"Left out the RPM package: $reason"* ]]
  # The packages it did make are these, byte for byte.
  [ -n "$(sums "$BATS_TEST_TMPDIR/out")" ]
  sums "$BATS_TEST_TMPDIR/out" | while read -r sum name; do
    grep -qx "$sum  $name" <(sums "$PKG")
  done
  # Asking for the format there stops at configure time.
  run emulate --hide 'rpm*' "$CMAKE_COMMAND" -D NUM_COMPS_PACKAGES="TGZ;RPM" "$BATS_TEST_TMPDIR/build"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"NUM_COMPS_PACKAGES asks for RPM, but $reason"* ]]

  # Without dpkg, and with no rpm database that owns them, nothing says
  # where the linked files came from or under what licence: cpack stops,
  # naming one, and makes no package.
  run package_on --hide 'dpkg*'
  echo "$output"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"num_comps is linked with /"*", which no dpkg or rpm package owns"* ]]
  [ -z "$(sums "$BATS_TEST_TMPDIR/out")" ]
  [ ! -e "$BATS_TEST_TMPDIR/out/num_comps-$VERSION.cdx.json" ]
}

@test "on Ubuntu the SBOM is in Ubuntu's namespace, for its release" {
  [ "$(id -u)" -eq 0 ] || skip "emulating another host takes a mount namespace, so root"
  printf '%s\n' 'NAME="Ubuntu"' 'ID=ubuntu' 'VERSION_ID="22.04"' >"$BATS_TEST_TMPDIR/os-release"
  emulate --os "$BATS_TEST_TMPDIR/os-release" "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" \
    -C "$CONFIG" -B "$BATS_TEST_TMPDIR/out" >/dev/null
  sbom "$BATS_TEST_TMPDIR/out/num_comps-$VERSION.cdx.json"
  cat "$BATS_TEST_TMPDIR/sbom"
  grep -qx 'os ubuntu 22.04' "$BATS_TEST_TMPDIR/sbom"
  grep -q '^component ' "$BATS_TEST_TMPDIR/sbom"
  run awk '$1 == "component" && ($7 != "ubuntu" || $8 != "ubuntu-22.04")' "$BATS_TEST_TMPDIR/sbom"
  [ -z "$output" ]
  # The rest, fields, License, notice and texts, is what dpkg says here.
  declarations "$PKG" | grep -v '^os \|^component ' >"$BATS_TEST_TMPDIR/debian.txt"
  declarations "$BATS_TEST_TMPDIR/out" | grep -v '^os \|^component ' | diff "$BATS_TEST_TMPDIR/debian.txt" -
}

# Writes and registers, in the rpm database $1, packages with Fedora 40's
# names, versions and License tags that own the files this build's SBOM
# traced to glibc and to GCC.
fedora_rpm_database() {
  local db=$1 top=$BATS_TEST_TMPDIR/fedora recipe name
  mkdir -p "$top/root"
  awk '$1 == "file" && $3 == "glibc" { print $2 }' "$BATS_TEST_TMPDIR/sbom" >"$top/glibc"
  awk '$1 == "file" && $3 ~ /^gcc/ { print $2 }' "$BATS_TEST_TMPDIR/sbom" >"$top/gcc"
  [ -s "$top/glibc" ] && [ -s "$top/gcc" ]
  while read -r file; do mkdir -p "$top/root${file%/*}" && : >"$top/root$file"; done < <(cat "$top/glibc" "$top/gcc")
  for row in 'glibc|2.39|17.fc40|LGPL-2.1-or-later AND SunPro AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND BSD-3-Clause AND GPL-2.0-or-later' \
    'gcc|14.2.1|3.fc40|GPL-3.0-or-later AND LGPL-3.0-or-later AND (GPL-3.0-or-later WITH GCC-exception-3.1) AND (LGPL-2.1-or-later WITH GCC-exception-2.0)'; do
    IFS='|' read -r name version release licence <<<"$row"
    recipe=$top/$name.spec
    # Each file is a subpackage's, as glibc's archive is glibc-static's on
    # Fedora: the source package is what the SBOM names.
    printf '%s\n' "Name: $name" "Version: $version" "Release: $release" "Summary: $name" \
      "License: $licence" 'AutoReqProv: no' '%description' "$name" \
      '%package static' "Summary: $name" '%description static' "$name" '%files static' >"$recipe"
    sed 's/^/%attr(0644,root,root) /' "$top/$name" >>"$recipe"
    rpmbuild -bb --quiet --noclean --buildroot "$top/root" --define "_topdir $top/rpmbuild" --define "_rpmdir $top/rpms" \
      --define '__os_install_post %{nil}' --define 'debug_package %{nil}' --define '_build_id_links none' \
      --define '__check_files %{nil}' \
      --define "_dbpath $db" "$recipe"
  done
  rpm --dbpath "$db" --initdb
  rpm --dbpath "$db" -i --justdb --nodeps --noscripts "$top"/rpms/*/*.rpm
}

@test "on an rpm host the packages say what the binary holds, as rpm knows it" {
  [ "$(id -u)" -eq 0 ] || skip "emulating another host takes a mount namespace, so root"
  [ "$EXPECT_STATIC" = ON ] || skip "only a static build holds libraries"
  [ -z "$NO_RPM" ] || skip "no .rpm on this host: $NO_RPM"
  sbom "$PKG/num_comps-$VERSION.cdx.json"
  local db=$BATS_TEST_TMPDIR/rpmdb etc=$BATS_TEST_TMPDIR/etc
  fedora_rpm_database "$db"
  mkdir -p "$etc/rpm"
  echo "%_dbpath $db" >"$etc/rpm/macros"
  printf '%s\n' 'NAME="Fedora Linux"' 'ID=fedora' 'VERSION_ID=40' >"$BATS_TEST_TMPDIR/os-release"
  run package_on --hide 'dpkg*' --os "$BATS_TEST_TMPDIR/os-release" --etc "$etc"
  echo "$output"
  [ "$status" -eq 0 ]
  [[ "$output" == *"Left out the DEB package: dpkg-deb is missing"* ]]

  local out=$BATS_TEST_TMPDIR/out doc
  sbom "$out/num_comps-$VERSION.cdx.json"
  cat "$BATS_TEST_TMPDIR/sbom"
  grep -qx 'os fedora 40' "$BATS_TEST_TMPDIR/sbom"
  grep -qx 'component glibc 2.39-17.fc40 static [1-9][0-9]* rpm fedora fedora-40 LGPL-2.1-or-later' \
    "$BATS_TEST_TMPDIR/sbom"
  grep -qx 'component gcc 14.2.1-3.fc40 static [1-9][0-9]* rpm fedora fedora-40 GPL-3.0-or-later WITH GCC-exception-3.1' \
    "$BATS_TEST_TMPDIR/sbom"
  grep -q '"purl" *: *"pkg:rpm/fedora/glibc@2.39-17.fc40?arch=src&distro=fedora-40"' "$out/num_comps-$VERSION.cdx.json"
  local rpm_there=$out/num_comps-$VERSION-1.x86_64.rpm
  [ "$(rpm -qp --qf '%{LICENSE}' "$rpm_there")" = "MIT AND LGPL-2.1-or-later" ]

  # The tarball and the .rpm carry the texts from the tree (an rpm host has
  # no common-licenses), and a notice with that host's versions.
  mkdir "$BATS_TEST_TMPDIR/tgz"
  tar -xzf "$out/num_comps-$VERSION-Linux.tar.gz" -C "$BATS_TEST_TMPDIR/tgz"
  doc=$BATS_TEST_TMPDIR/tgz/num_comps-$VERSION-Linux/$DOCDIR
  [ "$(find "$doc" -type f -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')" = "GCC-exception-3.1.txt GPL-3.0.txt LGPL-2.1.txt LICENSE NOTICE " ]
  cmp "$SOURCE_DIR/packaging/licences/LGPL-2.1.txt" "$doc/LGPL-2.1.txt"
  grep -qxF -- '- glibc 2.39-17.fc40, under LGPL-2.1-or-later' "$doc/NOTICE"
  grep -qF '(dnf download --source glibc-2.39-17.fc40)' "$doc/NOTICE"
  diff <(find "$doc" -type f -printf "/usr/$DATAROOTDIR/licenses/num_comps/%f\n" | sort) \
    <(rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm_there" | sed -n 's/^l //p' | sort)
}

@test "GNU ld, lld and mold make packages that declare the same; gold links dynamically and says so" {
  [ "$EXPECT_STATIC" = ON ] || skip "a dynamic build holds no library's members"
  need ld.lld mold ld.gold
  declarations "$PKG" >"$BATS_TEST_TMPDIR/bfd.txt"
  local linker dir
  for linker in lld mold; do
    dir=$BATS_TEST_TMPDIR/$linker
    configure_like_this "$dir" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=$linker
    readelf -W --string-dump=.comment "$dir/num_comps" | grep -qi "$linker"
    "$CPACK_COMMAND" --config "$dir/CPackConfig.cmake" -C "$CONFIG" -B "$dir/out" >/dev/null
    declarations "$dir/out" | diff "$BATS_TEST_TMPDIR/bfd.txt" -
  done
  dir=$BATS_TEST_TMPDIR/gold
  configure_like_this "$dir" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold 2>"$dir.err"
  [[ "$(tr -s '[:space:]' ' ' <"$dir.err")" == *"cannot link -static-pie: building an ordinary, dynamically linked PIE"* ]]
  readelf -W --program-headers "$dir/num_comps" | grep -q INTERP
}

@test "a static link whose inputs cannot be read stops cpack, saying why" {
  [ "$EXPECT_STATIC" = ON ] || skip "only a static link must show the C library"
  local dir=$BATS_TEST_TMPDIR/build row map message
  configure_like_this "$dir"
  map=$(find "$dir" -name num_comps.map)
  for row in "gone|No link map at" "empty|shows no C library, yet num_comps is linked statically"; do
    IFS='|' read -r case message <<<"$row"
    rm -rf "$dir/out"
    if [ "$case" = gone ]; then rm "$map"; else : >"$map"; fi
    run "$CPACK_COMMAND" --config "$dir/CPackConfig.cmake" -C "$CONFIG" -B "$dir/out"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"$message"* ]]
    [ -z "$(sums "$dir/out")" ]
    [ ! -e "$dir/out/num_comps-$VERSION.cdx.json" ]
  done
}

# Unpacks the source release into $SOURCE, for a test to change it and
# build it with configure_like_this.
unpack_release() {
  SOURCE=$BATS_TEST_TMPDIR/src
  mkdir "$SOURCE"
  tar -xzf "$PKG/source/num_comps-$VERSION.tar.gz" -C "$SOURCE" --strip-components=1
}

@test "the .rpm and the .deb carry changelog notes exactly as written, % and all" {
  local note='- Start-up is 5% faster; %{_bindir} and 100%% stay as written.'
  unpack_release
  # The note joins the newest entry's notes.
  awk -v note="$note" '/^## / && !done { print; getline; print; print note; done = 1; next } 1' \
    "$SOURCE/CHANGELOG.md" >"$BATS_TEST_TMPDIR/changelog" && cp "$BATS_TEST_TMPDIR/changelog" "$SOURCE/CHANGELOG.md"
  grep -qxF -- "$note" "$SOURCE/CHANGELOG.md"
  configure_like_this "$BATS_TEST_TMPDIR/build"
  "$CPACK_COMMAND" --config "$BATS_TEST_TMPDIR/build/CPackConfig.cmake" -C "$CONFIG" -B "$BATS_TEST_TMPDIR/out" >/dev/null
  if [ -z "$NO_RPM" ]; then
    rpm -qp --changelog "$BATS_TEST_TMPDIR/out/num_comps-$VERSION-1.x86_64.rpm" | grep -qxF -- "$note"
  fi
  if [ -z "$NO_DEB" ]; then
    dpkg-deb --fsys-tarfile "$BATS_TEST_TMPDIR/out/num-comps_${VERSION}_amd64.deb" |
      tar -xO ./usr/share/doc/num-comps/changelog.gz | zcat | grep -qxF -- "  * ${note#- }"
  fi
}

@test "a second release on the same day, at a later time, packages cleanly; one not later is refused" {
  unpack_release
  local day
  day=$(sed -n 's/^## [^ ]* (\([0-9-]*\).*)$/\1/p' "$SOURCE/CHANGELOG.md" | head -n 1)
  # A new entry above the others, and the version it names.
  new_entry() {
    awk -v heading="## 9.9.9 ($1)" '/^## / && !done { print heading; print ""; print "- Again."; print ""; done = 1 } 1' \
      "$BATS_TEST_TMPDIR/CHANGELOG.md" >"$SOURCE/CHANGELOG.md"
  }
  cp "$SOURCE/CHANGELOG.md" "$BATS_TEST_TMPDIR/CHANGELOG.md"
  sed -i "s/^project(num_comps VERSION $VERSION$/project(num_comps VERSION 9.9.9/" "$SOURCE/CMakeLists.txt"
  grep -q '^project(num_comps VERSION 9.9.9' "$SOURCE/CMakeLists.txt"

  new_entry "${day}T23:59:59Z"
  configure_like_this "$BATS_TEST_TMPDIR/build"
  "$CPACK_COMMAND" --config "$BATS_TEST_TMPDIR/build/CPackConfig.cmake" -C "$CONFIG" -B "$BATS_TEST_TMPDIR/out" >/dev/null
  grep -q "\"timestamp\" *: *\"${day}T23:59:59Z\"" "$BATS_TEST_TMPDIR/out/num_comps-9.9.9.cdx.json"
  if [ -z "$NO_DEB" ]; then
    need lintian
    local new_deb=$BATS_TEST_TMPDIR/out/num-comps_9.9.9_amd64.deb
    run lintian --pedantic --info --fail-on error,warning "$new_deb"
    echo "$output"
    [ "$status" -eq 0 ]
    dpkg-deb --fsys-tarfile "$new_deb" | tar -xO ./usr/share/doc/num-comps/changelog.gz | zcat |
      grep -q '^ -- .*  [A-Z][a-z]*, [0-9]* [A-Z][a-z]* [0-9]* 23:59:59 +0000$'
  fi
  if [ -z "$NO_RPM" ]; then
    [ "$(rpm -qp --changelog "$BATS_TEST_TMPDIR/out/num_comps-9.9.9-1.x86_64.rpm" | grep -c '^\* ')" -ge 2 ]
  fi

  # The same day with no time, or an earlier day, is not later: refused.
  local when
  for when in "$day" "$(date -u -d "$day - 1 day" +%F)" "${day}T00:00:00Z"; do
    new_entry "$when"
    run "$CMAKE_COMMAND" "$BATS_TEST_TMPDIR/build"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"CHANGELOG.md: 9.9.9 ($when) is not later than $VERSION ($day), the entry below it"* ]]
  done
}

@test "an output directory whose name CMake or rpmbuild cannot take is refused up front, naming why" {
  local -a names=($'tab\there' 'semi;colon' 'open[bracket' 'close]bracket') \
    whys=('the control character 0x09, which rpmbuild refuses' '";", which CMake reads as a list separator'
      'an unmatched "[", which CMake reads' 'an unmatched "]", which CMake reads')
  local i out
  for i in "${!names[@]}"; do
    [[ "${names[i]}" != tab* || " $PACKAGES " == *" RPM "* ]] || continue
    out=$BATS_TEST_TMPDIR/${names[i]}
    run "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -C "$CONFIG" -B "$out"
    [ "$status" -ne 0 ]
    # unwrap reads the tab as a space too.
    [[ "$(unwrap)" == *"cpack cannot write into \"${out//$'\t'/ }\": its name holds ${whys[i]}"* ]]
    [ ! -e "$out" ]
  done
  # A "|", and brackets that match, are names like any other.
  out="$BATS_TEST_TMPDIR/pipe|and [matched] brackets"
  "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -C "$CONFIG" -B "$out" >/dev/null
  [ "$(sums "$out")" = "$(sums "$PKG")" ]
}
