# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The release history. Reads CHANGELOG.md, which is what people edit: a
# heading "## VERSION (DATE)" a release, newest first, over its notes as
# "- " items, the date as YYYY-MM-DD or, for a second release on one day,
# with its time in UTC as YYYY-MM-DDTHH:MM:SSZ. Produces
# num_comps_debian_changelog and num_comps_rpm_changelog (all of it, in
# each one's form), and num_comps_release_date (the newest entry's day,
# for the man page) and num_comps_release_epoch (its time, for the
# packages), as dpkg-parsechangelog would take them.

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md history)
set(num_comps_debian_changelog "")
set(num_comps_rpm_changelog "")
set(later "")
string(FIND "${history}" "\n## " at)
while(at GREATER_EQUAL 0)
  math(EXPR at "${at} + 4")
  string(SUBSTRING "${history}" ${at} -1 history)
  string(FIND "${history}" "\n## " at)
  string(SUBSTRING "${history}" 0 ${at} entry)
  set(day "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
  if(NOT entry MATCHES "^([^ \n]+) \\((${day})(T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z)?\\)\n(.+)$")
    message(FATAL_ERROR "CHANGELOG.md: a heading is not \"## VERSION (YYYY-MM-DD)\" or "
                        "\"## VERSION (YYYY-MM-DDTHH:MM:SSZ)\": ## ${entry}")
  endif()
  set(version ${CMAKE_MATCH_1})
  set(date ${CMAKE_MATCH_2})
  set(when ${CMAKE_MATCH_2}${CMAKE_MATCH_3})
  string(STRIP "${CMAKE_MATCH_4}" notes)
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
  set(later "${version} (${when})")
  set(later_epoch ${epoch})
  if(NOT DEFINED num_comps_release_date)
    set(num_comps_release_date ${date})
    set(num_comps_release_epoch ${epoch})
  endif()
  # Debian indents the notes by two and marks items with "*"; rpm takes
  # them as they are.
  string(REPLACE "\n" "\n  " debian_notes "  ${notes}")
  string(REGEX REPLACE "(^|\n)  - " "\\1  * " debian_notes "${debian_notes}")
  string(APPEND num_comps_debian_changelog
         "${CPACK_DEBIAN_PACKAGE_NAME} (${version}) unstable; urgency=medium\n\n${debian_notes}\n\n"
         " -- ${CPACK_PACKAGE_CONTACT}  ${debian_date} +0000\n\n")
  string(APPEND num_comps_rpm_changelog
         "* ${rpm_date} ${CPACK_PACKAGE_CONTACT} - ${version}-1\n${notes}\n\n")
endwhile()
if(NOT DEFINED num_comps_release_date)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## VERSION (YYYY-MM-DD)\"")
endif()
string(STRIP "${num_comps_debian_changelog}" num_comps_debian_changelog)
string(STRIP "${num_comps_rpm_changelog}" num_comps_rpm_changelog)
