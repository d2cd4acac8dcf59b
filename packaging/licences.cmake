# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The reviewed licence conclusions for the libraries a C++ toolchain can
# link into num_comps: glibc, the GCC runtime (libgcc, libgcc_eh,
# libstdc++, libatomic and GCC's start files) and LLVM's runtimes
# (compiler-rt, libc++, libunwind, for clang++ with -rtlib=compiler-rt or
# -stdlib=libc++). A licence is a conclusion that someone reviews, as in a
# Debian copyright file, not a fact to scrape from free text: it is
# written here once, on purpose. Versions still come from the package
# manager. Each conclusion is checked against what the package manager
# says, so that a change there stops packaging instead of flowing into a
# package.
#
# Reads: a source package's name, the package manager (deb or rpm) and its
# licence statement (the binary package's Debian copyright file, or rpm's
# License tag). Produces, in num_comps_licence(): the conclusion.

# One row a library, its fields:
#   the source package's name, a regular expression that must match whole
#     (Debian versions its GCC and LLVM, gcc-12; Fedora does not, gcc);
#   the SPDX expression of the parts that a program links;
#   the .deb field that names it: Built-Using where the licence asks that
#     its source be kept with the binary, Static-Built-Using where an
#     exception frees the combined work and Debian only tracks it;
#   YES where it binds the combined work, and so joins the .rpm's License;
#   the licence texts, in packaging/licences/, that travel with the binary,
#     separated by spaces;
#   what Debian's copyright file says, which must be found in it (a regular
#     expression, runs of white space read as one space; "." for a ";",
#     which would end a field here);
#   what rpm's License tag says, which must be found in it, the same way.
set(num_comps_licence_rows
  # Start-up, stdio, strings and locales, which is what a program links
  # of glibc, are under the LGPL; glibc's other licences cover parts such
  # as libm's SunPro code and the utilities, which nothing here links.
  [[glibc]] [[LGPL-2.1-or-later]] Built-Using YES [[LGPL-2.1.txt]]
  [[GNU Lesser General Public License as published by the Free Software Foundation. either version 2\.1 of the License, or \(at your option\) any later version]]
  [[(^|[ (])LGPL-2\.1-or-later|LGPLv2\+]]

  [[gcc(-[0-9]+)?]] [[GPL-3.0-or-later WITH GCC-exception-3.1]] Static-Built-Using NO
  [[GPL-3.0.txt GCC-exception-3.1.txt]]
  [[GCC RUNTIME LIBRARY EXCEPTION Version 3\.1]]
  [[GPL-3\.0-or-later WITH GCC-exception-3\.1|GPLv3\+ and GPLv3\+ with exceptions]]

  [[llvm-toolchain-[0-9]+|compiler-rt|libcxx|libunwind|llvm]] [[Apache-2.0 WITH LLVM-exception]]
  Static-Built-Using NO [[Apache-2.0.txt LLVM-exception.txt]]
  [[LLVM Exceptions to the Apache 2\.0 License]]
  [[Apache-2\.0 WITH LLVM-[Ee]xception]])

# num_comps_licence(<source> <deb|rpm> <statement> <where> <file> <out>)
# sets, for the linked <file> from the source package <source>, whose
# package manager says <statement> in <where>:
#   <out>_SPDX <out>_FIELD <out>_RPM <out>_TEXTS (paths)
# It stops packaging, saying what to do, when no row names the library or
# the statement no longer bears its row out.
function(num_comps_licence source manager statement where file out)
  set(rows ${num_comps_licence_rows})
  string(REGEX REPLACE "[ \t\r\n]+" " " statement "${statement}")
  while(rows)
    list(POP_FRONT rows name spdx field rpm texts deb_says rpm_says)
    if(NOT source MATCHES "^(${name})$")
      continue()
    endif()
    if(NOT statement MATCHES "${${manager}_says}")
      message(FATAL_ERROR "num_comps is linked with ${file}, from ${source}, and ${where} "
        "no longer says what the reviewed conclusion \"${spdx}\" rests on: "
        "\"${${manager}_says}\". Review that library's licence and its row in "
        "packaging/licences.cmake.")
    endif()
    separate_arguments(texts UNIX_COMMAND "${texts}")
    list(TRANSFORM texts PREPEND "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/licences/")
    set(${out}_SPDX "${spdx}" PARENT_SCOPE)
    set(${out}_FIELD "${field}" PARENT_SCOPE)
    set(${out}_RPM "${rpm}" PARENT_SCOPE)
    set(${out}_TEXTS "${texts}" PARENT_SCOPE)
    return()
  endwhile()
  message(FATAL_ERROR "num_comps is linked with ${file}, from ${source}, whose licence has "
    "not been reviewed, so the packages cannot say what they hold. Review it and add a "
    "row for ${source} to packaging/licences.cmake, or link without that library.")
endfunction()
