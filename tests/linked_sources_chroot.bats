#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153,SC2154 # VERSION and the like come from ctest, src from package_names
# The linked_sources target end to end, on a fresh Debian 12 whose archive
# serves its C library's source: a mirror can serve a security update's
# packages before its source, and then the target rightly stops, so the
# chroot takes bookworm's point release alone, without bookworm-security.
# There the source release is built the README's way, the target and cpack
# run, and the tarball must hold exactly the source that the .deb's
# Built-Using names. It needs root and the network, and debootstrap takes
# most of its time.

load common
load packaging

# The chroot is hundreds of megabytes, so it goes at once. debootstrap
# mounts /proc, /sys and /dev/pts in it (in a container, the host's /dev)
# while it installs; it runs in a mount namespace of its own, so that
# those mounts end with it even if it is killed, and rm never crosses
# into a mount all the same.
teardown() {
  [ -z "${root:-}" ] || rm -rf --one-file-system "$root"
}

# The mirror that this host's apt takes bookworm from, else Debian's own.
bookworm_mirror() {
  local uri=''
  command -v apt-cache >/dev/null &&
    uri=$(LC_ALL=C apt-cache policy | awk '$3 == "bookworm/main" && $2 ~ /^https?:\/\// { print $2; exit }')
  echo "${uri:-http://deb.debian.org/debian}"
}

# Runs its arguments in the chroot with a clean environment, as on a
# machine of its own: the host's HOME and TMPDIR do not exist there, and
# nothing such as SOURCE_DATE_EPOCH should reach the build.
in_chroot() { env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root chroot "$root" "$@"; }

@test "a fresh Debian 12 builds the source release, and its linked_sources tarball holds exactly the sources its .deb's Built-Using names" {
  # The chroot builds the source release its own way, whatever the options
  # of the build under test, so one run of the suite is enough: the
  # README's build, build/ in a git checkout. A preset's build-<name> would
  # repeat it, and so would an unpacked source release, whose own release
  # is the same bytes.
  [ "$BUILD_DIR" = "$SOURCE_DIR/build" ] && [ -e "$SOURCE_DIR/.git" ] ||
    skip "it builds the source release in its own chroot whatever this build's options, so only the README's build (build/ of a git checkout) runs it"
  [ "$(id -u)" -eq 0 ] || skip "debootstrap and chroot need root"
  need debootstrap unshare tar sha256sum
  root=$BATS_TEST_TMPDIR/root
  local log=$BATS_TEST_TMPDIR/log mirror
  mirror=$(bookworm_mirror)

  # What the README asks to install (apt-get adds make, which cmake
  # recommends and debootstrap would leave out); minbase has apt.
  local include=g++,cmake,make,gzip
  [[ "$mirror" != https:* ]] || include+=,ca-certificates
  echo "debootstrap from $mirror"
  LC_ALL=C unshare --mount --propagation private debootstrap --variant=minbase --include="$include" bookworm "$root" "$mirror" >"$log" 2>&1 ||
    { tail -20 "$log"; return 1; }

  mkdir "$root/src"
  tar -xzf "$src" -C "$root/src"
  local tree=/src/num_comps-$VERSION
  # shellcheck disable=SC2016 # the quoted script is the chroot's shell's
  in_chroot /bin/sh -c 'set -e
    cd "$1"
    cmake -S . -B build && cmake --build build
    cmake --build build --target linked_sources
    cd build && cpack' - "$tree" >"$log" 2>&1 || { tail -40 "$log"; return 1; }

  local out=$root$tree/build top=num_comps-$VERSION-linked-sources
  (cd "$out" && sha256sum --check --strict "$top.tar.sha256")
  local debs=("$out"/num-comps_"$VERSION"_*.deb)
  [ "${#debs[@]}" -eq 1 ]
  local built_using libc
  built_using=$(in_chroot env LC_ALL=C dpkg-deb --field "${debs[0]#"$root"}" Built-Using)
  # shellcheck disable=SC2016 # dpkg-query's format, not the shell's
  libc=$(in_chroot env LC_ALL=C dpkg-query -W -f='${source:Version}' libc6-dev)
  echo "Built-Using: $built_using; the chroot's libc6-dev: $libc"
  # The C library, at the version that the static binary was linked from.
  [[ ", $built_using, " == *", glibc (= $libc), "* ]]

  # Each named source's .dsc, at its version, and the files it lists, each
  # with its listed checksum: those and nothing else.
  local unpacked=$BATS_TEST_TMPDIR/unpacked entry name version dsc expected=$BATS_TEST_TMPDIR/expected
  mkdir "$unpacked"
  tar -xf "$out/$top.tar" -C "$unpacked"
  echo "$top/" >"$expected"
  local -a entries
  IFS=, read -ra entries <<<"$built_using"
  for entry in "${entries[@]}"; do
    [[ "$entry" =~ ^\ *([a-z0-9][a-z0-9+.-]+)\ \(=\ ([^\ \)]+)\)$ ]] || { echo "not \"source (= version)\": $entry"; return 1; }
    name=${BASH_REMATCH[1]} version=${BASH_REMATCH[2]}
    dsc=${name}_${version#*:}.dsc
    grep -qxF "Source: $name" "$unpacked/$top/$dsc"
    grep -qxF "Version: $version" "$unpacked/$top/$dsc"
    [ -n "$(listed "$unpacked/$top/$dsc")" ]
    listed "$unpacked/$top/$dsc" | (cd "$unpacked/$top" && sha256sum --check --strict)
    { echo "$top/$dsc" && listed "$unpacked/$top/$dsc" | cut -d' ' -f3 | sed "s|^|$top/|"; } >>"$expected"
  done
  diff <(sort -u "$expected") <(tar -tf "$out/$top.tar" | sort)
}
