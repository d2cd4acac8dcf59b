# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The SBOM, CycloneDX 1.6: num_comps as the binary ships (stripped); the
# distribution, as an operating-system component, which is how scanners
# know whose security data to match; and each component num_comps was
# linked with, statically or at run time, in the distribution's namespace.
# Its time and serial number come from SOURCE_DATE_EPOCH and the binary,
# so that one build gives the same bytes whoever makes it.
#
# num_comps_sbom(<out>) sets <out> to the JSON document. It is called by
# num_comps_declarations (declarations.cmake), as the last step of that
# function, and reads what it has found: arg_BINARY, os_ID and
# os_VERSION_ID; for each of its sources, VERSION_, PURL_, linked_ and
# licence_<source>_SPDX; and the runtime lists.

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

# Appends <json> to the array <array> of the document in the variable <doc>.
function(num_comps_sbom_add doc array json)
  string(JSON n LENGTH "${${doc}}" ${array})
  string(JSON ${doc} SET "${${doc}}" ${array} ${n} "${json}")
  set(${doc} "${${doc}}" PARENT_SCOPE)
endfunction()

macro(num_comps_sbom out)
  file(SHA256 ${arg_BINARY} binary_sha256)
  string(TIMESTAMP timestamp "%Y-%m-%dT%H:%M:%SZ" UTC)
  string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 TYPE SHA1
         NAME "${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION} ${binary_sha256}")
  set(${out} "{\"bomFormat\": \"CycloneDX\", \"specVersion\": \"1.6\", \"version\": 1,
  \"serialNumber\": \"urn:uuid:${serial}\",
  \"metadata\": {\"timestamp\": \"${timestamp}\", \"component\": {
    \"type\": \"application\", \"bom-ref\": \"${CPACK_PACKAGE_NAME}\", \"name\": \"${CPACK_PACKAGE_NAME}\",
    \"version\": \"${CPACK_PACKAGE_VERSION}\", \"licenses\": [{\"license\": {\"id\": \"MIT\"}}],
    \"hashes\": [{\"alg\": \"SHA-256\", \"content\": \"${binary_sha256}\"}]}},
  \"components\": [], \"dependencies\": []}")

  set(os_ref "os:${os_ID}")
  set(os_version "")
  if(os_VERSION_ID)
    string(APPEND os_ref "-${os_VERSION_ID}")
    set(os_version ", \"version\": \"${os_VERSION_ID}\"")
  endif()
  num_comps_sbom_add(${out} components "{\"type\": \"operating-system\", \"bom-ref\": \"${os_ref}\", \"name\": \"${os_ID}\"${os_version}}")
  set(refs "")
  foreach(source IN LISTS sources)
    properties(props linking static ${linked_${source}})
    quote(ref "${PURL_${source}}")
    list(APPEND refs "${ref}")
    num_comps_sbom_add(${out} components "{\"type\": \"library\", \"bom-ref\": ${ref}, \"name\": \"${source}\",
    \"version\": \"${VERSION_${source}}\", \"purl\": ${ref},
    \"licenses\": [{\"expression\": \"${licence_${source}_SPDX}\"}], \"properties\": ${props}}")
  endforeach()
  foreach(package version arch source licence IN ZIP_LISTS runtime runtime_versions runtime_arches
                                                  runtime_sources runtime_licences)
    purl_part(name "${package}")
    purl_part(quoted "${version}")
    set(purl "pkg:deb/${os_ID}/${name}@${quoted}?arch=${arch}${distro}")
    list(APPEND refs "\"${purl}\"")
    properties(props linking dynamic source "${source}")
    num_comps_sbom_add(${out} components "{\"type\": \"library\", \"bom-ref\": \"${purl}\", \"name\": \"${package}\",
    \"version\": \"${version}\", \"purl\": \"${purl}\",
    \"licenses\": [{\"expression\": \"${licence}\"}], \"properties\": ${props}}")
  endforeach()
  # num_comps depends on each library; so does the distribution, whose
  # packages they are, as scanners read an SBOM's operating system.
  list(JOIN refs ", " depends_on)
  foreach(root IN ITEMS "${CPACK_PACKAGE_NAME}" "${os_ref}")
    num_comps_sbom_add(${out} dependencies "{\"ref\": \"${root}\", \"dependsOn\": [${depends_on}]}")
  endforeach()
  foreach(ref IN LISTS refs)
    num_comps_sbom_add(${out} dependencies "{\"ref\": ${ref}, \"dependsOn\": []}")
  endforeach()
endmacro()
