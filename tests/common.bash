# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Loaded by every test file.

# Tests read what tools print (readelf's headers, tar's listings), so every
# tool speaks the C locale, whatever the user's.
export LC_ALL=C

# Fails the test, naming the package to install, when a tool it needs is
# missing. The names come from the project's list of prerequisites.
need() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || [ -e "$tool" ] || {
      echo "$tool is missing: on Debian, install $(awk -v t="$tool" '$1 == t { print $2 }' \
        "$SOURCE_DIR/prerequisites")" >&2
      return 1
    }
  done
}

# CI installs every tool and runs as root, so there a skipped check is a
# fault: with NUM_COMPS_NO_SKIP set, a skip fails and says why.
if [ -n "${NUM_COMPS_NO_SKIP:-}" ]; then
  skip() {
    echo "would have skipped: ${1:-}" >&2
    return 1
  }
fi

# CMake wraps the lines of its messages; this reads them as one, from
# the $output that bats' run sets.
# shellcheck disable=SC2154
unwrap() { tr -s '[:space:]' ' ' <<<"$output"; }
