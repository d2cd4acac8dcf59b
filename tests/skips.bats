#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The one rule every check skips by (common.bash): a check that cannot run
# on this host is skipped, and listed at the end with its reason; in CI
# (NUM_COMPS_NO_SKIP) it fails instead, but for one that does not apply
# to the build under test; and the end of ctest's output lists this run's
# skips. Tried on checks of this file's own.

load common

setup() {
  skipped=$BATS_TEST_TMPDIR/skipped
}

# Runs $@ as ctest would run a check of its own, with none of this test's
# bats or CI settings: only what common.bash reads, and VARIABLE=VALUE
# words before the command. (bats itself is run by its own path: the
# one on this test's PATH is the part of bats that runs tests.)
check() {
  run env -i PATH="$PATH" HOME="$HOME" TMPDIR="$BATS_TEST_TMPDIR" SOURCE_DIR="$SOURCE_DIR" \
    BUILD_DIR="$BUILD_DIR" SKIPPED="$skipped" SKIP_STATUS="$SKIP_STATUS" "$@"
  echo "$output"
}

@test "a bats check that cannot run is skipped and listed with its reason; in CI it fails, but for one that does not apply" {
  # (Written as $t, since bats reads a line that starts "@test" in this
  # file as one of its tests, here document or not.)
  local t=@test
  cat >"$BATS_TEST_TMPDIR/checks.bats" <<END
load "$SOURCE_DIR/tests/common"
$t "lacks a tool" { need num-comps-no-such-tool; }
$t "lacks root" { skip "needs root"; }
$t "does not apply" { inapplicable "not for this build"; }
END
  check "$BATS_ROOT/bin/bats" --tap "$BATS_TEST_TMPDIR/checks.bats"
  [ "$status" -eq 0 ]
  [[ "$output" == *"ok 1 lacks a tool # skip num-comps-no-such-tool is missing: on Debian, install the package that provides it"* ]]
  [[ "$output" == *"ok 2 lacks root # skip needs root"* ]]
  [[ "$output" == *"ok 3 does not apply # skip not for this build"* ]]
  diff - "$skipped" <<END
checks: lacks a tool: num-comps-no-such-tool is missing: on Debian, install the package that provides it
checks: lacks root: needs root
checks: does not apply: not for this build
END

  rm "$skipped"
  check NUM_COMPS_NO_SKIP=1 "$BATS_ROOT/bin/bats" --tap "$BATS_TEST_TMPDIR/checks.bats"
  [ "$status" -ne 0 ]
  [[ "$output" == *"not ok 1 lacks a tool"* ]]
  [[ "$output" == *"would have skipped: num-comps-no-such-tool is missing"* ]]
  [[ "$output" == *"not ok 2 lacks root"* ]]
  [[ "$output" == *"ok 3 does not apply # skip not for this build"* ]]
  diff - "$skipped" <<<"checks: does not apply: not for this build"
}

@test "a check that is no bats file ends with the status ctest counts as skipped, listed with its reason; in CI it fails" {
  # As tests/CMakeLists.txt runs such a check: under set -e.
  # shellcheck disable=SC2016 # the script's own $1
  local script='set -e; . "$1"; skip "needs root"; echo "went on"'
  check NUM_COMPS_TEST=script bash -c "$script" - "$SOURCE_DIR/tests/common.bash"
  [ "$status" -eq "$SKIP_STATUS" ]
  [[ "$output" != *"went on"* ]]
  diff - "$skipped" <<<"script: needs root"

  rm "$skipped"
  check NUM_COMPS_TEST=script NUM_COMPS_NO_SKIP=1 bash -c "$script" - "$SOURCE_DIR/tests/common.bash"
  [ "$status" -ne 0 ]
  [ "$status" -ne "$SKIP_STATUS" ]
  [[ "$output" == *"would have skipped: needs root"* ]]
  [ ! -e "$skipped" ]
}

@test "ctest's output ends naming each check this run skipped, with its reason, and none that an earlier run skipped" {
  local tree=$BATS_TEST_TMPDIR/tree bin=$BATS_TEST_TMPDIR/bin tool ctest
  ctest=$(dirname "$CMAKE_COMMAND")/ctest
  "$CMAKE_COMMAND" -S "$SOURCE_DIR" -B "$tree" -DBATS="$BATS_ROOT/bin/bats" >/dev/null
  # Without git, each check of release.bats skips.
  mkdir "$bin"
  for tool in /usr/bin/*; do
    [ "${tool##*/}" = git ] || ln -s "$tool" "$bin/"
  done
  cd "$tree"
  check PATH="$bin" "$ctest" -R '^release$'
  [ "$status" -eq 0 ]
  [[ "$output" == *"Checks skipped on this host, and why:"$'\n'"  release: "*": git is missing: on Debian, install git"* ]]
  check "$ctest" -R '^docs$'
  [ "$status" -eq 0 ]
  [[ "$output" != *"skipped"* ]]
}
