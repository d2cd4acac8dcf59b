# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Reads which files the link drew on from the link map, whichever linker
# wrote it, line by line as that linker writes it, so that a path may
# hold spaces or brackets and a file may have any name:
#   GNU ld   "LOAD <file>" for each file it loaded; "<archive>(<member>)"
#            at the start of a line for each member it took; and
#            " <section> <address> <size> <input>" for what each input gave,
#            the section's name on a line of its own when it is long;
#   lld      "<address> <address> <size> <align> <input>:(<section>)";
#   mold     "<address> <size> <align> <input>:(<section>)".
# An input "<archive>(<member>)" is a member where <archive> is named .a or
# is an archive; any other input is a whole object where it is named .o or
# is one (relocatable ELF, or LLVM bitcode). What is neither names no file:
# a shared library or a linker script loaded, or the linker's own
# pseudo-inputs ("<internal>", "linker stubs"). A path may be relative: it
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
# and stops packaging, saying why, when the map cannot be read, or when a
# file has changed since the link.
function(num_comps_link_inputs out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAP;BUILD_DIR" "OBJECTS")
  if(NOT EXISTS "${arg_MAP}")
    message(FATAL_ERROR "No link map at ${arg_MAP}: the link wrote none there (was another "
      "-Map given after the build's own?), so what num_comps holds cannot be read, and the "
      "packages could not say it. Build num_comps again, with its own map, before running cpack.")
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
  # GNU ld names every file its LTO plugin read, a vendored archive's
  # members too. lld and mold fold all LTO code into partitions of their
  # own and name none of the files it came from, so a vendored LTO archive
  # would vanish into what looks like num_comps's own code.
  set(partition "(\\.ltrans[0-9]*\\.ltrans|\\.lto|\\.debug\\.temp|/lto-llvm-[^/ \n]*)\\.o")
  if(NOT text MATCHES "(^|\n)Linker script and memory map\n" AND (lto OR text MATCHES
     "(lto\\.tmp|${partition}):\\("))
    message(FATAL_ERROR "num_comps was linked with LTO code, and the link map ${arg_MAP} was not "
      "written by GNU ld: the other linkers name none of the files whose LTO code they folded "
      "in, so what num_comps holds cannot be read from it. Package an LTO build linked by GNU "
      "ld (the default), or build without LTO.")
  endif()

  # Each pattern below matches one whole line, from the line feed before it.
  string(PREPEND text "\n")
  num_comps_map_lines(load "${text}" "LOAD " "")
  # GNU ld's first section, which a blank line ends, names each archive
  # member it took at the start of a line, before what wanted it.
  set(heading "\nArchive member included to satisfy reference by file (symbol)\n\n")
  string(FIND "${text}" "${heading}" at)
  set(taken "")
  if(at EQUAL 0)
    string(LENGTH "${heading}" at)
    string(SUBSTRING "${text}" ${at} -1 section)
    string(FIND "${section}" "\n\n" end)
    if(end GREATER -1)
      string(SUBSTRING "${section}" 0 ${end} section)
    endif()
    string(PREPEND section "\n")
    num_comps_map_lines(taken "${section}" "" "[^ \n][^\n]*\\([^()\n]+\\)")
    list(TRANSFORM taken REPLACE "\\)  +[^\n]*$" ")")
  endif()
  # GNU ld's lines for what its linker script itself put in (fill bytes,
  # BYTE and its kin) or where it loads a section name no file.
  string(REGEX REPLACE "\n \\*fill\\*[^\n]*" "" gnu "${text}")
  num_comps_map_lines(gave "${gnu}" " *[^ \n]* +0x[0-9a-f]+ +0x[0-9a-f]+ " "")
  list(FILTER gave EXCLUDE REGEX "^((BYTE|SHORT|LONG|QUAD|SQUAD) |load address 0x)")
  num_comps_map_lines(lld_mold "${text}" " *((0x)?[0-9a-f]+ +)+(0x)?[0-9a-f]+ +(0x)?[0-9a-f]+ +"
                      "[^ \n][^\n]*:\\([^\n]*\\)")
  list(TRANSFORM lld_mold REPLACE ":\\([^:]*\\)$" "")
  # What gave the output sections, or was taken for it; the rest was
  # only loaded.
  set(gave ${taken} ${gave} ${lld_mold})
  list(REMOVE_DUPLICATES gave)
  set(inputs ${gave} ${load})
  list(REMOVE_DUPLICATES inputs)

  set(files "")
  foreach(input IN LISTS inputs)
    set(member NO)
    if(input MATCHES "^(.+)\\(([^()]+)\\)$")
      set(path "${CMAKE_MATCH_1}")
      file(REAL_PATH "${path}" file BASE_DIRECTORY "${arg_BUILD_DIR}")
      num_comps_file_kind(kind "${file}")
      if(path MATCHES "\\.a$" OR kind STREQUAL "archive")
        set(member YES)
      endif()
    endif()
    if(NOT member)
      set(path "${input}")
      file(REAL_PATH "${path}" file BASE_DIRECTORY "${arg_BUILD_DIR}")
      num_comps_file_kind(kind "${file}")
    endif()
    # A partition is the compiler's work on num_comps's own code while
    # that code is LTO code and the partition is gone after the link; one
    # still there (-save-temps keeps them) cannot be told from a foreign
    # object so named, and LTO code that was not num_comps's own cannot be
    # told apart from it.
    if(path MATCHES "${partition}$")
      if(lto AND NOT EXISTS "${file}")
        continue()
      elseif(lto)
        message(FATAL_ERROR "The link map ${arg_MAP} names ${path}, named like an LTO "
          "partition of the compiler's but still there after the link, as -save-temps leaves "
          "them: it cannot be told from a foreign object so named. Link without -save-temps, "
          "then package.")
      elseif(NOT EXISTS "${file}")
        message(FATAL_ERROR "The link map ${arg_MAP} names ${path}, an LTO partition, but "
          "num_comps's own objects hold no LTO code: it was made of LTO code from elsewhere, "
          "whose files the map does not name, so what num_comps holds cannot be traced.")
      endif()
    endif()
    # The linkers' own pseudo-inputs name no file.
    if(file IN_LIST own OR (NOT EXISTS "${file}" AND path MATCHES "^(<[^/]*>|linker stubs)$"))
      continue()
    elseif(NOT EXISTS "${file}")
      message(FATAL_ERROR "The link map ${arg_MAP} names ${path}, which is not num_comps's own "
        "code and is no longer at ${file}, so what num_comps holds of it cannot be traced.")
    elseif(NOT member AND NOT kind STREQUAL "object" AND NOT input IN_LIST gave)
      # Only loaded: an archive (its members count), a shared library (the
      # records of what the binary loads name it) or a linker script.
      # Whatever gave the output sections, a file of raw data too, counts.
      continue()
    endif()
    if(NOT file IN_LIST files)
      list(APPEND files "${file}")
      set(count_${file} 0)
    endif()
    if(member)
      math(EXPR count_${file} "${count_${file}} + 1")
    endif()
  endforeach()
  list(SORT files)
  # A file replaced or rewritten since the link (a library upgraded, a
  # package reinstalled) no longer holds what num_comps does, and its
  # package would name the new version. The kernel sets a file's change
  # time whenever the file is written or replaced, and nothing sets it
  # back; the map's time is the link's, kept by cpack's staging.
  if(files)
    execute_process(COMMAND stat -L -c %Y "${arg_MAP}" OUTPUT_VARIABLE linked
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND stat -L -c %Z ${files} OUTPUT_VARIABLE changed
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" changed "${changed}")
    foreach(file time IN ZIP_LISTS files changed)
      if(time GREATER linked)
        message(FATAL_ERROR "${file} has been written or replaced since num_comps was linked "
          "from it (its change time is later than the link map ${arg_MAP}), so it may no longer "
          "be what num_comps holds, nor its package the one num_comps was linked from. Link "
          "num_comps again (cmake --build <build dir> --clean-first), then package it.")
      endif()
    endforeach()
  endif()
  set(counts "")
  foreach(file IN LISTS files)
    list(APPEND counts ${count_${file}})
  endforeach()
  set(${out}_FILES "${files}" PARENT_SCOPE)
  set(${out}_MEMBERS "${counts}" PARENT_SCOPE)
endfunction()

# num_comps_file_kind(<out> <file>) sets <out> to what <file> is, read from
# its first bytes: "archive", "object" (relocatable ELF, or LLVM bitcode),
# or "" for anything else, or no file.
function(num_comps_file_kind out file)
  set(kind "")
  if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
    file(READ "${file}" head LIMIT 18 HEX)
    # ELF's type, ET_REL, is at byte 16, in either byte order.
    set(type "")
    string(LENGTH "${head}" length)
    if(length EQUAL 36)
      string(SUBSTRING "${head}" 32 4 type)
    endif()
    if(head MATCHES "^213c(61726368|7468696e)3e0a")
      set(kind archive)
    elseif(head MATCHES "^7f454c46" AND type MATCHES "^(0100|0001)$"
           OR head MATCHES "^(4243c0de|dec0170b)")
      set(kind object)
    endif()
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

# num_comps_map_lines(<out> <text> <before> <input>) sets <out> to what
# each line of <text> that is <before> then <input> (regular expressions;
# <input> "" for the rest of the line) gives as <input>, less any white
# space it ends with.
function(num_comps_map_lines out text before input)
  if(input STREQUAL "")
    set(input "[^ \n][^\n]*")
  endif()
  string(REGEX MATCHALL "\n${before}${input}" found "${text}")
  list(TRANSFORM found REPLACE "^\n${before}" "")
  list(TRANSFORM found REPLACE "[ \t]+$" "")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
