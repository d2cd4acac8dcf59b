# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The architectures num_comps is released for, one row each, and the
# toolchain that builds for the one named by NUM_COMPS_ARCH (as rpm names
# it). Adding an architecture is adding a row: the rest of the build
# reads what it needs from the compiler (its library architecture, from
# which cmake/musl.cmake finds musl), and the packaging reads the Debian
# and rpm names from the binary's ELF machine and byte order
# (packaging/packages.py; docs/packaging.md says what else a new one needs).
#
# An emulator written "a|b" goes by either name (prerequisites says where
# each comes from).
#
# rpm name  GNU triplet            compiler                   emulator ("-": runs here)
set(num_comps_release_arches
  "x86_64   x86_64-linux-gnu       g++                        -"
  "aarch64  aarch64-linux-gnu      aarch64-linux-gnu-g++      qemu-aarch64-static|qemu-aarch64"
  "ppc64le  powerpc64le-linux-gnu  powerpc64le-linux-gnu-g++  qemu-ppc64le-static|qemu-ppc64le")

set(NUM_COMPS_ARCH "${CMAKE_HOST_SYSTEM_PROCESSOR}" CACHE STRING
    "The architecture to build for, as rpm names it (cmake/toolchain.cmake lists them)")
set(row "")
set(names "")
foreach(line IN LISTS num_comps_release_arches)
  string(REGEX MATCHALL "[^ ]+" fields "${line}")
  list(GET fields 0 name)
  list(APPEND names ${name})
  if(name STREQUAL NUM_COMPS_ARCH)
    set(row "${fields}")
  endif()
endforeach()
if(NOT row)
  list(JOIN names ", " names)
  message(FATAL_ERROR "NUM_COMPS_ARCH is '${NUM_COMPS_ARCH}': releases are built for ${names}")
endif()
list(GET row 1 triplet)
list(GET row 2 compiler)
list(GET row 3 emulator)
# Cached by its full path, as a compiler CMake finds is, for the tests'
# own builds to configure with; what find_program caches is dropped.
find_program(num_comps_compiler ${compiler} REQUIRED)
set(CMAKE_CXX_COMPILER ${num_comps_compiler} CACHE FILEPATH "The compiler for NUM_COMPS_ARCH")
unset(num_comps_compiler CACHE)
# Only another architecture is a cross build: on its own, the host builds
# natively, and runs what it built.
if(NOT NUM_COMPS_ARCH STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${NUM_COMPS_ARCH})
  set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
  # The tests, and the install's check of the binary, run it through the
  # emulator, found by its full path so that a test with an emptied
  # environment (env -i) still finds it.
  string(REPLACE "|" ";" emulator "${emulator}")
  find_program(NUM_COMPS_EMULATOR NAMES ${emulator} REQUIRED)
  # The static PIE needs nothing else; a dynamic build's loader and C
  # library are the cross toolchain's, under /usr/<triplet>, where qemu
  # is told (-L) to find them.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NUM_COMPS_EMULATOR} -L /usr/${triplet})
endif()
