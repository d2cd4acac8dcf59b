#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Checks that the last commit builds and packages to the same bytes
# whoever builds it, the README's way: num_comps, the .deb, the .rpm, the
# .tar.gz, the SBOM and the source release.
# 1. reprotest builds a clone twice, varying everything it can but the
#    user (its user variation cannot run with Debian 12's sudo): the path,
#    time and time zone, locale, umask, file order (disorderfs), host name,
#    kernel, processors, environment and home.
# 2. So one more build is made by hand by nobody, under umask 077 on
#    tmpfs, and compared with a build by root on this disk.
# 3. The source release is unpacked where no git repository can be found,
#    tested, and built there: it must give the same bytes again.
# Needs root and the tools marked "ci" in the prerequisites.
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

# Builds the tree in $1 and prints the artifacts' checksums; the
# unprivileged shell below takes it and $build, $artifacts from the
# environment.
build_sums() {
  # $artifacts is a list of globs, split and expanded here.
  # shellcheck disable=SC2086
  cd "$1" && { eval "$build"; } >/dev/null && sha256sum $artifacts
}
export -f build_sums
export build artifacts
git clone -q "$repo" "$tmp/root"
build_sums "$tmp/root" >"$tmp/root.sums"
git clone -q "$repo" "$shm/nobody"
mkdir "$shm/home"
chown -R nobody:nogroup "$shm"
# $1 is the inner shell's argument, not ours.
# shellcheck disable=SC2016
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$shm/home" \
  bash -c 'umask 077 && build_sums "$1"' - "$shm/nobody" >"$tmp/nobody.sums"

# The release unpacks to num_comps-VERSION/, where no git must be found;
# its tests run there first, as a distribution's build would run them.
version=$(sed -n 's/^project(num_comps VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
mkdir "$tmp/release"
tar -xzf "$tmp/root/build/num_comps-$version.tar.gz" -C "$tmp/release"
release=$tmp/release/num_comps-$version
if git -C "$release" rev-parse 2>/dev/null; then
  echo "reproducible.sh: $release is inside a git repository" >&2
  exit 1
fi
(cd "$release" && cmake -S . -B build && cmake --build build && ctest --test-dir build --output-on-failure)
build_sums "$release" >"$tmp/release.sums"

status=0
for builder in nobody release; do
  if diff "$tmp/root.sums" "$tmp/$builder.sums" >/dev/null; then
    echo "root and $builder built the same bytes"
  else
    status=1
    echo "root and $builder built different bytes:" >&2
  fi
done
echo "root, umask $(umask), on $(stat -f -c %T "$tmp"), from git:"
sed 's/^/  /' "$tmp/root.sums"
echo "nobody, umask 077, on $(stat -f -c %T "$shm"), from git:"
sed 's/^/  /' "$tmp/nobody.sums"
echo "root, from the source release, without git:"
sed 's/^/  /' "$tmp/release.sums"
exit "$status"
