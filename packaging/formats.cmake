# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Which packages this host can make. Reads the prerequisites list (the
# tools and the packages that provide them) and NUM_COMPS_PACKAGES.
# Produces num_comps_packages (any of TGZ, DEB and RPM), num_comps_left_out
# (a line for each left out, saying why) and missing_DEB and missing_RPM
# (why that format cannot be made here, or empty).

set(prerequisites ${PROJECT_SOURCE_DIR}/prerequisites)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${prerequisites})
file(STRINGS ${prerequisites} prerequisites REGEX "^[^#]")
function(num_comps_need tool format)
  find_program(NUM_COMPS_${tool} ${tool})
  # The first tool missing is the one named.
  if(NOT NUM_COMPS_${tool} AND NOT missing_${format})
    list(FILTER prerequisites INCLUDE REGEX "^${tool} ")
    separate_arguments(row UNIX_COMMAND "${prerequisites}")
    list(GET row 1 debian)
    list(GET row 2 fedora)
    set(missing_${format} "${tool} is missing (Debian package ${debian}, Fedora ${fedora})"
        PARENT_SCOPE)
  endif()
endfunction()
set(missing_DEB "")
set(missing_RPM "")
num_comps_need(dpkg-deb DEB)
num_comps_need(rpmbuild RPM)

set(NUM_COMPS_PACKAGES "" CACHE STRING
    "The packages cpack makes, any of TGZ, DEB and RPM; empty for all that this host can make")
set(num_comps_packages ${NUM_COMPS_PACKAGES})
if(NOT num_comps_packages)
  set(num_comps_packages TGZ DEB RPM)
endif()
set(num_comps_left_out "")
foreach(format IN LISTS num_comps_packages)
  if(NOT format MATCHES "^(TGZ|DEB|RPM)$")
    message(FATAL_ERROR "NUM_COMPS_PACKAGES: ${format} is none of TGZ, DEB and RPM")
  elseif(missing_${format} AND NUM_COMPS_PACKAGES)
    message(FATAL_ERROR "NUM_COMPS_PACKAGES asks for ${format}, but ${missing_${format}}")
  elseif(missing_${format})
    list(REMOVE_ITEM num_comps_packages ${format})
    list(APPEND num_comps_left_out "${format} package: ${missing_${format}}")
  endif()
endforeach()
foreach(line IN LISTS num_comps_left_out)
  message(STATUS "cpack will make no ${line}")
endforeach()
