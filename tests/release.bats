#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # GENERATOR and the like come from ctest
# Walks the release checklist of docs/packaging.md on a clone of this
# tree's HEAD, as a releaser would: a changelog entry and the same version
# in project(), commit, tag, build, source release. The source release must
# be the tree it is named for, committed or not, and a version that
# disagrees with the changelog must stop the build.

load common

setup() {
  need git
  git -C "$SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1 ||
    skip "not a git checkout: the checklist starts from one"
  clone=$BATS_TEST_TMPDIR/clone
  git clone -q "$SOURCE_DIR" "$clone"
  current=$(sed -n 's/^project(num_comps VERSION \([0-9.]*\)$/\1/p' "$clone/CMakeLists.txt")
  next=${current%.*}.$((${current##*.} + 1))
}

# The checklist's first two steps, as a contributor makes them: an entry
# for version $1 a day after the newest, and project() set to $2.
edit() {
  local newest
  newest=$(sed -n 's/^## [^ ]* (\([0-9-]*\).*/\1/p' "$clone/CHANGELOG.md" | head -1)
  sed -i "0,/^## /s//## $1 ($(LC_ALL=C date -u -d "$newest + 1 day" +%F))\n\n- Next release.\n\n&/" \
    "$clone/CHANGELOG.md"
  sed -i "s/^project(num_comps VERSION $current\$/project(num_comps VERSION $2/" "$clone/CMakeLists.txt"
}

# Configures the tree $1 (the clone unless given) in $BATS_TEST_TMPDIR/build
# and makes its source release; $output holds what that said.
release() {
  local tree=${1:-$clone} build=$BATS_TEST_TMPDIR/build
  "$CMAKE_COMMAND" -S "$tree" -B "$build" -G "$GENERATOR" -DBUILD_TESTING=OFF >/dev/null
  run "$CMAKE_COMMAND" --build "$build" --target package_source
  echo "$output"
  [ "$status" -eq 0 ]
}

# What the file $2 of the source release of version $1 says.
packed() {
  tar -xzOf "$BATS_TEST_TMPDIR/build/num_comps-$1.tar.gz" "num_comps-$1/$2"
}

@test "the release holds the new version and its entry, whether or not they are committed yet" {
  edit "$next" "$next"
  release
  [[ "$(unwrap)" == *"differ from HEAD: CHANGELOG.md, CMakeLists.txt"* ]]
  packed "$next" CMakeLists.txt | grep -qx "project(num_comps VERSION $next"
  [ "$(packed "$next" CHANGELOG.md | grep -m1 '^## ')" = "$(grep -m1 '^## ' "$clone/CHANGELOG.md")" ]
  [[ "$(grep -m1 '^## ' "$clone/CHANGELOG.md")" == "## $next ("* ]]
  cp "$BATS_TEST_TMPDIR/build/num_comps-$next.tar.gz" "$BATS_TEST_TMPDIR/uncommitted.tar.gz"

  # The rest of the checklist: commit, tag, build, release.
  git -C "$clone" -c user.name=releaser -c user.email=releaser@example.invalid \
    commit -q -am "Release $next"
  git -C "$clone" tag "v$next"
  release
  [[ "$(unwrap)" != *"differ from HEAD"* ]]
  cmp "$BATS_TEST_TMPDIR/uncommitted.tar.gz" "$BATS_TEST_TMPDIR/build/num_comps-$next.tar.gz"
}

@test "from a clean checkout the release is HEAD's files, byte for byte" {
  release
  mkdir "$BATS_TEST_TMPDIR/packed" "$BATS_TEST_TMPDIR/head"
  tar -xzf "$BATS_TEST_TMPDIR/build/num_comps-$current.tar.gz" -C "$BATS_TEST_TMPDIR/packed"
  git -C "$clone" archive HEAD | tar -xf - -C "$BATS_TEST_TMPDIR/head"
  diff -r "$BATS_TEST_TMPDIR/head" "$BATS_TEST_TMPDIR/packed/num_comps-$current"
}

@test "a tracked file deleted from the tree is left out, an untracked one never goes in" {
  rm "$clone/.clang-format"
  touch "$clone/untracked"
  release
  [[ "$(unwrap)" == *"differ from HEAD: .clang-format"* ]]
  run tar -tzf "$BATS_TEST_TMPDIR/build/num_comps-$current.tar.gz"
  [[ "$output" == *"num_comps-$current/CMakeLists.txt"* ]]
  [[ "$output" != *.clang-format* ]]
  [[ "$output" != *untracked* ]]
}

@test "unpacked where no git is found, the release packs itself again, less what .gitignore ignores" {
  release
  local unpacked=$BATS_TEST_TMPDIR/unpacked
  mkdir "$unpacked"
  tar -xzf "$BATS_TEST_TMPDIR/build/num_comps-$current.tar.gz" -C "$unpacked"
  mv "$BATS_TEST_TMPDIR/build/num_comps-$current.tar.gz" "$BATS_TEST_TMPDIR/first.tar.gz"
  # A build tree of each name .gitignore gives, as the documents make them.
  mkdir -p "$unpacked/num_comps-$current/build/stage" "$unpacked/num_comps-$current/build-gcc"
  touch "$unpacked/num_comps-$current/build/stage/file" "$unpacked/num_comps-$current/build-gcc/file"
  rm -r "$BATS_TEST_TMPDIR/build"
  release "$unpacked/num_comps-$current"
  [[ "$(unwrap)" == *"Not a git checkout"* ]]
  cmp "$BATS_TEST_TMPDIR/first.tar.gz" "$BATS_TEST_TMPDIR/build/num_comps-$current.tar.gz"
}

@test "a checkout whose git refuses to answer stops the source release, rather than passing for an unpacked one" {
  [ "$(id -u)" -eq 0 ] || skip "handing the clone to another user takes root"
  touch "$clone/untracked"
  # git refuses a tree that another user owns.
  chown -R nobody "$clone"
  "$CMAKE_COMMAND" -S "$clone" -B "$BATS_TEST_TMPDIR/build" -G "$GENERATOR" -DBUILD_TESTING=OFF >/dev/null
  run "$CMAKE_COMMAND" --build "$BATS_TEST_TMPDIR/build" --target package_source
  echo "$output"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"is a git checkout, but git cannot say which files it tracks"*"dubious ownership"* ]]
  [ -z "$(find "$BATS_TEST_TMPDIR/build" -maxdepth 1 -name "num_comps-$current.tar.gz*")" ]
}

@test "a project() version that is not the changelog's newest stops configuring, naming both" {
  edit "$next" "$current"
  run "$CMAKE_COMMAND" -S "$clone" -B "$BATS_TEST_TMPDIR/build" -G "$GENERATOR" -DBUILD_TESTING=OFF
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"newest entry is $next, but project() in CMakeLists.txt says $current"* ]]
}
