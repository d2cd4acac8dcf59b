# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Read by cpack before it makes anything. Each package is made one way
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
