#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Every relative link in the project's documents resolves: to a file or
# directory that exists, and, with a "#fragment", to a heading in it.

load common

# GitHub's anchor for each heading of the Markdown file $1, a line each.
anchors() {
  sed -n 's/^#\{1,6\} //p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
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
  done < <(find "$SOURCE_DIR" -name '*.md' -not -path "$BUILD_DIR/*" -not -path '*/build*/*' \
    -not -path '*/.git/*' -print0)
  [ "$bad" -eq 0 ]
}
