#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The reviewed licence conclusions, one a linked file, against what the
# package managers say: Debian 12's copyright files for glibc and gcc-12
# (the real ones, and edited copies) and rpm License tags. A known file
# gets its conclusion; a statement that no longer bears it out, or a file
# no one has reviewed, stops packaging with a message that says why.

load common

setup() {
  need "$CMAKE_COMMAND"
  driver=$BATS_TEST_TMPDIR/conclude.cmake
  cat >"$driver" <<'END'
include(${SOURCE_DIR}/packaging/cpack/licences.cmake)
if(manager STREQUAL deb)
  file(READ "${where}" statement)
else()
  set(statement "${tag}")
endif()
num_comps_licence("${file}" "${source}" "${manager}" "${where}" "${statement}" out)
list(TRANSFORM out_TEXTS REPLACE ".*/" "")
message(NOTICE "${out_LIBRARY}|${out_SPDX}|${out_FIELD}|${out_BINDS}|${out_TEXTS}")
END
  glibc=/usr/share/doc/libc6-dev/copyright
  gcc=/usr/share/doc/gcc-12-base/copyright
}

# Prints the conclusion for the file $1 from source $2, as dpkg says it
# in the copyright file $3.
deb() {
  "$CMAKE_COMMAND" -D SOURCE_DIR="$SOURCE_DIR" -D file="$1" -D source="$2" -D manager=deb \
    -D where="$3" -P "$driver" 2>&1
}

# Prints the conclusion for the file $1 from source $2, whose owner's
# rpm License tag is $3.
rpm() {
  "$CMAKE_COMMAND" -D SOURCE_DIR="$SOURCE_DIR" -D file="$1" -D source="$2" -D manager=rpm \
    -D where="the fixture tag" -D tag="$3" -P "$driver" 2>&1
}

# Each distribution's License tag, as its spec file gives it (the
# sources are named in packaging/cpack/licences.cmake).
fedora_glibc='LGPL-2.1-or-later AND SunPro AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND BSD-3-Clause AND GPL-2.0-or-later AND LGPL-2.1-or-later WITH GNU-compiler-exception AND GPL-2.0-only AND ISC AND LicenseRef-Fedora-Public-Domain AND HPND AND CMU-Mach AND LGPL-2.0-or-later AND Unicode-3.0 AND GFDL-1.1-or-later AND GPL-1.0-or-later AND FSFUL AND MIT AND Inner-Net-2.0 AND X11 AND GPL-2.0-or-later WITH GCC-exception-2.0 AND GFDL-1.3-only AND GFDL-1.1-only'
rhel9_glibc='LGPLv2+ and LGPLv2+ with exceptions and GPLv2+ and GPLv2+ with exceptions and BSD and Inner-Net and ISC and Public Domain and GFDL'
rhel9_glibc_spdx='LGPL-2.1-or-later AND SunPro AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND BSD-3-Clause AND GPL-2.0-or-later AND LGPL-2.1-or-later WITH GNU-compiler-exception AND GPL-2.0-only AND ISC AND LicenseRef-Fedora-Public-Domain AND HPND AND CMU-Mach AND LGPL-2.0-or-later AND Unicode-3.0 AND GFDL-1.1-or-later AND GPL-1.0-or-later AND FSFUL AND MIT AND Inner-Net-2.0 AND X11 AND GPL-2.0-or-later WITH GCC-exception-2.0 AND GFDL-1.3-only AND GFDL-1.1-only AND GPL-3.0-or-later AND GPL-3.0-or-later WITH Autoconf-exception-generic-3.0 AND GPL-3.0-or-later WITH Texinfo-exception'
opensuse_glibc='GPL-2.0-or-later AND LGPL-2.1-or-later AND LGPL-2.1-or-later WITH GCC-exception-2.0'
opensuse_glibc_devel='BSD-3-Clause AND LGPL-2.1-or-later AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND GPL-2.0-or-later'
fedora_gcc='GPL-3.0-or-later AND LGPL-3.0-or-later AND (GPL-3.0-or-later WITH GCC-exception-3.1) AND (GPL-3.0-or-later WITH Texinfo-exception) AND (LGPL-2.1-or-later WITH GCC-exception-2.0) AND (GPL-2.0-or-later WITH GCC-exception-2.0) AND (GPL-2.0-or-later WITH GNU-compiler-exception) AND BSL-1.0 AND GFDL-1.3-or-later AND Linux-man-pages-copyleft-2-para AND SunPro AND BSD-1-Clause AND BSD-2-Clause AND BSD-2-Clause-Views AND BSD-3-Clause AND BSD-4-Clause AND BSD-Source-Code AND Zlib AND MIT AND Apache-2.0 AND (Apache-2.0 WITH LLVM-Exception) AND ZPL-2.1 AND ISC AND LicenseRef-Fedora-Public-Domain AND HP-1986 AND curl AND Martin-Birgmeier AND HPND-Markus-Kuhn AND dtoa AND SMLNJ AND AMD-newlib AND OAR AND HPND-merchantability-variant AND HPND-Intel'
rhel9_gcc='GPLv3+ and GPLv3+ with exceptions and GPLv2+ with exceptions and LGPLv2+ and BSD'
opensuse_gcc='GPL-3.0-or-later'
opensuse_gcc_runtime='GPL-3.0-or-later WITH GCC-exception-3.1'
opensuse_quadmath='LGPL-2.1-only'
opensuse_sanitizers='MIT'
opensuse_gcc7_runtime='GPL-3.0-with-GCC-exception'
fedora40_glibc='LGPL-2.1-or-later AND SunPro AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND BSD-3-Clause AND GPL-2.0-or-later AND LGPL-2.1-or-later WITH GNU-compiler-exception AND GPL-2.0-only AND ISC AND LicenseRef-Fedora-Public-Domain AND HPND AND CMU-Mach AND LGPL-2.1-only AND LGPL-2.0-or-later AND Unicode-DFS-2015 AND GFDL-1.1-or-later AND GPL-1.0-or-later AND FSFUL AND MIT AND Inner-Net-2.0 AND X11 AND GPL-2.0-or-later WITH GCC-exception-2.0 AND GFDL-1.3-only AND GFDL-1.1-only'

@test "each linked file gets its reviewed conclusion from Debian 12's own copyright files" {
  need "$glibc" "$gcc"
  local row file source where expected
  for row in \
    "/usr/lib/x86_64-linux-gnu/libc.a|glibc|glibc|glibc (libc)|LGPL-2.1-or-later AND SunPro AND BSD-3-Clause AND HPND-DEC AND ISC AND Inner-Net-2.0 AND GPL-3.0-or-later WITH Bison-exception-2.2|Built-Using|YES|LGPL-2.1.txt;SunPro.txt;glibc-notices.txt;GPL-3.0.txt;Bison-exception-2.2.txt" \
    "/usr/lib/x86_64-linux-gnu/libm-2.36.a|glibc|glibc|glibc's libm|LGPL-2.1-or-later AND SunPro|Built-Using|YES|LGPL-2.1.txt;SunPro.txt" \
    "/usr/lib/x86_64-linux-gnu/libmvec.a|glibc|glibc|glibc's libmvec|LGPL-2.1-or-later|Built-Using|YES|LGPL-2.1.txt" \
    "/lib64/ld-linux-x86-64.so.2|glibc|glibc|glibc's dynamic loader|LGPL-2.1-or-later|Built-Using|YES|LGPL-2.1.txt" \
    "/usr/lib/x86_64-linux-gnu/rcrt1.o|glibc|glibc|glibc start file rcrt1.o|LGPL-2.1-or-later WITH GCC-exception-2.0|Static-Built-Using|NO|LGPL-2.1.txt;glibc-start-files-exception.txt" \
    "/usr/lib/x86_64-linux-gnu/libc_nonshared.a|glibc|glibc|glibc's libc_nonshared.a|LGPL-2.1-or-later WITH GCC-exception-2.0|Static-Built-Using|NO|LGPL-2.1.txt;glibc-start-files-exception.txt" \
    "/usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a|gcc-12|gcc|libstdc++|GPL-3.0-or-later WITH GCC-exception-3.1 AND GPL-2.0-or-later WITH GCC-exception-2.0 AND (Apache-2.0 OR BSL-1.0) AND MIT|Static-Built-Using|NO|GPL-3.0.txt;GCC-exception-3.1.txt;GPL-2.0.txt;libiberty-notices.txt;Apache-2.0.txt;libstdc++-parts-notices.txt" \
    "/usr/lib/gcc/x86_64-linux-gnu/12/libsupc++.a|gcc-12|gcc|libsupc++|GPL-3.0-or-later WITH GCC-exception-3.1 AND GPL-2.0-or-later WITH GCC-exception-2.0|Static-Built-Using|NO|GPL-3.0.txt;GCC-exception-3.1.txt;GPL-2.0.txt;libiberty-notices.txt" \
    "/usr/lib/gcc/x86_64-linux-gnu/12/libgcc.a|gcc-12|gcc|libgcc|GPL-3.0-or-later WITH GCC-exception-3.1 AND LGPL-2.1-or-later WITH GCC-exception-2.0|Static-Built-Using|NO|GPL-3.0.txt;GCC-exception-3.1.txt;LGPL-2.1.txt;soft-fp-notices.txt" \
    "/lib/x86_64-linux-gnu/libgcc_s.so.1|gcc-12|gcc|libgcc|GPL-3.0-or-later WITH GCC-exception-3.1 AND LGPL-2.1-or-later WITH GCC-exception-2.0|Static-Built-Using|NO|GPL-3.0.txt;GCC-exception-3.1.txt;LGPL-2.1.txt;soft-fp-notices.txt" \
    "/usr/lib/gcc/x86_64-linux-gnu/12/libgcc_eh.a|gcc-12|gcc|libgcc|GPL-3.0-or-later WITH GCC-exception-3.1|Static-Built-Using|NO|GPL-3.0.txt;GCC-exception-3.1.txt" \
    "/usr/lib/gcc/x86_64-linux-gnu/12/crtbeginT.o|gcc-12|gcc|GCC start file crtbeginT.o|GPL-3.0-or-later WITH GCC-exception-3.1|Static-Built-Using|NO|GPL-3.0.txt;GCC-exception-3.1.txt" \
    "/usr/lib/gcc/x86_64-linux-gnu/12/libquadmath.a|gcc-12|gcc|libquadmath|LGPL-2.0-or-later AND LGPL-2.1-or-later AND SunPro|Built-Using|YES|LGPL-2.0.txt;LGPL-2.1.txt;SunPro.txt" \
    "/usr/lib/x86_64-linux-gnu/libquadmath.so.0|gcc-12|gcc|libquadmath|LGPL-2.0-or-later AND LGPL-2.1-or-later AND SunPro|Built-Using|YES|LGPL-2.0.txt;LGPL-2.1.txt;SunPro.txt" \
    "/usr/lib/gcc/x86_64-linux-gnu/12/libubsan.a|gcc-12|gcc|GCC's sanitizer runtime libubsan.a|NCSA AND MIT AND BSD-3-Clause AND Apache-2.0 WITH LLVM-exception AND GPL-2.0-or-later WITH GCC-exception-2.0|Static-Built-Using|YES|libsanitizer-notices.txt;Apache-2.0.txt;LLVM-exception.txt;GPL-2.0.txt;libiberty-notices.txt" \
    "/usr/lib/gcc/x86_64-linux-gnu/12/libasan_preinit.o|gcc-12|gcc|GCC's sanitizer runtime libasan_preinit.o|NCSA AND MIT AND BSD-3-Clause AND Apache-2.0 WITH LLVM-exception AND GPL-2.0-or-later WITH GCC-exception-2.0|Static-Built-Using|YES|libsanitizer-notices.txt;Apache-2.0.txt;LLVM-exception.txt;GPL-2.0.txt;libiberty-notices.txt"; do
    IFS='|' read -r file source where expected <<<"$row"
    run deb "$file" "$source" "${!where}"
    echo "$row: $output"
    [ "$status" -eq 0 ]
    [ "$output" = "$expected" ]
  done
}

@test "each distribution's rpm tag gets the row's conclusion, and a tag that differs stops" {
  local libc='glibc (libc)|LGPL-2.1-or-later AND SunPro AND BSD-3-Clause AND HPND-DEC AND ISC AND Inner-Net-2.0 AND GPL-3.0-or-later WITH Bison-exception-2.2'
  local libgcc='libgcc|GPL-3.0-or-later WITH GCC-exception-3.1 AND LGPL-2.1-or-later WITH GCC-exception-2.0'
  local quadmath='libquadmath|LGPL-2.0-or-later AND LGPL-2.1-or-later AND SunPro'
  local fedora=/usr/lib/gcc/x86_64-redhat-linux/14 rhel=/usr/lib/gcc/x86_64-redhat-linux/11
  local suse=/usr/lib64/gcc/x86_64-suse-linux/14 row file source tag expected
  for row in \
    "/usr/lib64/libc.a|glibc|$fedora_glibc|$libc" \
    "/usr/lib64/libc.a|glibc|$rhel9_glibc|$libc" \
    "/usr/lib64/libc.a|glibc|$rhel9_glibc_spdx|$libc" \
    "/usr/lib64/libc.a|glibc|$opensuse_glibc_devel|$libc" \
    "/lib64/libc.so.6|glibc|$opensuse_glibc|$libc" \
    "/usr/lib64/crt1.o|glibc|$opensuse_glibc_devel|glibc start file crt1.o|LGPL-2.1-or-later WITH GCC-exception-2.0" \
    "$fedora/libgcc.a|gcc|$fedora_gcc|$libgcc" \
    "$rhel/libgcc.a|gcc|$rhel9_gcc|$libgcc" \
    "/opt/rh/gcc-toolset-13/root$rhel/libgcc.a|gcc-toolset-13-gcc|$rhel9_gcc|$libgcc" \
    "$suse/libgcc.a|gcc14|$opensuse_gcc|$libgcc" \
    "$suse/libstdc++.a|gcc14|$opensuse_gcc_runtime|libstdc++|GPL-3.0-or-later WITH GCC-exception-3.1 AND GPL-2.0-or-later WITH GCC-exception-2.0 AND (Apache-2.0 OR BSL-1.0) AND MIT" \
    "$fedora/libquadmath.a|gcc|$fedora_gcc|$quadmath" \
    "$rhel/libquadmath.a|gcc|$rhel9_gcc|$quadmath" \
    "/usr/lib64/libc.a|glibc|$fedora40_glibc|$libc" \
    "/opt/rh/gcc-toolset-14/root$fedora/libgcc.a|gcc-toolset-14-gcc|$fedora_gcc|$libgcc" \
    "$suse/libquadmath.a|gcc14|$opensuse_gcc|$quadmath" \
    "/usr/lib64/libquadmath.so.0|gcc14|$opensuse_quadmath|$quadmath" \
    "/usr/lib64/libasan.so.8|gcc14|$opensuse_sanitizers|GCC's sanitizer runtime libasan.so.8|NCSA AND MIT AND BSD-3-Clause AND Apache-2.0 WITH LLVM-exception AND GPL-2.0-or-later WITH GCC-exception-2.0" \
    "/usr/lib64/gcc/x86_64-suse-linux/7/libstdc++.a|gcc7|$opensuse_gcc7_runtime|libstdc++|GPL-3.0-or-later WITH GCC-exception-3.1 AND GPL-2.0-or-later WITH GCC-exception-2.0 AND (Apache-2.0 OR BSL-1.0) AND MIT"; do
    IFS='|' read -r file source tag expected <<<"$row"
    run rpm "$file" "$source" "$tag"
    echo "$row: $output"
    [ "$status" -eq 0 ]
    [[ "$output" == "$expected|"* ]]
  done
  # A tag with a licence fewer or renamed, as a later release might say
  # it; and glibc's tag offered for gcc.
  for row in \
    "/usr/lib64/libc.a|glibc|${fedora_glibc/ AND Inner-Net-2.0/}" \
    "/usr/lib64/libc.a|glibc|${rhel9_glibc/ and Inner-Net/}" \
    "/usr/lib64/libc.a|glibc|${rhel9_glibc_spdx% AND GPL-3.0-or-later WITH Texinfo-exception}" \
    "/usr/lib64/libc.a|glibc|${opensuse_glibc_devel/BSD-3-Clause AND /}" \
    "$rhel/libgcc.a|gcc|${rhel9_gcc/LGPLv2+/LGPL-2.0-or-later}" \
    "$suse/libgcc.a|gcc14|GPL-3.0-only" \
    "$suse/libquadmath.a|gcc14|LGPL-2.1-or-later" \
    "$fedora/libgcc.a|gcc|$fedora_glibc"; do
    IFS='|' read -r file source tag <<<"$row"
    run rpm "$file" "$source" "$tag"
    echo "$row: $output"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"$file, "*" from $source, whose reviewed licence is"*"the fixture tag says \"$tag\", which is not a License tag"*"The tags reviewed are:"*"packaging/cpack/licences.cmake"* ]]
  done
}

@test "glibc's main grant edited to version 3 stops, showing what the file now says there" {
  need "$glibc"
  local edited=$BATS_TEST_TMPDIR/copyright
  # Only the first grant changes: the same sentence further down, for
  # libidn and libm's long double code, still says 2.1.
  sed '13s/version 2\.1 of the License/version 3 of the License/' "$glibc" >"$edited"
  [ "$(grep -c 'version 2.1 of the License, or (at your option) any later version' "$edited")" -ge 2 ]
  run deb /usr/lib/x86_64-linux-gnu/libc.a glibc "$edited"
  echo "$output"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"$edited no longer says what that licence rests on"*"the statement reviewed was:"*"either version 2.1 of the License"*"but it now says:"*"either version 3 of the License"*"packaging/cpack/licences.cmake"* ]]
  # A statement whose first line has gone is named as such.
  sed '/Files from Sun fdlibm/d' "$glibc" >"$edited"
  run deb /usr/lib/x86_64-linux-gnu/libm.a glibc "$edited"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"its first line \"* Files from Sun fdlibm are copyright Sun Microsystems, Inc.:\" is no longer found"* ]]
}

@test "a library or start file no one has reviewed stops, even from a known source" {
  need "$glibc"
  local row file source
  for row in /usr/lib/x86_64-linux-gnu/libfoo.a:glibc /usr/lib/x86_64-linux-gnu/crt2.o:glibc \
    /usr/lib/gcc/x86_64-linux-gnu/12/crtoffloadbegin.o:gcc-12 /usr/lib/libz.a:zlib \
    /usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a:gcc-12-cross; do
    IFS=: read -r file source <<<"$row"
    run deb "$file" "$source" "$glibc"
    echo "$output"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"$file, from $source, whose licence has not been reviewed"*"packaging/cpack/licences.cmake"* ]]
  done
}

@test "every conclusion is an SPDX expression" {
  need node npm
  local expressions
  mapfile -t expressions < <(sed -n 's/.*SPDX "\([^"$]*\)".*/\1/p; s/.*SPDX \([A-Za-z0-9.-]*\) FIELD.*/\1/p' \
    "$SOURCE_DIR/packaging/cpack/licences.cmake" | sort -u)
  [ "${#expressions[@]}" -gt 0 ]
  NODE_PATH=$(npm root -g) node -e '
    const parse = require("spdx-expression-parse");
    for (const e of process.argv.slice(1)) parse(e);' "${expressions[@]}"
}
