# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Run by cpack after CPack's TGZ generator has made the source release:
# replaces it with num_comps-VERSION.tar.gz as the project ships it. From a
# git checkout it holds exactly the files that git tracks at HEAD; from an
# unpacked release, with no git, it holds the release's own files as CPack
# staged them. The same normalising step then gives both the same bytes.
include(${CMAKE_CURRENT_LIST_DIR}/archive.cmake)

set(name ${CPACK_SOURCE_PACKAGE_FILE_NAME})
set(tree ${CPACK_TOPLEVEL_DIRECTORY}/release)
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree}/${name})
execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY ${CPACK_NUM_COMPS_SOURCE_DIR}
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
file(REAL_PATH "${CPACK_NUM_COMPS_SOURCE_DIR}" source)
if(NOT failed AND top STREQUAL source)
  run(git archive --format=tar HEAD WORKING_DIRECTORY ${source}
      COMMAND tar --extract --file=- --directory=${tree}/${name})
else()
  message(STATUS "Not a git checkout: the source release holds this tree as it is")
  file(COPY ${CPACK_TEMPORARY_DIRECTORY}/ DESTINATION ${tree}/${name})
endif()
normalise(${tree})
list(GET CPACK_PACKAGE_FILES 0 tgz)
targz(${tree} ${name} ${tgz})
