#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # VERSION, GENERATOR and the like come from ctest
# The source release, `--target package_source`, made from a clone of this
# tree's HEAD as a releaser would: exactly the commit's files; refused
# while the tree differs from the commit; and, unpacked where there is no
# git, a tree that builds and releases itself again to the same bytes.

load common

# One clone, configured with its build tree inside it, where .gitignore
# keeps it out of the release, and its release, for every test of the file.
setup_file() {
  # bats cannot skip from here: setup skips each test, saying why.
  [ -e "$SOURCE_DIR/.git" ] && command -v git >/dev/null || return 0
  clone=$BATS_FILE_TMPDIR/clone
  git clone -q "$SOURCE_DIR" "$clone"
  "$CMAKE_COMMAND" -S "$clone" -B "$clone/build" -G "$GENERATOR" -DBUILD_TESTING=OFF >/dev/null
  "$CMAKE_COMMAND" --build "$clone/build" --target package_source >/dev/null
  cp "$clone/build/num_comps-$VERSION.tar.gz" "$BATS_FILE_TMPDIR/release.tar.gz"
}

setup() {
  [ -e "$SOURCE_DIR/.git" ] || inapplicable "$SOURCE_DIR is not a git checkout: the source release is made from one"
  need git
  clone=$BATS_FILE_TMPDIR/clone release=$BATS_FILE_TMPDIR/release.tar.gz
}

@test "the source release holds exactly HEAD's files, with their modes, under num_comps-VERSION/" {
  # "mode path" of each file, as git records it and as the release holds it.
  git -C "$clone" ls-files -s | awk '{ sub(/^100/, "", $1); print $1, "num_comps-'"$VERSION"'/" $4 }' |
    LC_ALL=C sort >"$BATS_TEST_TMPDIR/head"
  LC_ALL=C tar -tvzf "$release" | awk '$1 !~ /^d/ {
    mode = $1 ~ /^-rwxr-xr-x$/ ? "755" : $1 ~ /^-rw-r--r--$/ ? "644" : $1; print mode, $6 }' |
    LC_ALL=C sort | diff "$BATS_TEST_TMPDIR/head" -
  # And their bytes.
  mkdir "$BATS_TEST_TMPDIR/unpacked" "$BATS_TEST_TMPDIR/archive"
  tar -xzf "$release" -C "$BATS_TEST_TMPDIR/unpacked"
  git -C "$clone" archive HEAD | tar -xf - -C "$BATS_TEST_TMPDIR/archive"
  diff -r "$BATS_TEST_TMPDIR/archive" "$BATS_TEST_TMPDIR/unpacked/num_comps-$VERSION"
}

@test "a file that differs from HEAD stops the source release, naming it, and nothing is written" {
  local row change file named
  # How the tree differs, and the file that does. git names a new
  # directory as one entry, so the release names that directory.
  for row in 'untracked:stray file.txt' 'untracked:café.md' 'untracked:notes/todo.md' \
    'modified:README.md' 'deleted:.clang-format' 'staged:docs/packaging.md'; do
    change=${row%%:*} file=${row#*:} named=${row#*:}
    case $change in
      untracked) mkdir -p "$clone/$(dirname "$file")" && touch "$clone/$file" ;;
      modified) echo >>"$clone/$file" ;;
      deleted) rm "$clone/$file" ;;
      staged) echo >>"$clone/$file" && git -C "$clone" add "$file" ;;
    esac
    [[ "$change" != untracked || "$file" != */* ]] || named=${file%%/*}/
    rm -f "$clone/build/num_comps-$VERSION.tar.gz"
    run "$CMAKE_COMMAND" --build "$clone/build" --target package_source
    echo "$row: $output"
    [ "$status" -ne 0 ]
    [[ "$output" == *"$named"* ]]
    [ -z "$(find "$clone/build" -maxdepth 1 -name "num_comps-$VERSION.tar.gz*")" ]
    git -C "$clone" reset -q --hard
    git -C "$clone" clean -qfd
  done
}

@test "unpacked where there is no git, the release builds, and its own release is the same bytes" {
  mkdir "$BATS_TEST_TMPDIR/unpacked"
  tar -xzf "$release" -C "$BATS_TEST_TMPDIR/unpacked"
  cd "$BATS_TEST_TMPDIR/unpacked/num_comps-$VERSION"
  # git finds no repository here, nor above.
  export GIT_CEILING_DIRECTORIES=$BATS_TEST_TMPDIR/unpacked
  run git rev-parse --git-dir
  [ "$status" -ne 0 ]
  # The README's build, as a distribution's packager would run it.
  "$CMAKE_COMMAND" -S . -B build >/dev/null
  "$CMAKE_COMMAND" --build build >/dev/null
  run ./build/num_comps
  [ "$output" = 0 ]
  "$CMAKE_COMMAND" --build build --target package_source >/dev/null
  cmp "$release" "build/num_comps-$VERSION.tar.gz"
}
