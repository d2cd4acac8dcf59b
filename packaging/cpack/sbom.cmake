# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The SBOM, CycloneDX 1.6, made from the records of what num_comps holds
# (records.cmake): num_comps as the binary ships (stripped); the
# distribution, as an operating-system component, which is how scanners
# know whose security data to match; and each source package num_comps
# was linked with, statically or at run time, by its package URL in the
# distribution's namespace, holding a component for each library file
# with that file's own licence. Licences of libraries are conclusions
# reviewed in licences.cmake, and say so; num_comps's own is declared.
# Its time comes from SOURCE_DATE_EPOCH, and its serial number from its
# own content, so that one build gives the same bytes whoever makes it
# and two documents that differ never share a serial.
#
include(${CMAKE_CURRENT_LIST_DIR}/records.cmake)

# num_comps_sbom(<out> NAME <name> VERSION <version> BINARY <program>
#   LICENCE <spdx> SUPPLIER <"Name <email>"> OS_NAME <name>
#   OS_VERSION <version or empty> RECORDS <json> TOOLS <"name version">...)
# sets <out> to the JSON document, dated by SOURCE_DATE_EPOCH, which
# string(TIMESTAMP) reads.

# Appends <json> to the array at the path <keys>... of the document in
# the variable named <document>, which must not be called "document".
function(num_comps_sbom_add document json)
  string(JSON n LENGTH "${${document}}" ${ARGN})
  string(JSON ${document} SET "${${document}}" ${ARGN} ${n} "${json}")
  set(${document} "${${document}}" PARENT_SCOPE)
endfunction()

# A licence choice holding one expression, and how it was arrived at.
function(num_comps_sbom_licence out expression acknowledgement)
  num_comps_json_string(expression "${expression}")
  set(${out} "[{\"expression\": ${expression}, \"acknowledgement\": \"${acknowledgement}\"}]"
      PARENT_SCOPE)
endfunction()

function(num_comps_sbom out)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "NAME;VERSION;BINARY;LICENCE;SUPPLIER;OS_NAME;OS_VERSION;RECORDS" "TOOLS")
  file(SHA256 "${arg_BINARY}" sha256)
  string(TIMESTAMP now "%Y-%m-%dT%H:%M:%SZ" UTC)
  if(NOT arg_SUPPLIER MATCHES "^(.+) <([^>]+)>$")
    message(FATAL_ERROR "The supplier \"${arg_SUPPLIER}\" is not \"Name <email>\"")
  endif()
  num_comps_json_string(supplier "${CMAKE_MATCH_1}")
  num_comps_json_string(email "${CMAKE_MATCH_2}")
  num_comps_json_string(name "${arg_NAME}")
  num_comps_json_string(version "${arg_VERSION}")
  num_comps_sbom_licence(licences "${arg_LICENCE}" declared)
  set(doc "{\"bomFormat\": \"CycloneDX\", \"specVersion\": \"1.6\", \"version\": 1,
  \"metadata\": {\"timestamp\": \"${now}\", \"tools\": {\"components\": []},
    \"supplier\": {\"name\": ${supplier}, \"contact\": [{\"email\": ${email}}]},
    \"component\": {\"type\": \"application\", \"bom-ref\": ${name}, \"name\": ${name},
      \"version\": ${version}, \"supplier\": {\"name\": ${supplier}}, \"licenses\": ${licences},
      \"hashes\": [{\"alg\": \"SHA-256\", \"content\": \"${sha256}\"}]}},
  \"components\": [], \"dependencies\": []}")
  foreach(tool IN LISTS arg_TOOLS)
    string(REGEX MATCH "^([^ ]+) (.+)$" _ "${tool}")
    num_comps_json_string(tool_name "${CMAKE_MATCH_1}")
    num_comps_json_string(tool_version "${CMAKE_MATCH_2}")
    num_comps_sbom_add(doc "{\"type\": \"application\", \"name\": ${tool_name}, \"version\": ${tool_version}}"
                       metadata tools components)
  endforeach()

  num_comps_json_string(os_name "${arg_OS_NAME}")
  set(os_ref "os:${arg_OS_NAME}")
  set(os_version "")
  if(arg_OS_VERSION)
    string(APPEND os_ref "-${arg_OS_VERSION}")
    num_comps_json_string(os_version "${arg_OS_VERSION}")
    set(os_version ", \"version\": ${os_version}")
  endif()
  num_comps_json_string(os_ref "${os_ref}")
  num_comps_sbom_add(doc "{\"type\": \"operating-system\", \"bom-ref\": ${os_ref}, \"name\": ${os_name}${os_version}}"
                     components)

  # A component for each source package, in the order the records first
  # name it, with a component for each library file within it.
  set(purls "")
  num_comps_records_where(all "${arg_RECORDS}" "" "")
  foreach(i IN LISTS all)
    string(JSON record GET "${arg_RECORDS}" ${i})
    foreach(key IN ITEMS purl source version file members linking library spdx)
      string(JSON ${key} GET "${record}" ${key})
    endforeach()
    if(NOT purl IN_LIST purls)
      list(APPEND purls "${purl}")
      set("parts_${purl}" "")
      set("spdx_${purl}" "")
      set("source_${purl}" "${source}")
      set("version_${purl}" "${version}")
    endif()
    if(NOT spdx IN_LIST "spdx_${purl}")
      list(APPEND "spdx_${purl}" "${spdx}")
    endif()
    num_comps_json_string(library "${library}")
    num_comps_sbom_licence(licences "${spdx}" concluded)
    num_comps_json_string(file "${file}")
    list(APPEND "parts_${purl}" "{\"type\": \"library\", \"name\": ${library}, \"licenses\": ${licences},
      \"properties\": [{\"name\": \"num_comps:linking\", \"value\": \"${linking}\"},
        {\"name\": \"num_comps:file\", \"value\": ${file}},
        {\"name\": \"num_comps:members\", \"value\": \"${members}\"}]}")
  endforeach()
  set(refs "")
  foreach(purl IN LISTS purls)
    num_comps_spdx_and(expression ${spdx_${purl}})
    num_comps_sbom_licence(licences "${expression}" concluded)
    num_comps_json_string(ref "${purl}")
    num_comps_json_string(source "${source_${purl}}")
    num_comps_json_string(version "${version_${purl}}")
    list(JOIN "parts_${purl}" ", " parts)
    num_comps_sbom_add(doc "{\"type\": \"library\", \"bom-ref\": ${ref}, \"name\": ${source},
    \"version\": ${version}, \"purl\": ${ref}, \"licenses\": ${licences}, \"components\": [${parts}]}"
                       components)
    list(APPEND refs "${ref}")
  endforeach()
  # num_comps depends on each source package; so does the distribution,
  # whose packages they are, as scanners read an SBOM's operating system.
  list(JOIN refs ", " depends_on)
  num_comps_json_string(app_ref "${arg_NAME}")
  foreach(root IN ITEMS "${app_ref}" "${os_ref}")
    num_comps_sbom_add(doc "{\"ref\": ${root}, \"dependsOn\": [${depends_on}]}" dependencies)
  endforeach()
  foreach(ref IN LISTS refs)
    num_comps_sbom_add(doc "{\"ref\": ${ref}, \"dependsOn\": []}" dependencies)
  endforeach()

  # The serial number names this content: a name-based UUID of the
  # document as it is without one.
  string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 TYPE SHA1 NAME "${doc}")
  string(JSON doc SET "${doc}" serialNumber "\"urn:uuid:${serial}\"")
  set(${out} "${doc}" PARENT_SCOPE)
endfunction()
