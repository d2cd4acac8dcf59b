# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The distribution num_comps is packaged on, from its os-release file: the
# namespace of the package URLs that name the libraries it links, and the
# operating-system component of the SBOM, which is what scanners match
# security data by. Whatever the file holds ends up inside package URLs and
# JSON, so it is read by os-release(5)'s own grammar and only values that
# are safe there come out: anything else stops packaging, naming the file.
#
# num_comps_os_release(<out> [FILE <path>])
# reads FILE, else /etc/os-release, else /usr/lib/os-release, and sets
#   <out>_ID              os-release's ID
#   <out>_VERSION_ID      os-release's VERSION_ID, empty where it has none
#                         (rolling releases, such as Debian sid)
#   <out>_NOTE            a one-line note for a status message where
#                         VERSION_ID is empty, else empty
#   <out>_PURL_NAMESPACE  the namespace of the distribution's package URLs
#   <out>_OS_NAME         the name of the SBOM's operating-system component
#   <out>_DISTRO          the package URLs' distro qualifier, ID-VERSION_ID,
#                         empty where VERSION_ID is
#
# The function's table lists, for each distribution it knows, what package
# URLs and scanners call it; any other stops packaging.
#
# The namespace is the vendor (the package-url project's deb and rpm type
# definitions: "debian", "ubuntu", "fedora", "opensuse"). Red Hat's own
# security data names its packages pkg:rpm/redhat/ (Red Hat Product
# Security's purl guidelines); for the other families, the namespaces that
# trivy writes (OSType.PurlNamespace in trivy's pkg/fanal/types/const.go):
# "suse" for SLES, "opensuse" for both openSUSEs, its family name otherwise.
#
# The OS name is trivy's OS family (the constants of the same const.go):
# trivy's CycloneDX decoder (pkg/sbom/io/decode.go) takes the
# operating-system component's name as the family as it is, so only that
# spelling finds the family's security data. openSUSE 42 said ID=opensuse,
# which trivy reads as Leap (pkg/fanal/analyzer/os/release/release.go).
# grype disagrees for RHEL: it reads an operating system by its os-release
# ID (IDMapping in grype's grype/distro/type.go, "rhel"), and so would not
# know "redhat" there; trivy is followed. grype does match the distro
# qualifier, which it also reads by os-release ID (distroFromPURL), so that
# qualifier keeps the ID: rhel-9.4, almalinux-9.4.

# The function runs under the policies it was defined with, whatever the
# includer's (none at all under cmake -P): with these, a quoted string is
# never taken for a variable's name.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
function(num_comps_os_release out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE" "")
  if(DEFINED arg_FILE)
    set(file "${arg_FILE}")
  elseif(EXISTS /etc/os-release)
    # os-release(5): /etc/os-release, if it exists, is used exclusively.
    set(file /etc/os-release)
  else()
    set(file /usr/lib/os-release)
  endif()
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "There is no os-release file ${file}, so the SBOM could not say which "
      "distribution's packages num_comps was linked from.")
  endif()
  file(READ "${file}" text)

  # os-release(5): one shell variable assignment a line, comments ("#")
  # and blank lines, and no other shell feature. The value is one word:
  # single-quoted (no escapes); double-quoted, where "$", quotes, backslash
  # and backtick are escaped with a backslash, as a shell reads them; or
  # bare, without the characters a shell would act on. Nothing may follow
  # it but blanks, which a shell drops too; quoted strings may not be
  # joined. The file is taken line by line, never as a CMake list, so that
  # a ";" or "[" in a value splits nothing.
  set(blank "[ \t]*")
  set(id "")
  set(version "")
  set(number 0)
  while(NOT text STREQUAL "")
    math(EXPR number "${number} + 1")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${text}" ${end} -1 text)
    endif()
    if(line MATCHES "^${blank}(#.*)?$")
      continue()
    endif()
    if(NOT line MATCHES "^${blank}([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
      message(FATAL_ERROR "${file}:${number} is not a variable assignment, as os-release(5) "
        "asks of every line that is not a comment or blank: ${line}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(word "${CMAKE_MATCH_2}")
    if(word MATCHES "^'([^']*)'${blank}$")
      set(value "${CMAKE_MATCH_1}")
    elseif(word MATCHES "^\"(([^\"\\$`]|\\\\.)*)\"${blank}$")
      string(REGEX REPLACE "\\\\([$\"\\`])" "\\1" value "${CMAKE_MATCH_1}")
    elseif(word MATCHES "^([^ \t\"'\\$`|&;<>()~]*)${blank}$")
      set(value "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${file}:${number} assigns ${name} a value that os-release(5) does "
        "not allow (one word, quoted where it holds anything a shell would act on, its \"$\", "
        "quotes, backslashes and backticks escaped within double quotes): ${line}")
    endif()
    # A name given twice: the later one counts, as in a shell.
    if(name STREQUAL "ID")
      set(id "${value}")
    elseif(name STREQUAL "VERSION_ID")
      set(version "${value}")
    endif()
  endwhile()

  # The characters os-release(5) allows in ID, which need no quoting in a
  # package URL or JSON. VERSION_ID may hold upper case too: os-release(5)
  # asks for lower case, but upper case is as safe, and refusing it would
  # stop packaging for nothing.
  if(id STREQUAL "")
    message(FATAL_ERROR "${file} names no distribution (ID), so the SBOM could not say whose "
      "packages num_comps was linked from, and no scanner could match them.")
  endif()
  if(NOT id MATCHES "^[a-z0-9._-]+$")
    message(FATAL_ERROR "${file} gives ID=${id}, which holds characters other than the a-z, "
      "0-9, \".\", \"_\" and \"-\" that os-release(5) allows, and cannot go into a package URL.")
  endif()
  if(NOT version MATCHES "^[A-Za-z0-9._-]*$")
    message(FATAL_ERROR "${file} gives VERSION_ID=${version}, which holds characters other than "
      "the letters, digits, \".\", \"_\" and \"-\" that os-release(5) allows, and cannot go into "
      "a package URL.")
  endif()

  # One row a distribution: ID, namespace, OS name (see the top of this
  # file). A distribution not here stops packaging: another's names would
  # be a guess, and one that no scanner knows, its ID, matches nothing.
  set(families
    "debian debian debian"
    "ubuntu ubuntu ubuntu"
    "fedora fedora fedora"
    "centos centos centos"
    "rocky rocky rocky"
    "photon photon photon"
    "azurelinux azurelinux azurelinux"
    "mariner cbl-mariner cbl-mariner"
    "rhel redhat redhat"
    "almalinux alma alma"
    "ol oracle oracle"
    "amzn amazon amazon"
    "sles suse sles"
    "opensuse-leap opensuse opensuse-leap"
    "opensuse-tumbleweed opensuse opensuse-tumbleweed"
    "opensuse opensuse opensuse-leap")
  set(namespace "")
  foreach(row IN LISTS families)
    string(REPLACE " " ";" row "${row}")
    list(GET row 0 family_id)
    if(family_id STREQUAL id)
      list(GET row 1 namespace)
      list(GET row 2 os_name)
    endif()
  endforeach()
  if(namespace STREQUAL "")
    message(FATAL_ERROR "${file} gives ID=${id}, a distribution whose package URL namespace "
      "and scanners' name this packaging does not know, so the SBOM could name its packages "
      "only by a guess that no scanner would match. Add a row for it to "
      "packaging/cpack/os_release.cmake once the package-url project and the scanners "
      "name it.")
  endif()
  set(distro "")
  set(note "")
  if(version STREQUAL "")
    string(CONCAT note "${file} gives no VERSION_ID: the SBOM names ${os_name} without its "
      "release, and scanners may not match its packages to that release's security data")
  else()
    set(distro "${id}-${version}")
  endif()
  set(${out}_ID "${id}" PARENT_SCOPE)
  set(${out}_VERSION_ID "${version}" PARENT_SCOPE)
  set(${out}_NOTE "${note}" PARENT_SCOPE)
  set(${out}_PURL_NAMESPACE "${namespace}" PARENT_SCOPE)
  set(${out}_OS_NAME "${os_name}" PARENT_SCOPE)
  set(${out}_DISTRO "${distro}" PARENT_SCOPE)
endfunction()
cmake_policy(POP)
