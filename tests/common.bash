# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Loaded by every test file. The tests run in the user's locale (some run
# in French and in Turkish on purpose): each tool whose output a test
# reads runs under LC_ALL=C, given for that command alone, and so does
# every pattern a test matches (see below).

# bats before 1.4 (Debian 11's 1.2.1) gives a test file and each of its
# tests no directory of their own: they are made here, in the one it makes
# for the run and removes at its end.
if [ -z "${BATS_FILE_TMPDIR:-}" ]; then
  BATS_FILE_TMPDIR=$BATS_RUN_TMPDIR/file
  mkdir -p "$BATS_FILE_TMPDIR"
  # shellcheck disable=SC2034 # the tests use it
  BATS_TEST_TMPDIR=$(mktemp -d "$BATS_RUN_TMPDIR/test.XXXXXX")
fi

# Run alone, as `bats tests/behaviour.bats` from the source tree, a test
# file takes the environment that ctest would give the test of its name,
# read from the build tree (./build, or NUM_COMPS_BUILD_DIR): the test's
# ENVIRONMENT, as ctest lists it (run there, as ctest before 3.20 has no
# --test-dir). A multi-config tree lists its tests for one configuration
# at a time: the one in NUM_COMPS_CONFIG, else the first whose num_comps
# has been built. Exported here, where bats reads the file first, it
# reaches every test of the file.
ctest_environment() {
  python3 - "$@" "${NUM_COMPS_CONFIG:-}" <<'END'
import json, os, subprocess, sys
tree, test, config = sys.argv[1:]
configs = [config] if config else ["", "Release", "Debug", "RelWithDebInfo", "MinSizeRel"]
for config in configs:
    option = ["-C", config] if config else []
    listing = subprocess.run(["ctest", *option, "--show-only=json-v1"], cwd=tree, check=True,
                             stdout=subprocess.PIPE).stdout
    for entry in json.loads(listing)["tests"]:
        settings = [value for prop in entry.get("properties", [])
                    if prop["name"] == "ENVIRONMENT" for value in prop["value"]]
        if entry["name"] == test and any(
                value.startswith("NUM_COMPS=") and os.path.exists(value[len("NUM_COMPS="):])
                for value in settings):
            print("\n".join(settings))
            sys.exit()
sys.exit(f"{tree} has no test {test} whose num_comps is built (configurations tried: "
         f"{', '.join(config or 'none' for config in configs)}): build it as the README says, "
         "or set NUM_COMPS_CONFIG")
END
}
if [ -z "${BUILD_DIR+set}" ]; then
  dir=${NUM_COMPS_BUILD_DIR:-build}
  [ -e "$dir/CTestTestfile.cmake" ] || {
    echo "no build tree in $dir: build it as the README says, or set NUM_COMPS_BUILD_DIR" >&2
    exit 1
  }
  settings=$(ctest_environment "$dir" "$(basename "$BATS_TEST_FILENAME" .bats)") || exit 1
  while IFS= read -r line; do
    export "${line?}"
  done <<<"$settings"
  unset dir settings line
fi

# The text tools a test matches patterns with run in the C locale, where
# [A-Z] holds "I" (Turkish leaves it out), grep -i folds "i" to "I" and
# sort orders bytes; what the tests build and run keeps the user's locale.
grep() { LC_ALL=C command grep "$@"; }
sed() { LC_ALL=C command sed "$@"; }
awk() { LC_ALL=C command awk "$@"; }
sort() { LC_ALL=C command sort "$@"; }
tr() { LC_ALL=C command tr "$@"; }

# The value of the entry $1 of the build under test's CMake cache.
cached() { LC_ALL=C sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"; }

# What runs a binary built for the target: nothing on the build's own
# architecture, the emulator (and its arguments) for a cross build's, as
# in `"${emulator[@]}" "$NUM_COMPS"`.
# shellcheck disable=SC2034
read -ra emulator <<<"${EMULATOR:-}"

# The options that make a test's own tree a cross build like the build
# under test, one a line, none for a native build: its toolchain file and
# architecture (cmake/toolchain.cmake), which bring the emulator that
# install runs the binary through.
cross_options() {
  LC_ALL=C sed -n 's/^\(CMAKE_TOOLCHAIN_FILE\|NUM_COMPS_ARCH\):[A-Z]*=/-D\1=/p' "$BUILD_DIR/CMakeCache.txt"
}

# Skips the check, naming the Debian package to install, when a tool it
# needs is missing: a contributor without it still passes the rest (CI,
# which has every tool, fails instead; see below). The names come from the
# project's list of prerequisites.
# A tool written "a|b", as the list does, is either.
need() {
  local tool name
  for tool; do
    for name in ${tool//|/ }; do
      command -v "$name" >/dev/null || [ -e "$name" ] && continue 2
    done
    skip "${tool//|/ or } is missing: on Debian, install $(awk -v t="$tool" '$1 == t { p = $2 } END {
      print p ? p : "the package that provides it" }' "$SOURCE_DIR/prerequisites")"
    return 1
  done
}

# unshare makes the mounts of its namespace private, which it cannot do
# where the root directory is no mount point, as in a chroot into a plain
# directory: there the test is skipped, saying how to make it one.
need_mount_namespace() {
  mountpoint -q / || skip "unshare cannot make a mount namespace's mounts private: the root directory is not a mount point (for a chroot into DIR, first mount --bind DIR DIR)"
}

# A check that does not apply to the build under test (a glibc feature on
# the musl build, say) is skipped with its reason even in CI: unlike a tool
# or a privilege this host lacks, no install can make it apply.
eval "bats_own_$(declare -f skip)"
inapplicable() { bats_own_skip "$@"; }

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
