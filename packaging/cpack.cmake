# Read by cpack once for each package it makes, after CPackConfig.cmake.

# Every timestamp in a package is SOURCE_DATE_EPOCH, so that one commit
# always packs to the same bytes: the packager's own value, else the time
# of the last commit, else, outside a git checkout, the release date.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_NUM_COMPS_SOURCE_DIR}" log -1 --format=%ct
                  RESULT_VARIABLE failed OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(failed OR NOT epoch)
    set(epoch ${CPACK_NUM_COMPS_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# The .deb carries Debian's copyright file, changelog and lintian override
# in place of the plain licence that a tarball or `cmake --install` brings.
# It is still one package, only made from a different set of components.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL program debian)
endif()
