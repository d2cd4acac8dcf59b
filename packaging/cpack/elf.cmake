# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The architecture a package declares is the one its binary was built
# for, read from the binary's own ELF header, never the building host's:
# a cross build, or one with -m32, runs elsewhere than where it was made.
#
# num_comps_elf_architecture(<out> <binary>) sets <out>_DEB and <out>_RPM,
# the names Debian and rpm give that architecture, and stops packaging
# when the header names none that this list knows.

function(num_comps_elf_architecture out binary)
  # e_ident: the magic, EI_CLASS (1 32-bit, 2 64-bit) and EI_DATA (1 little-,
  # 2 big-endian); e_machine, two bytes at offset 18, in that byte order.
  file(READ "${binary}" header LIMIT 20 HEX)
  if(NOT header MATCHES "^7f454c46(0[12])(0[12])")
    message(FATAL_ERROR "${binary} is not an ELF file, so no package could say what it runs on.")
  endif()
  set(class ${CMAKE_MATCH_1})
  set(data ${CMAKE_MATCH_2})
  string(SUBSTRING "${header}" 36 4 machine)
  if(data STREQUAL "01")
    string(REGEX REPLACE "^(..)(..)$" "\\2\\1" machine "${machine}")
  endif()
  # class:data:e_machine  Debian  rpm
  set(known
    "02:01:003e amd64 x86_64"
    "01:01:0003 i386 i686"
    "02:01:00b7 arm64 aarch64"
    "02:01:00f3 riscv64 riscv64"
    "02:01:0015 ppc64el ppc64le"
    "02:02:0016 s390x s390x")
  foreach(row IN LISTS known)
    string(REPLACE " " ";" row "${row}")
    list(GET row 0 key)
    if(key STREQUAL "${class}:${data}:${machine}")
      list(GET row 1 deb)
      list(GET row 2 rpm)
      set(${out}_DEB ${deb} PARENT_SCOPE)
      set(${out}_RPM ${rpm} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${binary} is built for an architecture this project cannot name "
    "(ELF class ${class}, byte order ${data}, machine 0x${machine}), so no package could say "
    "what it runs on. Add it to packaging/cpack/elf.cmake once its Debian and rpm names are known.")
endfunction()
