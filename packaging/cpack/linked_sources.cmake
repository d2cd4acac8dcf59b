# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The exact source of each library that a static num_comps holds, in one
# tarball that a release publishes beside its packages: the LGPL (section 6)
# asks whoever distributes a work linked with the library to accompany it
# with the library's source, and a distribution's archive keeps only its
# current versions, so pointing at the archive is not enough.
#
#   cmake -D SOURCES=<name=version;...> -D MANAGER=deb|rpm -D NAME=<num_comps-VERSION>
#         -D OUT=<dir> -D WORK=<scratch dir> [-D EPOCH=<seconds>] -P linked_sources.cmake
#
# makes OUT/NAME-linked-sources.tar, whose one top directory
# NAME-linked-sources/ holds each source package exactly as the archive
# publishes it (on Debian the .dsc and every file it lists, on an rpm host
# the .src.rpm), and OUT/NAME-linked-sources.tar.sha256 in sha256sum's
# format. Its times are EPOCH, else SOURCE_DATE_EPOCH, so that two runs give
# the same bytes. apt and dnf keep their state in WORK, and nothing else is
# written outside WORK and OUT; any failure leaves no tarball.
cmake_minimum_required(VERSION 3.25)

foreach(arg IN ITEMS SOURCES MANAGER NAME OUT WORK)
  if("${${arg}}" STREQUAL "")
    message(FATAL_ERROR "-D ${arg} is missing: run cmake -D SOURCES=<name=version;...> "
                        "-D MANAGER=deb|rpm -D NAME=<num_comps-VERSION> -D OUT=<dir> "
                        "-D WORK=<scratch dir> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()
if(NOT DEFINED EPOCH)
  set(EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()
if(NOT EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "The tarball's times come from -D EPOCH or SOURCE_DATE_EPOCH, which is "
                      "\"${EPOCH}\": set either to a whole number of seconds since 1970")
endif()
# apt and dnf run in other directories, so they are given absolute paths.
cmake_path(ABSOLUTE_PATH OUT NORMALIZE)
cmake_path(ABSOLUTE_PATH WORK NORMALIZE)
set(top ${NAME}-linked-sources)
set(tarball "${OUT}/${top}.tar")
# A tarball from an earlier run would no longer say what was asked for.
file(REMOVE "${tarball}" "${tarball}.sha256")
# apt's and dnf's messages are read here, and their temporary files stay
# in the scratch directory.
set(ENV{LC_ALL} C)
set(ENV{TMPDIR} "${WORK}/tmp")
file(MAKE_DIRECTORY "${OUT}" "$ENV{TMPDIR}")

# Runs a command in `dir`; sets <out>_FAILED, and <out>_SAID to what it
# printed, so that a failure can be explained rather than shown raw.
function(attempt out dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  set(${out}_FAILED "${failed}" PARENT_SCOPE)
  set(${out}_SAID "${said}" PARENT_SCOPE)
endfunction()

# The files that a .dsc lists, each checked against the SHA-256 and size
# that the .dsc gives, by our own reading rather than dpkg-source's. Sets
# <out>_FILES to their names; stops naming a file that is missing or differs.
function(verify_dsc dsc out)
  cmake_path(GET dsc PARENT_PATH dir)
  cmake_path(GET dsc FILENAME dsc_name)
  file(READ "${dsc}" text)
  if(NOT text MATCHES "\nChecksums-Sha256:[ \t]*\n(( [^\n]*\n)+)")
    message(FATAL_ERROR "${dsc_name} has no Checksums-Sha256 field, so its files cannot be "
                        "checked: the archive gave a broken source package")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${CMAKE_MATCH_1}")
  set(files "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^ ([0-9a-f]+) ([0-9]+) ([^ /]+)$")
      message(FATAL_ERROR "${dsc_name} has a Checksums-Sha256 line that is not "
                          "\"<sha256> <size> <file>\": \"${line}\"")
    endif()
    set(sum ${CMAKE_MATCH_1})
    set(size ${CMAKE_MATCH_2})
    set(file ${CMAKE_MATCH_3})
    if(NOT EXISTS "${dir}/${file}")
      message(FATAL_ERROR "${file}, which ${dsc_name} lists, was not downloaded")
    endif()
    file(SIZE "${dir}/${file}" got_size)
    file(SHA256 "${dir}/${file}" got_sum)
    if(NOT got_size EQUAL size OR NOT got_sum STREQUAL sum)
      message(FATAL_ERROR "${file} is not the file that ${dsc_name} lists: it has "
                          "${got_size} bytes and SHA-256 ${got_sum}, where ${dsc_name} says "
                          "${size} bytes and ${sum}. Remove it from ${dir} and run again; if it "
                          "persists, the archive or a proxy serves a wrong file.")
    endif()
    list(APPEND files ${file})
  endforeach()
  set(${out}_FILES ${files} PARENT_SCOPE)
endfunction()

# Debian: apt, with a configuration of its own in WORK. Its sources are the
# host's `deb` and `deb-src` entries, each made a `deb-src` entry, so that
# it finds sources in the archives that the host installs from, whether or
# not the host asked for their sources; its lists and caches are WORK's.
# The host's hooks on update (AppStream, PackageKit) would write to the
# host's caches, so they are cleared.
function(apt_setup apt out)
  file(REMOVE_RECURSE "${apt}/sources.list.d")
  file(MAKE_DIRECTORY "${apt}/sources.list.d" "${apt}/lists/partial" "${apt}/cache")
  file(WRITE "${apt}/apt.conf" [[
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
]])
  execute_process(COMMAND apt-config shell list Dir::Etc::SourceList/f parts Dir::Etc::SourceParts/d
                  OUTPUT_VARIABLE paths COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "list='([^']*)'" _ "${paths}")
  set(host_list "${CMAKE_MATCH_1}")
  string(REGEX MATCH "parts='([^']*)'" _ "${paths}")
  set(host_parts "${CMAKE_MATCH_1}")
  file(GLOB one_line LIST_DIRECTORIES false "${host_parts}*.list")
  file(GLOB deb822 LIST_DIRECTORIES false "${host_parts}*.sources")
  if(EXISTS "${host_list}")
    list(PREPEND one_line "${host_list}")
  endif()
  # /dev/null first, so that awk never waits on its input when there are
  # no files of a kind.
  execute_process(COMMAND awk [[($1 == "deb" || $1 == "deb-src") { $1 = "deb-src"; if (!seen[$0]++) print }]]
                          /dev/null ${one_line}
                  OUTPUT_FILE "${apt}/sources.list" COMMAND_ERROR_IS_FATAL ANY)
  # deb822 stanzas are kept whole (Signed-By, Enabled and the rest still
  # apply), their Types made deb-src.
  execute_process(COMMAND awk [[
    function flush() { if (source) print stanza; stanza = ""; source = 0 }
    /^[ \t]*$/ { flush(); next }
    tolower($0) ~ /^types:/ {
      n = split(substr($0, 7), types)
      for (i = 1; i <= n; i++) if (types[i] == "deb" || types[i] == "deb-src") source = 1
      $0 = "Types: deb-src"
    }
    { stanza = stanza $0 "\n" }
    END { flush() }]] /dev/null ${deb822}
                  OUTPUT_FILE "${apt}/sources.list.d/host.sources" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${apt}/sources.list" derived)
  file(READ "${apt}/sources.list.d/host.sources" derived_deb822)
  if(derived STREQUAL "" AND derived_deb822 STREQUAL "")
    message(FATAL_ERROR "No deb-src entry could be derived: apt's sources (${host_list}, "
                        "${host_parts}*.list and *.sources) hold no deb entry. Add the "
                        "archive this host installs from to them, and run again.")
  endif()
  set(${out}_SOURCES "${host_list} and ${host_parts}" PARENT_SCOPE)
endfunction()

function(deb_fetch name version dir private hosts)
  attempt(got "${dir}" apt-get ${private} source --only-source --download-only "${name}=${version}")
  if(NOT got_FAILED)
    return()
  endif()
  string(REGEX MATCHALL "(^|\n)E: [^\n]*" errors "${got_SAID}")
  string(REPLACE "\n" "" errors "${errors}")
  list(JOIN errors "\n" errors)
  if(NOT got_SAID MATCHES "Can not find version|Unable to find a source package")
    message(FATAL_ERROR "The archive lists source package ${name} ${version}, but its files "
                        "could not be downloaded. Check the network, a proxy in apt's "
                        "configuration, or the mirror, and run again. apt said:\n${errors}")
  endif()
  attempt(versions "${dir}" apt-cache ${private} showsrc --only-source "${name}")
  string(REGEX MATCHALL "\nVersion: [^\n]+" versions "\n${versions_SAID}")
  list(TRANSFORM versions REPLACE "\nVersion: " "")
  list(JOIN versions ", " versions)
  if(versions STREQUAL "")
    set(versions "no version at all")
  endif()
  message(FATAL_ERROR "The archives that this host installs from (its apt sources in "
                      "${hosts}) have no source package ${name} at version ${version}: they "
                      "have ${versions}. An archive keeps only each release's current versions. "
                      "If the installed version is older, upgrade this host (apt-get update && "
                      "apt-get upgrade) and build again, so that the binary holds a version the "
                      "archive has. If it has left the archive, add a deb-src entry for "
                      "snapshot.debian.org at a date it was current to apt's sources. apt said:\n"
                      "${errors}")
endfunction()

# rpm hosts: dnf, whose download command takes --srpm in dnf5 and --source
# before it, and downloads into the directory it runs in. Not yet run on a
# real rpm host.
function(rpm_fetch name version dir cache)
  find_program(dnf dnf)
  if(NOT dnf)
    message(FATAL_ERROR "Fetching rpm sources needs dnf, which this host lacks: install dnf, "
                        "or make the tarball on the host whose packages the binary was linked from")
  endif()
  attempt(help "${dir}" ${dnf} download --help)
  set(option --source)
  if(help_SAID MATCHES "--srpm")
    set(option --srpm)
  endif()
  execute_process(COMMAND ${dnf} download ${option} "--setopt=cachedir=${cache}" "${name}-${version}"
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  string(REGEX REPLACE "^[0-9]+:" "" bare "${version}")
  set(srpm "${name}-${bare}.src.rpm")
  if(failed OR NOT EXISTS "${dir}/${srpm}")
    message(FATAL_ERROR "dnf could not download ${srpm}: the host's repositories (with their "
                        "source repositories) may no longer carry version ${version}, or the "
                        "network is down. dnf said:\n${said}")
  endif()
  # The digests that the package carries, checked without the keys a host
  # may not have imported.
  attempt(check "${dir}" rpmkeys --checksig --nosignature "${srpm}")
  if(check_FAILED)
    message(FATAL_ERROR "${srpm} does not match its own digests: remove it from ${dir} and "
                        "run again. rpmkeys said:\n${check_SAID}")
  endif()
endfunction()

# Kept between runs: apt and dnf then skip what they already have, and
# every file is checked again anyway. Debian's file names start with the
# source's name, and rpm's too, so all sources share the one directory.
set(download "${WORK}/download")
file(MAKE_DIRECTORY "${download}")
if(MANAGER STREQUAL "deb")
  apt_setup("${WORK}/apt" apt)
  # apt runs in the download directory and is told its paths relative to
  # it ("../", which apt takes as given): WORK's own path, whatever
  # characters it holds, then never passes through a CMake list.
  set(private -c ../apt/apt.conf
              -o Dir::Etc::SourceList=../apt/sources.list
              -o Dir::Etc::SourceParts=../apt/sources.list.d
              -o Dir::State::Lists=../apt/lists
              -o Dir::Cache=../apt/cache)
  message(STATUS "Reading the source indices of ${apt_SOURCES}")
  attempt(update "${download}" apt-get ${private} update)
  if(update_FAILED)
    message(FATAL_ERROR "Could not read the archives' source indices, derived from the "
                        "entries in ${apt_SOURCES}. Check the network, or a proxy in apt's "
                        "configuration, and that each archive publishes sources. "
                        "apt said:\n${update_SAID}")
  endif()
elseif(NOT MANAGER STREQUAL "rpm")
  message(FATAL_ERROR "MANAGER is \"${MANAGER}\": it must be deb or rpm")
endif()

set(tree "${WORK}/tree")
file(REMOVE_RECURSE "${tree}")
file(MAKE_DIRECTORY "${tree}/${top}")
list(REMOVE_DUPLICATES SOURCES)
foreach(source IN LISTS SOURCES)
  if(NOT source MATCHES "^([^=]+)=([^=]+)$")
    message(FATAL_ERROR "\"${source}\" in SOURCES is not <name>=<version>")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(version "${CMAKE_MATCH_2}")
  message(STATUS "Fetching the source of ${name} ${version}")
  if(MANAGER STREQUAL "deb")
    deb_fetch("${name}" "${version}" "${download}" "${private}" "${apt_SOURCES}")
    string(REGEX REPLACE "^[0-9]+:" "" bare "${version}")
    set(dsc "${name}_${bare}.dsc")
    if(NOT EXISTS "${download}/${dsc}")
      message(FATAL_ERROR "apt-get source gave no ${dsc} for ${name} ${version}")
    endif()
    verify_dsc("${download}/${dsc}" listed)
    set(files ${dsc} ${listed_FILES})
  else()
    rpm_fetch("${name}" "${version}" "${download}" "${WORK}/dnf")
    string(REGEX REPLACE "^[0-9]+:" "" bare "${version}")
    set(files "${name}-${bare}.src.rpm")
  endif()
  foreach(file IN LISTS files)
    file(CREATE_LINK "${download}/${file}" "${tree}/${top}/${file}" COPY_ON_ERROR)
  endforeach()
endforeach()

# Names sorted, owners root, modes 0644 and 0755 and times EPOCH, whatever
# the file system, umask or clock said. Written under another name and
# renamed last, so that a failure never leaves a partial tarball.
# --force-local: a colon in the path names no remote host.
execute_process(COMMAND tar --create --force-local "--file=${tarball}.part" --format=gnu
                        --sort=name --owner=root:0 --group=root:0 --mode=a=rX,u+w
                        --mtime=@${EPOCH} "--directory=${tree}" "${top}"
                RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${tarball}.part")
  message(FATAL_ERROR "tar could not write ${tarball}.part")
endif()
file(SHA256 "${tarball}.part" sum)
file(WRITE "${tarball}.sha256.part" "${sum}  ${top}.tar\n")
file(RENAME "${tarball}.part" "${tarball}")
file(RENAME "${tarball}.sha256.part" "${tarball}.sha256")
message(STATUS "Wrote ${tarball}")
