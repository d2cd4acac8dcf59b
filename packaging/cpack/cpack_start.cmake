# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Read by cpack (CPACK_PROJECT_CONFIG_FILE) before it makes anything.
# Reads how cpack was asked to run: its generator, its output directory
# (cpack -B) and SOURCE_DATE_EPOCH. Produces the route: each package is
# made one way only, `cpack` running make_packages.cmake for the binary
# packages, and the package_source target CPack's TGZ generator, whose
# archive source_release.cmake replaces; and SOURCE_DATE_EPOCH, settled
# for all that follows. Whatever it refuses stops here, before anything
# is written.

# Every path below the output directory passes through CMake's lists, in
# which ";" separates items and an unmatched "[" or "]" joins them, and
# through rpmbuild, which refuses control characters in file names and
# expands "%" in them as a macro. (CPack itself reads a "\" in -B as a
# "/", before this sees it.)
set(dir "${CPACK_PACKAGE_DIRECTORY}")
string(REGEX REPLACE "\\[[^][]*\\]" "" unmatched "${dir}")
string(ASCII 1 first)
string(ASCII 31 last)
string(ASCII 127 del)
list(FIND CPACK_NUM_COMPS_PACKAGES RPM rpm)
if(dir MATCHES ";")
  set(why "\";\", which CMake reads as a list separator")
elseif(unmatched MATCHES "[][]")
  string(REGEX MATCH "[][]" char "${unmatched}")
  set(why "an unmatched \"${char}\", which CMake reads as a bracket around list items")
elseif(dir MATCHES "[${first}-${last}${del}]" AND rpm GREATER_EQUAL 0
       AND NOT CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  string(REGEX MATCH "[${first}-${last}${del}]" char "${dir}")
  string(HEX "${char}" code)
  set(why "the control character 0x${code}, which rpmbuild refuses in file names")
elseif(dir MATCHES "%" AND rpm GREATER_EQUAL 0
       AND NOT CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  set(why "a \"%\", which rpmbuild expands as a macro in the paths it is given")
endif()
if(DEFINED why)
  message(FATAL_ERROR "cpack cannot write into \"${dir}\": its name holds ${why}. "
                      "Give cpack -B a directory without it.")
endif()

# Any other generator, as `cpack -G DEB` asks for, would pack with CPack's
# own defaults (the builder's owner and umask, the disk's order).
if(CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  if(NOT CPACK_GENERATOR STREQUAL "TGZ")
    message(FATAL_ERROR "num_comps's source release is one .tar.gz: "
                        "make it with `cmake --build <build dir> --target package_source`")
  endif()
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/source_release.cmake)
elseif(NOT CPACK_GENERATOR STREQUAL "External")
  message(FATAL_ERROR "cpack -G ${CPACK_GENERATOR} would not make num_comps's own packages. "
                      "Run `cpack` with no -G: it makes every package this host can "
                      "(${CPACK_NUM_COMPS_PACKAGES}); choose among TGZ, DEB and RPM with "
                      "`cmake -D NUM_COMPS_PACKAGES=<list> <build dir>`.")
elseif(CPACK_NUM_COMPS_CONFIGS AND NOT CPACK_BUILD_CONFIG)
  # A tree of several configurations holds a binary for each one built;
  # without -C, cpack would install Release's, built or not.
  string(REPLACE ";" ", " configs "${CPACK_NUM_COMPS_CONFIGS}")
  message(FATAL_ERROR "This build tree holds several configurations (${configs}): name the "
                      "one to package, built beforehand, as in `cpack -C Release`.")
endif()

# Every time in a package is SOURCE_DATE_EPOCH: the packager's own, else the
# release date from CHANGELOG.md, which a git checkout and its source
# release share. It is settled here, before anything is written, for
# make_packages.cmake and source_release.cmake; dpkg-deb and rpmbuild read
# it from the environment too.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_NUM_COMPS_RELEASE_EPOCH})
elseif(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$" OR "$ENV{SOURCE_DATE_EPOCH}" GREATER 4294967295)
  # The last second that an .rpm's 32-bit times can hold.
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\": it must be a whole "
                      "number of seconds since 1970, from 0 to 4294967295")
endif()
