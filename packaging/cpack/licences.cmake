# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The reviewed licence conclusions for each library and start file that a
# C++ toolchain can link into num_comps, or that a dynamic num_comps
# loads. One source package builds libraries under different licences
# (GCC builds libstdc++ under the GPL with its runtime exception but
# libquadmath under the LGPL), so a conclusion belongs to a file, not to
# a package. A licence is a conclusion that someone reviews, not a fact
# to scrape from free text: it is written here once, on purpose, with the
# exact words of the Debian copyright file that it rests on and the exact
# rpm License tags it was reviewed against. Any change to either stops
# packaging until someone reviews it again; docs/licence-rows.md says how.

# num_comps_licence_table(<out>) sets <out>_ROWS, the number of rows, and
# for each row i from 0: <out>_FILE_i and <out>_SOURCE_i, regular
# expressions that must match the file's name and its source package
# whole; <out>_LIBRARY_i, <out>_SPDX_i, <out>_FIELD_i, <out>_BINDS_i,
# <out>_TEXTS_i; <out>_DEBIAN_i and <out>_RPM_i, the names of the
# statements below that the row rests on, and <out>_<name> for each
# statement.
function(num_comps_licence_table out)
  # The Debian copyright files' own words, as Debian 12 ships them
  # (libc6 and libc6-dev share one file; every gcc-12 package links to
  # gcc-12-base's; llvm-toolchain-14's are one file too). A statement
  # is found where the file first says its first line.
  set(glibc_lgpl [=[
    The GNU C Library is free software; you can redistribute it and/or
    modify it under the terms of the GNU Lesser General Public
    License as published by the Free Software Foundation; either
    version 2.1 of the License, or (at your option) any later version.
]=])
  set(glibc_bsd [=[
* All code incorporated from 4.4 BSD is distributed under the following
  license:

   Copyright (C) 1991 Regents of the University of California.
   All rights reserved.

   Redistribution and use in source and binary forms, with or without
   modification, are permitted provided that the following conditions
   are met:

   1. Redistributions of source code must retain the above copyright
      notice, this list of conditions and the following disclaimer.
   2. Redistributions in binary form must reproduce the above copyright
      notice, this list of conditions and the following disclaimer in the
      documentation and/or other materials provided with the distribution.
   3. [This condition was removed.]
   4. Neither the name of the University nor the names of its contributors
      may be used to endorse or promote products derived from this software
      without specific prior written permission.

   THIS SOFTWARE IS PROVIDED BY THE REGENTS AND CONTRIBUTORS ``AS IS'' AND
   ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
   IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE
   ARE DISCLAIMED.  IN NO EVENT SHALL THE REGENTS OR CONTRIBUTORS BE LIABLE
   FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL
   DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS
   OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION)
   HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT
   LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY
   OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF
   SUCH DAMAGE.
]=])
  set(glibc_dec [=[
* The DNS resolver code, taken from BIND 4.9.5, is copyrighted both by
  UC Berkeley and by Digital Equipment Corporation.  The DEC portions
  are under the following license:

    Portions Copyright (C) 1993 by Digital Equipment Corporation.

    Permission to use, copy, modify, and distribute this software for any
    purpose with or without fee is hereby granted, provided that the above
    copyright notice and this permission notice appear in all copies, and
    that the name of Digital Equipment Corporation not be used in
    advertising or publicity pertaining to distribution of the document or
    software without specific, written prior permission.

    THE SOFTWARE IS PROVIDED ``AS IS'' AND DIGITAL EQUIPMENT CORP.
    DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE, INCLUDING ALL
    IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS.  IN NO EVENT SHALL
    DIGITAL EQUIPMENT CORPORATION BE LIABLE FOR ANY SPECIAL, DIRECT,
    INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING
    FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN ACTION OF CONTRACT,
    NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION
    WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.
]=])
  set(glibc_isc [=[
* The ISC portions are under the following license:

    Portions Copyright (c) 1996-1999 by Internet Software Consortium.

    Permission to use, copy, modify, and distribute this software for any
    purpose with or without fee is hereby granted, provided that the above
    copyright notice and this permission notice appear in all copies.

    THE SOFTWARE IS PROVIDED "AS IS" AND INTERNET SOFTWARE CONSORTIUM DISCLAIMS
    ALL WARRANTIES WITH REGARD TO THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES
    OF MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL INTERNET SOFTWARE
    CONSORTIUM BE LIABLE FOR ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL
    DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR
    PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS
    ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS
    SOFTWARE.
]=])
  set(glibc_inner_net [=[
* The files inet/getnameinfo.c and sysdeps/posix/getaddrinfo.c are copyright
  (C) by Craig Metz and are distributed under the following license:

    /* The Inner Net License, Version 2.00

      The author(s) grant permission for redistribution and use in source and
    binary forms, with or without modification, of the software and documentation
    provided that the following conditions are met:

    0. If you receive a version of the software that is specifically labelled
       as not being for redistribution (check the version message and/or README),
       you are not permitted to redistribute that version of the software in any
       way or form.
    1. All terms of the all other applicable copyrights and licenses must be
       followed.
    2. Redistributions of source code must retain the authors' copyright
       notice(s), this list of conditions, and the following disclaimer.
    3. Redistributions in binary form must reproduce the authors' copyright
       notice(s), this list of conditions, and the following disclaimer in the
       documentation and/or other materials provided with the distribution.
    4. [The copyright holder has authorized the removal of this clause.]
    5. Neither the name(s) of the author(s) nor the names of its contributors
       may be used to endorse or promote products derived from this software
       without specific prior written permission.

    THIS SOFTWARE IS PROVIDED BY ITS AUTHORS AND CONTRIBUTORS ``AS IS'' AND ANY
    EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED
    WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE
    DISCLAIMED. IN NO EVENT SHALL THE AUTHORS OR CONTRIBUTORS BE LIABLE FOR ANY
    DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES
    (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES;
    LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON
    ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT
    (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS
    SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.

      If these license terms cause you a real problem, contact the author.  */
]=])
  set(glibc_sunpro [=[
* Files from Sun fdlibm are copyright Sun Microsystems, Inc.:

    Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.

    Developed at SunPro, a Sun Microsystems, Inc. business.
    Permission to use, copy, modify, and distribute this
    software is freely granted, provided that this notice
    is preserved.
]=])
  set(gcc_runtime [=[
The following runtime libraries are licensed under the terms of the
GNU General Public License (v3 or later) with version 3.1 of the GCC
Runtime Library Exception (included in this file):

 - libgcc (libgcc/, gcc/libgcc2.[ch], gcc/unwind*, gcc/gthr*,
   gcc/coretypes.h, gcc/crtstuff.c, gcc/defaults.h, gcc/dwarf2.h,
   gcc/emults.c, gcc/gbl-ctors.h, gcc/gcov-io.h, gcc/libgcov.c,
   gcc/tsystem.h, gcc/typeclass.h).
 - libatomic
 - libdecnumber
 - libgomp
 - libitm
 - libssp
 - libstdc++-v3
]=])
  set(gcc_exception [=[
GCC RUNTIME LIBRARY EXCEPTION

Version 3.1, 31 March 2009
]=])
  set(gcc_backtrace [=[
The libbacktrace library is licensed under the following terms:

Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are
met:

    (1) Redistributions of source code must retain the above copyright
    notice, this list of conditions and the following disclaimer.

    (2) Redistributions in binary form must reproduce the above copyright
    notice, this list of conditions and the following disclaimer in
    the documentation and/or other materials provided with the
    distribution.

    (3) The name of the author may not be used to
    endorse or promote products derived from this software without
    specific prior written permission.

THIS SOFTWARE IS PROVIDED BY THE AUTHOR ``AS IS'' AND ANY EXPRESS OR
IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED
WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE
DISCLAIMED. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY DIRECT,
INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES
(INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR
SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION)
HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT,
STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING
IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE
POSSIBILITY OF SUCH DAMAGE.
]=])
  set(gcc_sanitizer [=[
The libsanitizer libraries (libasan, liblsan, libtsan, libubsan) are
licensed under the following terms:

Copyright (c) 2009-2019 by the LLVM contributors.

All rights reserved.

Developed by:

    LLVM Team

    University of Illinois at Urbana-Champaign

    http://llvm.org

Permission is hereby granted, free of charge, to any person obtaining a copy of
this software and associated documentation files (the "Software"), to deal with
the Software without restriction, including without limitation the rights to
use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies
of the Software, and to permit persons to whom the Software is furnished to do
so, subject to the following conditions:

    * Redistributions of source code must retain the above copyright notice,
      this list of conditions and the following disclaimers.

    * Redistributions in binary form must reproduce the above copyright notice,
      this list of conditions and the following disclaimers in the
      documentation and/or other materials provided with the distribution.

    * Neither the names of the LLVM Team, University of Illinois at
      Urbana-Champaign, nor the names of its contributors may be used to
      endorse or promote products derived from this Software without specific
      prior written permission.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS
FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.  IN NO EVENT SHALL THE
CONTRIBUTORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS WITH THE
SOFTWARE.

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN
THE SOFTWARE.
]=])
  set(quadmath_lgpl2 [=[
libquadmath/*.[hc]:

   Copyright (C) 2010 Free Software Foundation, Inc.
   Written by Francois-Xavier Coudert  <fxcoudert@gcc.gnu.org>
   Written by Tobias Burnus  <burnus@net-b.de>

This file is part of the libiberty library.
Libiberty is free software; you can redistribute it and/or
modify it under the terms of the GNU Library General Public
License as published by the Free Software Foundation; either
version 2 of the License, or (at your option) any later version.
]=])
  set(quadmath_lgpl21 [=[
libquadmath/math:

atanq.c, expm1q.c, j0q.c, j1q.c, log1pq.c, logq.c:
    Copyright 2001 by Stephen L. Moshier <moshier@na-net.ornl.gov>

    This library is free software; you can redistribute it and/or
    modify it under the terms of the GNU Lesser General Public
    License as published by the Free Software Foundation; either
    version 2.1 of the License, or (at your option) any later version.
]=])
  set(quadmath_public [=[
isinfq.c:
 * Written by J.T. Conklin <jtc@netbsd.org>.
 * Change for long double by Jakub Jelinek <jj@ultra.linux.cz>
 * Public domain.
]=])
  set(quadmath_sunpro [=[
remaining files:

 * Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
 *
 * Developed at SunPro, a Sun Microsystems, Inc. business.
 * Permission to use, copy, modify, and distribute this
 * software is freely granted, provided that this notice
 * is preserved.
]=])
  set(llvm_apache [=[
Files: *
Copyright: 2003-2017 University of Illinois at Urbana-Champaign.
License: APACHE-2-LLVM-EXCEPTIONS
 On Debian systems the full text of the Apache Software License 2.0 can be
 found in the `/usr/share/common-licenses/Apache-2.0' file.
 .
 ---- LLVM Exceptions to the Apache 2.0 License ----
 .
 As an exception, if, as a result of your compiling your source code, portions
 of this Software are embedded into an Object form of such source code, you
 may redistribute such embedded portions in such Object form without complying
 with the conditions of Sections 4(a), 4(b) and 4(d) of the License.
]=])

  # rpm License tags, exactly as the binary package that owns the file
  # gives them, each read in the spec file named beside it. A tag names
  # the whole source package, not one library, so it is checked only to
  # notice a change; the conclusion rests on the Debian statements. A
  # subpackage without a License line of its own keeps its main
  # package's. Where a distribution's tag could not be established it is
  # left out, so that packaging there stops for a review.
  #
  # Fedora glibc, every subpackage (glibc, glibc-devel, glibc-static):
  # rawhide's glibc.spec at 2.40.9000-33, the lineage of Fedora 42.
  set(fedora_glibc "LGPL-2.1-or-later AND SunPro AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND BSD-3-Clause AND GPL-2.0-or-later AND LGPL-2.1-or-later WITH GNU-compiler-exception AND GPL-2.0-only AND ISC AND LicenseRef-Fedora-Public-Domain AND HPND AND CMU-Mach AND LGPL-2.0-or-later AND Unicode-3.0 AND GFDL-1.1-or-later AND GPL-1.0-or-later AND FSFUL AND MIT AND Inner-Net-2.0 AND X11 AND GPL-2.0-or-later WITH GCC-exception-2.0 AND GFDL-1.3-only AND GFDL-1.1-only")
  # Fedora 40's glibc 2.39, before the Unicode data's licence was renamed
  # and timespec_get.c's LGPL 2.1 only was still counted: glibc.spec at
  # 2.39-33 (a copy in mwprado/cuda-12-9-toolset glibc.spec at
  # 6de93beafc8da5273761ff9c48f11fc3463552e2; CentOS Stream 10's 2.39
  # says the same).
  set(fedora40_glibc "LGPL-2.1-or-later AND SunPro AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND BSD-3-Clause AND GPL-2.0-or-later AND LGPL-2.1-or-later WITH GNU-compiler-exception AND GPL-2.0-only AND ISC AND LicenseRef-Fedora-Public-Domain AND HPND AND CMU-Mach AND LGPL-2.1-only AND LGPL-2.0-or-later AND Unicode-DFS-2015 AND GFDL-1.1-or-later AND GPL-1.0-or-later AND FSFUL AND MIT AND Inner-Net-2.0 AND X11 AND GPL-2.0-or-later WITH GCC-exception-2.0 AND GFDL-1.3-only AND GFDL-1.1-only")
  # RHEL 9 glibc, every subpackage: AlmaLinux 9's glibc.spec, 2.34-40
  # (seidelma/bootstrap-alma-armv7hl stage3/SPECS/glibc.spec at
  # 1a385c087bcc479ebc06a8b0b4026d826e0fe802).
  set(rhel9_glibc "LGPLv2+ and LGPLv2+ with exceptions and GPLv2+ and GPLv2+ with exceptions and BSD and Inner-Net and ISC and Public Domain and GFDL")
  # RHEL 9.8 glibc, glibc, glibc-common, glibc-devel and glibc-headers
  # alike: rpm --query of glibc-2.34-275.el9_8.x86_64 in UBI 9.8
  # (docker-library/repo-info repos/swift/local/6.3.3-rhel-ubi9.md at
  # 43bc20014f87746c49b339d4568a9eaa6e45915d).
  set(rhel9_glibc_spdx "LGPL-2.1-or-later AND SunPro AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND BSD-3-Clause AND GPL-2.0-or-later AND LGPL-2.1-or-later WITH GNU-compiler-exception AND GPL-2.0-only AND ISC AND LicenseRef-Fedora-Public-Domain AND HPND AND CMU-Mach AND LGPL-2.0-or-later AND Unicode-3.0 AND GFDL-1.1-or-later AND GPL-1.0-or-later AND FSFUL AND MIT AND Inner-Net-2.0 AND X11 AND GPL-2.0-or-later WITH GCC-exception-2.0 AND GFDL-1.3-only AND GFDL-1.1-only AND GPL-3.0-or-later AND GPL-3.0-or-later WITH Autoconf-exception-generic-3.0 AND GPL-3.0-or-later WITH Texinfo-exception")
  # openSUSE glibc: the main package (libc.so.6, the dynamic loader),
  # then glibc-devel and glibc-devel-static, which set their own;
  # Tumbleweed's glibc.spec, unchanged from 2.38 to 2.44
  # (bmwiedemann/openSUSE packages/g/glibc/glibc.spec at
  # 00a03371cfe6e9c30fd3577c11e52291b685acbf and
  # 9c4755dcd43af9b534bb00b4f9ab584a60b6b3cd).
  set(opensuse_glibc "GPL-2.0-or-later AND LGPL-2.1-or-later AND LGPL-2.1-or-later WITH GCC-exception-2.0")
  set(opensuse_glibc_devel "BSD-3-Clause AND LGPL-2.1-or-later AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND GPL-2.0-or-later")
  # Fedora gcc, every subpackage (gcc, libgcc, libstdc++(-static),
  # libquadmath(-devel, -static), libatomic, libasan, libubsan and their
  # -static): gcc.spec of gcc 16.2.1; mingw-gcc 15.2.1, which keeps in
  # step with it, says the same, and so does RHEL's gcc-toolset-14-gcc,
  # 14.2.1-1.3 (openela-main/gcc-toolset-14-gcc SPECS/gcc.spec at
  # 3abd76ac64abce78cbd1e09c143ffe894defe2c9).
  set(fedora_gcc "GPL-3.0-or-later AND LGPL-3.0-or-later AND (GPL-3.0-or-later WITH GCC-exception-3.1) AND (GPL-3.0-or-later WITH Texinfo-exception) AND (LGPL-2.1-or-later WITH GCC-exception-2.0) AND (GPL-2.0-or-later WITH GCC-exception-2.0) AND (GPL-2.0-or-later WITH GNU-compiler-exception) AND BSL-1.0 AND GFDL-1.3-or-later AND Linux-man-pages-copyleft-2-para AND SunPro AND BSD-1-Clause AND BSD-2-Clause AND BSD-2-Clause-Views AND BSD-3-Clause AND BSD-4-Clause AND BSD-Source-Code AND Zlib AND MIT AND Apache-2.0 AND (Apache-2.0 WITH LLVM-Exception) AND ZPL-2.1 AND ISC AND LicenseRef-Fedora-Public-Domain AND HP-1986 AND curl AND Martin-Birgmeier AND HPND-Markus-Kuhn AND dtoa AND SMLNJ AND AMD-newlib AND OAR AND HPND-merchantability-variant AND HPND-Intel")
  # RHEL 9 gcc, every subpackage: AlmaLinux 9's gcc.spec, 11.3.1; its
  # gcc-toolset-12-gcc.spec (seidelma/bootstrap-alma-armv7hl
  # stage3/SPECS/gcc.spec at 1a385c087bcc479ebc06a8b0b4026d826e0fe802)
  # says the same, and so does gcc-toolset-13-gcc, 13.3.1-2.2
  # (openela-main/gcc-toolset-13-gcc SPECS/gcc.spec at
  # 113f3d64552430420224c33e67a80b4a1f597e72).
  set(rhel9_gcc "GPLv3+ and GPLv3+ with exceptions and GPLv2+ with exceptions and LGPLv2+ and BSD")
  # openSUSE gcc14: the main package, which holds libgcc.a, the start
  # files and the sanitizers' archives, then libgcc_s1 and
  # libstdc++6-devel-gcc14, which set their own (bmwiedemann/openSUSE
  # packages/g/gcc14/gcc14.spec at 025aba371c4fa6623ef34f0073c20c1a1f5cf521).
  # gcc13.spec (at 0924388fc3c04a7db87d401ea25f11f56fae00c5) says the
  # same of each of these. libquadmath.a is in gccN-fortran, under the
  # main tag; the shared libquadmath0 and the sanitizers' shared
  # libraries (libasan8 and the like) set their own.
  set(opensuse_gcc "GPL-3.0-or-later")
  set(opensuse_gcc_runtime "GPL-3.0-or-later WITH GCC-exception-3.1")
  set(opensuse_quadmath "LGPL-2.1-only")
  set(opensuse_sanitizers "MIT")
  # openSUSE's gcc7, Leap 15's system compiler: libgcc_s1 and
  # libstdc++6-devel-gcc7 name the runtime exception by its deprecated
  # SPDX id (Factory's gcc7.spec at 060140d46ad42d67d27f1797d2bfd8c7f5d7c9e4,
  # whose main package says opensuse_gcc).
  set(opensuse_gcc7_runtime "GPL-3.0-with-GCC-exception")
  set(glibc_tags fedora_glibc fedora40_glibc rhel9_glibc rhel9_glibc_spdx opensuse_glibc
      opensuse_glibc_devel)
  set(gcc_tags fedora_gcc rhel9_gcc opensuse_gcc opensuse_gcc_runtime opensuse_gcc7_runtime)

  set(rows 0)
  set(glibc [[glibc]])
  # Debian versions its GCC (gcc-12), RHEL adds toolsets
  # (gcc-toolset-13-gcc), openSUSE names them gcc13. Cross toolchains'
  # sources are resolved to these by the caller.
  set(gcc [[gcc(-[0-9]+)?|gcc-toolset-[0-9]+-gcc|gcc[0-9]+]])
  set(llvm [[llvm-toolchain-[0-9]+|llvm|compiler-rt|libcxx|libunwind]])

  # Most of libc is LGPL; it also holds fdlibm's SunPro code (frexp,
  # ldexp, modf), 4.4BSD code (random_r, rcmd), the resolver's DEC and
  # ISC code (res_query, since 2.34 in libc) and getaddrinfo's Inner Net
  # code. Its plural-form parser for translated messages (plural.o,
  # which printf draws in) is Bison's output, under Bison's skeleton
  # licence: the GPL with Bison's exception, which Debian's copyright
  # file does not name; it rests on Bison 3.8.2's skeleton, the Bison
  # Debian 12 builds glibc with. The libc.so linker script names libc.so.6.
  num_comps_licence_row(rows FILE [[libc\.a|libc\.so(\.6)?]] SOURCE ${glibc} LIBRARY "glibc (libc)"
      SPDX "LGPL-2.1-or-later AND SunPro AND BSD-3-Clause AND HPND-DEC AND ISC AND Inner-Net-2.0 AND GPL-3.0-or-later WITH Bison-exception-2.2"
      FIELD Built-Using BINDS YES
      TEXTS LGPL-2.1.txt SunPro.txt glibc-notices.txt GPL-3.0.txt Bison-exception-2.2.txt
      DEBIAN glibc_lgpl glibc_sunpro glibc_bsd glibc_dec glibc_isc glibc_inner_net
      RPM ${glibc_tags})
  # libm.a is a linker script naming libm-<version>.a and libmvec.a.
  num_comps_licence_row(rows FILE [[libm\.a|libm-[0-9.]+\.a|libm\.so(\.6)?]] SOURCE ${glibc} LIBRARY "glibc's libm"
      SPDX "LGPL-2.1-or-later AND SunPro" FIELD Built-Using BINDS YES
      TEXTS LGPL-2.1.txt SunPro.txt DEBIAN glibc_lgpl glibc_sunpro RPM ${glibc_tags})
  num_comps_licence_row(rows FILE [[libresolv\.a|libresolv\.so(\.2)?]] SOURCE ${glibc} LIBRARY "glibc's libresolv"
      SPDX "LGPL-2.1-or-later AND BSD-3-Clause AND HPND-DEC AND ISC" FIELD Built-Using BINDS YES
      TEXTS LGPL-2.1.txt glibc-notices.txt DEBIAN glibc_lgpl glibc_bsd glibc_dec glibc_isc
      RPM ${glibc_tags})
  # Since 2.34 libpthread, libdl, librt and libutil are empty stubs whose
  # functions live in libc; what they hold is LGPL.
  foreach(library IN ITEMS libmvec:1 libpthread:0 libdl:2 librt:1 libutil:1 libanl:1)
    string(REPLACE ":" ";" library ${library})
    list(GET library 0 name)
    list(GET library 1 soname)
    num_comps_licence_row(rows FILE "${name}\\.a|${name}\\.so(\\.${soname})?" SOURCE ${glibc} LIBRARY "glibc's ${name}"
        SPDX LGPL-2.1-or-later FIELD Built-Using BINDS YES TEXTS LGPL-2.1.txt
        DEBIAN glibc_lgpl RPM ${glibc_tags})
  endforeach()
  num_comps_licence_row(rows FILE [[ld-linux-x86-64\.so\.2|ld-linux\.so\.2|ld-linux-aarch64\.so\.1]] SOURCE ${glibc}
      LIBRARY "glibc's dynamic loader" SPDX LGPL-2.1-or-later FIELD Built-Using BINDS YES
      TEXTS LGPL-2.1.txt DEBIAN glibc_lgpl RPM ${glibc_tags})
  # What glibc links into every program itself, the start files and the
  # *_nonshared.a parts, carries in each source file an exception to the
  # LGPL that frees the program; Debian's copyright file does not list
  # it, so it bears out the LGPL, and the exception rests on the sources.
  num_comps_licence_row(rows FILE [[(|r|S|g|gr|M)crt1\.o|crt[in]\.o]] SOURCE ${glibc} LIBRARY "glibc start file @FILE@"
      SPDX "LGPL-2.1-or-later WITH GCC-exception-2.0" FIELD Static-Built-Using BINDS NO
      TEXTS LGPL-2.1.txt glibc-start-files-exception.txt DEBIAN glibc_lgpl RPM ${glibc_tags})
  num_comps_licence_row(rows FILE [[lib(c|pthread)_nonshared\.a]] SOURCE ${glibc} LIBRARY "glibc's @FILE@"
      SPDX "LGPL-2.1-or-later WITH GCC-exception-2.0" FIELD Static-Built-Using BINDS NO
      TEXTS LGPL-2.1.txt glibc-start-files-exception.txt DEBIAN glibc_lgpl RPM ${glibc_tags})

  # GCC's runtime libraries, under the GPL with the runtime exception,
  # which frees the program; some hold parts under other terms as well.
  set(gcc_runtime_row FIELD Static-Built-Using BINDS NO DEBIAN gcc_runtime gcc_exception
      RPM ${gcc_tags})
  set(runtime SPDX "GPL-3.0-or-later WITH GCC-exception-3.1" TEXTS GPL-3.0.txt GCC-exception-3.1.txt
      ${gcc_runtime_row})
  # Besides, libgcc holds soft-fp, the software floating point it shares
  # with glibc (letf2.o and unordtf2.o, which printf draws in), under the
  # LGPL with an exception for linking, as each of its files says;
  # Debian's copyright file does not name it. Its unwinder (libgcc_eh)
  # and libgcov do not hold it.
  set(soft_fp SPDX "GPL-3.0-or-later WITH GCC-exception-3.1 AND LGPL-2.1-or-later WITH GCC-exception-2.0"
      TEXTS GPL-3.0.txt GCC-exception-3.1.txt LGPL-2.1.txt soft-fp-notices.txt ${gcc_runtime_row})
  num_comps_licence_row(rows FILE [[libgcc\.a|libgcc_s\.so(\.1)?]] SOURCE ${gcc} LIBRARY "libgcc" ${soft_fp})
  num_comps_licence_row(rows FILE [[libgcc_eh\.a|libgcov\.a]] SOURCE ${gcc} LIBRARY "libgcc" ${runtime})
  num_comps_licence_row(rows FILE [[crt(begin|beginS|beginT|end|endS|fastmath|prec32|prec64|prec80)\.o]] SOURCE ${gcc}
      LIBRARY "GCC start file @FILE@" ${runtime})
  # libstdc++ and libsupc++ hold libiberty's demangler (cp-demangle.o),
  # under the GPL 2 with an exception for linking; libstdc++'s
  # floating-point conversions hold Ryu (floating_to_chars.o, Apache-2.0
  # OR BSL-1.0) and fast_float (floating_from_chars.o, MIT). Debian's
  # copyright file names none of them: they rest on GCC 12.2's sources.
  set(demangler "GPL-2.0-or-later WITH GCC-exception-2.0")
  set(gpl2 GPL-2.0.txt libiberty-notices.txt)
  num_comps_licence_row(rows FILE [[libstdc\+\+\.a|libstdc\+\+\.so(\.6(\.[0-9.]+)?)?]] SOURCE ${gcc}
      LIBRARY "libstdc++"
      SPDX "GPL-3.0-or-later WITH GCC-exception-3.1 AND ${demangler} AND (Apache-2.0 OR BSL-1.0) AND MIT"
      TEXTS GPL-3.0.txt GCC-exception-3.1.txt ${gpl2} Apache-2.0.txt libstdc++-parts-notices.txt
      ${gcc_runtime_row})
  num_comps_licence_row(rows FILE [[libsupc\+\+\.a]] SOURCE ${gcc} LIBRARY "libsupc++"
      SPDX "GPL-3.0-or-later WITH GCC-exception-3.1 AND ${demangler}"
      TEXTS GPL-3.0.txt GCC-exception-3.1.txt ${gpl2} ${gcc_runtime_row})
  num_comps_licence_row(rows FILE [[libstdc\+\+fs\.a]] SOURCE ${gcc} LIBRARY "libstdc++fs" ${runtime})
  num_comps_licence_row(rows FILE [[libatomic\.a|libatomic\.so(\.1)?]] SOURCE ${gcc} LIBRARY "libatomic" ${runtime})
  num_comps_licence_row(rows FILE [[libgomp\.a|libgomp\.so(\.1)?]] SOURCE ${gcc} LIBRARY "libgomp" ${runtime})
  num_comps_licence_row(rows FILE [[libitm\.a|libitm\.so(\.1)?]] SOURCE ${gcc} LIBRARY "libitm" ${runtime})
  num_comps_licence_row(rows FILE [[libssp_nonshared\.a]] SOURCE ${gcc} LIBRARY "libssp" ${runtime})
  # libquadmath's own files are under the Library GPL 2 or later, its
  # maths partly under the LGPL 2.1 or later, partly under Sun's fdlibm
  # notice, and isinfq.c in the public domain, which asks nothing.
  # Fedora's and RHEL's tags name gcc's whole source, without this
  # LGPL, and openSUSE's gccN-fortran, which holds libquadmath.a, says
  # the GPL: they are checked only to notice a change.
  num_comps_licence_row(rows FILE [[libquadmath\.a|libquadmath\.so(\.0)?]] SOURCE ${gcc} LIBRARY "libquadmath"
      SPDX "LGPL-2.0-or-later AND LGPL-2.1-or-later AND SunPro" FIELD Built-Using BINDS YES
      TEXTS LGPL-2.0.txt LGPL-2.1.txt SunPro.txt
      DEBIAN quadmath_lgpl2 quadmath_lgpl21 quadmath_public quadmath_sunpro
      RPM fedora_gcc rhel9_gcc opensuse_gcc opensuse_quadmath)
  # The sanitizers come from LLVM's compiler-rt, under its older
  # University of Illinois and MIT terms, as Debian's copyright file and
  # their LICENSE.TXT say, and hold libbacktrace; yet most of their files,
  # merged from LLVM after it was relicensed, say Apache-2.0 WITH
  # LLVM-exception in their own headers, so both are declared. They hold
  # libiberty's demangler too, as libstdc++ does.
  num_comps_licence_row(rows FILE [[lib(asan|ubsan|lsan|tsan|hwasan)(\.a|\.so(\.[0-9]+)?|_preinit\.o)]] SOURCE ${gcc}
      LIBRARY "GCC's sanitizer runtime @FILE@"
      SPDX "NCSA AND MIT AND BSD-3-Clause AND Apache-2.0 WITH LLVM-exception AND ${demangler}"
      FIELD Static-Built-Using BINDS YES
      TEXTS libsanitizer-notices.txt Apache-2.0.txt LLVM-exception.txt ${gpl2}
      DEBIAN gcc_sanitizer gcc_backtrace RPM fedora_gcc rhel9_gcc opensuse_gcc opensuse_sanitizers)

  # LLVM's runtimes, for clang++ with -rtlib=compiler-rt, -stdlib=libc++
  # or -unwindlib=libunwind.
  set(runtime SPDX "Apache-2.0 WITH LLVM-exception" FIELD Static-Built-Using BINDS NO
      TEXTS Apache-2.0.txt LLVM-exception.txt DEBIAN llvm_apache)
  num_comps_licence_row(rows FILE [[libclang_rt\.[a-z0-9_.-]+\.(a|so)]] SOURCE ${llvm}
      LIBRARY "compiler-rt's @FILE@" ${runtime})
  num_comps_licence_row(rows FILE [[clang_rt\.crt(begin|end)(-[a-z0-9_]+)?\.o]] SOURCE ${llvm}
      LIBRARY "compiler-rt start file @FILE@" ${runtime})
  num_comps_licence_row(rows FILE [[libc\+\+\.a|libc\+\+\.so(\.1(\.0)?)?]] SOURCE ${llvm} LIBRARY "libc++" ${runtime})
  num_comps_licence_row(rows FILE [[libc\+\+abi\.a|libc\+\+abi\.so(\.1(\.0)?)?]] SOURCE ${llvm} LIBRARY "libc++abi"
      ${runtime})
  num_comps_licence_row(rows FILE [[libunwind\.a|libunwind\.so(\.1(\.0)?)?]] SOURCE ${llvm} LIBRARY "LLVM's libunwind"
      ${runtime})

  foreach(name IN ITEMS glibc_lgpl glibc_sunpro glibc_bsd glibc_dec glibc_isc glibc_inner_net
                        gcc_runtime gcc_exception gcc_backtrace gcc_sanitizer quadmath_lgpl2
                        quadmath_lgpl21 quadmath_public quadmath_sunpro llvm_apache
                        fedora_glibc fedora40_glibc rhel9_glibc rhel9_glibc_spdx opensuse_glibc
                        opensuse_glibc_devel fedora_gcc rhel9_gcc opensuse_gcc opensuse_gcc_runtime
                        opensuse_quadmath opensuse_sanitizers opensuse_gcc7_runtime)
    set(${out}_${name} "${${name}}" PARENT_SCOPE)
  endforeach()
  math(EXPR last "${rows} - 1")
  foreach(i RANGE ${last})
    foreach(field IN ITEMS FILE SOURCE LIBRARY SPDX FIELD BINDS TEXTS DEBIAN RPM)
      set(${out}_${field}_${i} "${${field}_${i}}" PARENT_SCOPE)
    endforeach()
  endforeach()
  set(${out}_ROWS ${rows} PARENT_SCOPE)
endfunction()

# Appends a row to the table above: num_comps_licence_row(<count> FILE
# <regex> SOURCE <regex> LIBRARY <name> SPDX <expression> FIELD <field>
# BINDS <YES|NO> TEXTS <names>... DEBIAN <statements>... RPM <tags>...)
# sets <field>_<n> in the caller for the row's n, counted in <count>.
function(num_comps_licence_row count)
  cmake_parse_arguments(PARSE_ARGV 1 row "" "FILE;SOURCE;LIBRARY;SPDX;FIELD;BINDS"
                        "TEXTS;DEBIAN;RPM")
  set(n ${${count}})
  foreach(field IN ITEMS FILE SOURCE LIBRARY SPDX FIELD BINDS TEXTS DEBIAN RPM)
    set(${field}_${n} "${row_${field}}" PARENT_SCOPE)
  endforeach()
  math(EXPR n "${n} + 1")
  set(${count} ${n} PARENT_SCOPE)
endfunction()

# num_comps_licence_row_of(<out> <file> <source>) sets <out> to the
# number of the row that reviews the library <file> from the source
# package <source>, or to "" where none does.
function(num_comps_licence_row_of out file source)
  get_filename_component(name "${file}" NAME)
  num_comps_licence_table(t)
  math(EXPR last "${t_ROWS} - 1")
  foreach(i RANGE ${last})
    if(name MATCHES "^(${t_FILE_${i}})$" AND source MATCHES "^(${t_SOURCE_${i}})$")
      set(${out} ${i} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# num_comps_licence(<file> <source> <manager> <where> <statement> <out>)
# concludes the licence of <file>, a file that num_comps links or loads
# (its name picks the row; the whole path goes in messages), from the
# source package <source>. <manager> is deb or rpm; <statement> is what
# it says, read from <where>: the whole Debian copyright file, or rpm's
# License tag. Sets <out>_SPDX, <out>_FIELD (the .deb field that names
# the source: Built-Using or Static-Built-Using), <out>_BINDS (YES where
# the licence binds the combined work and joins the .rpm's License),
# <out>_TEXTS (the paths of the licence texts that travel with the
# binary) and <out>_LIBRARY (a name for the library in notices). It
# stops packaging, saying what to do, when no row names the file, or
# when what the package manager says no longer bears the row out.
function(num_comps_licence file source manager where statement out)
  get_filename_component(name "${file}" NAME)
  num_comps_licence_table(t)
  num_comps_licence_row_of(row "${file}" "${source}")
  set(review "Review the licence of that library, and its row in packaging/cpack/licences.cmake.")
  if(row STREQUAL "")
    message(FATAL_ERROR "num_comps is linked with ${file}, from ${source}, whose licence has "
      "not been reviewed, so the packages cannot say what they hold: an unknown library stops "
      "packaging, even from a known source package, and so does an unknown start file. ${review}")
  endif()
  string(REPLACE "@FILE@" "${name}" library "${t_LIBRARY_${row}}")
  set(spdx "${t_SPDX_${row}}")
  string(CONCAT stop "num_comps is linked with ${file}, ${library} from ${source}, whose "
         "reviewed licence is ${spdx}, and ${where}")
  if(manager STREQUAL deb)
    # White space is read as one space, as a reader would; a statement
    # is found where the file first says its first line, and must go on
    # there as reviewed.
    string(REGEX REPLACE "[ \t\r\n]+" " " text " ${statement} ")
    foreach(name IN LISTS t_DEBIAN_${row})
      set(said "${t_${name}}")
      string(REGEX MATCH "^[^\n]*" first "${said}")
      foreach(part IN ITEMS first said)
        string(REGEX REPLACE "[ \t\r\n]+" " " ${part} "${${part}}")
        string(STRIP "${${part}}" ${part})
      endforeach()
      string(FIND "${text}" " ${first} " at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${stop} no longer says what that licence rests on: its first line "
          "\"${first}\" is no longer found. The statement reviewed was:\n\"${said}\"\n${review}")
      endif()
      string(LENGTH "${said}" length)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${text}" ${at} ${length} now)
      if(NOT now STREQUAL said)
        message(FATAL_ERROR "${stop} no longer says what that licence rests on. Where it "
          "says \"${first}\", the statement reviewed was:\n\"${said}\"\nbut it now says:\n"
          "\"${now}\"\n${review}")
      endif()
    endforeach()
  else()
    set(tags "")
    foreach(tag IN LISTS t_RPM_${row})
      list(APPEND tags "${t_${tag}}")
    endforeach()
    # list(FIND), not IN_LIST, which cmake -P knows only under a policy.
    list(FIND tags "${statement}" reviewed)
    if(reviewed EQUAL -1)
      list(JOIN tags "\"\n\"" tags)
      message(FATAL_ERROR "${stop} says \"${statement}\", which is not a License tag that "
        "licence has been reviewed against. The tags reviewed are:\n\"${tags}\"\n${review}")
    endif()
  endif()
  set(texts ${t_TEXTS_${row}})
  get_filename_component(dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../licences" ABSOLUTE)
  list(TRANSFORM texts PREPEND "${dir}/")
  set(${out}_SPDX "${spdx}" PARENT_SCOPE)
  set(${out}_FIELD "${t_FIELD_${row}}" PARENT_SCOPE)
  set(${out}_BINDS "${t_BINDS_${row}}" PARENT_SCOPE)
  set(${out}_TEXTS "${texts}" PARENT_SCOPE)
  set(${out}_LIBRARY "${library}" PARENT_SCOPE)
endfunction()
