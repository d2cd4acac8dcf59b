#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# .ci/install, run on a list of its own against stand-ins for apt-get,
# dpkg, npm and id, on a PATH that holds nothing else but the few tools
# it calls: the host's packages are never touched, and what each
# stand-in is asked is logged. It runs with no standard input at all, and
# the stand-ins fail where they are given one: a question asked there
# would hang a CI run.

load common

setup() {
  export STUBS=$BATS_TEST_TMPDIR
  bin=$STUBS/bin tree=$STUBS/tree
  mkdir -p "$tree/.ci" "$tree/cmake" "$bin" "$STUBS/node_modules"
  cp "$SOURCE_DIR/.ci/install" "$tree/.ci/"
  # This machine's architecture alone: nothing to add to the list.
  echo "$(uname -m) amd64 x86_64-linux-gnu 62 little qemu-x86_64" >"$tree/cmake/arches.txt"
  # pkg-a gives two tools; tool-e goes by either name, and its package
  # gives the second, as unstable's qemu-user-static does; file-d is a
  # file, from another architecture's package, named as .ci/install
  # finds it from the tree, where it runs: the list is split at spaces,
  # which the test's own path may hold.
  cat >"$tree/prerequisites" <<END
# command             package         needed for
tool-a                pkg-a           build
tool-b                pkg-a           test
tool-c                pkg-c           test
./file-d              pkg-d:arm64     build-aarch64
tool-e-static|tool-e  pkg-e           test
tool-f                pkg-f           test
npm                   npm             test
mod-g                 npm:mod-g@1     test
tool-h                pkg-h           bench
END
  # The archive: each package apt-get knows, how it answers for it, and
  # what its install brings.
  cat >"$STUBS/archive" <<END
pkg-a ok tool-a tool-b
pkg-c unknown
pkg-d:arm64 unfetchable ./file-d
pkg-e ok tool-e
pkg-f ok
npm ok npm
pkg-h ok tool-h
END
  local tool
  for tool in bash env dirname grep sort sed awk uname paste cat cut cp mkdir touch chmod readlink; do
    ln -s "$(type -P "$tool")" "$bin/$tool"
  done
  # apt-get fails as a whole for one package it cannot install.
  cat >"$bin/apt-get" <<'END'
#!/bin/bash
echo "apt-get $*" >>"$STUBS/log"
[ "$1" = update ] && exit 0
[ "$(readlink /proc/self/fd/0)" = /dev/null ] || { echo "E: apt-get was given a standard input" >&2 && exit 1; }
packages=() fetch_only=no
for arg in "${@:2}"; do
  case $arg in
    --download-only) fetch_only=yes ;;
    -* | Dpkg::*) ;;
    *) packages+=("$arg") ;;
  esac
done
for package in "${packages[@]}"; do
  read -r _ answer _ < <(grep "^$package " "$STUBS/archive")
  case $answer in
    ok) ;;
    unfetchable) echo "E: Failed to fetch http://deb.debian.org/debian/$package.deb  Temporary failure resolving" >&2 && exit 100 ;;
    *) echo "E: Unable to locate package $package" >&2 && exit 100 ;;
  esac
done
[ "$fetch_only" = no ] || exit 0
for package in "${packages[@]}"; do
  for tool in $(grep "^$package " "$STUBS/archive" | cut -d' ' -f3-); do
    case $tool in
      npm) cp "$STUBS/npm" "$STUBS/bin/" ;;
      */*) touch "$tool" ;;
      *) printf '#!/bin/sh\n' >"$STUBS/bin/$tool" && chmod +x "$STUBS/bin/$tool" ;;
    esac
  done
done
END
  cat >"$bin/dpkg" <<'END'
#!/bin/bash
echo "dpkg $*" >>"$STUBS/log"
case $1 in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) cat "$STUBS/foreign" 2>/dev/null || true ;;
  --add-architecture) echo "$2" >>"$STUBS/foreign" ;;
esac
END
  # npm, which apt-get installs: while $STUBS/offline exists, its
  # installs fail.
  cat >"$STUBS/npm" <<'END'
#!/bin/bash
[ "$1" = root ] && echo "$STUBS/node_modules" && exit 0
echo "npm $*" >>"$STUBS/log"
[ "$(readlink /proc/self/fd/0)" = /dev/null ] || { echo "npm was given a standard input" >&2 && exit 1; }
[ ! -e "$STUBS/offline" ] || { echo "npm error network request failed" >&2 && exit 1; }
for arg in "${@:3}"; do
  [[ "$arg" == -* ]] || mkdir -p "$STUBS/node_modules/${arg%@*}"
done
END
  # id -u: root, unless UID_IS says otherwise.
  # shellcheck disable=SC2016 # the stand-in expands it
  printf '#!/bin/bash\necho "${UID_IS:-0}"\n' >"$bin/id"
  chmod +x "$bin/apt-get" "$bin/dpkg" "$bin/id" "$STUBS/npm"
}

# Runs .ci/install on the stand-ins alone, with no standard input, and
# its log alone in $STUBS/log.
ci_install() {
  rm -f "$STUBS/log"
  run env -i PATH="$bin" STUBS="$STUBS" UID_IS="${UID_IS:-0}" "$tree/.ci/install" "$@" <&-
  echo "$output"
}

# Checks that .ci/install named the packages $@ each on one line, after
# its heading, and nothing else: each reason is read by the caller.
named() {
  local package
  [ "${#lines[@]}" -eq $(($# + 1)) ] || { echo "not $# packages named" >&2 && return 1; }
  for package; do
    [ "$(printf '%s\n' "${lines[@]}" | grep -cF "  $package")" -eq 1 ] ||
      { echo "$package is not named once" >&2 && return 1; }
  done
}

@test "as root, .ci/install installs what apt-get and npm can, names once with their reasons what they cannot, and goes on; run again, it names what is still missing, and then nothing" {
  touch "$STUBS/offline"
  ci_install
  [ "$status" -eq 0 ]
  # Each left out with apt-get's reason; pkg-f installed, yet its tool is
  # not there; npm's failure above its name.
  [ "${lines[0]}" = "npm error network request failed" ]
  lines=("${lines[@]:1}")
  named pkg-c pkg-d:arm64 "pkg-f npm:mod-g@1"
  [[ "$output" == *"  pkg-c: apt-get: Unable to locate package pkg-c"* ]]
  [[ "$output" == *"  pkg-d:arm64: apt-get: Failed to fetch http://deb.debian.org/debian/pkg-d:arm64.deb"* ]]
  [[ "$output" == *"  pkg-f npm:mod-g@1: still missing after the install (see the messages above)"* ]]
  # The rest is installed, and the foreign architecture known.
  [ -x "$bin/tool-a" ]
  [ -x "$bin/tool-b" ]
  [ -x "$bin/tool-e" ]
  [ -x "$bin/npm" ]
  [ "$(cat "$STUBS/foreign")" = arm64 ]
  # tool-h is the benchmark's, asked for by name.
  [ ! -e "$bin/tool-h" ]

  # Again: what is missing, and nothing else.
  ci_install
  [ "$status" -eq 0 ]
  [ "${lines[0]}" = "npm error network request failed" ]
  lines=("${lines[@]:1}")
  named pkg-c pkg-d:arm64 "pkg-f npm:mod-g@1"
  # The arm64 lists are read already.
  [ "$(grep -c -- --add-architecture "$STUBS/log")" -eq 0 ]

  # Once all can be had, all is installed, silently; then nothing is asked.
  sed -i 's/ unknown$/ ok tool-c/; s/ unfetchable / ok /; s/^pkg-f ok$/pkg-f ok tool-f/' "$STUBS/archive"
  rm "$STUBS/offline"
  ci_install bench
  [ "$status" -eq 0 ]
  [ -z "$output" ]
  [ -x "$bin/tool-c" ]
  [ -e "$tree/file-d" ]
  [ -x "$bin/tool-h" ]
  [ -d "$STUBS/node_modules/mod-g" ]
  ci_install bench
  [ "$status" -eq 0 ]
  [ -z "$output" ]
  [ ! -e "$STUBS/log" ]
}

@test "without root, or without apt-get, .ci/install installs nothing, names what is missing and why, and goes on" {
  local row
  for row in "1000|only root installs them: run .ci/install as root" \
    "0|apt-get is missing, which installs them (the names are Debian's)"; do
    [ "${row%%|*}" = 1000 ] || rm "$bin/apt-get"
    UID_IS=${row%%|*} ci_install
    [ "$status" -eq 0 ]
    named "npm pkg-a pkg-c pkg-d:arm64 pkg-e pkg-f npm:mod-g@1"
    [ "${lines[1]}" = "  npm pkg-a pkg-c pkg-d:arm64 pkg-e pkg-f npm:mod-g@1: ${row#*|}" ]
    [ ! -e "$STUBS/log" ]
  done
}

@test ".ci/install --list adds what each other release architecture needs, by Debian's names, and installs nothing" {
  # A package name holds no "_", which a triplet may (x86_64-linux-gnu).
  cat >>"$tree/cmake/arches.txt" <<END
# rpm    debian  triplet           machine  order   emulator
o_ther   arm64   o_ther-linux-gnu  183      little  qemu-other-static|qemu-other
END
  ci_install --list
  [ "$status" -eq 0 ]
  diff <(grep -v '^#' "$tree/prerequisites"
    printf '%s\n' "o_ther-linux-gnu-g++ g++-o-ther-linux-gnu build-o_ther" \
      "/usr/include/o_ther-linux-musl/stdio.h musl-dev:arm64 build-o_ther" \
      "o_ther-linux-gnu-objdump binutils-o-ther-linux-gnu test-o_ther" \
      "qemu-other-static|qemu-other qemu-user-static test-o_ther") - <<<"$output"
  [ ! -e "$STUBS/log" ]
  # A list that cannot be read stops it, saying why.
  rm "$tree/cmake/arches.txt"
  ci_install
  [ "$status" -ne 0 ]
  [[ "$output" == *"cmake/arches.txt"* ]]
}
