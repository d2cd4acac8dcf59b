# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Loaded by every bats file, and, for their skips, by the checks of
# tests/CMakeLists.txt that are no bats file. The tests run in the user's
# locale (some in French and Turkish on purpose): each tool whose output
# a test reads runs under LC_ALL=C, for that command alone.
if [ -n "${BATS_TEST_FILENAME:-}" ]; then
  # bats before 1.4 (Debian 11's 1.2.1) gives a file and its tests no
  # directory of their own: they are made in the run's.
  if [ -z "${BATS_FILE_TMPDIR:-}" ]; then
    BATS_FILE_TMPDIR=$BATS_RUN_TMPDIR/file
    mkdir -p "$BATS_FILE_TMPDIR"
    # shellcheck disable=SC2034 # the tests use it
    BATS_TEST_TMPDIR=$(mktemp -d "$BATS_RUN_TMPDIR/test.XXXXXX")
  fi

  # Run alone (`bats tests/behaviour.bats`), a file takes ctest's
  # environment from the file the build tree (./build, or
  # NUM_COMPS_BUILD_DIR) writes for each configuration: NUM_COMPS_CONFIG's,
  # else the first whose num_comps is built. Exported here, where bats
  # reads the file first, it reaches every test.
  if [ -z "${BUILD_DIR+set}" ]; then
    dir=${NUM_COMPS_BUILD_DIR:-build}
    files=("$dir"/tests/environment-*)
    [ -z "${NUM_COMPS_CONFIG:-}" ] || files=("$dir/tests/environment-$NUM_COMPS_CONFIG")
    for file in "${files[@]}"; do
      [ -e "$file" ] || break
      while IFS= read -r line; do
        export "${line?}"
      done <"$file"
      [ ! -e "$NUM_COMPS" ] || break
      unset BUILD_DIR
    done
    [ -n "${BUILD_DIR+set}" ] || {
      echo "$dir has no configuration${NUM_COMPS_CONFIG:+ $NUM_COMPS_CONFIG} whose num_comps is built: build it as the README says, or set NUM_COMPS_BUILD_DIR or NUM_COMPS_CONFIG" >&2
      exit 1
    }
    unset dir files file line
  fi
fi

# The text tools run in the C locale, where [A-Z] holds "I" (Turkish's
# does not), grep -i folds "i" to "I" and sort orders bytes.
grep() { LC_ALL=C command grep "$@"; }
sed() { LC_ALL=C command sed "$@"; }
awk() { LC_ALL=C command awk "$@"; }
sort() { LC_ALL=C command sort "$@"; }
tr() { LC_ALL=C command tr "$@"; }

# What runs a binary built for the target, as `"${emulator[@]}" "$NUM_COMPS"`:
# nothing natively, a cross build's emulator and its arguments.
# shellcheck disable=SC2034
read -ra emulator <<<"${EMULATOR:-}"

# The options, one a line, that make a test's own tree a cross build like
# the build under test (cmake/toolchain.cmake): none for a native build.
cross_options() {
  [ -z "$TOOLCHAIN_FILE" ] || printf '%s\n' "-DCMAKE_TOOLCHAIN_FILE=$TOOLCHAIN_FILE" "-DNUM_COMPS_ARCH=$NUM_COMPS_ARCH"
}

# Whether a binary built for the target runs here: natively, or through
# a cross build's emulator. A cross build without one, as distributions
# and embedded build systems configure them, builds and installs, but the
# checks that run what it built do not apply.
can_run() { [ "$CROSSCOMPILING" = 0 ] || [ -n "$EMULATOR" ]; }
runs_here() {
  can_run ||
    inapplicable "a cross build without an emulator (CMAKE_CROSSCOMPILING_EMULATOR): its binaries cannot run here"
}
# The packages ship the static PIE: the dynamic build makes none.
static_packages() { [ "$EXPECT_STATIC" = ON ] || inapplicable "the dynamic build makes no packages: they ship the static PIE"; }

# What packaging names the files of this version, "FORMAT NAME" a line:
# of every release architecture and the source release, or, given
# --binary FILE, of FILE's architecture.
package_names() { /usr/bin/python3 "$SOURCE_DIR/packaging/package.py" names --version "$VERSION" "$@"; }

# Skips the check when a tool it needs is missing, naming the Debian
# package that prerequisites gives for it. A tool "a|b" is either.
need() {
  local tool name
  for tool; do
    for name in ${tool//|/ }; do
      command -v "$name" >/dev/null || [ -e "$name" ] && continue 2
    done
    missing "$tool"
    return 1
  done
}
missing() {
  skip "${1//|/ or } is missing: on Debian, install $(awk -v t="$1" '$1 == t { p = $2 } END {
    print p ? p : "the package that provides it" }' "$SOURCE_DIR/prerequisites")"
}

# Checks that each text the NOTICE in directory $1 names ("under TERMS:
# TEXT, TEXT") is beside it, as the project keeps it.
texts_beside_notice() {
  local text texts
  texts=$(sed -n 's/^  under .*: //p' "$1/NOTICE" | tr -d , | tr ' ' '\n' | sort -u)
  [ -n "$texts" ]
  for text in $texts; do
    cmp "$SOURCE_DIR/packaging/licences/$text" "$1/$text"
  done
}

# A check in a mount namespace of its own mounts with mount, which is not
# an essential package. unshare makes the namespace's mounts private,
# which it cannot do where the root directory is no mount point, as in a
# chroot into a plain directory: there the test is skipped, saying how to
# make it one.
need_mount_namespace() {
  need mount || return 1
  mountpoint -q / || skip "unshare cannot make a mount namespace's mounts private: the root directory is not a mount point (for a chroot into DIR, first mount --bind DIR DIR)"
}

# Each skip adds "test: check: reason" to $SKIPPED, which ctest shows at
# its end (tests/CMakeLists.txt). A check that is no bats file is its
# test: a skip ends it with the status ctest counts as skipped.
if [ -n "${BATS_TEST_FILENAME:-}" ]; then
  eval "bats_own_$(declare -f skip)"
else
  bats_own_skip() {
    echo "skipped: $1" >&2
    exit "$SKIP_STATUS"
  }
fi

# A check that does not apply to the build under test (a glibc feature on
# the musl build, say) is skipped with its reason even in CI: unlike a tool
# or a privilege this host lacks, no install can make it apply.
inapplicable() {
  local test=${BATS_TEST_FILENAME##*/}
  echo "${NUM_COMPS_TEST:-${test%.bats}}: ${BATS_TEST_DESCRIPTION:+$BATS_TEST_DESCRIPTION: }$1" >>"$SKIPPED"
  bats_own_skip "$1"
}

# CI installs every tool and runs as root, so there a skipped check is a
# fault: with NUM_COMPS_NO_SKIP set, a skip fails and says why.
skip() {
  if [ -n "${NUM_COMPS_NO_SKIP:-}" ]; then
    echo "would have skipped: ${1:-}" >&2
    return 1
  fi
  inapplicable "$1"
}

# bats' $output, with CMake's wrapped message lines read as one.
# shellcheck disable=SC2154
unwrap() { tr -s '[:space:]' ' ' <<<"$output"; }

# Fails, naming it, where the file $1 holds a path of one of the
# directories $2...: the directory itself, or something below it that
# exists (followed by anything but "/", it counts as the directory
# itself). A path below it that does not exist names nothing of the tree,
# as musl's own ./src/internal/... and /build/musl-1.2.3/... do not beside
# a tree at /src or /build.
names_no_tree() {
  local file=$1 dir re path found
  shift
  [ -f "$file" ] || { echo "$file is missing" >&2 && return 1; }
  for dir; do
    # Each character ERE gives a meaning, escaped (bash before 5.2 has no
    # "&" in ${dir//...}).
    # shellcheck disable=SC2001
    re=$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$dir")
    found=$(grep -aoE "$re(/[^[:space:][:cntrl:]\"']*)?" "$file" || true)
    while IFS= read -r path; do
      if [ -n "$path" ] && { [ "$path" = "$dir" ] || [ -e "$path" ]; }; then
        echo "$file names $path" >&2
        return 1
      fi
    done <<<"$found"
  done
}
