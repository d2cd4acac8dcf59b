#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # VERSION comes from ctest
# The project's documents say what is so: every relative link resolves,
# no document names another version's files, as one forgotten at a release
# would, and the commands they show name scripts, build targets, presets,
# options, tests and labels that exist, with one test command in all; the
# files they name are ones packaging makes; the README's machines are the
# release architectures; and LICENSE is the licence text itself.

load common

# The Markdown documents of the source tree, NUL-separated, less git's
# own directory and any build tree in it.
documents() {
  find "$SOURCE_DIR" \( -name .git -o -type d -exec test -e {}/CMakeCache.txt \; \) -prune -o \
    -name '*.md' -print0
}

# GitHub's anchor for each heading of the Markdown file $1, a line each.
anchors() {
  sed -n 's/^#\{1,6\} //p' "$1" | LC_ALL=C tr '[:upper:]' '[:lower:]' |
    LC_ALL=C sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# The code the documents show, as "document:line: code": each line of a
# fenced block, and each inline code span.
code() {
  # The quoted script is awk's.
  # shellcheck disable=SC2016
  documents | xargs -0 env LC_ALL=C awk -v root="$SOURCE_DIR/" '
    FNR == 1 { fenced = 0; name = substr(FILENAME, length(root) + 1) }
    /^ *```/ { fenced = !fenced; next }
    fenced { print name ":" FNR ": " $0; next }
    {
      line = $0
      while (match(line, /`[^`]+`/)) {
        print name ":" FNR ": " substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, RSTART + RLENGTH)
      }
    }'
}

@test "every relative link in the documents resolves, to a heading where it names one" {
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
  done < <(documents)
  [ "$bad" -eq 0 ]
}

@test "no document names the files of a version other than project()'s" {
  local version=$VERSION
  [ -n "$version" ]
  # What the files' names put before the version (num_comps-, num-comps_),
  # as packaging names them.
  local names prefixes
  names=$(package_names | cut -d' ' -f2)
  prefixes=$(sed -n "s/${version//./\\.}.*//p" <<<"$names" | sort -u | paste -sd '|')
  [ -n "$prefixes" ]
  # Those files of X.Y.Z and an rpm's X.Y.Z-N, as "document:line: name";
  # CHANGELOG.md's headings name each release by nature. The quoted
  # script is awk's.
  # shellcheck disable=SC2016
  documents | xargs -0 env LC_ALL=C awk -v version="$version" -v prefixes="$prefixes" -v root="$SOURCE_DIR/" '
    FILENAME ~ /\/CHANGELOG\.md$/ && /^## / { next }
    {
      line = $0
      while (match(line, "(" prefixes ")[0-9]+\\.[0-9]+\\.[0-9]+|[0-9]+\\.[0-9]+\\.[0-9]+-[0-9]+")) {
        name = substr(line, RSTART, RLENGTH)
        line = substr(line, RSTART + RLENGTH)
        found = name
        sub("^(" prefixes ")", "", found)
        sub(/-[0-9]+$/, "", found)
        if (found != version) print substr(FILENAME, length(root) + 1) ":" FNR ": " name
      }
    }' >"$BATS_TEST_TMPDIR/stale"
  cat "$BATS_TEST_TMPDIR/stale"
  [ ! -s "$BATS_TEST_TMPDIR/stale" ]
}

@test "the README shows one test command, which CI runs, and every document shows it alike" {
  # .ci/run runs the README's line that starts with .ci/install: there must
  # be one, and any other document that shows such a line shows the same.
  run grep -h '^\.ci/install && ' "$SOURCE_DIR/README.md"
  [ "${#lines[@]}" -eq 1 ]
  local command=${lines[0]}
  run sh -c "$(declare -f documents); documents | LC_ALL=C xargs -0 grep -h '^\.ci/install && ' | LC_ALL=C sort -u"
  [ "$output" = "$command" ]
}

@test "the documents' commands name scripts, targets, presets, options, tests and labels that exist" {
  # What the source tree and the build under test define.
  local cmake targets presets tests labels
  cmake=$(cat "$SOURCE_DIR"/CMakeLists.txt "$SOURCE_DIR"/*/CMakeLists.txt "$SOURCE_DIR"/cmake/*.cmake)
  targets=$(sed -n 's/^ *add_\(custom_target\|executable\|library\)(\([A-Za-z0-9_]*\).*/\2/p' <<<"$cmake"
    printf '%s\n' all clean install test)
  presets=$(sed -n 's/^ *"name": "\([^"]*\)".*/\1/p' "$SOURCE_DIR/CMakePresets.json")
  # The tests and labels are read from the file ctest reads, not asked of
  # ctest: any ctest run, even one that only lists, first clears the
  # list of skipped checks (CTestCustom.cmake) that the tests running
  # beside this one are writing. A multi-config tree lists each test once
  # for each configuration.
  local testfile=$BUILD_DIR/tests/CTestTestfile.cmake
  tests=$(sed -n 's/^ *add_test(\(\[=*\[\)\{0,1\}\([A-Za-z0-9_]*\).*/\2/p' "$testfile" | sort -u)
  labels=$(grep -o 'LABELS "[^"]*"' "$testfile" | sed 's/^LABELS "//; s/"$//' | tr ';' '\n' | sort -u)
  [ -n "$targets" ]
  [ -n "$presets" ]
  [ -n "$tests" ]
  [ -n "$labels" ]
  # "document:line: kind name" for each name the code shows, read word by
  # word: a script or file of the tree (./.ci/run, tests/common.bash), the
  # targets after --target, a preset, a -D option of the project's own,
  # and ctest's -R (tests) and -L, -LE (labels).
  # The quoted script is awk's.
  # shellcheck disable=SC2016
  code | awk '{
    where = $1
    for (i = 2; i <= NF; i++) {
      word = $i
      gsub(/^["\047]|["\047]$/, "", word)
      if (word ~ /^(\.\/)?(\.ci|tests|bench|packaging|docs|LICENSES)\/[A-Za-z0-9_.\/-]*$/) {
        sub(/^\.\//, "", word); print where, "path", word
      } else if (word == "--target") {
        while (i < NF && $(i + 1) ~ /^[A-Za-z0-9_]+$/) print where, "target", $(++i)
      } else if (word == "--preset" && i < NF) print where, "preset", $(++i)
      else if (word ~ /^-D(NUM_COMPS_[A-Z_]*|MUSL_ROOT)=/) { sub(/^-D/, "", word); sub(/=.*/, "", word); print where, "option", word }
      else if (/ctest / && word ~ /^-(R|L|LE)$/ && i < NF) {
        name = $(++i); gsub(/^["\047]|["\047]$/, "", name)
        print where, word == "-R" ? "test" : "label", name
      }
    }
  }' >"$BATS_TEST_TMPDIR/names"
  cat "$BATS_TEST_TMPDIR/names"
  [ -s "$BATS_TEST_TMPDIR/names" ]
  local where kind name bad=0
  while read -r where kind name; do
    case $kind in
      path) [ -e "$SOURCE_DIR/$name" ] ;;
      target) grep -qxF -- "$name" <<<"$targets" ;;
      preset) grep -qxF -- "$name" <<<"$presets" ;;
      option) grep -qE "(option|set)\\($name( |\$)" <<<"$cmake" ;;
      test) grep -qE -- "$name" <<<"$tests" ;;
      label) grep -qE -- "$name" <<<"$labels" ;;
    esac || { echo "$where $name: no such $kind" >&2 && bad=1; }
  done <"$BATS_TEST_TMPDIR/names"
  [ "$bad" -eq 0 ]
}

@test "LICENSE, where people look, is the licence text that reuse reads and every install carries" {
  cmp "$SOURCE_DIR/LICENSE" "$SOURCE_DIR/LICENSES/MIT.txt"
}

@test "the README's table of machines names each release architecture of cmake/arches.txt, by rpm's and Debian's names" {
  diff <(awk '!/^#/ && NF { print $1, $2 }' "$SOURCE_DIR/cmake/arches.txt") \
    <(awk -F'|' '/^\| machine \|/ { table = 1; next } table && !/^\|/ { exit }
      table && !/^\|---/ { gsub(/[` ]/, "", $3); gsub(/[` ]/, "", $4); print $3, $4 }' "$SOURCE_DIR/README.md")
}

@test "the README and the packaging guide name only files that packaging makes, of some release architecture" {
  local made shown where name
  made=$(package_names | cut -d' ' -f2)
  shown=$(cd "$SOURCE_DIR" && grep -oE 'num[-_]comps[-_]VERSION[^ `]*\.(deb|rpm|tar\.gz|cdx\.json)' \
    README.md docs/packaging.md)
  [ -n "$made" ]
  [ -n "$shown" ]
  while IFS=: read -r where name; do
    grep -qxF -- "${name//VERSION/$VERSION}" <<<"$made" ||
      { echo "$where names $name, which packaging does not make" >&2 && return 1; }
  done <<<"$shown"
}
