#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Reads the built binary's ELF headers, so that a build change cannot
# quietly drop a hardening feature. ctest runs it once more in French
# (hardening_in_french): the tools whose output it reads must be given
# the C locale.

load common

setup() {
  : "${NUM_COMPS:?set NUM_COMPS to the binary under test}"
  need readelf objdump
  headers=$(LC_ALL=C readelf -W --file-header --program-headers --dynamic "$NUM_COMPS")
}

@test "is a position-independent executable" {
  grep -Eq 'Type: +DYN ' <<<"$headers"
  grep -Eq '\(FLAGS_1\) +Flags:.* PIE' <<<"$headers"
}

@test "has full RELRO: a read-only segment after relocation, bound at start" {
  grep -Eq '^ +GNU_RELRO ' <<<"$headers"
  grep -Eq '\(FLAGS\) +BIND_NOW' <<<"$headers"
  grep -Eq '\(FLAGS_1\) +Flags:.* NOW' <<<"$headers"
}

@test "has a stack that is not executable" {
  run awk '$1 == "GNU_STACK" { print $(NF - 1) }' <<<"$headers"
  [ "$output" = RW ]
}

@test "is linked the way the build chose, static or dynamic" {
  if [ "$EXPECT_STATIC" = ON ]; then
    run grep -E 'INTERP|\(NEEDED\)' <<<"$headers"
    [ "$status" -eq 1 ]
  else
    grep -q INTERP <<<"$headers"
  fi
}

@test "main calls the checked printf in a fortified build" {
  [ "$EXPECT_FORTIFY" = 1 ] || skip "not a fortified build: clang, or a configuration without -O"
  LC_ALL=C objdump -d --no-show-raw-insn --disassemble=main "$NUM_COMPS" >"$BATS_TEST_TMPDIR/main.s"
  grep -Eq 'call .*<_+printf_chk' "$BATS_TEST_TMPDIR/main.s"
  run grep -E 'call .*<(_IO_)?printf[@>]' "$BATS_TEST_TMPDIR/main.s"
  [ "$status" -eq 1 ]
}

@test "names neither the source nor the build directory, in debug information or anywhere" {
  [ "$EXPECT_SANITIZE" != ON ] || skip "g++ 12's sanitizers keep the source file's full path for their reports"
  run grep -caF -e "$SOURCE_DIR" -e "$BUILD_DIR" "$NUM_COMPS"
  [ "$output" = 0 ]
}
