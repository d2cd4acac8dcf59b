#!/usr/bin/env bash
# Builds and packages the last commit twice, from two clones at different
# paths, and fails unless the binary, the .deb and the .tar.gz come out
# bit-for-bit the same: once with one SOURCE_DATE_EPOCH exported to both
# builds, and once with none, when the packages take the commit's time.
# It clones, so it checks what is committed, not the work tree.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Clones into $1, builds and packages the default way, and prints the
# checksums of the three artifacts.
build() {
  git clone -q "$repo" "$1"
  cmake -S "$1" -B "$1/build" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$1/build" >/dev/null
  (cd "$1/build" && cpack >/dev/null && sha256sum num_comps ./*.deb ./*.tar.gz)
}

status=0
for epoch in 1767225600 ''; do
  if [ -n "$epoch" ]; then
    export SOURCE_DATE_EPOCH=$epoch
    label="SOURCE_DATE_EPOCH=$epoch"
  else
    unset SOURCE_DATE_EPOCH
    label="no SOURCE_DATE_EPOCH"
  fi
  run=$tmp/${epoch:-none}
  build "$run/a/num_comps" >"$run.a"
  build "$run/second/clone/of/num_comps" >"$run.b"
  echo "$label:"
  if cmp -s "$run.a" "$run.b"; then
    sed 's/^/  /' "$run.a"
  else
    echo "  the two builds differ:"
    diff "$run.a" "$run.b" | sed 's/^/  /'
    status=1
  fi
done
exit "$status"
