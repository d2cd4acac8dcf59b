#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2034 # the table reads the fixtures by name
# The reviewed licence conclusions, against small fixtures of what a
# package manager says: excerpts of Debian copyright files and rpm License
# tags as Fedora's glibc and gcc carry them. A known library gets its
# conclusion; a statement that no longer bears one out, or a library no
# one has reviewed, stops packaging with a message that names the file.

load common

setup() {
  need "$CMAKE_COMMAND"
  driver=$BATS_TEST_TMPDIR/conclude.cmake
  cat >"$driver" <<'END'
include(${SOURCE_DIR}/packaging/licences.cmake)
num_comps_licence(${source} ${manager} "${statement}" "the fixture" /lib/linked.a out)
list(TRANSFORM out_TEXTS REPLACE ".*/" "")
message(NOTICE "${out_SPDX}|${out_FIELD}|${out_RPM}|${out_TEXTS}")
END
}

# Prints the conclusion for source $1, from package manager $2 saying $3.
conclude() {
  "$CMAKE_COMMAND" -D SOURCE_DIR="$SOURCE_DIR" -D source="$1" -D manager="$2" -D statement="$3" \
    -P "$driver" 2>&1
}

glibc_copyright='    The GNU C Library is free software; you can redistribute it and/or
    modify it under the terms of the GNU Lesser General Public
    License as published by the Free Software Foundation; either
    version 2.1 of the License, or (at your option) any later version.'
gcc_copyright='GCC RUNTIME LIBRARY EXCEPTION

Version 3.1, 31 March 2009'
llvm_copyright=' ---- LLVM Exceptions to the Apache 2.0 License ----'
fedora_glibc='LGPL-2.1-or-later AND SunPro AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND BSD-3-Clause AND GPL-2.0-or-later'
fedora_gcc='GPL-3.0-or-later AND LGPL-3.0-or-later AND (GPL-3.0-or-later WITH GCC-exception-3.1) AND (LGPL-2.1-or-later WITH GCC-exception-2.0)'

@test "each known library gets its reviewed conclusion, from dpkg or rpm" {
  local row source manager statement expected
  for row in "glibc|deb|glibc_copyright|LGPL-2.1-or-later|Built-Using|YES|LGPL-2.1.txt" \
    "gcc-12|deb|gcc_copyright|GPL-3.0-or-later WITH GCC-exception-3.1|Static-Built-Using|NO|GPL-3.0.txt;GCC-exception-3.1.txt" \
    "llvm-toolchain-14|deb|llvm_copyright|Apache-2.0 WITH LLVM-exception|Static-Built-Using|NO|Apache-2.0.txt;LLVM-exception.txt" \
    "glibc|rpm|fedora_glibc|LGPL-2.1-or-later|Built-Using|YES|LGPL-2.1.txt" \
    "gcc|rpm|fedora_gcc|GPL-3.0-or-later WITH GCC-exception-3.1|Static-Built-Using|NO|GPL-3.0.txt;GCC-exception-3.1.txt"; do
    IFS='|' read -r source manager statement expected <<<"$row"
    run conclude "$source" "$manager" "${!statement}"
    echo "$row: $output"
    [ "$status" -eq 0 ]
    [ "$output" = "$expected" ]
  done
}

@test "a statement that no longer bears the conclusion out stops, naming the file and what to review" {
  local row source manager statement
  # glibc's licence as a later version might give it; an rpm tag where the
  # LGPL appears only with an exception; GCC's runtime without its exception.
  for row in "glibc|deb|either version 3 of the License" \
    "glibc|rpm|LGPL-2.1-only WITH GCC-exception-2.0 AND GPL-2.0-or-later" \
    "gcc-12|deb|GNU General Public License version 3"; do
    IFS='|' read -r source manager statement <<<"$row"
    run conclude "$source" "$manager" "$statement"
    echo "$output"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"/lib/linked.a, from $source, and the fixture no longer says"*"packaging/licences.cmake"* ]]
  done
}

@test "a library that no one has reviewed stops packaging, naming it" {
  local source
  for source in zlib glibc-extra libstdc; do
    run conclude "$source" deb "anything at all"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"/lib/linked.a, from $source, whose licence has not been reviewed"* ]]
  done
}
