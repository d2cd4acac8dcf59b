# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The hand-off from configuring to cpack, in one place. cpack runs its
# scripts in a process of its own, which sees only what CMake writes into
# CPackConfig.cmake: the CPACK_ variables. So every value those scripts
# read is set here, and nowhere else: CPack's own names for what it also
# reads itself, set explicitly rather than left to its defaults, and the
# prefix CPACK_NUM_COMPS_ for the rest. (cpack sets the directories it
# works in, CPACK_TOPLEVEL_DIRECTORY, CPACK_TEMPORARY_DIRECTORY,
# CPACK_PACKAGE_DIRECTORY and CPACK_PACKAGE_FILES, at run time.)
# CPACK_VERBATIM_VARIABLES writes them as they are, quotes, "$" and "\" in
# paths and texts included. Reads what formats.cmake produced, and
# CHANGELOG.md and .gitignore; produces the history for install.cmake
# (num_comps_history_*), CPackConfig.cmake and CPackSourceConfig.cmake.

# Text as the continuation lines of a Debian field: each line starts with a
# space, and a blank line is " .".
function(num_comps_debian_text text out_var)
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The patterns of the .gitignore `file`, as regular expressions on the full
# paths below `root` that CPACK_SOURCE_IGNORE_FILES takes: the source
# release leaves out outside git exactly what git leaves out inside it,
# from one list. Produces <out>_REGEXES. Only the patterns this project
# uses are understood (anchored or not, a directory's trailing "/", "*" and
# "?"); any other stops configuring rather than being read wrongly.
function(num_comps_ignored out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE;ROOT" "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_FILE})
  file(STRINGS ${arg_FILE} patterns REGEX "^[^#]")
  num_comps_regex_quote(root "${arg_ROOT}")
  set(regexes "")
  foreach(pattern IN LISTS patterns)
    string(STRIP "${pattern}" pattern)
    if(pattern MATCHES "^!|\\*\\*|[][\\\\]")
      message(FATAL_ERROR "${arg_FILE}: \"${pattern}\" is a pattern the source release cannot "
                          "read (\"!\", \"**\", \"[...]\", \"\\\"); write it with \"*\" and \"?\"")
    endif()
    # "dir/" matches only a directory, and so everything below it.
    set(end "(/|$)")
    if(pattern MATCHES "/$")
      set(end "/")
      string(REGEX REPLACE "/$" "" pattern "${pattern}")
    endif()
    # A "/" at the start or inside anchors the pattern at the root; without
    # one it matches at any depth.
    set(start "^${root}/([^/]+/)*")
    if(pattern MATCHES "/")
      set(start "^${root}/")
      string(REGEX REPLACE "^/" "" pattern "${pattern}")
    endif()
    num_comps_regex_quote(pattern "${pattern}")
    string(REPLACE "\\*" "[^/]*" pattern "${pattern}")
    string(REPLACE "\\?" "[^/]" pattern "${pattern}")
    list(APPEND regexes "${start}${pattern}${end}")
  endforeach()
  set(${out}_REGEXES "${regexes}" PARENT_SCOPE)
endfunction()

# Who the packages are: their names, version, release and maintainer.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
    "num_comps maintainers <maintainers@users.noreply.c-seed-6739804e.example>")
# Debian package names may not hold an underscore.
set(CPACK_DEBIAN_PACKAGE_NAME num-comps)
# The rpm's own revision of this version: its file name and its changelog
# both carry it.
set(CPACK_NUM_COMPS_RPM_RELEASE 1)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")

set(num_comps_description [[
num_comps divides 12 by 3 as signed 32-bit integers, with the quotient
truncated toward zero, and prints the remainder, 0, as one decimal line
on standard output. It takes no options and reads no input.

If that line cannot be written, to a full disk or a closed standard
output for example, it says so on standard error and exits with status 1,
so that a script never takes a lost result for success.]])

# The history, which must end at this version.
num_comps_changelog(num_comps_history FILE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                    VERSION ${PROJECT_VERSION} PACKAGE ${CPACK_DEBIAN_PACKAGE_NAME}
                    CONTACT "${CPACK_PACKAGE_CONTACT}" RPM_RELEASE ${CPACK_NUM_COMPS_RPM_RELEASE})

# How cpack packs. `cpack` installs the components into a staging tree and
# hands it to make_packages.cmake, which makes each package with the
# standard tool (GNU tar, dpkg-deb, rpmbuild) and sets what CPack's own
# generators would take from the disk and the builder: order, modes,
# owners and times. cpack then writes a checksum beside each.
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/cpack/make_packages.cmake)
set(CPACK_COMPONENTS_ALL program licence debian linkmap)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_VERBATIM_VARIABLES ON)
# install.cmake's rules stay below the prefix; cpack refuses any that
# would not.
set(CPACK_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION ON)
# Read before anything is made: refuses any other route, settles the time.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cpack/cpack_start.cmake)

# The source release is num_comps-VERSION.tar.gz, made by
# `cmake --build build --target package_source`. CPack's TGZ generator
# stages the tree and is then replaced by source_release.cmake's own
# archive of the same name. Outside git, what is staged is the unpacked
# release itself, less what .gitignore ignores, git's own directory and
# the build tree wherever it is.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
num_comps_ignored(ignored FILE ${PROJECT_SOURCE_DIR}/.gitignore ROOT ${PROJECT_SOURCE_DIR})
num_comps_regex_quote(source_re "${PROJECT_SOURCE_DIR}")
num_comps_regex_quote(binary_re "${PROJECT_BINARY_DIR}")
set(CPACK_SOURCE_IGNORE_FILES ${ignored_REGEXES} "^${source_re}/\\.git/" "^${binary_re}/")

# rpm wants a capitalised summary; Debian's synopsis is the description as
# project() has it.
string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 first)
string(TOUPPER "${first}" first)
string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 rest)

# Every other value the cpack scripts read of this build:
#   SOURCE_DIR           the source tree, for the source release
#   PACKAGES             the packages to make, any of TGZ, DEB and RPM
#   LEFT_OUT             a line for each package left out, saying why
#   RELEASE_EPOCH        the newest changelog entry's time, the default
#                        SOURCE_DATE_EPOCH
#   LINKMAP              the link map, where the linkmap component stages it
#   OBJECTS              the list of num_comps's own objects, staged beside it
#   BUILD_DIR            where the link ran, which relative paths in the map
#                        are relative to
#   CONFIGS              a multi-config tree's configurations, of which
#                        cpack -C must name one
#   LICENCE              num_comps's own licence, as an SPDX expression
#   BINDIR MANDIR DOCDIR DATAROOTDIR   the install directories
#   DESCRIPTION          the packages' description, as written
#   DEBIAN_DESCRIPTION   the same, as a Debian field's continuation lines
#   RPM_SUMMARY          rpm's one-line summary
#   RPM_RELEASE          the rpm's release, set above
#   RPM_CHANGELOG        the history, in rpm's form
set(CPACK_NUM_COMPS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_NUM_COMPS_PACKAGES ${num_comps_packages})
set(CPACK_NUM_COMPS_LEFT_OUT ${num_comps_left_out})
set(CPACK_NUM_COMPS_RELEASE_EPOCH ${num_comps_history_EPOCH})
set(CPACK_NUM_COMPS_LINKMAP linkmap/num_comps.map)
set(CPACK_NUM_COMPS_OBJECTS linkmap/num_comps.objects)
set(CPACK_NUM_COMPS_BUILD_DIR ${PROJECT_BINARY_DIR})
set(CPACK_NUM_COMPS_CONFIGS "${CMAKE_CONFIGURATION_TYPES}")
set(CPACK_NUM_COMPS_LICENCE MIT)
set(CPACK_NUM_COMPS_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_NUM_COMPS_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_NUM_COMPS_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_NUM_COMPS_DATAROOTDIR ${CMAKE_INSTALL_DATAROOTDIR})
set(CPACK_NUM_COMPS_DESCRIPTION "${num_comps_description}")
num_comps_debian_text("${num_comps_description}" CPACK_NUM_COMPS_DEBIAN_DESCRIPTION)
set(CPACK_NUM_COMPS_RPM_SUMMARY "${first}${rest}")
set(CPACK_NUM_COMPS_RPM_CHANGELOG "${num_comps_history_RPM}")
include(CPack)
