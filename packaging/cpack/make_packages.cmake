# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Run by cpack (CPACK_EXTERNAL_PACKAGE_SCRIPT) once it has installed each
# component, stripped, into ${CPACK_TEMPORARY_DIRECTORY}/<component>.
# Reads the staged components and the CPACK_NUM_COMPS_ values
# (handoff.cmake). Produces, in cpack's output directory, the SBOM and each
# package this build makes: it says what the binary holds (records.cmake,
# and the steps that declare the records), lays out a tree for each
# package, sets the modes
# and times of all of them in one step, and packs each with the format's
# own tool. Paths only ever reach the tools as whole arguments, never
# through a shell or a glob, so the build tree may be anywhere.
include(${CMAKE_CURRENT_LIST_DIR}/archive.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../text.cmake)
num_comps_tool_environment(${CPACK_TOPLEVEL_DIRECTORY})

set(stage ${CPACK_TEMPORARY_DIRECTORY})
set(work ${CPACK_TOPLEVEL_DIRECTORY})
foreach(line IN LISTS CPACK_NUM_COMPS_LEFT_OUT)
  message(STATUS "Left out the ${line}")
endforeach()
set(built "")

# What the binary holds, a record a library file (records.cmake), and
# each thing the packages say of it, made from those records: the .deb's
# fields, the .rpm's License, the licence texts and notice that travel
# with the binary, and the SBOM, which goes beside the packages.
include(${CMAKE_CURRENT_LIST_DIR}/os_release.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/records.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/elf.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/declarations.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/sbom.cmake)
set(binary ${stage}/program/${CPACK_NUM_COMPS_BINDIR}/num_comps)
num_comps_os_release(os)
if(os_NOTE)
  message(STATUS "${os_NOTE}")
endif()
set(objects ${stage}/linkmap/${CPACK_NUM_COMPS_OBJECTS})
if(NOT EXISTS ${objects})
  message(FATAL_ERROR "No list of num_comps's own objects at ${objects}: the link map cannot "
    "be told apart from what the linker added. Build num_comps again before running cpack.")
endif()
file(STRINGS ${objects} objects)
num_comps_records(records MAP ${stage}/linkmap/${CPACK_NUM_COMPS_LINKMAP}
  BUILD_DIR ${CPACK_NUM_COMPS_BUILD_DIR} OBJECTS ${objects} BINARY ${binary}
  NAMESPACE ${os_PURL_NAMESPACE} DISTRO "${os_DISTRO}")
num_comps_elf_architecture(arch ${binary})
num_comps_rpm_license(rpm_license ${CPACK_NUM_COMPS_LICENCE} "${records}")
num_comps_licence_files(licence ${stage}/licence/${CPACK_NUM_COMPS_DOCDIR}/LICENSE "${records}")
num_comps_notice(libraries "${records}" "${licence_NAMES}"
                 ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-linked-sources.tar
                 "${CPACK_PACKAGE_CONTACT}")
if(libraries)
  set(licence ${CPACK_NUM_COMPS_LICENCE})
  # How to run num_comps with another C library, as the LGPL provides.
  if(records_DIRECT)
    set(relink "num_comps loads the system's C library each time it starts; to run it
with another, build it from its source release,
${CPACK_SOURCE_PACKAGE_FILE_NAME}.tar.gz, against that library:

  cmake -S . -B build -DNUM_COMPS_STATIC=OFF && cmake --build build")
  else()
    set(relink "To relink num_comps with another C library, build it from its source
release, ${CPACK_SOURCE_PACKAGE_FILE_NAME}.tar.gz, against that library:

  cmake -S . -B build && cmake --build build

or link it dynamically, so that it loads the system's C library when it
starts:

  cmake -S . -B build -DNUM_COMPS_STATIC=OFF && cmake --build build")
  endif()
  # The .deb keeps num_comps's licence in Debian's copyright file; the
  # other packages beside the notice, as LICENSE.
  set(own_text LICENSE)
  num_comps_fill(${CMAKE_CURRENT_LIST_DIR}/notice.in ${work}/NOTICE)
  set(own_text copyright)
  num_comps_fill(${CMAKE_CURRENT_LIST_DIR}/notice.in ${work}/debian/NOTICE)
  list(APPEND licence_NAMES NOTICE)
  list(APPEND licence_PATHS ${work}/NOTICE)
endif()
# The tools that read the system to make the SBOM: CMake, and the package
# managers that named the records' packages.
set(tools "cmake ${CMAKE_VERSION}")
num_comps_records_where(all "${records}" "" "")
set(managers "")
foreach(i IN LISTS all)
  string(JSON manager GET "${records}" ${i} manager)
  list(APPEND managers ${manager})
endforeach()
foreach(pair IN ITEMS "deb|dpkg-query" "rpm|rpm")
  string(REGEX MATCH "^(.*)\\|(.*)$" _ "${pair}")
  set(tool ${CMAKE_MATCH_2})
  if(CMAKE_MATCH_1 IN_LIST managers)
    execute_process(COMMAND ${tool} --version OUTPUT_VARIABLE said COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "[0-9][0-9.]*[0-9]" version "${said}")
    list(APPEND tools "${tool} ${version}")
  endif()
endforeach()
num_comps_sbom(sbom NAME ${CPACK_PACKAGE_NAME} VERSION ${CPACK_PACKAGE_VERSION} BINARY ${binary}
  LICENCE ${CPACK_NUM_COMPS_LICENCE} SUPPLIER "${CPACK_PACKAGE_CONTACT}"
  OS_NAME ${os_OS_NAME} OS_VERSION "${os_VERSION_ID}" RECORDS "${records}" TOOLS ${tools})
set(sbom_file ${work}/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}.cdx.json)
file(WRITE ${sbom_file} "${sbom}\n")
list(APPEND built ${sbom_file})

# Copies the files <paths> into the directory <dir>, each under its name
# in <names>, but for those named in <except>.
function(copy_licences dir names paths except)
  foreach(name path IN ZIP_LISTS names paths)
    if(NOT name IN_LIST except)
      file(COPY_FILE ${path} ${dir}/${name})
    endif()
  endforeach()
endfunction()

# The tarball unpacks to one directory holding bin/ and share/, for
# /usr/local or a home directory.
if("TGZ" IN_LIST CPACK_NUM_COMPS_PACKAGES)
  set(tgz_tree ${work}/tgz)
  file(REMOVE_RECURSE ${tgz_tree})
  file(COPY ${stage}/program/ DESTINATION ${tgz_tree}/${CPACK_PACKAGE_FILE_NAME})
  file(MAKE_DIRECTORY ${tgz_tree}/${CPACK_PACKAGE_FILE_NAME}/${CPACK_NUM_COMPS_DOCDIR})
  copy_licences(${tgz_tree}/${CPACK_PACKAGE_FILE_NAME}/${CPACK_NUM_COMPS_DOCDIR}
                "${licence_NAMES}" "${licence_PATHS}" "")
endif()

# The .deb installs under /usr, with Debian's forms of the licence and the
# changelog, and its control files beside them.
if("DEB" IN_LIST CPACK_NUM_COMPS_PACKAGES)
  set(deb_tree ${work}/deb)
  file(REMOVE_RECURSE ${deb_tree})
  file(COPY ${stage}/program/ ${stage}/debian/ DESTINATION ${deb_tree}/usr)
  # Debian's copyright file speaks for num_comps's own code; what the
  # linker copied in is told by the notice, beside it with the texts it
  # names.
  if(libraries)
    set(deb_doc ${deb_tree}/usr/${CPACK_NUM_COMPS_DATAROOTDIR}/doc/${CPACK_DEBIAN_PACKAGE_NAME})
    copy_licences(${deb_doc} "${licence_NAMES}" "${licence_PATHS}" "LICENSE;NOTICE")
    file(COPY_FILE ${work}/debian/NOTICE ${deb_doc}/NOTICE)
  endif()

  # Installed-Size by dpkg-gencontrol's rule: each file's size in KiB,
  # rounded up, and 1 for each directory, the top one included. A
  # directory's own size is not read: ext4 and tmpfs report different ones.
  execute_process(COMMAND find . -type d -printf "1024\\n" -o -type f -printf "%s\\n"
                  WORKING_DIRECTORY ${deb_tree} OUTPUT_VARIABLE sizes COMMAND_ERROR_IS_FATAL ANY)
  string(STRIP "${sizes}" sizes)
  string(REPLACE "\n" ";" sizes "${sizes}")
  set(installed_size 0)
  foreach(size IN LISTS sizes)
    math(EXPR installed_size "${installed_size} + (${size} + 1023) / 1024")
  endforeach()
  file(MAKE_DIRECTORY ${deb_tree}/DEBIAN)
  run(find usr -type f -exec md5sum {} + COMMAND sort
      WORKING_DIRECTORY ${deb_tree} OUTPUT_FILE ${deb_tree}/DEBIAN/md5sums)

  num_comps_debian_fields(deb_fields "${records}")
  if(records_DIRECT)
    num_comps_debian_depends(depends "${records_DIRECT}" "${records_NEEDS}" "${records_SYMBOLS}")
    string(APPEND deb_fields "Depends: ${depends}\n")
  endif()
  num_comps_fill(${CMAKE_CURRENT_LIST_DIR}/control.in ${deb_tree}/DEBIAN/control)
endif()

# The .rpm installs under /usr too, with the licence where Fedora and
# openSUSE keep licences.
if("RPM" IN_LIST CPACK_NUM_COMPS_PACKAGES)
  set(rpm_tree ${work}/rpm)
  set(licensedir /usr/${CPACK_NUM_COMPS_DATAROOTDIR}/licenses/${CPACK_PACKAGE_NAME})
  file(REMOVE_RECURSE ${rpm_tree})
  file(COPY ${stage}/program/ DESTINATION ${rpm_tree}/usr)
  file(MAKE_DIRECTORY ${rpm_tree}${licensedir})
  copy_licences(${rpm_tree}${licensedir} "${licence_NAMES}" "${licence_PATHS}" "")
  set(rpm_licences "")
  foreach(name IN LISTS licence_NAMES)
    string(APPEND rpm_licences "%license ${licensedir}/${name}\n")
  endforeach()
  # rpm expands macros everywhere in num_comps.spec, its texts too: each "%" of
  # a text is written "%%", so that the package says it as it was written.
  foreach(text IN ITEMS CPACK_NUM_COMPS_RPM_SUMMARY CPACK_NUM_COMPS_DESCRIPTION
                        CPACK_NUM_COMPS_RPM_CHANGELOG CPACK_PACKAGE_CONTACT)
    string(REPLACE "%" "%%" rpm_${text} "${${text}}")
  endforeach()
  # rpm reads what a binary needs from the binary itself; a static one
  # needs nothing, though rpm would still ask for a loader's hash style.
  if(records_DIRECT)
    set(rpm_autoreq yes)
  else()
    set(rpm_autoreq no)
  endif()
  num_comps_fill(${CMAKE_CURRENT_LIST_DIR}/num_comps.spec.in ${work}/num_comps.spec)
endif()

normalise(${work})

if("TGZ" IN_LIST CPACK_NUM_COMPS_PACKAGES)
  targz(${tgz_tree} ${CPACK_PACKAGE_FILE_NAME} ${work}/${CPACK_PACKAGE_FILE_NAME}.tar.gz)
  list(APPEND built ${work}/${CPACK_PACKAGE_FILE_NAME}.tar.gz)
endif()

# dpkg-deb sorts the members itself and writes its ar members 0644. One xz
# thread, because threaded xz writes other bytes, and the number of threads
# would follow the processors the builder has.
if("DEB" IN_LIST CPACK_NUM_COMPS_PACKAGES)
  set(deb ${work}/${CPACK_DEBIAN_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${arch_DEB}.deb)
  run(dpkg-deb --root-owner-group --threads-max=1 --build ${deb_tree} ${deb} OUTPUT_QUIET)
  list(APPEND built ${deb})
endif()

# rpmbuild only wraps the tree as it is: num_comps.spec has no scripts and
# --noclean drops rpm's own %clean, so no path goes through a shell; and
# everything rpm would keep in the home directory (its database, its
# temporary files) stays in the build tree. rpm reads "%" in a definition
# as a macro; "%%" is a plain one.
if("RPM" IN_LIST CPACK_NUM_COMPS_PACKAGES)
  set(rpm_options "")
  foreach(macro IN ITEMS "_topdir ${work}/rpmbuild" "_rpmdir ${work}" "_rpmfilename built.rpm"
                         "_dbpath ${work}/rpmdb" "_tmppath $ENV{TMPDIR}")
    string(REPLACE "%" "%%" macro "${macro}")
    list(APPEND rpm_options --define "${macro}")
  endforeach()
  run(rpmbuild -bb --quiet --noclean --target ${arch_RPM} --buildroot ${rpm_tree} ${rpm_options}
      ${work}/num_comps.spec)
  # rpm takes a file name to query as a glob, so the package comes on stdin.
  execute_process(COMMAND rpm -qp ${rpm_options} --queryformat "%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm" -
                  INPUT_FILE ${work}/built.rpm OUTPUT_VARIABLE rpm COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${work}/built.rpm ${work}/${rpm})
  list(APPEND built ${work}/${rpm})
endif()

set(CPACK_EXTERNAL_BUILT_PACKAGES ${built})
