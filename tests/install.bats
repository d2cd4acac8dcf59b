#!/usr/bin/env bats
# Installs and packages the build tree as a user or a distribution would,
# then runs and reads what came out.

setup() {
  : "${BUILD_DIR:?set BUILD_DIR to the build tree}"
  printf '0\n' >"$BATS_TEST_TMPDIR/expected"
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

@test "packages a lintian-clean .deb and a .tar.gz, each with its checksum" {
  local pkg=$BATS_TEST_TMPDIR/pkg
  "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -B "$pkg" >/dev/null
  local deb=("$pkg"/*.deb) tgz=("$pkg"/*.tar.gz)
  (cd "$pkg" && sha256sum --quiet -c "${deb[0]##*/}.sha256" "${tgz[0]##*/}.sha256")

  # Errors and warnings fail; pedantic and info tags are shown only.
  run lintian --pedantic --info --fail-on error,warning "${deb[0]}"
  echo "$output"
  [ "$status" -eq 0 ]

  dpkg-deb --extract "${deb[0]}" "$pkg/root"
  "$pkg/root/usr/bin/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  # The version is written once, in CMakeLists.txt; the control file, the
  # changelog and the man page must all have taken it from there.
  local version
  version=$(dpkg-deb --field "${deb[0]}" Version)
  [[ "$(zcat "$pkg/root/usr/share/doc/num-comps/changelog.gz")" == "num-comps ($version) "* ]]
  [[ "$(zcat "$pkg/root/usr/share/man/man1/num_comps.1.gz")" == *"\"num_comps $version\""* ]]
  grep -qx 'License: Expat' "$pkg/root/usr/share/doc/num-comps/copyright"

  run tar -tzf "${tgz[0]}"
  [[ "$output" == *'/bin/num_comps'* ]]
  [[ "$output" == *'/share/man/man1/num_comps.1.gz'* ]]
  [[ "$output" == *'/share/doc/num_comps/LICENSE'* ]]
}
