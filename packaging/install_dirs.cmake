# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Run first by `cmake --install`. mkdir honours the umask, so under umask
# 077 an install would make directories that only their owner can enter,
# and so a program that no one else can run. Each directory on the way to
# those the install writes into is made here first, open to all, if it is
# missing; one that exists is the system's or the user's, and stays as it is.
foreach(dir IN LISTS num_comps_install_dirs)
  string(REPLACE "/" ";" parts "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
  set(path "")
  foreach(part IN LISTS parts)
    if(part STREQUAL "")
      continue()
    endif()
    string(APPEND path "/${part}")
    if(NOT IS_DIRECTORY "${path}")
      file(MAKE_DIRECTORY "${path}")
      file(CHMOD "${path}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endforeach()
