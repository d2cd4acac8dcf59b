# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# What num_comps holds, and so what its packages must say of it. The link
# map (link_inputs.cmake) gives the files the link drew on; the system's
# package manager, the source package and version each came from; the
# reviewed conclusions (licences.cmake), each one's licence, checked
# against what the package manager says. No library, version or licence
# is written by hand here, and nothing is guessed: a file that cannot be
# traced, or a licence not reviewed, stops packaging before any package
# is written.
#
# num_comps_declarations(<out> BINARY <program> MAP <link map>
#                        LICENCE <num_comps's licence> WORK <directory>
#                        STATIC <bool>)
# reads os-release, dpkg or rpm, and dpkg-shlibdeps for a dynamic binary;
# writes NOTICE into WORK for a static one; and sets
#   <out>_DEBIAN_FIELDS  Built-Using and Static-Built-Using (static) or
#                        Depends (dynamic) lines for the .deb's control file
#   <out>_RPM_LICENSE    the .rpm's License: the licences that bind the binary
#   <out>_LICENCE_NAMES  the licence files that travel with the binary
#   <out>_LICENCE_PATHS  (LICENSE, NOTICE, texts), and where each one is
#   <out>_SBOM           the CycloneDX document (sbom.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/link_inputs.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/licences.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/sbom.cmake)

# The distribution, from os-release: the namespace of its package URLs and
# what scanners match its security data by.
function(num_comps_os_release out)
  foreach(file IN ITEMS /etc/os-release /usr/lib/os-release)
    if(EXISTS ${file})
      file(STRINGS ${file} lines REGEX "^(ID|VERSION_ID)=")
      break()
    endif()
  endforeach()
  set(id "")
  set(version "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[A-Z_]+=[\"']?([^\"']*)[\"']?$" "\\1" value "${line}")
    if(line MATCHES "^ID=")
      set(id "${value}")
    else()
      set(version "${value}")
    endif()
  endforeach()
  if(NOT id MATCHES "^[a-z0-9._-]+$")
    message(FATAL_ERROR "os-release names no distribution (ID), so the SBOM could not say "
      "whose packages num_comps was linked from, and no scanner could match them.")
  endif()
  set(${out}_ID "${id}" PARENT_SCOPE)
  set(${out}_VERSION_ID "${version}" PARENT_SCOPE)
endfunction()

# A package URL's name or version, percent-encoded as package URLs ask.
function(purl_part out value)
  foreach(pair IN ITEMS "%|%25" "+|%2B" ":|%3A" "/|%2F" "@|%40" "?|%3F" "#|%23")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(REPLACE "${from}" "${to}" value "${value}")
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# num_comps_dpkg_package(<package> <out>): what dpkg says of an installed
# package. Sets <out>_VERSION, _ARCH, _SOURCE and _SOURCE_VERSION, and
# _WHERE and _STATEMENT: its copyright file, and what that says.
function(num_comps_dpkg_package package out)
  execute_process(COMMAND dpkg-query -W
                          "-f=\${Version}\n\${Architecture}\n\${source:Package}\n\${source:Version}" ${package}
                  OUTPUT_VARIABLE fields RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "num_comps needs ${package}, which dpkg does not know, so its "
      "version and licence cannot be established.")
  endif()
  string(REPLACE "\n" ";" fields "${fields}")
  foreach(field IN ITEMS VERSION ARCH SOURCE SOURCE_VERSION)
    list(POP_FRONT fields value)
    set(${out}_${field} "${value}" PARENT_SCOPE)
  endforeach()
  set(where /usr/share/doc/${package}/copyright)
  set(statement "")
  if(EXISTS ${where})
    file(READ ${where} statement)
  endif()
  set(${out}_WHERE ${where} PARENT_SCOPE)
  set(${out}_STATEMENT "${statement}" PARENT_SCOPE)
endfunction()

# num_comps_trace(<file> <out>): the source package that <file> came from,
# by dpkg where dpkg owns it, else by rpm. Sets <out>_SOURCE (empty when
# no package owns the file), _VERSION, _MANAGER, _STATEMENT (what that
# package manager says of its licence), _WHERE (where it says it), _PURL
# and _FETCH (the command that fetches its source).
function(num_comps_trace file out)
  set(source "")
  execute_process(COMMAND dpkg -S ${file} OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND owner MATCHES "^([^:,]+)(:[a-z0-9]+)?: ")
    num_comps_dpkg_package(${CMAKE_MATCH_1} package)
    set(source ${package_SOURCE})
    set(version ${package_SOURCE_VERSION})
    set(where ${package_WHERE})
    set(statement "${package_STATEMENT}")
    set(manager deb)
    set(arch source)
    set(fetch "apt-get source ${source}=${version}")
  else()
    # rpm reads a file name to query as a glob; a library's path has none.
    execute_process(COMMAND rpm -qf --queryformat "%{SOURCERPM}\n%{NAME}\n%{LICENSE}" ${file}
                    OUTPUT_VARIABLE fields RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT fields MATCHES "^(.+)-([^-]+-[^-]+)\\.src\\.rpm\n([^\n]+)\n([^\n]+)$")
      set(${out}_SOURCE "" PARENT_SCOPE)
      return()
    endif()
    set(source ${CMAKE_MATCH_1})
    set(version ${CMAKE_MATCH_2})
    set(statement "${CMAKE_MATCH_4}")
    set(where "rpm's License tag of ${CMAKE_MATCH_3}")
    set(manager rpm)
    set(arch src)
    set(fetch "dnf download --source ${source}-${version}")
  endif()
  purl_part(name "${source}")
  purl_part(quoted "${version}")
  foreach(field IN ITEMS source version statement where manager fetch)
    string(TOUPPER ${field} upper)
    set(${out}_${upper} "${${field}}" PARENT_SCOPE)
  endforeach()
  set(${out}_PURL "pkg:${manager}/${os_ID}/${name}@${quoted}?arch=${arch}${distro}" PARENT_SCOPE)
endfunction()

# What num_comps holds: see the top of this file.
function(num_comps_declarations out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BINARY;MAP;LICENCE;WORK;STATIC" "")
  num_comps_os_release(os)
  set(distro "")
  if(os_VERSION_ID)
    set(distro "&distro=${os_ID}-${os_VERSION_ID}")
  else()
    message(STATUS "os-release gives no VERSION_ID: the SBOM's package URLs name ${os_ID} "
                   "without its release, which scanners may not match")
  endif()

  # Every file the link drew on, grouped by its source package. A static
  # link must show the C library, or the map was not read right.
  num_comps_link_inputs(${arg_MAP} link)
  if(arg_STATIC AND NOT link_FILES MATCHES "(^|;)[^;]*/libc\\.a(;|$)")
    message(FATAL_ERROR "The link map ${arg_MAP} shows no C library, yet num_comps is linked "
      "statically: what it holds cannot be read from it, so the packages could not say it.")
  endif()
  set(sources "")
  foreach(file members IN ZIP_LISTS link_FILES link_MEMBERS)
    num_comps_trace(${file} t)
    if(NOT t_SOURCE)
      message(FATAL_ERROR "num_comps is linked with ${file}, which no dpkg or rpm package owns, "
        "so neither its licence nor its source can be established. Build with the "
        "distribution's own toolchain and C library, where the package manager knows each file.")
    endif()
    set(source ${t_SOURCE})
    if(NOT source IN_LIST sources)
      list(APPEND sources ${source})
      num_comps_licence(${source} ${t_MANAGER} "${t_STATEMENT}" "${t_WHERE}" ${file} licence_${source})
      foreach(field IN ITEMS VERSION MANAGER WHERE PURL FETCH)
        set(${field}_${source} "${t_${field}}")
      endforeach()
      set(members_${source} 0)
      set(linked_${source} "")
    endif()
    math(EXPR members_${source} "${members_${source}} + ${members}")
    if(members EQUAL 0)
      list(APPEND linked_${source} linked-file "${file}: whole object (start file)")
    else()
      list(APPEND linked_${source} linked-file "${file}: ${members} archive members")
    endif()
  endforeach()

  # A dynamic binary loads its libraries when it starts: the packages that
  # hold them are the ones dpkg-shlibdeps names for the .deb's Depends.
  set(runtime "")
  set(depends "")
  if(NOT arg_STATIC)
    file(WRITE ${arg_WORK}/shlibdeps/debian/control "")
    execute_process(COMMAND dpkg-shlibdeps -O ${arg_BINARY} WORKING_DIRECTORY ${arg_WORK}/shlibdeps
                    OUTPUT_VARIABLE depends RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT depends MATCHES "^shlibs:Depends=([^\n]+)")
      message(FATAL_ERROR "dpkg-shlibdeps cannot name the libraries that num_comps loads, so "
        "the packages could not say what it needs.")
    endif()
    set(depends "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "(^|, )[^ ,|]+" runtime "${depends}")
    list(TRANSFORM runtime REPLACE "^, " "")
  endif()

  # Only libraries whose members are in the binary put anything on the
  # packages: a start file's licence exception asks nothing of the program.
  # Each such library's conclusion says which .deb field names it and
  # whether its licence joins the .rpm's License; all ship their texts.
  set(Built-Using "")
  set(Static-Built-Using "")
  set(rpm_license MIT)
  set(licence_names LICENSE)
  set(licence_paths ${arg_LICENCE})
  set(notice "")
  foreach(source IN LISTS sources)
    if(members_${source} EQUAL 0)
      continue()
    endif()
    list(APPEND ${licence_${source}_FIELD} "${source} (= ${VERSION_${source}})")
    if(licence_${source}_RPM)
      string(APPEND rpm_license " AND ${licence_${source}_SPDX}")
    endif()
    set(texts "")
    if(MANAGER_${source} STREQUAL deb)
      list(APPEND licence_names ${source}.copyright)
      list(APPEND licence_paths ${WHERE_${source}})
      list(APPEND texts ${source}.copyright)
    endif()
    foreach(path IN LISTS licence_${source}_TEXTS)
      get_filename_component(name ${path} NAME)
      if(NOT name IN_LIST licence_names)
        list(APPEND licence_names ${name})
        list(APPEND licence_paths ${path})
      endif()
      list(APPEND texts ${name})
    endforeach()
    list(JOIN texts ", " texts)
    string(APPEND notice "- ${source} ${VERSION_${source}}, under ${licence_${source}_SPDX}\n"
           "  Texts:  ${texts}\n"
           "  Source: the source package ${source}, version ${VERSION_${source}}\n"
           "          (${FETCH_${source}})\n")
  endforeach()
  set(debian_fields "")
  foreach(field IN ITEMS Built-Using Static-Built-Using)
    if(${field})
      list(JOIN ${field} ", " relations)
      string(APPEND debian_fields "${field}: ${relations}\n")
    endif()
  endforeach()
  if(depends)
    string(APPEND debian_fields "Depends: ${depends}\n")
  endif()
  if(notice)
    set(notice "num_comps ${CPACK_PACKAGE_VERSION} is under the MIT licence, in LICENSE. Its binary is linked
statically: the linker copied parts of these libraries into it.

${notice}
To relink num_comps with another C library, build it from its source
release, num_comps-${CPACK_PACKAGE_VERSION}.tar.gz, against that library:

  cmake -S . -B build && cmake --build build

or link it dynamically, so that it loads the system's C library when it
starts:

  cmake -S . -B build -DNUM_COMPS_STATIC=OFF && cmake --build build
")
    list(APPEND licence_names NOTICE)
    list(APPEND licence_paths ${arg_WORK}/NOTICE)
    file(WRITE ${arg_WORK}/NOTICE "${notice}")
  endif()


  # The runtime packages that a dynamic binary loads, each with what the
  # SBOM names it by.
  set(runtime_versions "")
  set(runtime_arches "")
  set(runtime_sources "")
  set(runtime_licences "")
  foreach(package IN LISTS runtime)
    num_comps_dpkg_package(${package} loaded)
    num_comps_licence(${loaded_SOURCE} deb "${loaded_STATEMENT}" ${loaded_WHERE} ${package} loaded)
    set(version ${loaded_VERSION})
    set(arch ${loaded_ARCH})
    set(source ${loaded_SOURCE})
    list(APPEND runtime_versions "${version}")
    list(APPEND runtime_arches "${arch}")
    list(APPEND runtime_sources "${source}")
    list(APPEND runtime_licences "${loaded_SPDX}")
  endforeach()

  num_comps_sbom(sbom)
  set(${out}_DEBIAN_FIELDS "${debian_fields}" PARENT_SCOPE)
  set(${out}_RPM_LICENSE "${rpm_license}" PARENT_SCOPE)
  set(${out}_LICENCE_NAMES "${licence_names}" PARENT_SCOPE)
  set(${out}_LICENCE_PATHS "${licence_paths}" PARENT_SCOPE)
  set(${out}_SBOM "${sbom}" PARENT_SCOPE)
endfunction()
