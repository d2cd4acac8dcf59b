# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Included by packages.cmake: says what num_comps holds. It reads the link
# map (link_inputs.cmake) for the files the link drew on, asks the
# system's package manager which source package and version each came
# from, and takes each one's licence from the reviewed conclusions
# (licences.cmake), checked against what the package manager says. No
# library, version or licence is written by hand here, and nothing is
# guessed: a file that cannot be traced, or a licence not reviewed, stops
# packaging before any package is written.
#
# Reads: ${binary}, the staged program; ${map}, its link map.
# Sets:
#   debian_fields   Built-Using and Static-Built-Using (static) or Depends
#                   (dynamic) lines for the .deb's control file
#   rpm_license     the .rpm's License: the licences that bind the binary
#   licence_names   the names of the licence files that travel with the
#   licence_paths   binary (LICENSE, NOTICE, texts), and where each is
#   sbom            the CycloneDX 1.6 JSON document
include(${CMAKE_CURRENT_LIST_DIR}/link_inputs.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/licences.cmake)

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
num_comps_os_release(os)
set(distro "")
if(os_VERSION_ID)
  set(distro "&distro=${os_ID}-${os_VERSION_ID}")
else()
  message(STATUS "os-release gives no VERSION_ID: the SBOM's package URLs name ${os_ID} "
                 "without its release, which scanners may not match")
endif()

# A package URL's name or version, percent-encoded where the spec asks.
function(purl_part out value)
  foreach(pair IN ITEMS "%|%25" "+|%2B" ":|%3A" "/|%2F" "@|%40" "?|%3F" "#|%23")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(REPLACE "${from}" "${to}" value "${value}")
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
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
    set(package ${CMAKE_MATCH_1})
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package}\n\${source:Version}" ${package}
                    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" fields "${fields}")
    list(GET fields 0 source)
    list(GET fields 1 version)
    set(where /usr/share/doc/${package}/copyright)
    set(statement "")
    if(EXISTS ${where})
      file(READ ${where} statement)
    endif()
    purl_part(name "${source}")
    purl_part(quoted "${version}")
    set(${out}_MANAGER deb PARENT_SCOPE)
    set(${out}_PURL "pkg:deb/${os_ID}/${name}@${quoted}?arch=source${distro}" PARENT_SCOPE)
    set(${out}_FETCH "apt-get source ${source}=${version}" PARENT_SCOPE)
  else()
    # rpm reads a file name to query as a glob; a library's path has none.
    execute_process(COMMAND rpm -qf --queryformat "%{SOURCERPM}\n%{NAME}\n%{LICENSE}" ${file}
                    OUTPUT_VARIABLE fields RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND fields MATCHES "^(.+)-([^-]+-[^-]+)\\.src\\.rpm\n([^\n]+)\n([^\n]+)$")
      set(source ${CMAKE_MATCH_1})
      set(version ${CMAKE_MATCH_2})
      set(statement "${CMAKE_MATCH_4}")
      set(where "rpm's License tag of ${CMAKE_MATCH_3}")
      purl_part(name "${source}")
      purl_part(quoted "${version}")
      set(${out}_MANAGER rpm PARENT_SCOPE)
      set(${out}_PURL "pkg:rpm/${os_ID}/${name}@${quoted}?arch=src${distro}" PARENT_SCOPE)
      set(${out}_FETCH "dnf download --source ${source}-${version}" PARENT_SCOPE)
    endif()
  endif()
  set(${out}_SOURCE "${source}" PARENT_SCOPE)
  set(${out}_VERSION "${version}" PARENT_SCOPE)
  set(${out}_STATEMENT "${statement}" PARENT_SCOPE)
  set(${out}_WHERE "${where}" PARENT_SCOPE)
endfunction()

# Every file the link drew on, grouped by its source package. A static
# link must show the C library, or the map was not read right.
num_comps_link_inputs(${map} link)
if(CPACK_NUM_COMPS_STATIC AND NOT link_FILES MATCHES "(^|;)[^;]*/libc\\.a(;|$)")
  message(FATAL_ERROR "The link map ${map} shows no C library, yet num_comps is linked "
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
if(NOT CPACK_NUM_COMPS_STATIC)
  file(WRITE ${work}/shlibdeps/debian/control "")
  execute_process(COMMAND dpkg-shlibdeps -O ${binary} WORKING_DIRECTORY ${work}/shlibdeps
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
set(licence_paths ${stage}/licence/${CPACK_NUM_COMPS_DOCDIR}/LICENSE)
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
  list(APPEND licence_paths ${work}/NOTICE)
  file(WRITE ${work}/NOTICE "${notice}")
endif()

# The SBOM, CycloneDX 1.6: num_comps as the binary ships (stripped); the
# distribution, as an operating-system component, which is how scanners
# know whose security data to match; and each component num_comps was
# linked with, statically or at run time, in the distribution's namespace.
# Its time and serial number come from SOURCE_DATE_EPOCH and the binary,
# so that one build gives the same bytes whoever makes it.
function(quote out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
# A component's "properties": name and value pairs, our names prefixed.
function(properties out)
  set(list "")
  while(ARGN)
    list(POP_FRONT ARGN name value)
    quote(value "${value}")
    list(APPEND list "{\"name\": \"num_comps:${name}\", \"value\": ${value}}")
  endwhile()
  list(JOIN list ", " list)
  set(${out} "[${list}]" PARENT_SCOPE)
endfunction()

file(SHA256 ${binary} binary_sha256)
string(TIMESTAMP timestamp "%Y-%m-%dT%H:%M:%SZ" UTC)
string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 TYPE SHA1
       NAME "${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION} ${binary_sha256}")
set(sbom "{\"bomFormat\": \"CycloneDX\", \"specVersion\": \"1.6\", \"version\": 1,
  \"serialNumber\": \"urn:uuid:${serial}\",
  \"metadata\": {\"timestamp\": \"${timestamp}\", \"component\": {
    \"type\": \"application\", \"bom-ref\": \"${CPACK_PACKAGE_NAME}\", \"name\": \"${CPACK_PACKAGE_NAME}\",
    \"version\": \"${CPACK_PACKAGE_VERSION}\", \"licenses\": [{\"license\": {\"id\": \"MIT\"}}],
    \"hashes\": [{\"alg\": \"SHA-256\", \"content\": \"${binary_sha256}\"}]}},
  \"components\": [], \"dependencies\": []}")
macro(add_component json)
  string(JSON n LENGTH "${sbom}" components)
  string(JSON sbom SET "${sbom}" components ${n} "${json}")
endmacro()

set(os_ref "os:${os_ID}")
set(os_version "")
if(os_VERSION_ID)
  string(APPEND os_ref "-${os_VERSION_ID}")
  set(os_version ", \"version\": \"${os_VERSION_ID}\"")
endif()
add_component("{\"type\": \"operating-system\", \"bom-ref\": \"${os_ref}\", \"name\": \"${os_ID}\"${os_version}}")
set(refs "")
foreach(source IN LISTS sources)
  properties(props linking static ${linked_${source}})
  quote(ref "${PURL_${source}}")
  list(APPEND refs "${ref}")
  add_component("{\"type\": \"library\", \"bom-ref\": ${ref}, \"name\": \"${source}\",
    \"version\": \"${VERSION_${source}}\", \"purl\": ${ref},
    \"licenses\": [{\"expression\": \"${licence_${source}_SPDX}\"}], \"properties\": ${props}}")
endforeach()
foreach(package IN LISTS runtime)
  execute_process(COMMAND dpkg-query -W "-f=\${Version}\n\${Architecture}\n\${source:Package}" ${package}
                  OUTPUT_VARIABLE fields RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "num_comps loads ${package}, which is not installed here, so its "
      "version and licence cannot be established.")
  endif()
  string(REPLACE "\n" ";" fields "${fields}")
  list(GET fields 0 version)
  list(GET fields 1 arch)
  list(GET fields 2 source)
  set(where /usr/share/doc/${package}/copyright)
  set(statement "")
  if(EXISTS ${where})
    file(READ ${where} statement)
  endif()
  num_comps_licence(${source} deb "${statement}" ${where} ${package} runtime)
  purl_part(name "${package}")
  purl_part(quoted "${version}")
  set(purl "pkg:deb/${os_ID}/${name}@${quoted}?arch=${arch}${distro}")
  list(APPEND refs "\"${purl}\"")
  properties(props linking dynamic source "${source}")
  add_component("{\"type\": \"library\", \"bom-ref\": \"${purl}\", \"name\": \"${package}\",
    \"version\": \"${version}\", \"purl\": \"${purl}\",
    \"licenses\": [{\"expression\": \"${runtime_SPDX}\"}], \"properties\": ${props}}")
endforeach()
# num_comps depends on each library; so does the distribution, whose
# packages they are, as scanners read an SBOM's operating system.
list(JOIN refs ", " depends_on)
foreach(ref IN ITEMS "\"${CPACK_PACKAGE_NAME}\"" "\"${os_ref}\"")
  string(JSON n LENGTH "${sbom}" dependencies)
  string(JSON sbom SET "${sbom}" dependencies ${n} "{\"ref\": ${ref}, \"dependsOn\": [${depends_on}]}")
endforeach()
foreach(ref IN LISTS refs)
  string(JSON n LENGTH "${sbom}" dependencies)
  string(JSON sbom SET "${sbom}" dependencies ${n} "{\"ref\": ${ref}, \"dependsOn\": []}")
endforeach()
