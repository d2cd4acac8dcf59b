#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Starting and ending the process is num_comps's whole cost, so guard it:
# count the instructions it runs against those of a program that does
# nothing, built the same way. Counts, unlike times, repeat exactly, and
# the ratio leaves only num_comps's own work above the C library's
# start-up and exit. (That the start-up is musl's, hardening.bats reads
# from the symbols.)

load common

# One run from exec to exit under callgrind, which counts the instructions
# in all. The environment is emptied because the C library scans it at
# start-up. What runs is a copy without debug information, which changes
# no instruction: valgrind 3.19 cannot read the DWARF 5 that clang++ 14
# writes.
count() {
  objcopy --strip-debug "$1" "$2.exe"
  env -i valgrind -q --tool=callgrind --callgrind-out-file="$2" "$2.exe" >/dev/null
  sed -n 's/^totals: //p' "$2"
}

# num_comps's own work, formatting one number, one write and the close,
# costs on musl about as much again as the do-nothing program's start-up
# and exit. 2.5 times leaves room for another compiler or musl release,
# and still catches work added at start-up or exit: a static initialiser,
# a locale, a second pass over the output.
@test "costs at most 2.5 times the instructions of a program that does nothing" {
  # valgrind counts the instructions of its host's architecture only, and
  # an emulator's would count the emulator's own work.
  [ "$CROSSCOMPILING" = 0 ] || inapplicable "valgrind cannot run a binary built for another architecture"
  need valgrind objcopy
  local own base
  own=$(count "$NUM_COMPS" "$BATS_TEST_TMPDIR/num_comps.out")
  base=$(count "$DO_NOTHING" "$BATS_TEST_TMPDIR/do_nothing.out")
  echo "# instructions: num_comps $own, do-nothing program $base" >&3
  [ -n "$own" ]
  [ -n "$base" ]
  [ $((own * 10)) -le $((base * 25)) ]
}
