#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Starting and ending the process is num_comps's whole cost, so guard it:
# count the instructions it runs against those of a program that does
# nothing, built the same way. Counts, unlike times, repeat exactly, and
# the ratio leaves only num_comps's own work above the C library's start-up
# and exit. A stray include that drags in a static initialiser (iostream
# does) more than doubles the count.

load common

# Instructions one run executes, from start-up to exit. The environment is
# emptied because the C library scans it at start-up.
instructions() {
  env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p'
}

@test "costs at most 1.10 times a program that does nothing" {
  : "${NUM_COMPS:?}" "${DO_NOTHING:?}"
  need valgrind
  local own base
  own=$(instructions "$NUM_COMPS")
  base=$(instructions "$DO_NOTHING")
  echo "instructions: num_comps $own, do-nothing program $base"
  [ -n "$own" ] && [ -n "$base" ]
  [ $((own * 100)) -le $((base * 110)) ]
}
