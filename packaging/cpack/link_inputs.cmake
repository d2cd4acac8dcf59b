# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Reads which files the link drew on from the link map, whichever linker
# wrote it. GNU ld, lld and mold each lay their maps out differently, but
# each names every archive member it put into the output as
# "path/libx.a(member.o)", and every object it loaded whole by its path,
# alone on a line, before " (" or before ":(". A path may be relative: it
# is then relative to the build tree, where the link ran.
#
# num_comps's own code is told apart by what it is, not by where it lies:
# the objects the build compiled from its sources, and, when those hold
# link-time-optimisation code rather than machine code, the partitions
# and debug temporaries that the compiler's LTO made of them at link time
# (GCC's "*.ltrans0.ltrans.o" and "*.debug.temp.o", LLVM's "lto-llvm-*.o"),
# which are gone once the link is done. Everything else must still be
# there to be traced to its package.
#
# num_comps_link_inputs(<out> MAP <map> BUILD_DIR <dir> OBJECTS <object>...)
# sets
#   <out>_FILES    the other files, by their real paths, sorted, so that
#                  every linker gives the same list
#   <out>_MEMBERS  for each, how many members it gave; 0 for a whole object
# and stops packaging, saying why, when the map cannot be read.
function(num_comps_link_inputs out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAP;BUILD_DIR" "OBJECTS")
  if(NOT EXISTS "${arg_MAP}")
    message(FATAL_ERROR "No link map at ${arg_MAP}: what num_comps holds cannot be read, so "
      "the packages could not say it. Build num_comps again before running cpack.")
  endif()
  set(own "")
  set(lto NO)
  foreach(object IN LISTS arg_OBJECTS)
    file(REAL_PATH "${object}" object)
    list(APPEND own "${object}")
    # GCC's LTO objects carry .gnu.lto_* sections; LLVM's are bitcode.
    file(STRINGS "${object}" gimple REGEX "\\.gnu\\.lto_" LIMIT_COUNT 1)
    file(READ "${object}" magic LIMIT 4 HEX)
    if(gimple OR magic MATCHES "^(4243c0de|dec0170b)$")
      set(lto YES)
    endif()
  endforeach()

  file(READ "${arg_MAP}" text)
  string(REGEX MATCHALL "[^ \t\n():]+\\.a\\([^()\n]+\\)" members "${text}")
  list(REMOVE_DUPLICATES members)
  string(REGEX MATCHALL "(^|[ \t\n])[^ \t\n():]+\\.o(:\\(| \\(|[ \t]*\n)" objects "${text}")
  list(TRANSFORM objects REPLACE "^[ \t\n]|(:\\(| \\(|[ \t]*\n)$" "")
  list(REMOVE_DUPLICATES objects)
  set(files "")
  foreach(input IN LISTS members objects)
    string(REGEX REPLACE "\\(.*" "" path "${input}")
    if(lto AND path MATCHES "(\\.ltrans[0-9]*\\.ltrans|\\.debug\\.temp|/lto-llvm-[^/]*)\\.o$")
      continue()
    endif()
    file(REAL_PATH "${path}" file BASE_DIRECTORY "${arg_BUILD_DIR}")
    if(file IN_LIST own)
      continue()
    elseif(NOT EXISTS "${file}")
      message(FATAL_ERROR "The link map ${arg_MAP} names ${path}, which is not num_comps's own "
        "code and is no longer at ${file}, so what num_comps holds of it cannot be traced.")
    endif()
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
