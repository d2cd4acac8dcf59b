# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Loaded by every test file. The tests run in the user's locale (some run
# in French and in Turkish on purpose): each tool whose output a test
# reads runs under LC_ALL=C, given for that command alone, and so does
# every pattern a test matches (see below).

# Run alone, as `bats tests/behaviour.bats` from the source tree, a test
# file takes the environment that ctest would give the test of its name,
# read from the build tree (./build, or NUM_COMPS_BUILD_DIR): the test's
# ENVIRONMENT and ENVIRONMENT_MODIFICATION, as ctest lists them. A
# multi-config tree lists its tests for one configuration at a time: the
# one in NUM_COMPS_CONFIG, else the first whose num_comps has been built.
# Exported here, where bats reads the file first, it reaches every test
# of the file.
ctest_environment() {
  local dir=$1 test=$2 script=$BATS_RUN_TMPDIR/ctest_environment.cmake
  cat >"$script" <<'END'
cmake_minimum_required(VERSION 3.25)
if(config)
  set(configs "${config}")
else()
  set(configs none Release Debug RelWithDebInfo MinSizeRel)
endif()
foreach(config IN LISTS configs)
  set(option "")
  if(NOT config STREQUAL "none")
    set(option -C ${config})
  endif()
  execute_process(COMMAND ctest --test-dir ${dir} ${option} --show-only=json-v1
                  OUTPUT_VARIABLE json COMMAND_ERROR_IS_FATAL ANY)
  string(JSON count LENGTH "${json}" tests)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    if(count EQUAL 0)
      break()
    endif()
    string(JSON name GET "${json}" tests ${i} name)
    if(NOT name STREQUAL test)
      continue()
    endif()
    set(settings "")
    set(built NO)
    string(JSON properties GET "${json}" tests ${i} properties)
    string(JSON count LENGTH "${properties}")
    math(EXPR last "${count} - 1")
    foreach(j RANGE ${last})
      string(JSON property GET "${properties}" ${j} name)
      if(property MATCHES "^ENVIRONMENT(_MODIFICATION)?$")
        string(JSON values GET "${properties}" ${j} value)
        string(JSON count LENGTH "${values}")
        math(EXPR last "${count} - 1")
        foreach(k RANGE ${last})
          string(JSON value GET "${values}" ${k})
          string(APPEND settings "${property} ${value}\n")
          if(value MATCHES "^NUM_COMPS=(.+)$")
            if(EXISTS "${CMAKE_MATCH_1}")
              set(built YES)
            endif()
          endif()
        endforeach()
      endif()
    endforeach()
    if(built)
      file(APPEND /dev/stdout "${settings}")
      return()
    endif()
  endforeach()
endforeach()
message(FATAL_ERROR "${dir} has no test ${test} whose num_comps is built (configurations "
                    "tried: ${configs}): build it as the README says, or set NUM_COMPS_CONFIG")
END
  cmake -D dir="$dir" -D test="$test" -D config="${NUM_COMPS_CONFIG:-}" -P "$script"
}
if [ -z "${BUILD_DIR+set}" ]; then
  dir=${NUM_COMPS_BUILD_DIR:-build}
  [ -e "$dir/CTestTestfile.cmake" ] || {
    echo "no build tree in $dir: build it as the README says, or set NUM_COMPS_BUILD_DIR" >&2
    exit 1
  }
  settings=$(ctest_environment "$dir" "$(basename "$BATS_TEST_FILENAME" .bats)") || exit 1
  while IFS= read -r line; do
    case $line in
      'ENVIRONMENT '*) export "${line#* }" ;;
      'ENVIRONMENT_MODIFICATION '*=unset:) line=${line#* } && unset "${line%%=*}" ;;
      *) echo "cannot apply the test property $line" >&2 && exit 1 ;;
    esac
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
