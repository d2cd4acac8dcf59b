#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # VERSION, CONFIG and the like come from ctest
# Installs the build tree as a user would, with `cmake --install`, and
# reads what came out.

load common

setup() {
  : "${BUILD_DIR:?set BUILD_DIR to the build tree}"
  printf '0\n' >"$BATS_TEST_TMPDIR/expected"
  prefix=$BATS_TEST_TMPDIR/prefix
}

install_to() { "$CMAKE_COMMAND" --install "$BUILD_DIR" --config "$CONFIG" --prefix "$1" >/dev/null; }

@test "cmake --install, to a prefix or under DESTDIR, puts the program and beside it LICENSE, NOTICE and each text NOTICE names" {
  local stage=$BATS_TEST_TMPDIR/stage way root text texts
  for way in prefix destdir; do
    case $way in
      prefix) root=$prefix && install_to "$prefix" ;;
      # Under DESTDIR, the prefix itself must stay untouched.
      destdir) root=$stage$prefix && DESTDIR=$stage install_to "$prefix" && [ ! -e "$prefix" ] ;;
    esac
    "$root/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
    cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
    cmp "$SOURCE_DIR/LICENSES/MIT.txt" "$root/$DOCDIR/LICENSE"
    # The binary holds others' code (at the least the start files), so a
    # NOTICE, and each text it names ("under TERMS: TEXT, TEXT").
    texts=$(sed -n 's/^  under .*: //p' "$root/$DOCDIR/NOTICE" | tr -d , | tr ' ' '\n' | LC_ALL=C sort -u)
    [ -n "$texts" ]
    for text in $texts; do
      cmp "$SOURCE_DIR/packaging/licences/$text" "$root/$DOCDIR/$text"
    done
    rm -rf "$prefix" "$stage"
  done
}

@test "man finds the installed page, which groff reads without a warning" {
  need man groff
  install_to "$prefix"
  # man looks beside each bin directory on PATH, so ~/.local just works.
  run env -u MANPATH LC_ALL=C PATH="$prefix/$BINDIR:/usr/bin:/bin" man -w num_comps
  [ "$output" = "$prefix/$MANDIR/man1/num_comps.1.gz" ]
  zcat "$output" >"$BATS_TEST_TMPDIR/num_comps.1"
  run env LC_ALL=C groff -man -ww -z "$BATS_TEST_TMPDIR/num_comps.1"
  [ "$status" -eq 0 ]
  [ -z "$output" ]
  run sed -n 's/^\.SH //p' "$BATS_TEST_TMPDIR/num_comps.1"
  [ "$output" = "$(printf '%s\n' NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES)" ]
}

@test "the man page carries the version being built and the newest changelog entry's date" {
  # CHANGELOG.md's newest entry dates the release; it must be this version.
  run sed -n 's/^## \([^ ]*\) (\(.*\))$/\1 \2/p' "$SOURCE_DIR/CHANGELOG.md"
  local version=${lines[0]% *} date=${lines[0]#* }
  # The page is dated by the day alone, even when the entry has a time.
  date=${date%%T*}
  [ "$version" = "$VERSION" ]
  install_to "$prefix"
  run grep '^\.TH ' <(zcat "$prefix/$MANDIR/man1/num_comps.1.gz")
  [[ "$output" == ".TH NUM_COMPS 1 $date \"num_comps $VERSION\" "* ]]
}

@test "an install under umask 077 is open to every user" {
  [ "$(id -u)" -eq 0 ] || skip "running as another user needs root"
  (umask 077 && install_to "$prefix")
  # nobody reads the tree where it is mounted over /mnt, in a mount
  # namespace of this test's own, since the test's own directory is not
  # open to it. (setpriv from root can run what nobody could not.) The
  # quoted script is the inner shell's.
  # shellcheck disable=SC2016
  run unshare --mount sh -c 'mount --bind "$1" /mnt && runuser -u nobody -- sh -c "
    /mnt/$2/num_comps && cat /mnt/$3/* /mnt/$4/man1/num_comps.1.gz >/dev/null"' \
    - "$prefix" "$BINDIR" "$DOCDIR" "$MANDIR"
  echo "$output"
  [ "$status" -eq 0 ]
  [ "$output" = 0 ]
}
