#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Runs the built binary as its own process and checks the exact bytes it
# leaves on stdout and stderr, and its exit status.

load common

setup() {
  : "${NUM_COMPS:?set NUM_COMPS to the binary under test}"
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

# A lost write: status 1 and exactly one line naming the system's reason.
assert_write_error() {
  local reason=$2
  if [ "$status" -ne 1 ] || [ "$(cat "$err")" != "num_comps: write error: $reason" ] ||
    [ "$(wc -l <"$err")" -ne 1 ]; then
    printf 'case %s: status %s, stderr %s\n' "$1" "$status" "$(cat "$err")" >&2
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
    "$NUM_COMPS" "${args[@]}" >"$out" 2>"$err" && status=0 || status=$?
    assert_good_run "$row (${#args[@]} arguments)"
  done
}

@test "never reads stdin and ignores the environment" {
  "$NUM_COMPS" <&- >"$out" 2>"$err" && status=0 || status=$?
  assert_good_run "stdin closed"
  "$NUM_COMPS" </dev/null >"$out" 2>"$err" && status=0 || status=$?
  assert_good_run "stdin empty"
  # An endless stream would hang a program that reads it.
  yes | timeout 10 "$NUM_COMPS" >"$out" 2>"$err" && status=0 || status=$?
  assert_good_run "stdin endless"
  env -i "$NUM_COMPS" >"$out" 2>"$err" && status=0 || status=$?
  assert_good_run "empty environment"
}

@test "writes the same bytes into a pipe and on every run" {
  "$NUM_COMPS" 2>"$err" | cat >"$out"
  status=${PIPESTATUS[0]}
  assert_good_run "stdout a pipe"
  for _ in 1 2 3; do
    "$NUM_COMPS" >>"$out.all" 2>>"$err.all"
    cat "$BATS_TEST_TMPDIR/expected" >>"$BATS_TEST_TMPDIR/expected.all"
  done
  cmp "$BATS_TEST_TMPDIR/expected.all" "$out.all"
  [ ! -s "$err.all" ]
}

@test "a lost write is reported and exits 1" {
  need strace
  "$NUM_COMPS" >/dev/full 2>"$err" && status=0 || status=$?
  assert_write_error "stdout /dev/full" "No space left on device"

  "$NUM_COMPS" >&- 2>"$err" && status=0 || status=$?
  assert_write_error "stdout closed" "Bad file descriptor"

  # The write goes through and only the close fails, as a deferred error
  # on NFS or past a quota shows itself: strace makes close(2) fail, for
  # the file on stdout alone. (LeakSanitizer cannot run under strace; other
  # builds never read ASAN_OPTIONS.) -P only names the file, it reads nothing.
  # shellcheck disable=SC2094
  ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -P "$out" -e trace=close \
    -e inject=close:error=EIO "$NUM_COMPS" >"$out" 2>"$err" && status=0 || status=$?
  assert_write_error "close fails with EIO" "Input/output error"

  # A pipe nobody reads: the fifo is opened read-write to get past the
  # open, then the reading side is dropped before the program starts.
  # (bats keeps fd 3 for itself, hence 7 and 8.)
  mkfifo "$BATS_TEST_TMPDIR/fifo"
  # shellcheck disable=SC2094
  exec 7<>"$BATS_TEST_TMPDIR/fifo" 8>"$BATS_TEST_TMPDIR/fifo" 7<&-
  env --ignore-signal=PIPE "$NUM_COMPS" >&8 2>"$err" && status=0 || status=$?
  assert_write_error "reader gone, SIGPIPE ignored" "Broken pipe"

  # With SIGPIPE at its default the platform ends the process, silently.
  env --default-signal=PIPE "$NUM_COMPS" >&8 2>"$err" && status=0 || status=$?
  exec 8>&-
  [ "$status" -eq $((128 + 13)) ]
  [ ! -s "$err" ]
}

@test "a lost write still exits 1 when stderr is gone too" {
  "$NUM_COMPS" >/dev/full 2>&- && status=0 || status=$?
  [ "$status" -eq 1 ]
  "$NUM_COMPS" >/dev/full 2>/dev/full && status=0 || status=$?
  [ "$status" -eq 1 ]
}
