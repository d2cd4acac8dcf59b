# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Reads which files the link drew on from the link map, whichever linker
# wrote it. GNU ld, lld and mold each lay their maps out differently, but
# each names every archive member it put into the output as
# "/path/libx.a(member.o)", and every object it loaded whole (the C
# runtime's start files) by its absolute path, alone or before ":(".
# num_comps's own objects are named relative to the build tree, and an
# archive the linker only searched appears without a member, so neither
# is counted.
#
# num_comps_link_inputs(<map> <out>) sets
#   <out>_FILES    the files, by their real paths, sorted, so that every
#                  linker gives the same list
#   <out>_MEMBERS  for each, how many members it gave; 0 for a whole object
# and stops packaging, saying why, when the map cannot be read.
function(num_comps_link_inputs map out)
  if(NOT EXISTS "${map}")
    message(FATAL_ERROR "No link map at ${map}: what num_comps holds cannot be read, so "
      "the packages could not say it. Build num_comps again before running cpack.")
  endif()
  file(READ "${map}" text)
  set(files "")
  string(REGEX MATCHALL "/[^ \t\n():]+\\.a\\([^()\n]+\\)" members "${text}")
  list(REMOVE_DUPLICATES members)
  string(REGEX MATCHALL "[ \t]/[^ \t\n():]+\\.o[:\n \t]" objects "${text}")
  list(TRANSFORM objects REPLACE "^[ \t]|[:\n \t]$" "")
  foreach(input IN LISTS members objects)
    string(REGEX REPLACE "\\(.*" "" file "${input}")
    file(REAL_PATH "${file}" file)
    if(NOT file IN_LIST files)
      list(APPEND files "${file}")
      set(count_${file} 0)
    endif()
    if(input MATCHES "\\)$")
      math(EXPR count_${file} "${count_${file}} + 1")
    endif()
  endforeach()
  list(SORT files)
  set(counts "")
  foreach(file IN LISTS files)
    list(APPEND counts ${count_${file}})
  endforeach()
  set(${out}_FILES "${files}" PARENT_SCOPE)
  set(${out}_MEMBERS "${counts}" PARENT_SCOPE)
endfunction()
