# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# What a dynamically linked num_comps loads when it starts, read from the
# binary itself rather than from any one distribution's helper: its
# program interpreter and its DT_NEEDED entries, each resolved as the
# loader resolves it (DT_RPATH where there is no DT_RUNPATH, DT_RUNPATH,
# the ld.so cache, then the default directories, taking only a library
# built for the binary's own architecture), and theirs in turn.
include(${CMAKE_CURRENT_LIST_DIR}/elf.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../text.cmake)

# Runs readelf, in the C locale, on <file> with <options>; sets <out>.
function(num_comps_readelf out file)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C readelf -W ${ARGN} "${file}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE error)
  if(failed)
    message(FATAL_ERROR "readelf cannot read ${file}: ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# num_comps_resolve_needed(<out> <object> <architecture> <ldconfig -p>)
# sets <out> to the paths of the libraries <object> names as needed.
function(num_comps_resolve_needed out object arch cache)
  num_comps_readelf(dynamic "${object}" --dynamic)
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
  list(TRANSFORM needed REPLACE ".*\\[(.+)\\]$" "\\1")
  set(rpath "")
  set(runpath "")
  if(dynamic MATCHES "\\(RUNPATH\\)[^\n]*\\[([^]\n]*)\\]")
    set(runpath "${CMAKE_MATCH_1}")
  elseif(dynamic MATCHES "\\(RPATH\\)[^\n]*\\[([^]\n]*)\\]")
    set(rpath "${CMAKE_MATCH_1}")
  endif()
  get_filename_component(origin "${object}" DIRECTORY)
  set(found "")
  foreach(name IN LISTS needed)
    set(candidates "")
    foreach(dir IN ITEMS ${rpath} ${runpath})
      string(REPLACE ":" ";" dir "${dir}")
      string(REGEX REPLACE "\\$(ORIGIN|{ORIGIN})" "${origin}" dir "${dir}")
      list(TRANSFORM dir APPEND "/${name}")
      list(APPEND candidates ${dir})
    endforeach()
    num_comps_regex_quote(quoted "${name}")
    string(REGEX MATCHALL "\n[ \t]*${quoted} \\([^)]*\\)[^\n]* => [^\n]+" cached "${cache}")
    list(TRANSFORM cached REPLACE ".* => " "")
    list(APPEND candidates ${cached} /lib64/${name} /usr/lib64/${name} /lib/${name} /usr/lib/${name})
    set(path "")
    foreach(candidate IN LISTS candidates)
      if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
        num_comps_elf_architecture(its "${candidate}")
        if(its_DEB STREQUAL arch)
          set(path "${candidate}")
          break()
        endif()
      endif()
    endforeach()
    if(NOT path)
      message(FATAL_ERROR "num_comps (through ${object}) needs ${name}, which the loader "
        "would not find here, so the packages could not say what it loads.")
    endif()
    list(APPEND found "${path}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# num_comps_loaded(<out> <binary>) sets <out>_FILES: the interpreter and
# every library the binary loads, each once, by the path the loader
# takes; <out>_DIRECT: those the binary names itself; <out>_NEEDS:
# "library|version" for each symbol version the binary itself requires,
# as its .gnu.version_r section lists them; and <out>_SYMBOLS, the
# symbols it takes from them, "name@VERSION" or "name".
function(num_comps_loaded out binary)
  num_comps_elf_architecture(arch "${binary}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ldconfig -p
                  OUTPUT_VARIABLE cache ERROR_QUIET)
  num_comps_readelf(headers "${binary}" --program-headers)
  set(files "")
  set(seen "")
  if(headers MATCHES "\\[Requesting program interpreter: ([^]\n]+)\\]")
    list(APPEND files "${CMAKE_MATCH_1}")
    file(REAL_PATH "${CMAKE_MATCH_1}" seen)
  endif()
  num_comps_resolve_needed(direct "${binary}" ${arch_DEB} "${cache}")
  # One library reached by two names (the interpreter, through /lib64 and
  # through its multiarch directory) is loaded once.
  set(queue "${direct}")
  while(queue)
    list(POP_FRONT queue library)
    file(REAL_PATH "${library}" real)
    if(NOT real IN_LIST seen)
      list(APPEND seen "${real}")
      list(APPEND files "${library}")
      num_comps_resolve_needed(needed "${library}" ${arch_DEB} "${cache}")
      list(APPEND queue ${needed})
    endif()
  endwhile()

  num_comps_readelf(versions "${binary}" --version-info)
  set(needs "")
  set(library "")
  string(REGEX MATCHALL "(File: [^ \n]+|Name: [^ \n]+)" lines "${versions}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^File: (.+)$")
      set(library "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^Name: (.+)$" AND library)
      list(APPEND needs "${library}|${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # The symbols it takes from them: "name@VERSION", or "name" unversioned.
  num_comps_readelf(table "${binary}" --dyn-syms)
  string(REGEX MATCHALL " UND [^ \n]+" symbols "${table}")
  list(TRANSFORM symbols REPLACE "^ UND " "")
  list(TRANSFORM symbols REPLACE "@@?" "@")
  set(${out}_FILES "${files}" PARENT_SCOPE)
  set(${out}_DIRECT "${direct}" PARENT_SCOPE)
  set(${out}_SYMBOLS "${symbols}" PARENT_SCOPE)
  set(${out}_NEEDS "${needs}" PARENT_SCOPE)
endfunction()
