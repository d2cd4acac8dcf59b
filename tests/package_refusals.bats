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

# Traces the file $1 to its package, and checks that what that says holds
# $2: where $2 is $3, the package and version traced, else a stop.
traced() {
  run packaging 'num_comps_trace(t "${file}" debian debian-12)
    message(NOTICE "${t_PACKAGE} ${t_VERSION}")' "file=$1"
  echo "$2: $output"
  [[ "$(unwrap)" == *"$2"* ]]
  if [ "$2" = "$3" ]; then [ "$status" -eq 0 ]; else [ "$status" -ne 0 ]; fi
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

@test "cpack without -C in a tree of several configurations stops, naming them, and makes nothing" {
  # This build's own configuration, as a multi-config generator's would
  # hand it over.
  local config=$BATS_TEST_TMPDIR/CPackConfig.cmake
  { cat "$BUILD_DIR/CPackConfig.cmake" && echo 'set(CPACK_NUM_COMPS_CONFIGS "Debug;Release;RelWithDebInfo")'; } >"$config"
  run "$CPACK_COMMAND" --config "$config" -B "$out"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"This build tree holds several configurations (Debug, Release, RelWithDebInfo): name the one to package, built beforehand, as in \`cpack -C Release\`"* ]]
  [ ! -e "$out" ]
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
# The fixtures' files are made after their map, so the map is dated now,
# as if the link had come after them.
link_inputs() {
  local build=$BATS_TEST_TMPDIR/build
  touch -c "$build/num_comps.map"
  packaging 'num_comps_link_inputs(l MAP "${map}" BUILD_DIR "${build}" OBJECTS "${object}")
    message(NOTICE "files: ${l_FILES} members: ${l_MEMBERS}")' \
    "map=$build/num_comps.map" "build=$build" "object=$build/CMakeFiles/num_comps.dir/num_comps.cpp.o"
}

@test "a link map that is missing, names a file that is gone, or hides LTO inputs stops packaging, saying which" {
  fixture_build ''
  rm "$BATS_TEST_TMPDIR/build/num_comps.map"
  run link_inputs
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"No link map at $BATS_TEST_TMPDIR/build/num_comps.map"* ]]

  # An LTO partition is the compiler's work on num_comps's own code only
  # when that code is LTO code; otherwise it was made of LTO code from
  # elsewhere, which the map does not name. GNU ld's lines for what its
  # linker script put in (fill, BYTE, a load address) name no file.
  local lto_map='Linker script and memory map

LOAD CMakeFiles/num_comps.dir/num_comps.cpp.o
LOAD /tmp/ccAbCdEf.ltrans0.ltrans.o
LOAD /tmp/ccGhIjKl.debug.temp.o
 .data          0x0000000000004000       0x10 load address 0x0000000000003000
 *fill*         0x0000000000004001        0x3 cccccccc
                0x0000000000004004        0x1 BYTE 0x1
                0x0000000000004008        0x8 QUAD 0x2'
  fixture_build "$lto_map"
  run link_inputs
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"names /tmp/ccAbCdEf.ltrans0.ltrans.o, an LTO partition, but num_comps's own objects hold no LTO code"* ]]
  fixture_build "$lto_map" lto
  run link_inputs
  echo "$output"
  [ "$status" -eq 0 ]
  [ "$output" = "files:  members: " ]
  # One named like a partition but still there after the link, as
  # -save-temps leaves them, cannot be told from a foreign object.
  fixture_build "$lto_map
LOAD evil.ltrans0.ltrans.o" lto
  printf '\177ELF\2\1\1\0\0\0\0\0\0\0\0\0\1\0' >"$BATS_TEST_TMPDIR/build/evil.ltrans0.ltrans.o"
  run link_inputs
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"names evil.ltrans0.ltrans.o, named like an LTO partition of the compiler's but still there after the link"* ]]

  # lld's map of an LTO link: a vendored LTO archive's code would be in
  # lto.tmp, with nothing to say where from.
  fixture_build '             VMA              LMA     Size Align Out     In      Symbol
            1000             1000       20    16         lto.tmp:(.text.main)' lto
  run link_inputs
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"was linked with LTO code, and the link map $BATS_TEST_TMPDIR/build/num_comps.map was not written by GNU ld"* ]]
  # The same where only a vendored archive held LTO code.
  fixture_build '             VMA              LMA     Size Align Out     In      Symbol
            1000             1000       20    16         lto.tmp:(.text.deflate)'
  run link_inputs
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"was linked with LTO code, and the link map $BATS_TEST_TMPDIR/build/num_comps.map was not written by GNU ld"* ]]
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

@test "every linker's map is read whole: paths with spaces and brackets, objects, archives and data of any name" {
  local build=$BATS_TEST_TMPDIR/build dir="$BATS_TEST_TMPDIR/my dir (v2)" map
  # The members' lines of each linker, and what else each names that is
  # no file: GNU ld's stubs, lld's and mold's "<internal>".
  local gnu="Archive member included to satisfy reference by file (symbol)

$dir/vendor.lib(deflate.o)
                              CMakeFiles/num_comps.dir/num_comps.cpp.o (deflate)
$dir/vendor.lib(trees.o)  $dir/vendor.lib(deflate.o) (_tr_init)

Linker script and memory map

LOAD CMakeFiles/num_comps.dir/num_comps.cpp.o
LOAD $dir/helper.obj
LOAD $dir/vendor.lib
LOAD $dir/blob.dat
 .text          0x0000000000001000       0x10 $dir/helper.obj
 .data          0x0000000000002000        0x8 $dir/blob.dat
 .text.deflate_with_a_long_name
                0x0000000000001010       0x20 $dir/vendor.lib(deflate.o)
                0x0000000000001010                deflate
 .text          0x0000000000001030       0x20 $dir/vendor.lib(trees.o)
 .stub          0x0000000000001050        0x0 linker stubs"
  local lld="             VMA              LMA     Size Align Out     In      Symbol
            1000             1000       10    16         $dir/helper.obj:(.text)
            1010             1010       20    16         $dir/vendor.lib(deflate.o):(.text)
            1010             1010        0     1                 deflate
            1030             1030       20    16         $dir/vendor.lib(trees.o):(.text.trees)
            1050             1050        8     1         <internal>:(.comment)
            2000             2000        8     1         $dir/blob.dat:(.data)"
  local mold="               VMA       Size Align Out     In      Symbol
            0x1000         16    16         $dir/helper.obj:(.text)
            0x1010         32    16         $dir/vendor.lib(deflate.o):(.text)
            0x1030         32    16         $dir/vendor.lib(trees.o):(.text)
            0x1050          8     1         <internal>:(.comment)
            0x2000          8     1         $dir/blob.dat:(.data)"
  for map in "$gnu" "$lld" "$mold"; do
    fixture_build "$map"
    mkdir -p "$dir"
    printf '!<arch>\n' >"$dir/vendor.lib"
    # A relocatable ELF object (e_type 1).
    printf '\177ELF\2\1\1\0\0\0\0\0\0\0\0\0\1\0' >"$dir/helper.obj"
    # Raw data linked in (ld --format=binary) is held too.
    printf 'BLOBDATA' >"$dir/blob.dat"
    run link_inputs
    echo "$output"
    [ "$output" = "files: $dir/blob.dat;$dir/helper.obj;$dir/vendor.lib members: 0;0;2" ]
    # Gone after the link, either is named, whatever its name.
    rm "$dir/helper.obj"
    run link_inputs
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"names $dir/helper.obj, which is not num_comps's own code and is no longer at"* ]]
  done
}

@test "a file that changed after the link stops packaging: its package may no longer be the one linked" {
  local build=$BATS_TEST_TMPDIR/build
  fixture_build 'Linker script and memory map

LOAD CMakeFiles/num_comps.dir/num_comps.cpp.o
 .text          0x0000000000001000       0x10 vendor/libvendorz.a(deflate.o)'
  mkdir "$build/vendor"
  printf '!<arch>\n' >"$build/vendor/libvendorz.a"
  run link_inputs
  [ "$output" = "files: $build/vendor/libvendorz.a members: 1" ]
  # A link long ago; the archive has been written since.
  touch -d @86400 "$build/num_comps.map"
  run packaging 'num_comps_link_inputs(l MAP "${map}" BUILD_DIR "${build}" OBJECTS "${object}")' \
    "map=$build/num_comps.map" "build=$build" "object=$build/CMakeFiles/num_comps.dir/num_comps.cpp.o"
  echo "$output"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"$build/vendor/libvendorz.a has been written or replaced since num_comps was linked from it"* ]]
}

@test "a library dpkg cannot vouch for stops packaging: diverted, claimed twice, or not as installed" {
  # dpkg-query as a fixture: --search answers as $SEARCH says, the file's
  # checksum list holds $MD5, and --show names the source.
  local fake=$BATS_TEST_TMPDIR/bin file=$BATS_TEST_TMPDIR/lib/libfoo.a
  mkdir -p "$fake" "${file%/*}"
  printf '!<arch>\n' >"$file"
  cat >"$fake/dpkg-query" <<'END'
#!/bin/sh
case $1 in
  --search) printf "$SEARCH" "$2" "$2" "$2" ;;
  --control-path) echo "$MD5S" ;;
  --show) printf 'foo\n1.0-1\n\n' ;;
esac
END
  chmod +x "$fake/dpkg-query"
  local good bad row search md5 expected
  good=$(md5sum <"$file" | cut -d' ' -f1)
  bad=$(md5sum <<<other | cut -d' ' -f1)
  local rows=("libfoo-dev:amd64: %s\n|$good|libfoo-dev 1.0-1"
    "diversion by bar from: %s\ndiversion by bar to: %s.distrib\nlibfoo-dev: %s\n|$good|is diverted by dpkg-divert"
    "local diversion from: %s\nlocal diversion to: %s.distrib\nlibfoo-dev: %s\n|$good|is diverted by dpkg-divert"
    "libfoo-dev:amd64, libbar-dev:amd64: %s\n|$good|is claimed by libfoo-dev and by libbar-dev"
    "libfoo-dev:amd64: %s\n|$bad|$file is not the file libfoo-dev installed: its MD5 is $good, and the one dpkg keeps for it is $bad"
    "libfoo-dev:amd64: %s\n||the one dpkg keeps for it is none, so it cannot be checked")
  for row in "${rows[@]}"; do
    IFS='|' read -r search md5 expected <<<"$row"
    if [ -n "$md5" ]; then
      echo "$md5  ${file#/}" >"$BATS_TEST_TMPDIR/md5sums"
    else
      echo "$good  other/file" >"$BATS_TEST_TMPDIR/md5sums"
    fi
    PATH="$fake:$PATH" SEARCH="$search" MD5S="$BATS_TEST_TMPDIR/md5sums" \
      traced "$file" "$expected" "libfoo-dev 1.0-1"
  done
}

@test "on rpm hosts too, a library rpm cannot vouch for stops packaging: claimed twice, or not as installed" {
  # rpm as a fixture: each owner of the file, as $OWNERS says, and the
  # digest it keeps of it, $DIGEST; dpkg knows nothing of the file.
  local fake=$BATS_TEST_TMPDIR/bin file=$BATS_TEST_TMPDIR/lib/libfoo.a
  mkdir -p "$fake" "${file%/*}"
  printf '!<arch>\n' >"$file"
  cat >"$fake/rpm" <<'END'
#!/bin/sh
case $3 in
  *SOURCERPM*) printf "$OWNERS" ;;
  *FILEDIGESTS*) printf '8\n%s %s\n' "$DIGEST" "$4" ;;
esac
END
  chmod +x "$fake/rpm"
  local good bad row owners digest expected
  good=$(sha256sum <"$file" | cut -d' ' -f1)
  bad=$(sha256sum <<<other | cut -d' ' -f1)
  local one='foo-1.0-1.fc40.src.rpm\nfoo-static\nMIT\n'
  local rows=("$one|$good|foo-static 1.0-1.fc40"
    "$one|$bad|$file is not the file foo-static installed: its SHA256 is $good, and the one rpm keeps for it is $bad"
    "$one||the one rpm keeps for it is none, so it cannot be checked"
    "$one"'bar-2.0-1.fc40.src.rpm\nbar-static\nMIT\n|'"$good|$file is claimed by foo-static and by bar-static")
  for row in "${rows[@]}"; do
    IFS='|' read -r owners digest expected <<<"$row"
    PATH="$fake:$PATH" OWNERS="$owners" DIGEST="$digest" traced "$file" "$expected" "foo-static 1.0-1.fc40"
  done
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
