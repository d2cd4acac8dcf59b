#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2154 # tgz, deb, rpm and the like are set by package_names
# Tests the .deb as Debian tests every package in its archive: piuparts
# installs it into a fresh Debian chroot, removes it, purges it, and fails
# if anything is left behind. Inside, the installed program must run and
# man must find its page.

load common
load packaging

@test "piuparts installs, removes and purges the .deb cleanly" {
  packaged
  deb_made
  package_names
  [ "$deb_arch" = "$(dpkg --print-architecture)" ] || skip "the .deb is for $deb_arch, not this host"
  [ "$(id -u)" -eq 0 ] || skip "piuparts builds a chroot, which needs root"
  need piuparts debootstrap
  local scripts=$BATS_TEST_TMPDIR/scripts

  # man-db is set up before piuparts records the chroot, so it is not
  # taken for something the package left.
  mkdir "$scripts"
  cat >"$scripts/post_setup_man-db" <<'END'
#!/bin/sh
apt-get install -y -q --no-install-recommends man-db
END
  # piuparts runs scripts under eatmydata, an LD_PRELOAD library, which a
  # sanitized build refuses to start beside.
  cat >"$scripts/post_install_num_comps" <<END
#!/bin/sh
set -e
[ "\$(env -u LD_PRELOAD /usr/$BINDIR/num_comps)" = 0 ]
[ "\$(man -w num_comps)" = /usr/$MANDIR/man1/num_comps.1.gz ]
echo "num_comps runs, man finds its page"
END
  chmod +x "$scripts"/*

  run env LC_ALL=C piuparts --tmpdir "$BATS_TEST_TMPDIR" -d bookworm --scriptsdir "$scripts" \
    "$deb"
  printf '%s\n' "${lines[@]}" | grep -e ERROR -e FAIL -e PASS -e 'num_comps runs' -e '^  [^ ]' | tail -20
  [ "$status" -eq 0 ]
  [[ "$output" == *'num_comps runs, man finds its page'* ]]
  [[ "$output" == *'INFO: PASS: All tests.'* ]]
}
