#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2154 # common.bash sets emulator, which runs the binary
# Runs the built binary as its own process and checks the exact bytes it
# leaves on stdout and stderr, and its exit status.

load common

setup() {
  runs_here
  out=$BATS_TEST_TMPDIR/out
  err=$BATS_TEST_TMPDIR/err
  printf '0\n' >"$BATS_TEST_TMPDIR/expected"
}

# The whole contract of a good run: exactly "0\n" on stdout, nothing on
# stderr, status 0. $1 names the case so a failing row says which it was.
assert_good_run() {
  if [ "$status" -ne 0 ] || ! cmp -s "$BATS_TEST_TMPDIR/expected" "$out" || [ -s "$err" ]; then
    printf 'case %s: status %s, stdout %s, stderr %s\n' "$1" "$status" \
      "$(od -An -c "$out")" "$(cat "$err")" >&2
    return 1
  fi
}

# A lost write: status 1 and exactly one line naming the C library's reason.
assert_write_error() {
  local line="num_comps: write error: $2"
  if [ "$status" -ne 1 ] || [ "$(cat "$err")" != "$line" ] || [ "$(wc -l <"$err")" -ne 1 ]; then
    printf 'case %s: status %s, stderr %s; expected status 1, stderr %s\n' "$1" "$status" \
      "$(cat "$err")" "$line" >&2
    return 1
  fi
}

@test "prints 0 and a line feed whatever the arguments" {
  # Each row is a whole argument vector, passed as it is; the loop reads
  # the rows by name.
  # shellcheck disable=SC2034
  local -a none=() empty=('') help=(-h) options=(--help --version -- -1) expression=(12 % 3) \
    bytes=($'\001' $'\377' $'\t\n') many=()
  # shellcheck disable=SC2034
  mapfile -t many < <(seq 1 2000)
  local row
  for row in none empty help options expression bytes many; do
    local -n args=$row
    "${emulator[@]}" "$NUM_COMPS" "${args[@]}" >"$out" 2>"$err" && status=0 || status=$?
    assert_good_run "$row (${#args[@]} arguments)"
  done
}

@test "never reads stdin and ignores the environment" {
  "${emulator[@]}" "$NUM_COMPS" <&- >"$out" 2>"$err" && status=0 || status=$?
  assert_good_run "stdin closed"
  "${emulator[@]}" "$NUM_COMPS" </dev/null >"$out" 2>"$err" && status=0 || status=$?
  assert_good_run "stdin empty"
  # An endless stream would hang a program that reads it.
  yes | timeout 10 "${emulator[@]}" "$NUM_COMPS" >"$out" 2>"$err" && status=0 || status=$?
  assert_good_run "stdin endless"
  env -i "${emulator[@]}" "$NUM_COMPS" >"$out" 2>"$err" && status=0 || status=$?
  assert_good_run "empty environment"
}

@test "writes the same bytes into a pipe and on every run" {
  "${emulator[@]}" "$NUM_COMPS" 2>"$err" | cat >"$out"
  status=${PIPESTATUS[0]}
  assert_good_run "stdout a pipe"
  for _ in 1 2 3; do
    "${emulator[@]}" "$NUM_COMPS" >>"$out.all" 2>>"$err.all"
    cat "$BATS_TEST_TMPDIR/expected" >>"$BATS_TEST_TMPDIR/expected.all"
  done
  cmp "$BATS_TEST_TMPDIR/expected.all" "$out.all"
  [ ! -s "$err.all" ]
}

# The reason each lost write gives is the C library's own text for its
# errno, and the libraries word one of them differently: musl, which the
# static build links, says "I/O error" where glibc says "Input/output
# error". A dynamic build links the system's C library, told by the
# loader it names.
reason() {
  local libc=$EXPECT_LIBC
  if [ "$libc" = system ]; then
    need readelf
    case $(LC_ALL=C readelf -W --program-headers "$NUM_COMPS") in
      *'interpreter: /lib/ld-musl-'*) libc=musl ;;
      *) libc=glibc ;;
    esac
  fi
  case $libc:$1 in
    *:ENOSPC) echo "No space left on device" ;;
    *:EBADF) echo "Bad file descriptor" ;;
    *:EPIPE) echo "Broken pipe" ;;
    musl:EIO) echo "I/O error" ;;
    glibc:EIO) echo "Input/output error" ;;
    *:EFBIG) echo "File too large" ;;
    *:EAGAIN) echo "Resource temporarily unavailable" ;;
    *) echo "no reason known for $1 in C library '$libc'" >&2 && return 1 ;;
  esac
}

# Each way a write can be lost runs the program with stdout set up so, and
# its stderr into $err. (LeakSanitizer cannot run under strace; other
# builds never read ASAN_OPTIONS. strace's -P only names the file, it
# reads nothing.)
lost_full() { "${emulator[@]}" "$NUM_COMPS" >/dev/full 2>"$err"; }
lost_closed() { "${emulator[@]}" "$NUM_COMPS" >&- 2>"$err"; }
# Runs it, with env's option $1 for SIGPIPE, into a pipe nobody reads: the
# fifo is opened read-write to get past the open, then the reading side is
# dropped before the program starts. (bats keeps fd 3 for itself, hence 7
# and 8.)
to_gone_reader() {
  local rc=0
  mkfifo "$BATS_TEST_TMPDIR/fifo"
  # shellcheck disable=SC2094
  exec 7<>"$BATS_TEST_TMPDIR/fifo" 8>"$BATS_TEST_TMPDIR/fifo" 7<&-
  env "$1" "${emulator[@]}" "$NUM_COMPS" >&8 2>"$err" || rc=$?
  exec 8>&-
  return "$rc"
}
lost_reader_gone() { to_gone_reader --ignore-signal=PIPE; }
# The write goes through and only the close fails, as a deferred error on
# NFS or past a quota shows itself.
# shellcheck disable=SC2094
lost_at_close() {
  ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -P "$out" -e trace=close \
    -e inject=close:error=EIO "${emulator[@]}" "$NUM_COMPS" >"$out" 2>"$err"
}
# A file size limit the line would pass, with SIGXFSZ ignored so that the
# write fails instead. stderr goes through a pipe, which the limit leaves
# alone, so that the message can get out.
lost_too_large() {
  (ulimit -f 0 && exec env --ignore-signal=XFSZ "${emulator[@]}" "$NUM_COMPS" >"$out") 2>&1 | cat >"$err"
  return "${PIPESTATUS[0]}"
}
# A non-blocking stdout with no room left: musl writes with writev, glibc
# with write.
# shellcheck disable=SC2094
lost_would_block() {
  ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -P "$out" -e trace=write,writev \
    -e inject=write,writev:error=EAGAIN "${emulator[@]}" "$NUM_COMPS" >"$out" 2>"$err"
}

@test "a lost write is reported with the C library's reason and exits 1" {
  need strace
  local row failed=0
  # Every row runs, and each failing one says which it was.
  for row in full:ENOSPC closed:EBADF reader_gone:EPIPE at_close:EIO too_large:EFBIG \
    would_block:EAGAIN; do
    "lost_${row%:*}" && status=0 || status=$?
    assert_write_error "${row%:*}" "$(reason "${row#*:}")" || failed=1
  done
  [ "$failed" -eq 0 ]
}

@test "a reader gone with SIGPIPE at its default ends it by the signal, silently" {
  to_gone_reader --default-signal=PIPE && status=0 || status=$?
  [ "$status" -eq $((128 + 13)) ]
  [ ! -s "$err" ]
}

@test "a lost write still exits 1 when stderr is gone too" {
  "${emulator[@]}" "$NUM_COMPS" >/dev/full 2>&- && status=0 || status=$?
  [ "$status" -eq 1 ]
  "${emulator[@]}" "$NUM_COMPS" >/dev/full 2>/dev/full && status=0 || status=$?
  [ "$status" -eq 1 ]
}
