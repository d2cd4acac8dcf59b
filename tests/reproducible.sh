#!/usr/bin/env bash
# Checks that the last commit builds and packages to the same bytes
# whoever builds it, the README's way: num_comps, the .deb, the .tar.gz and
# the .rpm. reprotest builds a clone twice, varying everything it can: the
# path, time and time zone, locale, umask, file order (disorderfs), host
# name, kernel, processors, environment and home. Its user variation cannot
# run with Debian 12's sudo, so one more build is made by hand as an
# unprivileged user, under umask 077 on tmpfs, and compared with a build
# by root on this disk. Needs root, reprotest, disorderfs, faketime and
# diffoscope.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "reproducible.sh: run as root: it builds as nobody and mounts disorderfs" >&2; exit 1; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build='cmake -S . -B build && cmake --build build && cd build && cpack'
artifacts='build/num_comps build/*.deb build/*.tar.gz build/*.rpm'
tmp=$(mktemp -d)
shm=$(mktemp -d /dev/shm/num_comps.XXXXXX)
trap 'rm -rf "$tmp" "$shm"' EXIT

git clone -q "$repo" "$tmp/reprotest"
(cd "$tmp/reprotest" && reprotest --variations=+all,-user_group "$build" "$artifacts")

# Builds the clone in $1 and prints the four artifacts' checksums; the
# unprivileged shell below takes it and $build from the environment.
build_sums() {
  cd "$1" && { eval "$build"; } >/dev/null && sha256sum num_comps ./*.deb ./*.tar.gz ./*.rpm
}
export -f build_sums
export build
git clone -q "$repo" "$tmp/root"
build_sums "$tmp/root" >"$tmp/root.sums"
git clone -q "$repo" "$shm/nobody"
mkdir "$shm/home"
chown -R nobody:nogroup "$shm"
# $1 is the inner shell's argument, not ours.
# shellcheck disable=SC2016
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$shm/home" \
  bash -c 'umask 077 && build_sums "$1"' - "$shm/nobody" >"$tmp/nobody.sums"
echo "root, umask $(umask), on $(stat -f -c %T "$tmp"):"
sed 's/^/  /' "$tmp/root.sums"
echo "nobody, umask 077, on $(stat -f -c %T "$shm"):"
sed 's/^/  /' "$tmp/nobody.sums"
diff "$tmp/root.sums" "$tmp/nobody.sums" >/dev/null || { echo "the two builds differ" >&2; exit 1; }
echo "the two builds are the same"
