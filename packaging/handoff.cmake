# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The hand-off from configuring to cpack, in one place. cpack runs its
# scripts in a process of its own, which sees only what CMake writes into
# CPackConfig.cmake: the CPACK_ variables. So every value those scripts
# need from this build is set here, and nowhere else, under the prefix
# CPACK_NUM_COMPS_. CPACK_VERBATIM_VARIABLES writes them as they are,
# quotes, "$" and "\" in paths and texts included. Reads what formats,
# changelog and install produced; produces CPackConfig.cmake and
# CPackSourceConfig.cmake.

set(num_comps_description [[
num_comps divides 12 by 3 as signed 32-bit integers, with the quotient
truncated toward zero, and prints the remainder, 0, as one decimal line
on standard output. It takes no options and reads no input.

If that line cannot be written, to a full disk or a closed standard
output for example, it says so on standard error and exits with status 1,
so that a script never takes a lost result for success.]])

# How cpack packs. `cpack` installs the components into a staging tree and
# hands it to make_packages.cmake, which makes each package with the
# standard tool (GNU tar, dpkg-deb, rpmbuild) and sets what CPack's own
# generators would take from the disk and the builder: order, modes,
# owners and times. cpack then writes a checksum beside each.
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/make_packages.cmake)
set(CPACK_COMPONENTS_ALL program licence debian linkmap)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_VERBATIM_VARIABLES ON)
# Read before anything is made: refuses any other route, settles the time.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cpack_start.cmake)

# The source release is num_comps-VERSION.tar.gz, made by
# `cmake --build build --target package_source`. CPack's TGZ generator
# stages the tree and is then replaced by source_release.cmake's own
# archive of the same name. Outside git, what is staged is the unpacked
# release itself, so the ignore list is .gitignore's, anchored at the
# source directory.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" source_re "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" binary_re "${PROJECT_BINARY_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_re}/\\.git/" "^${source_re}/build/"
    "^${source_re}/build-[^/]*/" "^${binary_re}/")

# rpm wants a capitalised summary; Debian's synopsis is the description as
# project() has it.
string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 first)
string(TOUPPER "${first}" first)
string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 rest)

# Every value the cpack scripts read of this build:
#   SOURCE_DIR           the source tree, for the source release
#   PACKAGES             the packages to make, any of TGZ, DEB and RPM
#   LEFT_OUT             a line for each package left out, saying why
#   RELEASE_EPOCH        the newest changelog entry's time, the default
#                        SOURCE_DATE_EPOCH
#   STATIC               whether num_comps is linked statically
#   LINKMAP              the link map, where the linkmap component stages it
#   OBJECTS              the list of num_comps's own objects, staged beside it
#   BUILD_DIR            where the link ran, which relative paths in the map
#                        are relative to
#   LICENCE              num_comps's own licence, as an SPDX expression
#   BINDIR MANDIR DOCDIR DATAROOTDIR   the install directories
#   DESCRIPTION          the packages' description, as written
#   DEBIAN_DESCRIPTION   the same, as a Debian field's continuation lines
#   RPM_SUMMARY          rpm's one-line summary
#   RPM_CHANGELOG        the history, in rpm's form
set(CPACK_NUM_COMPS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_NUM_COMPS_PACKAGES ${num_comps_packages})
set(CPACK_NUM_COMPS_LEFT_OUT ${num_comps_left_out})
set(CPACK_NUM_COMPS_RELEASE_EPOCH ${num_comps_release_epoch})
set(CPACK_NUM_COMPS_STATIC ${num_comps_static_pie})
set(CPACK_NUM_COMPS_LINKMAP linkmap/num_comps.map)
set(CPACK_NUM_COMPS_OBJECTS linkmap/num_comps.objects)
set(CPACK_NUM_COMPS_BUILD_DIR ${PROJECT_BINARY_DIR})
set(CPACK_NUM_COMPS_LICENCE MIT)
set(CPACK_NUM_COMPS_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_NUM_COMPS_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_NUM_COMPS_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_NUM_COMPS_DATAROOTDIR ${CMAKE_INSTALL_DATAROOTDIR})
set(CPACK_NUM_COMPS_DESCRIPTION "${num_comps_description}")
num_comps_debian_text("${num_comps_description}" CPACK_NUM_COMPS_DEBIAN_DESCRIPTION)
set(CPACK_NUM_COMPS_RPM_SUMMARY "${first}${rest}")
set(CPACK_NUM_COMPS_RPM_CHANGELOG "${num_comps_rpm_changelog}")
include(CPack)
