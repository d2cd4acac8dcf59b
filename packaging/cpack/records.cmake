# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# What num_comps holds, one record a library file: each file the link
# copied code from (link_inputs.cmake) and, for a dynamic binary, each
# library it loads (loaded.cmake); the package, source package and
# version it came from (trace.cmake); and the reviewed licence conclusion
# for that very file (licences.cmake). Every declaration the packages
# make (the .deb's fields, the .rpm's License, the notice, the SBOM) is
# made from these records alone. No library, version or licence is
# written by hand here, and nothing is guessed: a file that cannot be
# traced, or a licence not reviewed, stops packaging before any package
# is written.
include(${CMAKE_CURRENT_LIST_DIR}/link_inputs.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/loaded.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/trace.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/licences.cmake)

# A JSON string holding <value>.
function(num_comps_json_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# num_comps_records_where(<out> <records> <key> <value>) sets <out> to
# the indices of the records whose <key> is <value>; of all of them
# where <key> is "".
function(num_comps_records_where out records key value)
  set(indices "")
  string(JSON n LENGTH "${records}")
  foreach(i RANGE 1 ${n})
    math(EXPR i "${i} - 1")
    if(NOT key STREQUAL "")
      string(JSON field GET "${records}" ${i} ${key})
    endif()
    if(key STREQUAL "" OR field STREQUAL value)
      list(APPEND indices ${i})
    endif()
  endforeach()
  set(${out} "${indices}" PARENT_SCOPE)
endfunction()

# num_comps_json_strings(<out> <array>) sets <out> to the list of the
# strings in the JSON array <array>.
function(num_comps_json_strings out array)
  set(strings "")
  string(JSON n LENGTH "${array}")
  foreach(i RANGE 1 ${n})
    math(EXPR i "${i} - 1")
    string(JSON string GET "${array}" ${i})
    list(APPEND strings "${string}")
  endforeach()
  set(${out} "${strings}" PARENT_SCOPE)
endfunction()

# num_comps_spdx_and(<out> <expression>...) sets <out> to one expression
# that all of them hold at once: their terms joined by AND, each once,
# in the order first given; a term that holds an OR is kept whole, in
# brackets.
function(num_comps_spdx_and out)
  set(terms "")
  foreach(expression IN LISTS ARGN)
    if(expression MATCHES "[()]| OR ")
      list(APPEND terms "(${expression})")
    else()
      string(REPLACE " AND " ";" parts "${expression}")
      list(APPEND terms ${parts})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES terms)
  list(JOIN terms " AND " expression)
  set(${out} "${expression}" PARENT_SCOPE)
endfunction()

# num_comps_record(<out> <file> <members> <linking> <purl namespace>
#                  <distro>) sets <out> to the record of one file, as a
# JSON object:
#   file members linking    the file, how many of its archive members the
#                           binary holds (0: a whole object, or a library
#                           loaded at run time), and static or dynamic
#   package source version  where it came from, as the package manager
#   manager purl fetch      says, and how to fetch that source
#   library spdx field      the reviewed conclusion: what the library is,
#   binds texts             its licence, the .deb field that names its
#                           source, whether its licence binds the whole
#                           program, and the texts that travel with it
#   where                   the package's own licence statement
function(num_comps_record out file members linking namespace distro)
  num_comps_trace(t "${file}" "${namespace}" "${distro}")
  if(NOT t_FOUND)
    message(FATAL_ERROR "num_comps is linked with ${file}, which no dpkg or rpm package owns, "
      "so neither its licence nor its source can be established. Link only what the "
      "distribution's package manager installed: its toolchain, its C library, its libraries.")
  endif()
  num_comps_licence("${file}" "${t_SOURCE}" ${t_MANAGER} "${t_WHERE}" "${t_STATEMENT}" l)
  set(texts "[]")
  foreach(text IN LISTS l_TEXTS)
    num_comps_json_string(text "${text}")
    string(JSON n LENGTH "${texts}")
    string(JSON texts SET "${texts}" ${n} "${text}")
  endforeach()
  set(binds false)
  if(l_BINDS)
    set(binds true)
  endif()
  set(record "{}")
  foreach(pair IN ITEMS "file|${file}" "linking|${linking}" "package|${t_PACKAGE}"
                        "source|${t_SOURCE}" "version|${t_VERSION}" "manager|${t_MANAGER}"
                        "purl|${t_PURL}" "fetch|${t_FETCH}" "where|${t_WHERE}"
                        "library|${l_LIBRARY}" "spdx|${l_SPDX}" "field|${l_FIELD}")
    string(FIND "${pair}" "|" bar)
    string(SUBSTRING "${pair}" 0 ${bar} key)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${pair}" ${bar} -1 value)
    num_comps_json_string(value "${value}")
    string(JSON record SET "${record}" ${key} "${value}")
  endforeach()
  string(JSON record SET "${record}" members ${members})
  string(JSON record SET "${record}" binds ${binds})
  string(JSON record SET "${record}" texts "${texts}")
  set(${out} "${record}" PARENT_SCOPE)
endfunction()

# num_comps_records(<out> MAP <link map> BUILD_DIR <where the link ran>
#                   OBJECTS <num_comps's objects>... BINARY <program>
#                   NAMESPACE <purl namespace> DISTRO <distro>)
# sets <out> to the JSON array of records, and <out>_DIRECT, <out>_NEEDS
# and <out>_SYMBOLS to what a dynamic binary names itself of the
# libraries it loads (loaded.cmake).
function(num_comps_records out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAP;BUILD_DIR;BINARY;NAMESPACE;DISTRO"
                        "OBJECTS")
  num_comps_link_inputs(link MAP "${arg_MAP}" BUILD_DIR "${arg_BUILD_DIR}" OBJECTS ${arg_OBJECTS})
  # A binary that loads nothing when it starts is static, whatever was
  # asked for, and must show the C library, or the map was not read right.
  num_comps_loaded(loaded "${arg_BINARY}")
  if(NOT loaded_FILES AND NOT link_FILES MATCHES "(^|;)[^;]*/libc\\.a(;|$)")
    message(FATAL_ERROR "The link map ${arg_MAP} shows no C library, yet num_comps is linked "
      "statically: what it holds cannot be read from it, so the packages could not say it.")
  endif()
  set(records "[]")
  foreach(file members IN ZIP_LISTS link_FILES link_MEMBERS)
    num_comps_record(record "${file}" ${members} static "${arg_NAMESPACE}" "${arg_DISTRO}")
    string(JSON n LENGTH "${records}")
    string(JSON records SET "${records}" ${n} "${record}")
  endforeach()
  foreach(file IN LISTS loaded_FILES)
    num_comps_record(record "${file}" 0 dynamic "${arg_NAMESPACE}" "${arg_DISTRO}")
    string(JSON n LENGTH "${records}")
    string(JSON records SET "${records}" ${n} "${record}")
  endforeach()
  set(${out} "${records}" PARENT_SCOPE)
  set(${out}_DIRECT "${loaded_DIRECT}" PARENT_SCOPE)
  set(${out}_NEEDS "${loaded_NEEDS}" PARENT_SCOPE)
  set(${out}_SYMBOLS "${loaded_SYMBOLS}" PARENT_SCOPE)
endfunction()
