#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Checks that the last commit builds and packages to the same bytes
# whoever builds it: the README's way (num_comps, the .deb, the .rpm, the
# .tar.gz, the SBOM and the source release), and the release's for this
# machine's architecture (the release's other architectures are built once,
# and their `arch` tests run, but no second build is compared with them).
# Each variation is made once:
# 1. reprotest builds a clone twice, the README's way, varying everything
#    it can but the user (its user variation cannot run with Debian 12's
#    sudo): the path, time and time zone, locale, umask, file order
#    (disorderfs), host name, kernel, processors, environment and home.
# 2. Root makes the release of a clone with packaging/release, which
#    builds every architecture from the source release, where no git
#    repository can be found, and runs each one's `arch` tests; its provenance
#    must record that they ran.
# 3. So the user varies too, nobody builds another clone the README's way,
#    under umask 077 on tmpfs, beside root's release: each file it makes
#    must be, byte for byte, the one of that name in root's release.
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

# nobody's build runs beside root's release, which spends most of its
# time in tests that wait on emulators and tools; its output is shown if
# it fails.
git clone -q "$repo" "$shm/nobody"
mkdir "$shm/home" "$shm/tmp"
chown -R nobody:nogroup "$shm"
# $1, $2 and $3 are the inner shell's arguments, not ours; $artifacts is
# a list of globs, split and expanded there.
# shellcheck disable=SC2016
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$shm/home" TMPDIR="$shm/tmp" \
  bash -c 'umask 077 && cd "$1" && eval "$2" >&2 && sha256sum $3' - "$shm/nobody" "$build" "$artifacts" \
  >"$shm/nobody.sums" 2>"$tmp/nobody.log" &
nobody=$!
git clone -q "$repo" "$tmp/root"
"$tmp/root/packaging/release" "$tmp/root.release"
wait "$nobody" || { cat "$tmp/nobody.log" >&2 && echo "nobody's build failed" >&2 && exit 1; }

status=0
if /usr/bin/python3 -c 'import json, sys
sys.exit(json.load(open(sys.argv[1]))["predicate"]["buildDefinition"]["externalParameters"]["check"] is not True)' \
  "$tmp"/root.release/num_comps-*.intoto.json; then
  echo "root's release records that its tests ran"
else
  status=1
  echo "root's release ran its tests, but its provenance does not record it" >&2
fi
# Each file of the README's build, by name, among the release's, but the
# binary itself, which only its packages hold.
if (cd "$tmp/root.release" && grep -v ' build/num_comps$' "$shm/nobody.sums" | sed 's| build/| |' |
  sha256sum -c --quiet); then
  echo "nobody's build the README's way and root's release built the same bytes"
else
  status=1
  echo "nobody's build the README's way and root's release built different bytes" >&2
fi
echo "nobody, umask 077, on $(stat -f -c %T "$shm"), the README's build from git:"
sed 's/^/  /' "$shm/nobody.sums"
echo "root, umask $(umask), on $(stat -f -c %T "$tmp"), its release (with the tests):"
sed 's/^/  /' "$tmp/root.release/SHA256SUMS"
exit "$status"
