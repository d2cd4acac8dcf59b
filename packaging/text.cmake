# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Text, for configuring and for the scripts that run after it alike:
# templates filled in, and text quoted for a regular expression.

# num_comps_regex_quote(<out> <text>) sets <out> to a regular expression
# that matches <text> as it is.
function(num_comps_regex_quote out text)
  string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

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
