#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Starting and ending the process is num_comps's whole cost, so guard it:
# count the instructions it runs against those of a program that does
# nothing, built the same way. Counts, unlike times, repeat exactly, and
# the ratio leaves only num_comps's own work above the C library's
# start-up and exit. Both programs are counted once, here, and every check
# reads those same runs.

load common

# One run from exec to exit under callgrind, which records every function
# that ran and the instructions in all. The environment is emptied
# because the C library scans it at start-up. What runs is a copy without
# debug information, which changes no instruction: valgrind 3.19 cannot
# read the DWARF 5 that clang++ 14 writes. The symbols stay, to name the
# functions.
count() {
  objcopy --strip-debug "$1" "$2.exe"
  env -i valgrind -q --tool=callgrind --callgrind-out-file="$2" "$2.exe" >/dev/null
}

# bats cannot skip from here: without the tools nothing is counted, and
# setup skips each check, saying why.
setup_file() {
  : "${NUM_COMPS:?}" "${DO_NOTHING:?}"
  [ "$CROSSCOMPILING" = 0 ] || return 0
  command -v valgrind >/dev/null && command -v objcopy >/dev/null || return 0
  count "$NUM_COMPS" "$BATS_FILE_TMPDIR/num_comps.out"
  count "$DO_NOTHING" "$BATS_FILE_TMPDIR/do_nothing.out"
}

setup() {
  # valgrind counts the instructions of its host's architecture only, and
  # an emulator's would count the emulator's own work.
  [ "$CROSSCOMPILING" = 0 ] || inapplicable "valgrind cannot run a binary built for another architecture"
  need valgrind objcopy
}

@test "is linked against musl: the start-up counted is musl's" {
  [ "$EXPECT_LIBC" = musl ] || inapplicable "a dynamic build starts with the system's C library"
  # callgrind names each function the first time it records it. musl's
  # start-up is __init_libc; glibc's sets up its thread area in
  # __libc_setup_tls, also in a static binary.
  grep -Eq '^c?fn=\([0-9]+\) __init_libc$' "$BATS_FILE_TMPDIR/num_comps.out"
  run grep -Eq '^c?fn=\([0-9]+\) __libc_setup_tls$' "$BATS_FILE_TMPDIR/num_comps.out"
  [ "$status" -eq 1 ]
}

# num_comps's own work, formatting one number, one write and the close,
# costs on musl about as much again as the do-nothing program's start-up
# and exit. 2.5 times leaves room for another compiler or musl release,
# and still catches work added at start-up or exit: a static initialiser,
# a locale, a second pass over the output.
@test "costs at most 2.5 times the instructions of a program that does nothing" {
  local own base
  own=$(sed -n 's/^totals: //p' "$BATS_FILE_TMPDIR/num_comps.out")
  base=$(sed -n 's/^totals: //p' "$BATS_FILE_TMPDIR/do_nothing.out")
  echo "# instructions: num_comps $own, do-nothing program $base" >&3
  [ -n "$own" ] && [ -n "$base" ]
  [ $((own * 10)) -le $((base * 25)) ]
}
