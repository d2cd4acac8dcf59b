#!/usr/bin/env bats
# Installs and packages the build tree as a user or a distribution would,
# then runs what came out.

setup() {
  : "${BUILD_DIR:?set BUILD_DIR to the build tree}"
  printf '0\n' >"$BATS_TEST_TMPDIR/expected"
}

@test "installs a working binary and a clean man page under a prefix" {
  local prefix=$BATS_TEST_TMPDIR/prefix
  "$CMAKE_COMMAND" --install "$BUILD_DIR" --prefix "$prefix" >/dev/null
  "$prefix/bin/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"

  local page=$prefix/share/man/man1/num_comps.1
  run groff -man -ww -z "$page"
  [ "$status" -eq 0 ]
  [ -z "$output" ]
  run sed -n 's/^\.SH //p' "$page"
  [ "$output" = "$(printf '%s\n' NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES)" ]
}

@test "packages the binary and the man page as .deb and .tar.gz" {
  local pkg=$BATS_TEST_TMPDIR/pkg
  "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -G 'DEB;TGZ' -B "$pkg" >/dev/null

  local deb=("$pkg"/*.deb) tgz=("$pkg"/*.tar.gz)
  run dpkg-deb --contents "${deb[0]}"
  [[ "$output" == *' ./usr/bin/num_comps'* ]]
  [[ "$output" == *' ./usr/share/man/man1/num_comps.1'* ]]
  dpkg-deb --extract "${deb[0]}" "$pkg/root"
  "$pkg/root/usr/bin/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"

  run tar -tzf "${tgz[0]}"
  [[ "$output" == *'/bin/num_comps'* ]]
  [[ "$output" == *'/share/man/man1/num_comps.1'* ]]
}
