# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Run by the linked_sources target: the sources that must travel with
# this build's binary are those of the libraries whose licence asks for
# it, which their records name with the field Built-Using; those go to
# linked_sources.cmake, at the versions the binary was linked from.
#
#   cmake -D BINARY=<program> -D BUILD_DIR=<where the link ran>
#         -D NAME=<num_comps-VERSION> -D OUT=<dir> -D WORK=<dir>
#         -D RELEASE_EPOCH=<seconds> -P linked_sources_target.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/os_release.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/records.cmake)

num_comps_os_release(os)
file(STRINGS "${BINARY}.objects" objects)
num_comps_records(records MAP "${BINARY}.map" BUILD_DIR "${BUILD_DIR}" OBJECTS ${objects}
  BINARY "${BINARY}" NAMESPACE ${os_PURL_NAMESPACE} DISTRO "${os_DISTRO}")
set(SOURCES "")
set(MANAGER "")
num_comps_records_where(static "${records}" linking static)
foreach(i IN LISTS static)
  foreach(key IN ITEMS field source version manager)
    string(JSON ${key} GET "${records}" ${i} ${key})
  endforeach()
  if(field STREQUAL "Built-Using")
    list(APPEND SOURCES "${source}=${version}")
    set(MANAGER ${manager})
  endif()
endforeach()
list(REMOVE_DUPLICATES SOURCES)
if(NOT SOURCES)
  message(STATUS "No library that num_comps holds asks for its source to travel with it: "
                 "there is nothing to release beside it")
  return()
endif()
# The packages' own time: the packager's SOURCE_DATE_EPOCH, else the
# release's date. The fetching runs as a process of its own, in the
# environment it sets itself.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(EPOCH "${RELEASE_EPOCH}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -D SOURCES=${SOURCES} -D MANAGER=${MANAGER} -D NAME=${NAME}
                        -D OUT=${OUT} -D WORK=${WORK} -D EPOCH=${EPOCH}
                        -P ${CMAKE_CURRENT_LIST_DIR}/linked_sources.cmake
                COMMAND_ERROR_IS_FATAL ANY)
