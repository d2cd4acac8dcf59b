#!/usr/bin/env bats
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
    want = $1 ~ /^d/ ? "drwxr-xr-x" : $3 ~ /(bin\/num_comps|\.ci\/run|\.sh)$/ ? "-rwxr-xr-x" : "-rw-r--r--"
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
  [[ "$output" == *'/bin/num_comps'* ]]
  [[ "$output" == *'/share/man/man1/num_comps.1.gz'* ]]
  [[ "$output" == *'/share/doc/num_comps/LICENSE'* ]]
  gzip -dc "$tgz" >"$BATS_TEST_TMPDIR/tar"
  assert_standard_tar "$BATS_TEST_TMPDIR/tar"
}

@test "the README's extraction over /usr/local leaves its directories as they were" {
  # A /usr/local as Debian long made it: group staff, setgid and group
  # writable, and old.
  local usr=$BATS_TEST_TMPDIR/usr/local group
  group=$( [ "$(id -u)" -eq 0 ] && echo staff || id -gn)
  mkdir -p "$usr"/{bin,share/man/man1,share/doc}
  chgrp -R "$group" "$usr"
  chmod -R 2775 "$usr"
  touch -d 2001-01-01 "$usr" "$usr"/{bin,share,share/man,share/man/man1,share/doc}
  local before
  before=$(cd "$usr" && stat -c '%A %G %y %n' . share share/man)

  tar -xzf "$tgz" --no-overwrite-dir --touch --strip-components=1 -C "$usr"

  "$usr/bin/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  # Those gained no entry, so even their times stand; bin and man1 gained
  # one, so only their modes and groups are compared.
  [ "$(cd "$usr" && stat -c '%A %G %y %n' . share share/man)" = "$before" ]
  [ "$(cd "$usr" && stat -c '%A %G' bin share/man/man1 share/doc | sort -u)" = "drwxrwsr-x $group" ]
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
  "$root/usr/bin/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  [ "$(dpkg-deb --field "$deb" Version)" = "$VERSION" ]
  [[ "$(zcat "$root/usr/share/doc/num-comps/changelog.gz")" == "num-comps ($VERSION) "* ]]
  grep -qx 'License: Expat' "$root/usr/share/doc/num-comps/copyright"
}

@test "a static .deb names the C library it holds, a dynamic one its dependencies" {
  deb_made
  run dpkg-deb --field "$deb" Built-Using
  if [ "$EXPECT_STATIC" = ON ]; then
    [ "$output" = "glibc (= $(dpkg-query -W -f='${source:Version}' libc6-dev))" ]
  else
    [ -z "$output" ]
    [ -n "$(dpkg-deb --field "$deb" Depends)" ]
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
  "$root/usr/bin/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  cmp "$SOURCE_DIR/LICENSE" "$root/usr/share/licenses/num_comps/LICENSE"
  [ -s "$root/usr/share/man/man1/num_comps.1.gz" ]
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
  "$root/usr/bin/num_comps" >"$BATS_TEST_TMPDIR/out"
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
    git -C "$SOURCE_DIR" ls-files | sort | diff - "$BATS_TEST_TMPDIR/members"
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
    [ -z "$(sums "$out")" ]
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
    # The packages it did make are these, byte for byte.
    [ -n "$(sums "$BATS_TEST_TMPDIR/out")" ]
    sums "$BATS_TEST_TMPDIR/out" | while read -r sum name; do
      grep -qx "$sum  $name" <(sums "$PKG")
    done

    # Asking for the format there stops at configure time.
    run without "$hidden" "$CMAKE_COMMAND" -D NUM_COMPS_PACKAGES="TGZ;$format" "$BATS_TEST_TMPDIR/build"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"NUM_COMPS_PACKAGES asks for $format, but $reason"* ]]
  done
}
