# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# num_comps_fill(<template> <output>) writes <template> to <output> with
# each @NAME@ replaced by the variable NAME, as configure_file(@ONLY)
# does; but a template that names a variable this phase has not set (a
# cpack-time value in a configure-time template, a misspelling) stops
# with its name, where configure_file would quietly write nothing.
function(num_comps_fill template output)
  file(READ "${template}" text)
  string(REGEX MATCHALL "@[A-Za-z_][A-Za-z0-9_]*@" names "${text}")
  list(REMOVE_DUPLICATES names)
  foreach(name IN LISTS names)
    string(REPLACE "@" "" name "${name}")
    if(NOT DEFINED "${name}")
      message(FATAL_ERROR "${template} names @${name}@, which is not set where it is filled in")
    endif()
  endforeach()
  configure_file("${template}" "${output}" @ONLY)
endfunction()
