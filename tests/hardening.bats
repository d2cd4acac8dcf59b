#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Reads the built binary's ELF headers, symbols and link map, and the code
# the project's flags make of tests/probe.cpp, so that a build change
# cannot quietly drop a hardening feature or change the C library it
# links. ctest runs it once more in French (hardening_in_french): the
# tools whose output it reads must be given the C locale.
#
# Not checked, because neither build has it: a CET property note (IBT,
# shadow stack). -fcf-protection marks num_comps's own object, but the
# linker marks the binary only when every input is marked, and Debian 12's
# start files, musl's and glibc's alike, are not.

load common

setup() {
  need readelf "$OBJDUMP" nm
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

@test "is linked the way the build chose: static, or against the system's C library alone" {
  if [ "$EXPECT_STATIC" = ON ]; then
    # A static PIE names no loader and no library to load.
    run grep -E 'INTERP|\(NEEDED\)' <<<"$headers"
    [ "$status" -eq 1 ]
  else
    grep -q 'Requesting program interpreter' <<<"$headers"
    run sed -n 's/.*(NEEDED) .*\[\(.*\)\]$/\1/p' <<<"$headers"
    echo "needs: $output"
    grep -q '^libc\.' <<<"$output"
    # The driver also names libstdc++ and libm, which the program never
    # calls: linked as needed, they are not loaded. The sanitizers bring
    # their own run-time libraries.
    [ "$EXPECT_SANITIZE" = ON ] || [ "$(wc -l <<<"$output")" -eq 1 ]
  fi
}

@test "links musl's C library, and nothing of glibc or the C++ run-time library" {
  [ "$EXPECT_LIBC" = musl ] || inapplicable "a dynamic build links the system's C library"
  # Read from the symbols, which the build tree's binary keeps: musl names
  # its start-up __init_libc and its stdout writer __stdout_write; glibc's
  # start-up sets up its thread area in __libc_setup_tls, and its stdout
  # is _IO_2_1_stdout_.
  LC_ALL=C nm "$NUM_COMPS" | awk '{ print $NF }' | sort -u >"$BATS_TEST_TMPDIR/symbols"
  grep -qx __init_libc "$BATS_TEST_TMPDIR/symbols"
  grep -qx __stdout_write "$BATS_TEST_TMPDIR/symbols"
  run grep -Ex '__libc_setup_tls|_IO_2_1_stdout_|__gxx_personality_v0|__cxa_throw|_ZN?K?St.*' \
    "$BATS_TEST_TMPDIR/symbols"
  [ "$status" -eq 1 ]
  # The link map names every file the linker was given, used or not: none
  # may be of the C++ library, which the packages would then have to
  # declare.
  [ -s "$NUM_COMPS.map" ]
  run grep -E 'libstdc\+\+|libsupc\+\+' "$NUM_COMPS.map"
  [ "$status" -eq 1 ]
}

@test "the project's flags guard the stack and mark branch targets, as the probe compiled with them shows" {
  # What each flag leaves in the probe's one function, by the machine as
  # readelf names it: stack clash protection touches each page of the
  # large frame as it grows, and -fcf-protection (x86 only; "-" where
  # there is no such flag) opens the function with a landing pad. The
  # stack protector's call is the same everywhere. On x86 the touch is an
  # or of zero into the word (g++ up to 15) or the byte (g++ 16) at the
  # stack pointer, or clang's store of zero there.
  local machine touch landing
  machine=$(LC_ALL=C readelf -h "$PROBE" | sed -n 's/^ *Machine: *//p')
  case $machine in
    *X86-64) touch='(orq|orb|movq) +[$]0x0,\(%rsp\)' landing=endbr64 ;;
    *80386) touch='(orl|orb|movl) +[$]0x0,\(%esp\)' landing=endbr32 ;;
    AArch64) touch='str[[:space:]]+xzr, \[sp' landing=- ;;
    # Each page is stored to as the frame grows, with the back chain; an
    # unprobed frame is allocated by one stdux.
    PowerPC64) touch='stdu[[:space:]]+r0,-4096\(r1\)' landing=- ;;
    *) inapplicable "what the hardening flags leave in code for $machine is not known here" ;;
  esac
  LC_ALL=C "$OBJDUMP" -dr --no-show-raw-insn "$PROBE" >"$BATS_TEST_TMPDIR/probe.s"
  local row flag pattern failed=0
  for row in "-fstack-protector-strong:__stack_chk_fail" "-fstack-clash-protection:$touch" \
    "-fcf-protection:$landing"; do
    flag=${row%%:*} pattern=${row#*:}
    [ "$pattern" != - ] || continue
    grep -Eq -- "$pattern" "$BATS_TEST_TMPDIR/probe.s" ||
      { echo "$flag left no trace ($pattern) in the probe" >&2 && failed=1; }
  done
  [ "$failed" -eq 0 ] || { cat "$BATS_TEST_TMPDIR/probe.s" && return 1; }
}

@test "main calls the checked printf in a fortified build" {
  # _FORTIFY_SOURCE is glibc's: musl has no checked printf to call.
  [ "$EXPECT_FORTIFY" = 1 ] ||
    inapplicable "not a fortified build: musl, clang, or a configuration without -O"
  LC_ALL=C "$OBJDUMP" -d --no-show-raw-insn --disassemble=main "$NUM_COMPS" >"$BATS_TEST_TMPDIR/main.s"
  # Older objdump (binutils 2.35, Debian 11's) writes x86-64's call as callq.
  grep -Eq 'callq? .*<_+printf_chk' "$BATS_TEST_TMPDIR/main.s"
  run grep -E 'callq? .*<(_IO_)?printf[@>]' "$BATS_TEST_TMPDIR/main.s"
  [ "$status" -eq 1 ]
}

@test "names neither the source nor the build directory, in debug information or anywhere" {
  [ "$EXPECT_SANITIZE" != ON ] || inapplicable "g++ 12's sanitizers keep the source file's full path for their reports"
  names_no_tree "$NUM_COMPS" "$SOURCE_DIR" "$BUILD_DIR"
}
