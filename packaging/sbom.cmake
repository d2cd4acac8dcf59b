# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Included by packages.cmake: reads what the linker put into num_comps from
# its link map, and what the system's package manager says about each file
# it came from, so that no library, version or licence is written by hand.
# It sets:
#   debian_fields   Built-Using and Static-Built-Using (static) or Depends
#                   (dynamic) lines for the .deb's control file
#   rpm_license     the .rpm's License: the licences that travel with it
#   licence_files   "name|path" pairs: the texts the .tar.gz and .rpm carry
#   notice          a NOTICE in plain words, when the binary holds libraries
#   sbom            the CycloneDX 1.6 JSON document
# and says in a line what it could not trace: files no package owns, a
# licence it cannot read.

set(binary ${stage}/program/${CPACK_NUM_COMPS_BINDIR}/num_comps)
file(SHA256 ${binary} binary_sha256)
file(READ ${stage}/linkmap/${CPACK_NUM_COMPS_LINKMAP} map)

# The files the link drew on: archives that gave at least one member, with
# how many, and the objects loaded whole (the C runtime's start files).
# Objects of num_comps's own are named relative to the build tree.
set(inputs "")
string(REGEX MATCHALL "\n/[^\n()]+\\.a\\([^\n()]+\\)" members "${map}")
foreach(member IN LISTS members)
  string(REGEX REPLACE "^\n([^(]+)\\(.*" "\\1" archive "${member}")
  file(REAL_PATH "${archive}" archive)
  if(NOT archive IN_LIST inputs)
    list(APPEND inputs ${archive})
    set(members_${archive} 0)
  endif()
  math(EXPR members_${archive} "${members_${archive}} + 1")
endforeach()
string(REGEX MATCHALL "\nLOAD /[^\n]*" objects "${map}")
list(FILTER objects INCLUDE REGEX "\\.o$")
foreach(object IN LISTS objects)
  string(SUBSTRING "${object}" 6 -1 object)
  file(REAL_PATH "${object}" object)
  list(APPEND inputs ${object})
  set(members_${object} 0)
endforeach()

# The Debian copyright file's licence as an SPDX expression, and the
# system's text of it. A machine-readable file says it in its "Files: *"
# paragraph; an older one names its text in /usr/share/common-licenses and
# says "any later version" before it where that applies. A GCC runtime
# library exception included in the file is named too.
function(read_licence copyright out_expression out_text)
  set(expression "")
  set(text "")
  if(EXISTS "${copyright}")
    file(READ "${copyright}" words)
    set(later OFF)
    if(words MATCHES "^Format:" AND words MATCHES "\nFiles: \\*\n([^\n]+\n)*License: ([^\n]+)")
      set(name "${CMAKE_MATCH_2}")
      if(name MATCHES "\\+$")
        string(REGEX REPLACE "\\+$" "" name "${name}")
        set(later ON)
      endif()
    elseif(words MATCHES "/usr/share/common-licenses/([A-Za-z]+-[0-9.]+)")
      set(name "${CMAKE_MATCH_1}")
      string(FIND "${words}" "/usr/share/common-licenses/${name}" at)
      string(SUBSTRING "${words}" 0 ${at} before)
      string(REGEX REPLACE "[ \n]+" " " before "${before}")
      if(before MATCHES "any later version")
        set(later ON)
      endif()
    endif()
    if(name MATCHES "^([A-Za-z]+)-([0-9.]+)$")
      set(family ${CMAKE_MATCH_1})
      set(version ${CMAKE_MATCH_2})
      if(NOT version MATCHES "\\.")
        set(version ${version}.0)
      endif()
      set(expression ${family}-${version})
      if(expression MATCHES "GPL|GFDL")
        if(later)
          string(APPEND expression -or-later)
        else()
          string(APPEND expression -only)
        endif()
      endif()
      if(EXISTS /usr/share/common-licenses/${name})
        set(text /usr/share/common-licenses/${name})
      endif()
      if(words MATCHES "GCC RUNTIME LIBRARY EXCEPTION[ \n]+Version ([0-9.]+)")
        string(APPEND expression " WITH GCC-exception-${CMAKE_MATCH_1}")
      endif()
    endif()
  endif()
  set(${out_expression} "${expression}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# Which package each file came from: dpkg's where it owns the file, rpm's
# where rpm does, else none. Each source package is one component, with
# the files that it gave.
set(sources "")
set(unknown "")
function(trace_package package)
  execute_process(COMMAND dpkg-query -W "-f=\${source:Package}\n\${source:Version}\n\${Package}" ${package}
                  OUTPUT_VARIABLE fields RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    return()
  endif()
  string(REPLACE "\n" ";" fields "${fields}")
  list(GET fields 0 source)
  list(GET fields 1 version)
  list(GET fields 2 name)
  set(source ${source} PARENT_SCOPE)
  if(NOT source IN_LIST sources)
    read_licence(/usr/share/doc/${name}/copyright licence text)
    set(sources ${sources} ${source} PARENT_SCOPE)
    set(version_${source} ${version} PARENT_SCOPE)
    set(licence_${source} "${licence}" PARENT_SCOPE)
    set(text_${source} "${text}" PARENT_SCOPE)
    set(copyright_${source} /usr/share/doc/${name}/copyright PARENT_SCOPE)
    string(REPLACE "+" "%2B" quoted "${version}")
    set(purl_${source} "pkg:deb/debian/${source}@${quoted}?arch=source" PARENT_SCOPE)
    set(fetch_${source} "apt-get source ${source}=${version}" PARENT_SCOPE)
    set(members_of_${source} 0 PARENT_SCOPE)
  endif()
endfunction()
foreach(input IN LISTS inputs)
  set(source "")
  execute_process(COMMAND dpkg -S ${input} OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND owner MATCHES "^([^:,]+(:[a-z0-9]+)?): ")
    trace_package(${CMAKE_MATCH_1})
  else()
    execute_process(COMMAND rpm -qf --queryformat "%{SOURCERPM}\n%{VERSION}-%{RELEASE}\n%{LICENSE}" ${input}
                    OUTPUT_VARIABLE fields RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND fields MATCHES "^(.+)-[^-]+-[^-]+\\.src\\.rpm\n([^\n]+)\n(.+)$")
      set(source ${CMAKE_MATCH_1})
      if(NOT source IN_LIST sources)
        list(APPEND sources ${source})
        set(version_${source} ${CMAKE_MATCH_2})
        set(licence_${source} "${CMAKE_MATCH_3}")
        set(text_${source} "")
        set(copyright_${source} "")
        set(purl_${source} "pkg:rpm/${source}@${CMAKE_MATCH_2}?arch=src")
        set(fetch_${source} "dnf download --source ${source}-${CMAKE_MATCH_2}")
        set(members_of_${source} 0)
      endif()
    endif()
  endif()
  if(source)
    list(APPEND files_${source} ${input})
    math(EXPR members_of_${source} "${members_of_${source}} + ${members_${input}}")
  else()
    file(SHA256 ${input} sha256)
    list(APPEND unknown "${input}|${sha256}")
  endif()
endforeach()
if(unknown)
  list(LENGTH unknown n)
  message(STATUS "No dpkg or rpm package owns ${n} of the files linked into num_comps: "
                 "the SBOM lists them by their hashes, of unknown origin")
endif()

# A dynamic binary loads its libraries when it starts: the packages that
# hold them are the ones dpkg-shlibdeps names for the .deb's Depends.
set(runtime "")
set(depends "")
if(NOT CPACK_NUM_COMPS_STATIC)
  file(WRITE ${work}/shlibdeps/debian/control "")
  execute_process(COMMAND dpkg-shlibdeps -O ${binary} WORKING_DIRECTORY ${work}/shlibdeps
                  OUTPUT_VARIABLE depends RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT depends MATCHES "^shlibs:Depends=([^\n]+)")
    message(STATUS "No dpkg-shlibdeps: the SBOM cannot name the libraries num_comps loads")
  else()
    set(depends "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "(^|, )[^ ,|]+" runtime "${depends}")
    list(TRANSFORM runtime REPLACE "^, " "")
  endif()
endif()

# Only libraries whose members are in the binary put anything on the
# packages: a start file's licence exception asks nothing of the program.
# A library whose licence frees the combined work (an exception, "WITH")
# is named in Static-Built-Using, for security tracking; any other in
# Built-Using, as its licence asks that its source be kept, and in the
# .rpm's License. Both kinds ship their licence texts.
set(built_using "")
set(static_built_using "")
set(rpm_license MIT)
set(licence_files "LICENSE|${stage}/licence/${CPACK_NUM_COMPS_DOCDIR}/LICENSE")
set(notice "")
foreach(source IN LISTS sources)
  if(members_of_${source} EQUAL 0)
    continue()
  endif()
  set(relation "${source} (= ${version_${source}})")
  if(licence_${source} MATCHES " WITH ")
    list(APPEND static_built_using "${relation}")
  else()
    list(APPEND built_using "${relation}")
    if(licence_${source})
      string(APPEND rpm_license " AND ${licence_${source}}")
    endif()
  endif()
  if(NOT licence_${source})
    message(STATUS "The licence of ${source} cannot be read: the SBOM names none")
  endif()
  set(texts "")
  foreach(path IN LISTS copyright_${source} text_${source})
    if(path)
      get_filename_component(name "${path}" NAME)
      list(APPEND licence_files "${source}.${name}|${path}")
      list(APPEND texts ${source}.${name})
    endif()
  endforeach()
  string(APPEND notice "- ${source} ${version_${source}}, under ${licence_${source}}\n")
  if(texts)
    list(JOIN texts ", " texts)
    string(APPEND notice "  Texts:  ${texts}\n")
  endif()
  string(APPEND notice "  Source: the source package ${source}, version ${version_${source}}\n"
         "          (${fetch_${source}})\n")
endforeach()
list(JOIN built_using ", " built_using)
list(JOIN static_built_using ", " static_built_using)
set(debian_fields "")
if(built_using)
  string(APPEND debian_fields "Built-Using: ${built_using}\n")
endif()
if(static_built_using)
  string(APPEND debian_fields "Static-Built-Using: ${static_built_using}\n")
endif()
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
  list(APPEND licence_files "NOTICE|${work}/NOTICE")
  file(WRITE ${work}/NOTICE "${notice}")
endif()

# The SBOM, CycloneDX 1.6: num_comps as the binary ships (stripped), and
# each component it was linked with, statically or at run time. Its time
# and serial number come from SOURCE_DATE_EPOCH and the binary, so that
# one build gives the same bytes whoever makes it.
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
function(licences out expression)
  if(expression)
    quote(expression "${expression}")
    set(${out} "[{\"expression\": ${expression}}]" PARENT_SCOPE)
  else()
    set(${out} "[]" PARENT_SCOPE)
  endif()
endfunction()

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
set(refs "")
macro(add_component ref json)
  string(JSON n LENGTH "${sbom}" components)
  string(JSON sbom SET "${sbom}" components ${n} "${json}")
  quote(quoted_ref "${ref}")
  list(APPEND refs "${quoted_ref}")
endmacro()

foreach(source IN LISTS sources)
  set(linked "")
  foreach(file IN LISTS files_${source})
    if(members_${file} EQUAL 0)
      list(APPEND linked linked-file "${file}: whole object (start file)")
    else()
      list(APPEND linked linked-file "${file}: ${members_${file}} archive members")
    endif()
  endforeach()
  properties(props linking static ${linked})
  licences(licence "${licence_${source}}")
  quote(ref "${purl_${source}}")
  add_component("${purl_${source}}" "{\"type\": \"library\", \"bom-ref\": ${ref}, \"name\": \"${source}\",
    \"version\": \"${version_${source}}\", \"purl\": ${ref}, \"licenses\": ${licence},
    \"properties\": ${props}}")
endforeach()
foreach(entry IN LISTS unknown)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 file)
  list(GET entry 1 sha256)
  quote(name "${file}")
  quote(ref "file:${file}")
  properties(props linking static origin unknown)
  add_component("file:${file}" "{\"type\": \"file\", \"bom-ref\": ${ref}, \"name\": ${name},
    \"hashes\": [{\"alg\": \"SHA-256\", \"content\": \"${sha256}\"}], \"properties\": ${props}}")
endforeach()
foreach(package IN LISTS runtime)
  execute_process(COMMAND dpkg-query -W "-f=\${Version}\n\${Architecture}\n\${source:Package} \${source:Version}"
                          ${package}
                  OUTPUT_VARIABLE fields RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(STATUS "${package} is not installed: the SBOM names it without a version")
    set(fields "\n\n")
  endif()
  string(REPLACE "\n" ";" fields "${fields}")
  list(GET fields 0 version)
  list(GET fields 1 arch)
  list(GET fields 2 source)
  read_licence(/usr/share/doc/${package}/copyright licence text)
  string(REPLACE "+" "%2B" quoted "${version}")
  set(purl "pkg:deb/debian/${package}@${quoted}?arch=${arch}")
  properties(props linking dynamic source "${source}")
  licences(licence "${licence}")
  add_component("${purl}" "{\"type\": \"library\", \"bom-ref\": \"${purl}\", \"name\": \"${package}\",
    \"version\": \"${version}\", \"purl\": \"${purl}\", \"licenses\": ${licence}, \"properties\": ${props}}")
endforeach()
list(JOIN refs ", " depends_on)
string(JSON sbom SET "${sbom}" dependencies 0
       "{\"ref\": \"${CPACK_PACKAGE_NAME}\", \"dependsOn\": [${depends_on}]}")
foreach(ref IN LISTS refs)
  string(JSON n LENGTH "${sbom}" dependencies)
  string(JSON sbom SET "${sbom}" dependencies ${n} "{\"ref\": ${ref}, \"dependsOn\": []}")
endforeach()
