#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Checks that the last commit builds and packages to the same bytes
# whoever builds it: the README's way (num_comps, the .deb, the .rpm, the
# .tar.gz, the SBOM and the source release), and the release's, for every
# architecture.
# 1. reprotest builds a clone twice, the README's way, varying everything
#    it can but the user (its user variation cannot run with Debian 12's
#    sudo): the path, time and time zone, locale, umask, file order
#    (disorderfs), host name, kernel, processors, environment and home.
# 2. Root builds a clone the README's way, then makes its release with
#    packaging/release, which builds every architecture from the source
#    release, where no git repository can be found, and runs its tests.
#    The README's build must give the same bytes as the release's x86-64.
# 3. So the user varies too, nobody makes the release again from another
#    clone, under umask 077 on tmpfs, without the tests (--no-check): its
#    SHA256SUMS must be root's.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "reproducible.sh: run as root: it builds as nobody and mounts disorderfs" >&2; exit 1; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build='cmake -S . -B build && cmake --build build --target package package_source'
artifacts='build/num_comps build/*.deb build/*.rpm build/*.tar.gz build/*.cdx.json'
tmp=$(mktemp -d)
shm=$(mktemp -d /dev/shm/num_comps.XXXXXX)
trap 'rm -rf "$tmp" "$shm"' EXIT

git clone -q "$repo" "$tmp/reprotest"
(cd "$tmp/reprotest" && reprotest --variations=+all,-user_group "$build" "$artifacts")

git clone -q "$repo" "$tmp/root"
(cd "$tmp/root" && eval "$build") >/dev/null
# $artifacts is a list of globs, split and expanded here.
# shellcheck disable=SC2086
(cd "$tmp/root" && sha256sum $artifacts) >"$tmp/root.sums"

# nobody's release runs beside root's, which spends most of its time in
# tests that wait on emulators and tools; its output is shown if it fails.
git clone -q "$repo" "$shm/nobody"
mkdir "$shm/home" "$shm/tmp"
chown -R nobody:nogroup "$shm"
# $1 and $2 are the inner shell's arguments, not ours.
# shellcheck disable=SC2016
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$shm/home" TMPDIR="$shm/tmp" \
  bash -c 'umask 077 && "$1/packaging/release" "$2" --no-check' - "$shm/nobody" "$shm/release" \
  >"$tmp/nobody.log" 2>&1 &
nobody=$!
"$tmp/root/packaging/release" "$tmp/root.release"
wait "$nobody" || { cat "$tmp/nobody.log" >&2 && echo "nobody's release failed" >&2 && exit 1; }

status=0
# Each file of the README's build, by name, among the release's, but the
# binary itself, which only its packages hold.
if (cd "$tmp/root.release" && grep -v ' build/num_comps$' "$tmp/root.sums" | sed 's| build/| |' |
  sha256sum -c --quiet); then
  echo "the README's build and the release built the same bytes"
else
  status=1
  echo "the README's build and the release built different bytes" >&2
fi
if cmp "$tmp/root.release/SHA256SUMS" "$shm/release/SHA256SUMS"; then
  echo "root and nobody released the same bytes"
else
  status=1
  echo "root and nobody released different bytes" >&2
fi
echo "root, umask $(umask), on $(stat -f -c %T "$tmp"), the README's build from git:"
sed 's/^/  /' "$tmp/root.sums"
echo "root, its release (with the tests):"
sed 's/^/  /' "$tmp/root.release/SHA256SUMS"
echo "nobody, umask 077, on $(stat -f -c %T "$shm"), its release (without the tests):"
sed 's/^/  /' "$shm/release/SHA256SUMS"
exit "$status"
