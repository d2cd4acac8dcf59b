# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The release history, read from CHANGELOG.md, which is what people edit: a
# heading "## VERSION (DATE)" a release, newest first, over its notes as
# "- " items, the date as YYYY-MM-DD or, for a second release on one day,
# with its time in UTC as YYYY-MM-DDTHH:MM:SSZ.
#
#   num_comps_changelog(<out> FILE <CHANGELOG.md> VERSION <project() version>
#                       PACKAGE <Debian package name> CONTACT <maintainer>
#                       RPM_RELEASE <rpm release>)
#
# Produces <out>_DEBIAN and <out>_RPM (all of it, in each one's form),
# <out>_DATE (the newest entry's day, for the man page) and <out>_EPOCH (its
# time, for the packages), as dpkg-parsechangelog would take them. Stops
# configuring when the newest entry is not VERSION: the packages' history
# and the release date would otherwise belong to another release.
function(num_comps_changelog out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE;VERSION;PACKAGE;CONTACT;RPM_RELEASE" "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_FILE})
  file(READ ${arg_FILE} history)
  set(debian "")
  set(rpm "")
  set(later "")
  set(day "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
  string(FIND "${history}" "\n## " at)
  while(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 4")
    string(SUBSTRING "${history}" ${at} -1 history)
    string(FIND "${history}" "\n## " at)
    string(SUBSTRING "${history}" 0 ${at} entry)
    if(NOT entry MATCHES "^([^ \n]+) \\((${day})(T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z)?\\)\n(.+)$")
      message(FATAL_ERROR "CHANGELOG.md: a heading is not \"## VERSION (YYYY-MM-DD)\" or "
                          "\"## VERSION (YYYY-MM-DDTHH:MM:SSZ)\": ## ${entry}")
    endif()
    set(version ${CMAKE_MATCH_1})
    set(date ${CMAKE_MATCH_2})
    set(when ${CMAKE_MATCH_2}${CMAKE_MATCH_3})
    string(STRIP "${CMAKE_MATCH_4}" notes)
    if(NOT later AND NOT version STREQUAL arg_VERSION)
      message(FATAL_ERROR "CHANGELOG.md's newest entry is ${version}, but project() in "
                          "CMakeLists.txt says ${arg_VERSION}: a release's entry and its version "
                          "are set together, so make them the same")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                            date -u -d ${when} "+%s|%a, %d %b %Y %H:%M:%S|%a %b %d %Y"
                    OUTPUT_VARIABLE dates OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "CHANGELOG.md: ${version} is dated ${when}, which is no date")
    endif()
    string(REPLACE "|" ";" dates "${dates}")
    list(GET dates 0 epoch)
    list(GET dates 1 debian_date)
    list(GET dates 2 rpm_date)
    # Each release must come after the one below it: dpkg and lintian date
    # a package by its newest entry, and one release cannot share another's.
    if(later AND NOT epoch LESS later_epoch)
      message(FATAL_ERROR "CHANGELOG.md: ${later} is not later than ${version} (${when}), the "
                          "entry below it; give it a later date, or the same day with a later "
                          "time, as YYYY-MM-DDTHH:MM:SSZ")
    endif()
    if(NOT later)
      set(${out}_DATE ${date} PARENT_SCOPE)
      set(${out}_EPOCH ${epoch} PARENT_SCOPE)
    endif()
    set(later "${version} (${when})")
    set(later_epoch ${epoch})
    # Debian indents the notes by two and marks items with "*"; rpm takes
    # them as they are.
    string(REPLACE "\n" "\n  " debian_notes "  ${notes}")
    string(REGEX REPLACE "(^|\n)  - " "\\1  * " debian_notes "${debian_notes}")
    string(APPEND debian "${arg_PACKAGE} (${version}) unstable; urgency=medium\n\n"
                         "${debian_notes}\n\n -- ${arg_CONTACT}  ${debian_date} +0000\n\n")
    string(APPEND rpm "* ${rpm_date} ${arg_CONTACT} - ${version}-${arg_RPM_RELEASE}\n${notes}\n\n")
  endwhile()
  if(NOT later)
    message(FATAL_ERROR "CHANGELOG.md has no entry \"## VERSION (YYYY-MM-DD)\"")
  endif()
  string(STRIP "${debian}" debian)
  string(STRIP "${rpm}" rpm)
  set(${out}_DEBIAN "${debian}" PARENT_SCOPE)
  set(${out}_RPM "${rpm}" PARENT_SCOPE)
endfunction()
