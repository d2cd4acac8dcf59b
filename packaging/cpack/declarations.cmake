# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# What the packages say of the libraries num_comps holds, each made from
# the records (records.cmake) by a step of its own: the .rpm's License,
# the licence files that travel with the binary, and the notice. The
# .deb's fields are in debian.cmake, the SBOM in sbom.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/records.cmake)

# Reads field <key> of each record in <records> that <linking> (static or
# dynamic) selects; sets <out> to the list.
function(num_comps_records_get out records key linking)
  set(values "")
  num_comps_records_where(selected "${records}" linking "${linking}")
  foreach(i IN LISTS selected)
    string(JSON value GET "${records}" ${i} ${key})
    list(APPEND values "${value}")
  endforeach()
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

# num_comps_rpm_license(<out> <own licence> <records>) sets <out> to the
# .rpm's License: the terms the binary is under, num_comps's own and each
# licence of a library copied into it that binds the whole program.
function(num_comps_rpm_license out own records)
  num_comps_records_get(spdx "${records}" spdx static)
  num_comps_records_get(binds "${records}" binds static)
  set(terms "${own}")
  foreach(expression bound IN ZIP_LISTS spdx binds)
    if(bound)
      list(APPEND terms "${expression}")
    endif()
  endforeach()
  num_comps_spdx_and(license ${terms})
  set(${out} "${license}" PARENT_SCOPE)
endfunction()

# num_comps_licence_files(<out> <own licence file> <records>) sets
# <out>_NAMES and <out>_PATHS: the files that travel with the binary,
# LICENSE first, then each licence text of the libraries copied into it
# and, where dpkg traced them, each source package's Debian copyright
# file, as <source>.copyright, for its copyright notices.
function(num_comps_licence_files out own records)
  set(names LICENSE)
  set(paths "${own}")
  set(pairs "")
  num_comps_records_where(static "${records}" linking static)
  foreach(i IN LISTS static)
    string(JSON record GET "${records}" ${i})
    string(JSON texts GET "${record}" texts)
    num_comps_json_strings(texts "${texts}")
    foreach(path IN LISTS texts)
      get_filename_component(name "${path}" NAME)
      list(APPEND pairs "${name}|${path}")
    endforeach()
    string(JSON manager GET "${record}" manager)
    if(manager STREQUAL deb)
      string(JSON source GET "${record}" source)
      string(JSON where GET "${record}" where)
      list(APPEND pairs "${source}.copyright|${where}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES pairs)
  foreach(pair IN LISTS pairs)
    string(REGEX MATCH "^([^|]*)\\|(.*)$" _ "${pair}")
    if(CMAKE_MATCH_1 IN_LIST names)
      continue()
    endif()
    list(APPEND names "${CMAKE_MATCH_1}")
    list(APPEND paths "${CMAKE_MATCH_2}")
  endforeach()
  set(${out}_NAMES "${names}" PARENT_SCOPE)
  set(${out}_PATHS "${paths}" PARENT_SCOPE)
endfunction()

# num_comps_notice(<out> <records> <licence file names> <linked sources>
#                  <contact>)
# sets <out> to the notice's list of libraries: for each source package
# whose code the linker copied into num_comps, its version, each library
# file with its licence, the texts that carry it, and where its source is.
# <linked sources> names the release's archive of the sources that a
# licence asks to travel with the binary, which the notice offers, as
# such a licence asks, from <contact>.
function(num_comps_notice out records names linked_sources contact)
  set(sources "")
  num_comps_records_where(static "${records}" linking static)
  foreach(i IN LISTS static)
    string(JSON record GET "${records}" ${i})
    foreach(key IN ITEMS source version file members library spdx field fetch texts)
      string(JSON ${key} GET "${record}" ${key})
    endforeach()
    set(id "${source} ${version}")
    if(NOT id IN_LIST sources)
      list(APPEND sources "${id}")
      set("lines_${id}" "")
      set("texts_${id}" "")
      set("carried_${id}" NO)
      set("fetch_${id}" "${fetch}")
      if("${source}.copyright" IN_LIST names)
        list(APPEND "texts_${id}" "${source}.copyright")
      endif()
    endif()
    if(members EQUAL 0)
      set(what "whole object")
    else()
      set(what "${members} archive members")
    endif()
    get_filename_component(name "${file}" NAME)
    list(APPEND "lines_${id}" "  ${library} (${name}, ${what}): ${spdx}")
    num_comps_json_strings(texts "${texts}")
    foreach(path IN LISTS texts)
      get_filename_component(text "${path}" NAME)
      list(APPEND "texts_${id}" "${text}")
    endforeach()
    if(field STREQUAL "Built-Using")
      set("carried_${id}" YES)
    endif()
  endforeach()
  set(notice "")
  foreach(id IN LISTS sources)
    list(REMOVE_DUPLICATES "lines_${id}")
    list(REMOVE_DUPLICATES "texts_${id}")
    list(JOIN "lines_${id}" "\n" lines)
    list(JOIN "texts_${id}" ", " texts)
    string(APPEND notice "- ${id}\n${lines}\n  Texts:  ${texts}\n")
    if(carried_${id})
      string(APPEND notice "  Source: ${linked_sources}, which each release publishes beside its\n"
                           "          packages, and which ${contact}\n"
                           "          offers to anyone who asks, for three years from the release;\n"
                           "          the distribution serves it too, while it keeps it:\n"
                           "          ${fetch_${id}}\n")
    else()
      string(APPEND notice "  Source: ${fetch_${id}}\n")
    endif()
  endforeach()
  set(${out} "${notice}" PARENT_SCOPE)
endfunction()
