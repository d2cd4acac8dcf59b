# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Read by cpack before it makes anything: checks how it was asked to
# package, and settles the packages' time. Each package is made one way
# only: `cpack` runs packages.cmake for the binary packages, and the
# package_source target CPack's TGZ generator, whose archive source.cmake
# replaces. Any other generator, as `cpack -G DEB` asks for, would pack
# with CPack's own defaults (the builder's owner and umask, the disk's
# order), so it stops here, before anything is written.
if(CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  if(NOT CPACK_GENERATOR STREQUAL "TGZ")
    message(FATAL_ERROR "num_comps's source release is one .tar.gz: "
                        "make it with `cmake --build <build dir> --target package_source`")
  endif()
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/source.cmake)
elseif(NOT CPACK_GENERATOR STREQUAL "External")
  message(FATAL_ERROR "cpack -G ${CPACK_GENERATOR} would not make num_comps's own packages. "
                      "Run `cpack` with no -G: it makes every package this host can "
                      "(${CPACK_NUM_COMPS_PACKAGES}); choose among TGZ, DEB and RPM with "
                      "`cmake -D NUM_COMPS_PACKAGES=<list> <build dir>`.")
endif()

# Every time in a package is SOURCE_DATE_EPOCH: the packager's own, else the
# release date from CHANGELOG.md, which a git checkout and its source
# release share. It is settled here, before anything is written, for
# packages.cmake and source.cmake; dpkg-deb and rpmbuild read it from the
# environment too.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_NUM_COMPS_RELEASE_EPOCH})
elseif(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$" OR "$ENV{SOURCE_DATE_EPOCH}" GREATER 4294967295)
  # The last second that an .rpm's 32-bit times can hold.
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\": it must be a whole "
                      "number of seconds since 1970, from 0 to 4294967295")
endif()
