#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153,SC2016 # CONFIG and the like come from ctest; CMake
# code is written in single quotes, for CMake to expand
# What packaging refuses, and that it says why and writes nothing: how
# cpack is run, and what the packages could not truly say. None of these
# builds anything: cpack stops before it makes a package, and the rest
# runs the packaging's own functions on small fixtures with cmake -P.

load common

setup() {
  need "$CMAKE_COMMAND"
  out=$BATS_TEST_TMPDIR/out
}

# Runs the CMake code $1 with the packaging's functions loaded, the
# variables after it (NAME=value) set first.
packaging() {
  local code=$1 driver=$BATS_TEST_TMPDIR/driver.cmake
  shift
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' \
    "include(\"$SOURCE_DIR/packaging/cpack/records.cmake\")" "$code" >"$driver"
  "$CMAKE_COMMAND" "${@/#/-D}" -P "$driver" 2>&1
}

@test "cpack -G with any other generator stops before writing anything, naming the command to use" {
  local row config generator
  for row in CPackConfig:TGZ CPackConfig:DEB CPackConfig:RPM 'CPackConfig:TGZ;DEB' CPackConfig:ZIP \
    CPackSourceConfig:TXZ 'CPackSourceConfig:DEB;TGZ'; do
    IFS=: read -r config generator <<<"$row"
    run "$CPACK_COMMAND" --config "$BUILD_DIR/$config.cmake" -C "$CONFIG" -G "$generator" -B "$out"
    [ "$status" -ne 0 ]
    # shellcheck disable=SC2016 # the backquotes are the message's own
    [[ "$(unwrap)" == *'Run `cpack` with no -G'* || "$(unwrap)" == *'--target package_source`'* ]]
    [ ! -e "$out" ]
  done
}

@test "refuses a SOURCE_DATE_EPOCH that is not one, naming it, and makes nothing" {
  local epoch
  for epoch in '' abc -1 1.5 ' 1' 4294967296; do
    run env SOURCE_DATE_EPOCH="$epoch" "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" \
      -C "$CONFIG" -B "$out"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"SOURCE_DATE_EPOCH is \"$epoch\""* ]]
    [ ! -e "$out" ]
  done
}

@test "an output directory whose name CMake or rpmbuild cannot take is refused up front, naming why" {
  local -a names=($'tab\there' 'per%{_arch}cent' 'semi;colon' 'open[bracket' 'close]bracket') \
    whys=('the control character 0x09, which rpmbuild refuses' 'a "%", which rpmbuild expands as a macro'
      '";", which CMake reads as a list separator' 'an unmatched "[", which CMake reads'
      'an unmatched "]", which CMake reads')
  local i dir
  for i in "${!names[@]}"; do
    [[ "${names[i]}" != tab* && "${names[i]}" != per* || " $PACKAGES " == *" RPM "* ]] || continue
    dir=$BATS_TEST_TMPDIR/${names[i]}
    run "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -C "$CONFIG" -B "$dir"
    [ "$status" -ne 0 ]
    # unwrap reads the tab as a space too.
    [[ "$(unwrap)" == *"cpack cannot write into \"${dir//$'\t'/ }\": its name holds ${whys[i]}"* ]]
    [ ! -e "$dir" ]
  done
}

# A build tree in $BATS_TEST_TMPDIR/build with the link map $1 and one
# object of num_comps's own, which holds LTO code if $2 is "lto".
fixture_build() {
  local build=$BATS_TEST_TMPDIR/build
  mkdir -p "$build/CMakeFiles/num_comps.dir"
  printf '%s\n' "$1" >"$build/num_comps.map"
  if [ "${2:-}" = lto ]; then
    printf '\177ELF .gnu.lto_.decls.0 .gnu.lto_main.0\n' >"$build/CMakeFiles/num_comps.dir/num_comps.cpp.o"
  else
    printf '\177ELF .text .data\n' >"$build/CMakeFiles/num_comps.dir/num_comps.cpp.o"
  fi
}

# Reads the link inputs of the fixture build; prints them, or why not.
link_inputs() {
  local build=$BATS_TEST_TMPDIR/build
  packaging 'num_comps_link_inputs(l MAP "${map}" BUILD_DIR "${build}" OBJECTS "${object}")
    message(NOTICE "files: ${l_FILES} members: ${l_MEMBERS}")' \
    "map=$build/num_comps.map" "build=$build" "object=$build/CMakeFiles/num_comps.dir/num_comps.cpp.o"
}

@test "a link map that is missing, or names a file that is gone, stops packaging, saying which" {
  fixture_build ''
  rm "$BATS_TEST_TMPDIR/build/num_comps.map"
  run link_inputs
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"No link map at $BATS_TEST_TMPDIR/build/num_comps.map"* ]]

  # An LTO partition is the compiler's work on num_comps's own code only
  # when that code is LTO code; otherwise a file of that name is foreign,
  # and gone.
  local lto_map='LOAD CMakeFiles/num_comps.dir/num_comps.cpp.o
LOAD /tmp/ccAbCdEf.ltrans0.ltrans.o
LOAD /tmp/ccGhIjKl.debug.temp.o'
  fixture_build "$lto_map"
  run link_inputs
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"names /tmp/ccAbCdEf.ltrans0.ltrans.o, which is not num_comps's own code and is no longer at"* ]]
  fixture_build "$lto_map" lto
  run link_inputs
  echo "$output"
  [ "$status" -eq 0 ]
  [ "$output" = "files:  members: " ]
}

@test "an archive linked by a relative path is traced by its full path, and one no package owns stops packaging" {
  local build=$BATS_TEST_TMPDIR/build
  fixture_build 'Archive member included to satisfy reference by file (symbol)

vendor/libvendorz.a(deflate.o)
                              CMakeFiles/num_comps.dir/num_comps.cpp.o (deflate)
vendor/libvendorz.a(trees.o)  vendor/libvendorz.a(deflate.o) (_tr_init)
LOAD CMakeFiles/num_comps.dir/num_comps.cpp.o
LOAD vendor/libvendorz.a'
  mkdir "$build/vendor"
  printf '!<arch>\n' >"$build/vendor/libvendorz.a"
  run link_inputs
  echo "$output"
  [ "$status" -eq 0 ]
  [ "$output" = "files: $build/vendor/libvendorz.a members: 2" ]
  run packaging 'num_comps_record(r "${file}" 2 static debian debian-12)' "file=$build/vendor/libvendorz.a"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"num_comps is linked with $build/vendor/libvendorz.a, which no dpkg or rpm package owns"* ]]
}

@test "a static binary whose map shows no C library stops packaging" {
  [ "$EXPECT_STATIC" = ON ] || return 0
  fixture_build 'LOAD CMakeFiles/num_comps.dir/num_comps.cpp.o'
  local build=$BATS_TEST_TMPDIR/build
  run packaging 'num_comps_records(r MAP "${map}" BUILD_DIR "${build}" OBJECTS "${object}" BINARY "${binary}"
    NAMESPACE debian DISTRO debian-12)' "map=$build/num_comps.map" "build=$build" \
    "object=$build/CMakeFiles/num_comps.dir/num_comps.cpp.o" "binary=$NUM_COMPS"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"shows no C library, yet num_comps is linked statically"* ]]
}

@test "a binary whose architecture cannot be named stops packaging; the ones named are read from the header" {
  local row header expected
  # EI_CLASS, EI_DATA and e_machine (little-endian) of each, then what
  # Debian and rpm call it.
  for row in '02 01 3e00|amd64 x86_64' '01 01 0300|i386 i686' '02 01 b700|arm64 aarch64' \
    '02 02 0016|s390x s390x' '01 01 2800|stop' '02 01 3e|stop'; do
    IFS='|' read -r header expected <<<"$row"
    read -r class data machine <<<"$header"
    {
      printf '%b' "\\x7fELF\\x$class\\x$data"
      head -c 12 /dev/zero
      printf '%b' "\\x${machine:0:2}"
      [ -z "${machine:2}" ] || printf '%b' "\\x${machine:2:2}"
    } >"$BATS_TEST_TMPDIR/elf"
    run packaging 'num_comps_elf_architecture(a "${binary}")
      message(NOTICE "${a_DEB} ${a_RPM}")' "binary=$BATS_TEST_TMPDIR/elf"
    echo "$row: $output"
    if [ "$expected" = stop ]; then
      [ "$status" -ne 0 ]
      [[ "$(unwrap)" == *"no package could say what it runs on"* ]]
    else
      [ "$output" = "$expected" ]
    fi
  done
}

@test "a release not later than the one below it is refused, quoting both as written; a later time on one day is not" {
  local below new expected changelog=$BATS_TEST_TMPDIR/CHANGELOG.md
  # The entry below, the new one's date, and the new release's time in
  # seconds since 1970 (UTC) or, where it must be refused, "refused".
  local rows=('2026-12-13|2026-12-13T23:59:59Z|1797206399'
    '2026-12-13|2026-12-13|refused'
    '2026-12-13|2026-12-12|refused'
    '2026-12-13|2026-12-13T00:00:00Z|refused'
    '2026-12-13T22:15:53Z|2026-12-13T22:15:54Z|1797200154'
    '2026-12-13T22:15:53Z|2026-12-13T22:15:53Z|refused'
    '2026-12-13T22:15:53Z|2026-12-13|refused')
  local row
  for row in "${rows[@]}"; do
    IFS='|' read -r below new expected <<<"$row"
    printf '%s\n' '# Changes' '' "## 9.9.9 ($new)" '' '- Again.' '' "## 9.9.8 ($below)" '' '- First.' >"$changelog"
    run packaging 'include("${source}/packaging/changelog.cmake")
      num_comps_changelog(c FILE "${changelog}" VERSION 9.9.9 PACKAGE num-comps CONTACT "a <b@c>" RPM_RELEASE 1)
      message(NOTICE "${c_EPOCH}")' "source=$SOURCE_DIR" "changelog=$changelog"
    echo "$row: $output"
    if [ "$expected" = refused ]; then
      [ "$status" -ne 0 ]
      [[ "$(unwrap)" == *"CHANGELOG.md: 9.9.9 ($new) is not later than 9.9.8 ($below), the entry below it"* ]]
    else
      [ "$status" -eq 0 ]
      [ "$output" = "$expected" ]
    fi
  done
}
