# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The toolchain that builds for the release architecture NUM_COMPS_ARCH
# names (as rpm names it), from its row of cmake/arches.txt: on the host's
# own architecture its g++, on another the cross compiler <triplet>-g++
# and the emulator that runs what it builds. The rest of the build reads
# what it needs from the compiler (its library architecture, from which
# cmake/musl.cmake finds musl).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/arches.txt rows REGEX "^[^#]")
set(NUM_COMPS_ARCH "${CMAKE_HOST_SYSTEM_PROCESSOR}" CACHE STRING
    "The architecture to build for, as rpm names it (cmake/arches.txt lists them)")
set(row "")
set(names "")
foreach(line IN LISTS rows)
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
list(GET row 2 triplet)
list(GET row 5 emulator)
# Only another architecture is a cross build: on its own, the host builds
# natively, and runs what it built.
set(compiler g++)
if(NOT NUM_COMPS_ARCH STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  set(compiler ${triplet}-g++)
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
# Cached by its full path, as a compiler CMake finds is, for the tests'
# own builds to configure with; what find_program caches is dropped.
find_program(num_comps_compiler ${compiler} REQUIRED)
set(CMAKE_CXX_COMPILER ${num_comps_compiler} CACHE FILEPATH "The compiler for NUM_COMPS_ARCH")
unset(num_comps_compiler CACHE)
