# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# How num_comps is linked as a static PIE against musl, and where musl is:
# found in the distribution's places for the compiler's target (which
# cmake/toolchain.cmake sets for a cross build), or under MUSL_ROOT.
# Its two helpers that ask the compiler, num_comps_ask_compiler and
# num_comps_compiler_dir, serve packaging/CMakeLists.txt in every build,
# dynamic too, so CMakeLists.txt includes this file in every one.
#
# num_comps_link_musl(<target>) gives the INTERFACE target <target> what a
# static PIE against musl compiles and links with, and sets
# num_comps_musl_missing to "" and num_comps_musl_dir to the directory of
# the libc.a and start files it links in the caller. Where that cannot be
# done, it leaves the target as it was and sets num_comps_musl_missing to
# what is lacking, for the caller to stop on or to build dynamically
# instead.
set(MUSL_ROOT "" CACHE PATH
    "Where musl is installed, if not in the distribution's place: holds include/ and lib/")

# num_comps_ask_compiler(<var> <query>): in <var>, the compiler's answer
# to <query> (-dumpmachine, -print-file-name=crti.o...), "" if it fails.
# It is asked with the flags it compiles with: -m32 and the like change its
# answers.
function(num_comps_ask_compiler var query)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  if(CMAKE_CXX_COMPILER_TARGET)
    list(APPEND flags "${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET}")
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${query} OUTPUT_VARIABLE answer
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(answer "")
  endif()
  set(${var} "${answer}" PARENT_SCOPE)
endfunction()

# num_comps_compiler_dir(<var> <query>): in <var>, the directory of the
# file the compiler names when asked <query>, links resolved; "" where it
# names none (a compiler that lacks the file answers with its bare name).
function(num_comps_compiler_dir var query)
  num_comps_ask_compiler(answer ${query})
  set(dir "")
  if(IS_ABSOLUTE "${answer}" AND EXISTS "${answer}")
    get_filename_component(dir "${answer}" REALPATH)
    get_filename_component(dir "${dir}" DIRECTORY)
  endif()
  set(${var} "${dir}" PARENT_SCOPE)
endfunction()

function(num_comps_link_musl target)
  num_comps_ask_compiler(machine -dumpmachine)
  # The runtime support library the compiler links (libgcc, or clang's
  # builtins where it uses those).
  num_comps_ask_compiler(libgcc -print-libgcc-file-name)
  if(NOT IS_ABSOLUTE "${libgcc}" OR NOT EXISTS "${libgcc}")
    string(CONCAT missing "the compiler's runtime support library (`${CMAKE_CXX_COMPILER} "
           "-print-libgcc-file-name` names '${libgcc}')")
    set(num_comps_musl_missing "${missing}" PARENT_SCOPE)
    return()
  endif()

  if(machine MATCHES "musl" AND NOT MUSL_ROOT)
    # A compiler that targets musl (Alpine's) already compiles against
    # musl's headers and links musl's start files: the static PIE needs
    # only -static-pie, and the C++ library left out of the link, as the
    # program uses none of it.
    target_link_options(${target} INTERFACE -static-pie -nodefaultlibs)
    target_link_libraries(${target} INTERFACE c ${libgcc})
    num_comps_compiler_dir(dir -print-file-name=libc.a)
    set(num_comps_musl_dir "${dir}" PARENT_SCOPE)
    set(num_comps_musl_missing "" PARENT_SCOPE)
    return()
  endif()

  # Elsewhere musl's own headers and files, found rather than assumed:
  # Debian keeps them under /usr/include/<triplet> and /usr/lib/<triplet>,
  # Fedora under /usr/<triplet>/include and lib or lib64, and MUSL_ROOT
  # names any other install. The triplet is the compiler's own with musl
  # for gnu, so that a cross or -m32 build looks for musl of its target,
  # not the host's. The search runs at every configure, and so finds musl
  # installed since the last one.
  if(CMAKE_CXX_LIBRARY_ARCHITECTURE MATCHES "^(.+)-gnu(.*)$")
    set(triplet "${CMAKE_MATCH_1}-musl${CMAKE_MATCH_2}")
  else()
    set(triplet "${CMAKE_SYSTEM_PROCESSOR}-linux-musl")
  endif()
  if(MUSL_ROOT)
    set(include_dirs "${MUSL_ROOT}/include")
    set(lib_dirs "${MUSL_ROOT}/lib")
  else()
    set(include_dirs /usr/include/${triplet} /usr/${triplet}/include)
    # (Fedora's musl package puts its libraries in lib64 on 64-bit hosts.)
    set(lib_dirs /usr/lib/${triplet} /usr/${triplet}/lib /usr/${triplet}/lib64)
  endif()
  # bits/alltypes.h is musl's own; glibc has no such header. The paths
  # name the target's architecture, so host and sysroot are both searched.
  # find_path keeps its answer in the cache, and would not search again: the
  # entry is dropped before and after, and the answer kept in the function.
  set(searches musl_include bits/alltypes.h include_dirs musl_lib rcrt1.o lib_dirs)
  while(searches)
    list(POP_FRONT searches var file dirs)
    unset(num_comps_found CACHE)
    find_path(num_comps_found ${file} PATHS ${${dirs}} NO_DEFAULT_PATH CMAKE_FIND_ROOT_PATH_BOTH)
    set(${var} "${num_comps_found}")
    unset(num_comps_found CACHE)
  endwhile()
  set(missing "")
  if(NOT musl_include)
    list(JOIN include_dirs " or " where)
    list(APPEND missing "musl's headers for ${triplet} (bits/alltypes.h) in ${where}")
  endif()
  set(files "")
  foreach(file IN ITEMS rcrt1.o crti.o crtn.o libc.a)
    if(NOT musl_lib OR NOT EXISTS ${musl_lib}/${file})
      list(APPEND files ${file})
    endif()
  endforeach()
  if(files)
    list(JOIN files " " files)
    if(musl_lib)
      list(APPEND missing "musl's ${files} in ${musl_lib}")
    else()
      list(JOIN lib_dirs " or " where)
      list(APPEND missing "musl's ${files} for ${triplet} in ${where}")
    endif()
  endif()

  # The compiler's own files: its headers (stddef.h, stdarg.h), which
  # -nostdinc drops, and GCC's start files that run the constructors.
  # clang++ uses GCC's start files too.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(queries compiler_include -print-file-name=include)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(queries resource_dir -print-resource-dir)
  else()
    list(APPEND missing "g++ or clang++ to build with (this is ${CMAKE_CXX_COMPILER_ID})")
  endif()
  list(APPEND queries crtbegin -print-file-name=crtbeginS.o crtend -print-file-name=crtendS.o)
  while(queries)
    list(POP_FRONT queries var query)
    num_comps_ask_compiler(answer ${query})
    if(NOT IS_ABSOLUTE "${answer}" OR NOT EXISTS "${answer}")
      list(APPEND missing "what `${CMAKE_CXX_COMPILER} ${query}` should name (it said '${answer}')")
    else()
      get_filename_component(${var} "${answer}" REALPATH)
    endif()
  endwhile()
  if(resource_dir)
    set(compiler_include ${resource_dir}/include)
  endif()
  if(missing)
    list(JOIN missing "; " missing)
    set(num_comps_musl_missing "${missing}" PARENT_SCOPE)
    return()
  endif()

  # musl's headers come first, then the compiler's; libstdc++'s are left
  # out, as the program uses none of the C++ library.
  target_compile_options(${target} INTERFACE -nostdinc
    -isystem${musl_include} -isystem${compiler_include})
  # Every file of the link is named here, in the order the driver would
  # give them: link options go before the objects, link libraries after.
  target_link_options(${target} INTERFACE -static-pie -nostdlib
    ${musl_lib}/rcrt1.o ${musl_lib}/crti.o ${crtbegin})
  target_link_libraries(${target} INTERFACE
    ${musl_lib}/libc.a ${libgcc} ${crtend} ${musl_lib}/crtn.o)
  # Libraries given by full path already make the program relink when they
  # change; the start files given as options must be named for that.
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS
    ${musl_lib}/rcrt1.o ${musl_lib}/crti.o ${crtbegin})
  set(num_comps_musl_dir "${musl_lib}" PARENT_SCOPE)
  set(num_comps_musl_missing "" PARENT_SCOPE)
endfunction()
