#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Every relative link in the project's documents resolves: to a file or
# directory that exists, and, with a "#fragment", to a heading in it. And
# no document names another version's files, as one would that was
# forgotten at a release.

load common

# GitHub's anchor for each heading of the Markdown file $1, a line each.
anchors() {
  sed -n 's/^#\{1,6\} //p' "$1" | LC_ALL=C tr '[:upper:]' '[:lower:]' |
    LC_ALL=C sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# $1 with the characters a glob reads quoted, for find's -path.
glob_quoted() {
  local text=${1//\\/\\\\}
  text=${text//[/\\[} text=${text//]/\\]} text=${text//\*/\\*} text=${text//\?/\\?}
  printf '%s' "$text"
}

# The Markdown documents below $1, NUL-separated, leaving out build trees
# and git's own directory, as they lie below $1: the tree itself may lie in
# a build tree, as a test's fixture does.
documents() {
  local root build
  root=$(glob_quoted "$1") build=$(glob_quoted "$BUILD_DIR")
  # A tree that lies in the build tree, as a test's fixture does, is read.
  case $1/ in "$BUILD_DIR"/*) build=$root/build ;; esac
  find "$1" -name '*.md' -not -path "$build/*" -not -path "$root/build*/*" -not -path "$root/.git/*" -print0
}

# Every place in the documents below $1 that names a version's files (the
# packages num_comps-X.Y.Z..., num-comps_X.Y.Z_..., an rpm's X.Y.Z-N) for
# another version than project()'s there, as "document:line: name".
# CHANGELOG.md's headings name each release by nature.
stale_versions() {
  local version
  version=$(sed -n 's/^project(num_comps VERSION \([^ ]*\)$/\1/p' "$1/CMakeLists.txt")
  # The quoted script is awk's.
  # shellcheck disable=SC2016
  documents "$1" | xargs -0 -r env LC_ALL=C awk -v version="$version" -v root="$1/" '
    FILENAME ~ /\/CHANGELOG\.md$/ && /^## / { next }
    {
      line = $0
      while (match(line, /(num_comps-|num-comps_)[0-9]+\.[0-9]+\.[0-9]+|[0-9]+\.[0-9]+\.[0-9]+-[0-9]+/)) {
        name = substr(line, RSTART, RLENGTH)
        line = substr(line, RSTART + RLENGTH)
        found = name
        sub(/^num_comps-|^num-comps_/, "", found)
        sub(/-[0-9]+$/, "", found)
        if (found != version) print substr(FILENAME, length(root) + 1) ":" FNR ": " name
      }
    }'
}

@test "every relative link in the documents resolves" {
  local doc link target fragment bad=0
  while IFS= read -r -d '' doc; do
    while IFS= read -r link; do
      target=${link%%#*}
      fragment=
      [[ "$link" == *'#'* ]] && fragment=${link#*#}
      [ -n "$target" ] && target=$(dirname "$doc")/$target || target=$doc
      if [ ! -e "$target" ]; then
        echo "${doc#"$SOURCE_DIR"/}: $link: no such file" >&2
        bad=1
      elif [ -n "$fragment" ] && ! anchors "$target" | grep -qxF "$fragment"; then
        echo "${doc#"$SOURCE_DIR"/}: $link: no such heading" >&2
        bad=1
      fi
    done < <(grep -o '\](\([^)]*\))' "$doc" | sed 's/^](//; s/)$//' | grep -Ev '^[a-z]+:')
  done < <(documents "$SOURCE_DIR")
  [ "$bad" -eq 0 ]
}

@test "no document names the files of a version other than project()'s" {
  run stale_versions "$SOURCE_DIR"
  echo "$output"
  [ "$status" -eq 0 ]
  [ -z "$output" ]
}

@test "a stale version in a package's name is found, in every form the packages take" {
  local tree=$BATS_TEST_TMPDIR/tree
  mkdir -p "$tree/docs" "$tree/build-old"
  echo 'project(num_comps VERSION 2.0.0' >"$tree/CMakeLists.txt"
  cat >"$tree/docs/install.md" <<'END'
dpkg -i num-comps_1.9.0_amd64.deb, rpm -i num_comps-1.9.0-1.x86_64.rpm
tar -xzf num_comps-1.9.0-Linux.tar.gz (rpm says 1.9.0-1); num_comps-2.0.0.tar.gz is current
END
  printf '%s\n' '## 2.0.0 (2027-01-01)' '' '## 1.9.0 (2026-12-13)' >"$tree/CHANGELOG.md"
  echo 'num_comps-1.0.0.tar.gz' >"$tree/build-old/README.md"
  run stale_versions "$tree"
  [ "$status" -eq 0 ]
  [ "$output" = "$(printf '%s\n' 'docs/install.md:1: num-comps_1.9.0' 'docs/install.md:1: num_comps-1.9.0' \
    'docs/install.md:2: num_comps-1.9.0' 'docs/install.md:2: 1.9.0-1')" ]
}
