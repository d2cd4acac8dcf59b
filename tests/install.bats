#!/usr/bin/env bats
# Installs and packages the build tree as a user or a distribution would,
# then runs and reads what came out.

setup_file() {
  : "${BUILD_DIR:?set BUILD_DIR to the build tree}"
  # Packed under the tightest umask in use, so that any mode or owner taken
  # from the disk rather than set shows up below.
  export PKG=$BATS_FILE_TMPDIR/pkg
  (umask 077 && "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -B "$PKG" >/dev/null)
}

setup() {
  printf '0\n' >"$BATS_TEST_TMPDIR/expected"
  deb=("$PKG"/*.deb)
  tgz=("$PKG"/*.tar.gz)
  rpm=("$PKG"/*.rpm)
}

@test "installs a working binary, its licence and a man page that man finds" {
  local prefix=$BATS_TEST_TMPDIR/prefix
  "$CMAKE_COMMAND" --install "$BUILD_DIR" --prefix "$prefix" >/dev/null
  "$prefix/bin/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  cmp "$SOURCE_DIR/LICENSE" "$prefix/share/doc/num_comps/LICENSE"

  # man looks beside each bin directory on PATH, so ~/.local just works.
  run env -u MANPATH PATH="$prefix/bin:/usr/bin:/bin" man -w num_comps
  [ "$output" = "$prefix/share/man/man1/num_comps.1.gz" ]
  zcat "$output" >"$BATS_TEST_TMPDIR/num_comps.1"
  run groff -man -ww -z "$BATS_TEST_TMPDIR/num_comps.1"
  [ "$status" -eq 0 ]
  [ -z "$output" ]
  run sed -n 's/^\.SH //p' "$BATS_TEST_TMPDIR/num_comps.1"
  [ "$output" = "$(printf '%s\n' NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES)" ]
}

@test "makes one .tar.gz, .deb and .rpm, each with its checksum" {
  [ "${#deb[@]}" -eq 1 ] && [ "${#tgz[@]}" -eq 1 ] && [ "${#rpm[@]}" -eq 1 ]
  [ "${rpm[0]##*/}" = num_comps-1.0.0-1.x86_64.rpm ]
  (cd "$PKG" && sha256sum --quiet -c ./*.sha256)

  run tar -tzf "${tgz[0]}"
  [[ "$output" == *'/bin/num_comps'* ]]
  [[ "$output" == *'/share/man/man1/num_comps.1.gz'* ]]
  [[ "$output" == *'/share/doc/num_comps/LICENSE'* ]]
}

# Reads "mode owner path" lines: every entry must be root's, directories
# and the program 0755, other files 0644.
assert_standard_entries() {
  awk '{
    want = $1 ~ /^d/ ? "drwxr-xr-x" : $3 ~ /bin\/num_comps$/ ? "-rwxr-xr-x" : "-rw-r--r--"
    if ($1 != want || $2 != "root/root") { print "bad entry: " $0; bad = 1 }
    n++
  } END { exit bad || !n }'
}

@test "every entry of every package is root's, with a standard mode" {
  { tar -tvzf "${tgz[0]}"
    dpkg-deb --fsys-tarfile "${deb[0]}" | tar -tv
    dpkg-deb --ctrl-tarfile "${deb[0]}" | tar -tv; } |
    awk '{ print $1, $2, $6 }' | assert_standard_entries
  rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' \
    "${rpm[0]}" | assert_standard_entries

  # The numbers behind the names, too: 0 is root on every system.
  { tar --numeric-owner -tvzf "${tgz[0]}"
    dpkg-deb --fsys-tarfile "${deb[0]}" | tar --numeric-owner -tv; } |
    awk '$2 != "0/0" { print "bad owner: " $0; bad = 1 } END { exit bad }'
  # The .deb's own ar members: readable by all, owned by 0.
  ar tv "${deb[0]}" | awk '!/^rw-r--r-- 0\/0 / { print "bad member: " $0; bad = 1 } END { exit bad }'
}

@test "the tarball's members are in name order, not the file system's" {
  tar -tzf "${tgz[0]}" >"$BATS_TEST_TMPDIR/members"
  LC_ALL=C sort -c "$BATS_TEST_TMPDIR/members"
}

@test "the .deb is lintian-clean and says the same version everywhere" {
  # Errors and warnings fail; pedantic and info tags are shown only.
  run lintian --pedantic --info --fail-on error,warning "${deb[0]}"
  echo "$output"
  [ "$status" -eq 0 ]

  local root=$BATS_TEST_TMPDIR/root
  dpkg-deb --extract "${deb[0]}" "$root"
  "$root/usr/bin/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  # The version is written once, in CMakeLists.txt; the control file, the
  # changelog and the man page must all have taken it from there.
  local version
  version=$(dpkg-deb --field "${deb[0]}" Version)
  [[ "$(zcat "$root/usr/share/doc/num-comps/changelog.gz")" == "num-comps ($version) "* ]]
  [[ "$(zcat "$root/usr/share/man/man1/num_comps.1.gz")" == *"\"num_comps $version\""* ]]
  grep -qx 'License: Expat' "$root/usr/share/doc/num-comps/copyright"
}

@test "a static .deb names the C library it holds, a dynamic one does not" {
  run dpkg-deb --field "${deb[0]}" Built-Using
  if [ "$EXPECT_STATIC" = ON ]; then
    [ "$output" = "glibc (= $(dpkg-query -W -f='${source:Version}' libc6-dev))" ]
  else
    [ -z "$output" ]
    [ -n "$(dpkg-deb --field "${deb[0]}" Depends)" ]
  fi
}

@test "the .rpm installs into an empty root, runs, and is rpmlint-clean" {
  local root=$BATS_TEST_TMPDIR/rpmroot
  mkdir "$root"
  rpm --root "$root" --initdb
  rpm --root "$root" -i --nodeps "${rpm[0]}"
  "$root/usr/bin/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  cmp "$SOURCE_DIR/LICENSE" "$root/usr/share/licenses/num_comps/LICENSE"
  [ -s "$root/usr/share/man/man1/num_comps.1.gz" ]
  # The changelog entry takes the version from CMakeLists.txt, as the
  # package does.
  run rpm -qp --changelog "${rpm[0]}"
  [[ "${lines[0]}" == "* "*" - $(rpm -qp --qf '%{VERSION}-%{RELEASE}' "${rpm[0]}")" ]]

  run rpmlint -c "$SOURCE_DIR/packaging/rpmlint.toml" "${rpm[0]}"
  echo "$output"
  [ "$status" -eq 0 ]
  [[ "${lines[-1]}" == *' 0 errors, 0 warnings,'* ]]
}
