# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Which package a file came from, as the system's package manager says:
# dpkg where it owns the file, else rpm. Nothing here is written by hand;
# a file that neither owns is reported as untraced, for the caller to
# refuse.
include(${CMAKE_CURRENT_LIST_DIR}/licences.cmake)
#
# num_comps_trace(<out> <file> <purl namespace> <purl distro qualifier>)
# sets <out>_FOUND (YES or NO) and, when found:
#   <out>_PACKAGE    the binary package that owns the file
#   <out>_SOURCE     the source package it was built from
#   <out>_VERSION    that source package's version
#   <out>_MANAGER    deb or rpm
#   <out>_WHERE      where the package states its licence
#   <out>_STATEMENT  what it states there: the copyright file, or the tag
#   <out>_PURL       the source package's package URL
#   <out>_FETCH      the command that fetches that source

# Debian 12 registers some files under /lib, others under /usr/lib, and
# links often name them through the other, or through "..": ask for the
# path as given, then as it really is, then in the other half of a merged
# /usr. num_comps_dpkg_owner(<out> <file>) sets <out> to the package that
# owns the file, or to "" where none does, and <out>_PATH to the path it
# is registered under. A file whose owner cannot be told stops
# packaging: a path that dpkg-divert moved another package's file to or
# from, or one that packages of different names each claim.
function(num_comps_dpkg_owner out file)
  file(REAL_PATH "${file}" real)
  set(${out} "" PARENT_SCOPE)
  foreach(path IN ITEMS "${file}" "${real}")
    string(REGEX REPLACE "^/usr/" "/" root "${path}")
    foreach(try IN ITEMS "${path}" "${root}" "/usr${root}")
      execute_process(COMMAND dpkg-query --search "${try}" OUTPUT_VARIABLE owners
                      RESULT_VARIABLE failed ERROR_QUIET)
      # "package[:arch][, package...]: path", after any diversion lines.
      string(REGEX MATCH "(^|\n)([^:,\n ]+)(:[a-z0-9]+)?((, [^\n]*)?): [^\n]*(\n|$)" line "${owners}")
      if(failed OR NOT CMAKE_MATCH_2)
        continue()
      endif()
      set(owner "${CMAKE_MATCH_2}")
      string(REGEX MATCHALL ", [^:,]+" others "${CMAKE_MATCH_4}")
      list(TRANSFORM others REPLACE "^, " "")
      list(REMOVE_ITEM others "${owner}")
      if(owners MATCHES "(^|\n)(local )?diversion (by [^ \n]+ )?(from|to): ")
        message(FATAL_ERROR "${file} is diverted by dpkg-divert:\n${owners}so the file at that "
          "path is not the one ${owner} installed, and what num_comps holds of it cannot be "
          "traced. Link with the file its package installed.")
      elseif(others)
        list(JOIN others ", " others)
        message(FATAL_ERROR "${file} is claimed by ${owner} and by ${others}, so which package "
          "num_comps holds it from cannot be told.")
      endif()
      set(${out} "${owner}" PARENT_SCOPE)
      set(${out}_PATH "${try}" PARENT_SCOPE)
      return()
    endforeach()
  endforeach()
endfunction()

# num_comps_dpkg_unchanged(<package> <file> <path>) stops packaging
# unless <file>, registered as <path>, is the file <package> installed,
# by the checksum dpkg keeps of it: a file replaced or edited by hand
# is not what the package's source and licence describe. dpkg keeps
# checksums of regular files only, so a path that is a link (the
# loader's /lib64/ld-linux-x86-64.so.2) is checked by the file it leads
# to, under either half of a merged /usr.
function(num_comps_dpkg_unchanged package file path)
  execute_process(COMMAND dpkg-query --control-path ${package} md5sums OUTPUT_VARIABLE lists
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${file}" real)
  string(REGEX REPLACE "^/(usr/)?" "" root "${real}")
  set(names "${path}" "${real}" "/${root}" "/usr/${root}")
  list(TRANSFORM names REPLACE "^/" "")
  set(kept "")
  string(REPLACE "\n" ";" lists "${lists}")
  foreach(list IN LISTS lists)
    if(EXISTS "${list}")
      file(STRINGS "${list}" lines)
      foreach(line IN LISTS lines)
        if(kept STREQUAL "" AND line MATCHES "^([0-9a-f]+)  (.*)$")
          list(FIND names "${CMAKE_MATCH_2}" listed)
          if(listed GREATER -1)
            set(kept "${CMAKE_MATCH_1}")
          endif()
        endif()
      endforeach()
    endif()
  endforeach()
  num_comps_as_kept("${file}" ${package} dpkg MD5 "${kept}" "apt-get install --reinstall")
endfunction()

# num_comps_rpm_unchanged(<package> <file>) stops packaging unless
# <file> is the file <package> installed, by the digest rpm keeps of it,
# as num_comps_dpkg_unchanged does with dpkg's.
function(num_comps_rpm_unchanged package file)
  execute_process(COMMAND rpm -qf --queryformat "%{FILEDIGESTALGO}\n[%{FILEDIGESTS} %{FILENAMES}\n]"
                  "${file}" OUTPUT_VARIABLE lines ERROR_QUIET)
  # rpm's numbers for its digest algorithms; packages older than the tag
  # keep MD5.
  string(REGEX MATCH "^[^\n]*" algorithm "${lines}")
  set(hash MD5)
  foreach(pair IN ITEMS 2:SHA1 8:SHA256 9:SHA384 10:SHA512 11:SHA224)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 number)
    if(algorithm STREQUAL number)
      list(GET pair 1 hash)
    endif()
  endforeach()
  file(REAL_PATH "${file}" real)
  set(kept "")
  foreach(path IN ITEMS "${file}" "${real}")
    string(FIND "${lines}\n" " ${path}\n" at)
    if(kept STREQUAL "" AND at GREATER 0)
      string(SUBSTRING "${lines}" 0 ${at} before)
      string(REGEX MATCH "\n([0-9a-f]*)$" _ "\n${before}")
      set(kept "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  num_comps_as_kept("${file}" ${package} rpm ${hash} "${kept}" "dnf reinstall")
endfunction()

# num_comps_as_kept(<file> <package> <manager> <hash> <kept> <reinstall>)
# stops packaging unless the <hash> of <file> is <kept>, the one that
# <manager> keeps of it for <package> ("" where it keeps none); the stop
# says to reinstall it with the command <reinstall>.
function(num_comps_as_kept file package manager hash kept reinstall)
  file(${hash} "${file}" now)
  if(NOT kept STREQUAL now)
    if(kept STREQUAL "")
      set(kept "none, so it cannot be checked")
    endif()
    message(FATAL_ERROR "${file} is not the file ${package} installed: its ${hash} is ${now}, "
      "and the one ${manager} keeps for it is ${kept}. A file replaced or edited by hand is not "
      "what that package's source and licence describe. Reinstall it (${reinstall} ${package}), "
      "link num_comps again, then package it.")
  endif()
endfunction()

# A package URL's name or version, percent-encoded as package URLs ask.
function(num_comps_purl_part out value)
  foreach(pair IN ITEMS "%|%25" "+|%2B" ":|%3A" "/|%2F" "@|%40" "?|%3F" "#|%23" " |%20")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(REPLACE "${from}" "${to}" value "${value}")
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(num_comps_trace out file namespace distro)
  set(${out}_FOUND NO PARENT_SCOPE)
  num_comps_dpkg_owner(package "${file}")
  if(package)
    num_comps_dpkg_unchanged(${package} "${file}" "${package_PATH}")
    execute_process(COMMAND dpkg-query --show
      "--showformat=\${source:Package}\n\${source:Version}\n\${Built-Using}\n" ${package}
      OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "^([^\n]*)\n([^\n]*)\n([^\n]*)" _ "${fields}")
    set(source "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")
    set(built_using "${CMAKE_MATCH_3}")
    # A cross toolchain's packages (libc6-dev-i386-cross and the like) are
    # repacked from the builds of the source packages that their
    # Built-Using names (glibc, and gcc-12 and binutils that built it):
    # the file holds the one whose reviewed row covers it. Its licence
    # statement is still read from the package that ships the file.
    if(package MATCHES "-cross$" AND built_using)
      string(REGEX MATCHALL "[^ ,]+ \\(= [^)]+\\)" built_using "${built_using}")
      set(holds "")
      foreach(relation IN LISTS built_using)
        string(REGEX MATCH "^([^ ]+) \\(= ([^)]+)\\)$" _ "${relation}")
        num_comps_licence_row_of(row "${file}" "${CMAKE_MATCH_1}")
        if(NOT row STREQUAL "")
          list(APPEND holds "${relation}")
        endif()
      endforeach()
      list(LENGTH holds n)
      if(NOT n EQUAL 1)
        list(JOIN built_using ", " built_using)
        message(FATAL_ERROR "${file} comes from ${package}, a cross toolchain's package built "
          "with ${built_using}, and ${n} of those have a reviewed row for it, so which one the "
          "file holds cannot be told.")
      endif()
      string(REGEX MATCH "^([^ ]+) \\(= ([^)]+)\\)$" _ "${holds}")
      set(source "${CMAKE_MATCH_1}")
      set(version "${CMAKE_MATCH_2}")
    endif()
    set(where /usr/share/doc/${package}/copyright)
    set(statement "")
    if(EXISTS "${where}")
      file(READ "${where}" statement)
    endif()
    set(manager deb)
    set(arch source)
    set(fetch "apt-get source ${source}=${version}")
  else()
    # rpm reads a file name to query as a glob; a library's path has none.
    # It answers once for each package that owns the file.
    execute_process(COMMAND rpm -qf --queryformat "%{SOURCERPM}\n%{NAME}\n%{LICENSE}\n" "${file}"
                    OUTPUT_VARIABLE fields RESULT_VARIABLE failed ERROR_QUIET)
    string(REGEX MATCHALL "[^\n]*\n[^\n]*\n[^\n]*\n" owners "${fields}")
    if(failed OR NOT owners)
      return()
    endif()
    set(names "")
    foreach(owner IN LISTS owners)
      string(REGEX MATCH "\n([^\n]*)\n" _ "${owner}")
      list(APPEND names "${CMAKE_MATCH_1}")
    endforeach()
    list(REMOVE_DUPLICATES names)
    list(LENGTH names n)
    if(n GREATER 1)
      list(JOIN names " and by " names)
      message(FATAL_ERROR "${file} is claimed by ${names}, so which package num_comps holds it "
        "from cannot be told.")
    endif()
    list(GET owners 0 fields)
    if(NOT fields MATCHES "^(.+)-([^-]+-[^-]+)\\.src\\.rpm\n([^\n]+)\n([^\n]+)\n$")
      return()
    endif()
    set(source "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")
    set(package "${CMAKE_MATCH_3}")
    set(statement "${CMAKE_MATCH_4}")
    num_comps_rpm_unchanged(${package} "${file}")
    set(where "rpm's License tag of ${package}")
    set(manager rpm)
    set(arch src)
    set(fetch "dnf download --source ${source}-${version}")
  endif()
  num_comps_purl_part(name "${source}")
  num_comps_purl_part(quoted "${version}")
  set(purl "pkg:${manager}/${namespace}/${name}@${quoted}?arch=${arch}")
  if(distro)
    string(APPEND purl "&distro=${distro}")
  endif()
  foreach(field IN ITEMS package source version manager where statement purl fetch)
    string(TOUPPER ${field} upper)
    set(${out}_${upper} "${${field}}" PARENT_SCOPE)
  endforeach()
  set(${out}_FOUND YES PARENT_SCOPE)
endfunction()
