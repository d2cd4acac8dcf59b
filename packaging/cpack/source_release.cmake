# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Run by cpack after CPack's TGZ generator has made the source release:
# replaces it with num_comps-VERSION.tar.gz as the project ships it. From a
# git checkout it holds exactly the files that git tracks, as they are in
# the working tree: a release is the tree it is named for, so a version and
# its changelog entry not yet committed go in with it rather than being
# silently left at HEAD's, and this says which files differ from HEAD. A
# tracked file deleted from the tree is left out; untracked files never go
# in. From an unpacked release, with no git, it holds the release's own
# files as CPack staged them. The same normalising step then gives both the
# same bytes.
include(${CMAKE_CURRENT_LIST_DIR}/archive.cmake)
num_comps_tool_environment(${CPACK_TOPLEVEL_DIRECTORY})

# CPack's own archive is never what ships: gone first, so that a failure
# below leaves no source release at all.
list(GET CPACK_PACKAGE_FILES 0 tgz)
file(REMOVE ${tgz})
set(name ${CPACK_SOURCE_PACKAGE_FILE_NAME})
set(tree ${CPACK_TOPLEVEL_DIRECTORY}/release)
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree}/${name})
file(REAL_PATH "${CPACK_NUM_COMPS_SOURCE_DIR}" source)
execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY ${source}
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed
                ERROR_VARIABLE said)
# A checkout whose git cannot be asked (git missing, or refusing a tree
# another user owns) must not pass for an unpacked release: that would
# pack whatever else lies in the tree.
if(EXISTS ${source}/.git AND (failed OR NOT top STREQUAL source))
  message(FATAL_ERROR "${source} is a git checkout, but git cannot say which files it tracks, "
                      "so the source release cannot be told from what else lies there. git "
                      "said: ${failed} ${said}")
endif()
if(NOT failed AND top STREQUAL source)
  # Read-only: GIT_OPTIONAL_LOCKS=0 keeps git status from refreshing the
  # index, which is outside the build tree.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env GIT_OPTIONAL_LOCKS=0
                          git -c core.quotePath=false status --porcelain --untracked-files=no
                          --no-renames
                  WORKING_DIRECTORY ${source} OUTPUT_VARIABLE changed COMMAND_ERROR_IS_FATAL ANY)
  if(changed)
    string(REGEX REPLACE "(^|\n).. " "\\1" changed "${changed}")
    string(STRIP "${changed}" changed)
    string(REPLACE "\n" ", " changed "${changed}")
    message(STATUS "The source release packs the working tree, whose tracked files differ "
                   "from HEAD: ${changed}")
  endif()
  # File names go from git to tar NUL-separated, never through CMake; tar
  # passes over a tracked file that is no longer there.
  run(git ls-files -z WORKING_DIRECTORY ${source}
      COMMAND tar --create --file=- --no-recursion --ignore-failed-read --null --files-from=-
                  --warning=no-failed-read
      COMMAND tar --extract --file=- --directory=${tree}/${name})
else()
  message(STATUS "Not a git checkout: the source release holds this tree as it is")
  file(COPY ${CPACK_TEMPORARY_DIRECTORY}/ DESTINATION ${tree}/${name})
endif()
normalise(${tree})
targz(${tree} ${name} ${tgz})
