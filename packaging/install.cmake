# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# What `cmake --install` installs, and what cpack stages of it. Reads the
# GNUInstallDirs directories, LICENSES/MIT.txt, and the names, maintainer
# and history that handoff.cmake set (num_comps_history_*).
# Produces the man page and Debian's changelog (gzipped), Debian's
# copyright file and lintian overrides, and the install rules, in the
# components cpack stages: program, licence, debian and linkmap.

# The packages put every file where GNUInstallDirs says, below /usr or the
# tarball's top directory, so only directories relative to the prefix can
# be honoured: an absolute one would be written into the live system.
foreach(dir BINDIR DATAROOTDIR MANDIR DOCDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} is ${CMAKE_INSTALL_${dir}}: the packages need it "
                        "relative to the prefix; set CMAKE_INSTALL_PREFIX to move the whole tree.")
  endif()
endforeach()

# The licence's text has one home, LICENSES/<its SPDX name>.txt (the name
# is the hand-off's LICENCE), where REUSE looks for
# it (LICENSE beside it, where people look, is a copy that a test keeps
# equal). Debian's copyright file quotes it: take its holder and text from
# there, so that the two cannot disagree.
set(licence_file ${PROJECT_SOURCE_DIR}/LICENSES/${CPACK_NUM_COMPS_LICENCE}.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence_file})
file(READ ${licence_file} licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${licence}")
set(num_comps_copyright ${CMAKE_MATCH_1})
string(FIND "${licence}" "Permission" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
num_comps_debian_text("${licence}" num_comps_licence_text)

# The man page is dated by the newest release; Debian's changelog is the
# whole history.
set(num_comps_release_date ${num_comps_history_DATE})
set(num_comps_debian_changelog "${num_comps_history_DEBIAN}")
num_comps_fill(${PROJECT_SOURCE_DIR}/num_comps.1.in num_comps.1)
num_comps_fill(${CMAKE_CURRENT_SOURCE_DIR}/changelog.in changelog)
num_comps_fill(${CMAKE_CURRENT_SOURCE_DIR}/copyright.in copyright)
# A static position-independent executable is an ELF file of type DYN
# with no interpreter and no DT_NEEDED entries. Lintian takes any such
# file for a shared library that lacks its dependencies; it is a program
# that needs none.
set(static_pie_override "")
if(num_comps_static_pie)
  set(static_pie_override "# A static PIE: a program that needs no library, not a shared library.
${CPACK_DEBIAN_PACKAGE_NAME}: shared-library-lacks-prerequisites [usr/${CMAKE_INSTALL_BINDIR}/num_comps]\n")
endif()
num_comps_fill(${CMAKE_CURRENT_SOURCE_DIR}/lintian-overrides.in lintian-overrides)

# Manual pages and changelogs ship compressed. gzip -n stores neither the
# file's name nor its time, so the same text always gives the same bytes.
find_program(GZIP gzip REQUIRED)
foreach(doc num_comps.1 changelog)
  add_custom_command(OUTPUT ${doc}.gz
    COMMAND ${GZIP} -9nc ${doc} > ${doc}.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${doc}
    VERBATIM)
endforeach()
add_custom_target(num_comps_docs ALL DEPENDS num_comps.1.gz changelog.gz)

# First, the directories that `cmake --install` will create, made open to
# all whatever the umask (see install_dirs.cmake). cpack sets its own modes.
install(CODE "set(num_comps_install_dirs [==[${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_DOCDIR}]==])")
install(SCRIPT install_dirs.cmake)
install(TARGETS num_comps RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
# When stripping, drop .comment too, as Debian's own tools do: it only
# names the compilers that built the objects.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/num_comps\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT program)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/num_comps.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${licence_file} RENAME LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
# A Debian package carries its licence and history in its own forms, and
# under its own name; these go into the .deb alone.
set(debian_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_PACKAGE_NAME})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${debian_doc} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lintian-overrides RENAME ${CPACK_DEBIAN_PACKAGE_NAME}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        COMPONENT debian EXCLUDE_FROM_ALL)

# The link map goes to cpack alone: what the linker put into the binary is
# what the packages say it holds (see declarations.cmake). OPTIONAL, so
# that a missing map is named by the packaging script, which refuses to
# package without it, rather than by a failed install.
install(FILES $<TARGET_FILE:num_comps>.map $<TARGET_FILE:num_comps>.objects
        DESTINATION linkmap COMPONENT linkmap EXCLUDE_FROM_ALL OPTIONAL)
