#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # VERSION, CONFIG and the like come from ctest
# Packages the build tree as a distribution would, with cpack, then runs
# and reads what came out: the binary packages and the source release.

load common

setup_file() {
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

# CMake wraps the lines of its error messages; this reads them as one.
unwrap() { tr -s '[:space:]' ' ' <<<"$output"; }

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
# order rather than the file system's.
assert_standard_tar() {
  tar -tvf - <"$1" | awk '{ print $1, $2, $6 }' | assert_standard_entries
  tar --numeric-owner -tvf - <"$1" | awk '$2 != "0/0" { print "bad owner: " $0; bad = 1 } END { exit bad }'
  tar -tf - <"$1" | sort -c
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
    git -C "$SOURCE_DIR" ls-tree -r --name-only HEAD | sort | diff - "$BATS_TEST_TMPDIR/members"
  else
    grep -qx CMakeLists.txt "$BATS_TEST_TMPDIR/members"
  fi
  local date
  date=$(sed -n 's/^## [^ ]* (\(.*\))$/\1/p' "$SOURCE_DIR/CHANGELOG.md" | head -n 1)
  TZ=UTC0 tar -tvf "$BATS_TEST_TMPDIR/tar" | awk -v d="$date" '$4 != d { print "bad date: " $0; bad = 1 } END { exit bad }'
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

@test "the SBOM is valid CycloneDX and names what the binary holds, as dpkg knows it" {
  sbom "$PKG/num_comps-$VERSION.cdx.json"
  cat "$BATS_TEST_TMPDIR/sbom"
  # The application, by the hash of the program that every package ships.
  local sha256
  sha256=$(tar -xOzf "$tgz" "num_comps-$VERSION-Linux/$BINDIR/num_comps" | sha256sum | cut -d' ' -f1)
  grep -qx "application num_comps $VERSION $sha256" "$BATS_TEST_TMPDIR/sbom"
  if [ -z "$NO_DEB" ]; then
    [ "$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/$BINDIR/num_comps" | sha256sum | cut -d' ' -f1)" = "$sha256" ]
  fi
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
    grep -q "^component libc6 $(dpkg-query -W -f='${Version}' libc6) dynamic 0 " "$BATS_TEST_TMPDIR/sbom"
  fi
}

# A Debian relation list: its arguments joined by ", ".
join_relations() {
  local IFS=,
  local list="$*"
  echo "${list//,/, }"
}

@test "the packages name the libraries in the binary, and carry their licences and a notice" {
  sbom "$PKG/num_comps-$VERSION.cdx.json"
  # Libraries with members in the binary; start files alone ask for nothing.
  local -a held=() with=() without=()
  local name version members licence
  while read -r _ name version _ members licence; do
    [ "$members" -gt 0 ] || continue
    held+=("$name $version")
    if [[ "$licence" == *' WITH '* ]]; then with+=("$name (= $version)"); else without+=("$name (= $version)"); fi
  done < <(grep '^component .* static ' "$BATS_TEST_TMPDIR/sbom")
  [ "$EXPECT_STATIC" = ON ] || [ "${#held[@]}" -eq 0 ]

  # The .tar.gz and the .rpm carry each one's copyright file and licence
  # text from this system, and a notice naming it, beside the MIT licence.
  local doc=$BATS_TEST_TMPDIR/tgz/num_comps-$VERSION-Linux/$DOCDIR
  mkdir "$BATS_TEST_TMPDIR/tgz"
  tar -xzf "$tgz" -C "$BATS_TEST_TMPDIR/tgz"
  cmp "$SOURCE_DIR/LICENSES/MIT.txt" "$doc/LICENSE"
  local held_one
  for held_one in "${held[@]}"; do
    grep -qF "${held_one% *} ${held_one#* }" "$doc/NOTICE"
    grep -qF "apt-get source ${held_one% *}=${held_one#* }" "$doc/NOTICE"
    [ -s "$doc/${held_one% *}.copyright" ]
    [ "$(find "$doc" -name "${held_one% *}.*" | wc -l)" -eq 2 ]
  done
  [ "${#held[@]}" -gt 0 ] || [ ! -e "$doc/NOTICE" ]
  if [ -z "$NO_RPM" ]; then
    diff <(find "$doc" -type f -printf "/usr/$DATAROOTDIR/licenses/num_comps/%f\n" | sort) \
      <(rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm" | sed -n 's/^l //p' | sort)
    # Its License names the licences that travel with the binary: those
    # whose exception does not free the combined work.
    local expected=MIT
    while read -r _ name version _ members licence; do
      [ "$members" -gt 0 ] && [[ "$licence" != *' WITH '* ]] && expected+=" AND $licence"
    done < <(grep '^component .* static ' "$BATS_TEST_TMPDIR/sbom")
    [ "$(rpm -qp --qf '%{LICENSE}' "$rpm")" = "$expected" ]
  fi
  # The .deb names the first kind in Built-Using, the rest in
  # Static-Built-Using, for Debian to keep their sources and track them.
  if [ -z "$NO_DEB" ]; then
    [ "$(dpkg-deb --field "$deb" Built-Using)" = "$(join_relations "${without[@]}")" ]
    [ "$(dpkg-deb --field "$deb" Static-Built-Using)" = "$(join_relations "${with[@]}")" ]
  fi
}

# Configures and builds a tree in $1 as this one is configured, but for any
# -D options that follow, so that its packages can be compared with these.
configure_like_this() {
  local dir=$1
  shift
  local -a options
  mapfile -t options < <("$CMAKE_COMMAND" -LA -N "$BUILD_DIR" | sed -n \
    -e 's/^\(CMAKE_CXX_COMPILER\):FILEPATH=/-D\1=/p' -e 's/^\([A-Za-z_]*\):\(STRING\|BOOL\|PATH\)=/-D\1=/p')
  "$CMAKE_COMMAND" -S "$SOURCE_DIR" -B "$dir" -G "$GENERATOR" "${options[@]}" "$@" >/dev/null &&
    "$CMAKE_COMMAND" --build "$dir" --config "$CONFIG" >/dev/null
}

# The names and checksums of the packages in $1.
sums() { (cd "$1" && sha256sum -- *.tar.gz *.deb *.rpm 2>/dev/null); }

@test "packs the same bytes from an odd path, with HOME nowhere, and at any valid epoch" {
  [ "$EXPECT_SANITIZE" != ON ] || skip "g++ 12's sanitizers keep the source file's full path in the binary"
  # A build tree under a name with a space, a quote, a "$" and a "[", packed
  # into another, with no home directory at all.
  local odd="$BATS_TEST_TMPDIR/it's \$HOME [1]" home=$BATS_TEST_TMPDIR/nowhere
  configure_like_this "$odd/build"
  (cd "$odd/build" && HOME=$home "$CPACK_COMMAND" -C "$CONFIG" -B "$odd/out 2" >/dev/null)
  [ "$(sums "$odd/out 2")" = "$(sums "$PKG")" ]
  [ ! -e "$home" ]

  # Any valid epoch packs the same bytes twice over, however it stands to
  # the clock.
  local epoch
  for epoch in 0 4102444800; do
    for run in 1 2; do
      SOURCE_DATE_EPOCH=$epoch "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -C "$CONFIG" \
        -B "$BATS_TEST_TMPDIR/$epoch.$run" >/dev/null
    done
    [ "$(sums "$BATS_TEST_TMPDIR/$epoch.1")" = "$(sums "$BATS_TEST_TMPDIR/$epoch.2")" ]
  done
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

# Runs the rest of its arguments on a host like this one but for the
# commands in /usr/bin that match the glob $1, as on a host that lacks
# them: in a mount namespace of this test's own, an overlay on /usr/bin
# whites them out.
without() {
  local hidden=$1 upper=$BATS_TEST_TMPDIR/upper work=$BATS_TEST_TMPDIR/work tool
  shift
  rm -rf "$upper" "$work"
  mkdir "$upper" "$work"
  for tool in /usr/bin/$hidden; do
    mknod "$upper/${tool##*/}" c 0 0
  done
  # shellcheck disable=SC2016 # the quoted script is the inner shell's
  unshare --mount sh -c 'mount -t overlay overlay -o "lowerdir=/usr/bin,upperdir=$1,workdir=$2" /usr/bin &&
    shift 2 && exec "$@"' - "$upper" "$work" "$@"
}

@test "a host without dpkg or without rpm gets the other packages, and is told why" {
  [ "$(id -u)" -eq 0 ] || skip "hiding a host's tools takes a mount namespace, so root"
  local case hidden format
  for case in 'dpkg*:DEB:dpkg-deb is missing (Debian package dpkg, Fedora dpkg)' \
    'rpm*:RPM:rpmbuild is missing (Debian package rpm, Fedora rpm-build)'; do
    IFS=: read -r hidden format reason <<<"$case"
    rm -rf "$BATS_TEST_TMPDIR"/{build,out}
    run without "$hidden" bash -c "$(declare -f configure_like_this); configure_like_this \"\$1\" &&
      cd \"\$1\" && \"\$2\" -C \"\$3\" -B \"\$4\"" - "$BATS_TEST_TMPDIR/build" "$CPACK_COMMAND" "$CONFIG" \
      "$BATS_TEST_TMPDIR/out"
    echo "$output"
    [ "$status" -eq 0 ]
    [[ "$output" == *"Left out the $format package: $reason"* ]]
    [ -n "$(sums "$BATS_TEST_TMPDIR/out")" ]
    if [ "$format" = RPM ]; then
      # The packages it did make are these, byte for byte.
      sums "$BATS_TEST_TMPDIR/out" | while read -r sum name; do
        grep -qx "$sum  $name" <(sums "$PKG")
      done
    else
      # Without dpkg nothing says where the linked files came from: the
      # SBOM still lists them, by their hashes.
      [[ "$(unwrap)" == *"No dpkg or rpm package owns "*" of the files linked into num_comps"* ]]
      sbom "$BATS_TEST_TMPDIR/out/num_comps-$VERSION.cdx.json"
      grep -q '^component /usr/lib/.*\.o - static 0 -$' "$BATS_TEST_TMPDIR/sbom"
    fi

    # Asking for the format there stops at configure time.
    run without "$hidden" "$CMAKE_COMMAND" -D NUM_COMPS_PACKAGES="TGZ;$format" "$BATS_TEST_TMPDIR/build"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"NUM_COMPS_PACKAGES asks for $format, but $reason"* ]]
  done
}
