#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # VERSION, BUILD_DIR and the like come from ctest
# piuparts on the .deb that make_packages made: a test of its own, since
# it can try only the .deb of this host's architecture, which packaging
# makes on Debian alone.

load common

@test "piuparts installs the .deb in a fresh chroot of this host's Debian release, upgrades to it from an older one, removes and purges it cleanly" {
  static_packages
  need dpkg-deb
  local deb
  deb=$BUILD_DIR/$(package_names --binary "$NUM_COMPS" | sed -n 's/^deb //p')
  [ -e "$deb" ] || { echo "no $deb: cmake --build $BUILD_DIR --target package" >&2 && return 1; }
  [ "$(id -u)" -eq 0 ] || skip "piuparts builds a chroot, which needs root"
  # piuparts runs adequate, which finds a missing copyright file, broken
  # symlinks, missing libraries and the like, only where it is installed,
  # and fails on what it finds only when asked.
  need piuparts mmdebstrap adequate wget
  local deb_arch
  deb_arch=$(dpkg-deb -f "$deb" Architecture)
  [ "$deb_arch" = "$(dpkg --print-architecture)" ] || inapplicable "the .deb is for $deb_arch, not this host"
  local id codename
  # shellcheck source=/dev/null
  read -r id codename < <(. /etc/os-release 2>/dev/null || . /usr/lib/os-release && echo "$ID $VERSION_CODENAME")
  [ "$id" = debian ] ||
    skip "piuparts builds a chroot of this host's release from deb.debian.org, which has Debian's alone, and this is $id"
  wget -q --spider "http://deb.debian.org/debian/dists/$codename/Release" ||
    skip "deb.debian.org cannot be reached, and piuparts builds its chroot from it"
  local scripts=$BATS_TEST_TMPDIR/scripts repo=$BATS_TEST_TMPDIR/repo old=$BATS_TEST_TMPDIR/old
  # An older num-comps in a repository of its own, for piuparts to
  # install with apt-get before it upgrades to this one.
  mkdir "$scripts" "$repo"
  dpkg-deb -R "$deb" "$old"
  sed -i 's/^Version: .*/Version: 0~older/' "$old/DEBIAN/control"
  local older=num-comps_0~older_$deb_arch.deb
  dpkg-deb --root-owner-group -b "$old" "$repo/$older" >/dev/null
  { dpkg-deb --field "$repo/$older"
    echo "Filename: ./$older"
    echo "Size: $(stat -c %s "$repo/$older")"
    echo "SHA256: $(sha256sum <"$repo/$older" | cut -d' ' -f1)"
  } >"$repo/Packages"
  # After each install: the program runs, and man finds its page.
  # piuparts runs scripts under eatmydata, an LD_PRELOAD library, which a
  # sanitized build refuses to start beside.
  cat >"$scripts/post_install_num_comps" <<END
#!/bin/sh
set -e
[ "\$(env -u LD_PRELOAD /usr/$BINDIR/num_comps)" = 0 ]
[ "\$(man -w num_comps)" = /usr/$MANDIR/man1/num_comps.1.gz ]
echo "num_comps \$(dpkg-query -W -f '\${Version}' num-comps) runs, and man finds its page"
END
  chmod +x "$scripts"/*

  # Its chroot's apt checks the release's dates as this host's does: a
  # host that takes an expired Release (an archived mirror's) lets it too.
  local valid=true options=() apt=()
  eval "$(apt-config shell valid Acquire::Check-Valid-Until/b)"
  [ "$valid" != false ] || options+=(--no-check-valid-until) apt+=('--aptopt=Acquire::Check-Valid-Until "false"')
  # No chroot can be made at a path with a space, nor apt read a
  # repository there, and the build tree may have one: piuparts sees this
  # test's directory, the .deb in it, at /mnt, in a mount namespace of its
  # own.
  need_mount_namespace
  cp "$deb" "$BATS_TEST_TMPDIR/"
  # The chroot is made by mmdebstrap, in less than half the time piuparts'
  # own debootstrap takes, with man-db, so that piuparts does not take it
  # for something the package left, and eatmydata, which piuparts runs
  # its commands under.
  # shellcheck disable=SC2016 # the inner shell's
  in_mnt() { unshare --mount sh -c 'mount --bind "$1" /mnt && shift && exec "$@"' sh "$BATS_TEST_TMPDIR" "$@"; }
  in_mnt env LC_ALL=C mmdebstrap --quiet --variant=minbase --include=eatmydata,man-db "${apt[@]}" "$codename" \
    /mnt/chroot http://deb.debian.org/debian
  run in_mnt env LC_ALL=C piuparts --tmpdir /mnt --existing-chroot /mnt/chroot --hard-link -d "$codename" \
    "${options[@]}" --fail-if-inadequate --scriptsdir /mnt/scripts \
    --bindmount /mnt/repo --extra-repo "deb [trusted=yes] file:///mnt/repo ./" "/mnt/${deb##*/}"
  printf '%s\n' "${lines[@]}" | grep -e ERROR -e FAIL -e PASS -e 'runs, and man' -e '^  [^ ]' | tail -20
  [ "$status" -eq 0 ]
  [[ "$output" == *"num_comps 0~older runs, and man finds its page"* ]]
  [[ "$output" == *"num_comps $VERSION runs, and man finds its page"* ]]
  [[ "$output" == *'Running adequate version'* ]]
  [[ "$output" == *'PASS: Installation and purging test.'* ]]
  [[ "$output" == *'PASS: Installation, upgrade and purging tests.'* ]]
}
