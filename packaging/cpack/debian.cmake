# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# The .deb's relations, from the records of what num_comps holds
# (records.cmake) and, for a dynamic binary, from the symbols files of
# the packages that hold the libraries it loads.
include(${CMAKE_CURRENT_LIST_DIR}/records.cmake)

# num_comps_debian_fields(<out> <records>) sets <out> to the control
# file's Built-Using and Static-Built-Using lines: each source package
# whose code the binary holds, once, in the field its licence conclusion
# asks for; Built-Using wins where one source gives to both.
function(num_comps_debian_fields out records)
  set(Built-Using "")
  set(Static-Built-Using "")
  num_comps_records_where(static "${records}" linking static)
  foreach(i IN LISTS static)
    string(JSON record GET "${records}" ${i})
    string(JSON manager GET "${record}" manager)
    if(NOT manager STREQUAL "deb")
      continue()
    endif()
    string(JSON field GET "${record}" field)
    string(JSON source GET "${record}" source)
    string(JSON version GET "${record}" version)
    list(APPEND ${field} "${source} (= ${version})")
  endforeach()
  list(REMOVE_DUPLICATES Built-Using)
  list(REMOVE_DUPLICATES Static-Built-Using)
  list(REMOVE_ITEM Static-Built-Using ${Built-Using})
  set(fields "")
  foreach(field IN ITEMS Built-Using Static-Built-Using)
    if(${field})
      list(SORT ${field})
      list(JOIN ${field} ", " relations)
      string(APPEND fields "${field}: ${relations}\n")
    endif()
  endforeach()
  set(${out} "${fields}" PARENT_SCOPE)
endfunction()

# num_comps_dpkg_pick(<out> <lt|gt> <version>...) sets <out> to the
# oldest (lt) or newest (gt) of the versions, by dpkg's ordering.
function(num_comps_dpkg_pick out relation)
  set(picked "")
  foreach(version IN LISTS ARGN)
    set(beyond 0)
    if(NOT picked STREQUAL "")
      execute_process(COMMAND dpkg --compare-versions "${version}" ${relation} "${picked}"
                      RESULT_VARIABLE beyond)
    endif()
    if(NOT beyond)
      set(picked "${version}")
    endif()
  endforeach()
  set(${out} "${picked}" PARENT_SCOPE)
endfunction()

# num_comps_debian_depends(<out> <direct libraries> <needs> <symbols>)
# sets <out> to the Depends line for a binary that loads <direct
# libraries> (paths), requires the symbol versions <needs>
# ("library|version" items) and takes the symbols <symbols> ("name@VERSION"
# or "name"): each library's package, from its symbols file, at the least
# version that provides every symbol and symbol version the binary takes
# from it. This is what dpkg-shlibdeps does, but a version node the binary
# needs without binding a symbol to it, such as GLIBC_ABI_DT_RELR, counts
# too.
function(num_comps_debian_depends out direct needs symbols)
  set(packages "")
  foreach(library IN LISTS direct)
    get_filename_component(soname "${library}" NAME)
    num_comps_dpkg_owner(package "${library}")
    if(NOT package)
      message(FATAL_ERROR "num_comps loads ${library}, which no dpkg package owns, so the .deb "
        "could not name what it depends on. Leave the DEB package out "
        "(-D NUM_COMPS_PACKAGES=TGZ;RPM) on this host.")
    endif()
    execute_process(COMMAND dpkg-query --control-path ${package} symbols
                    OUTPUT_VARIABLE symbols_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    num_comps_regex_quote(quoted "${soname}")
    set(listed "")
    if(symbols_file)
      file(READ "${symbols_file}" listed)
    endif()
    # The symbols file's section for this library: its header line, then
    # the lines that start with a space, "|" or "*".
    if(NOT listed MATCHES "(^|\n)${quoted} ([^\n]+)\n(([ |*][^\n]*\n)*)")
      # A package without a symbols file states its dependency whole in
      # its shlibs file: "libfoo 1 libfoo1 (>= 1.2)" for libfoo.so.1.
      execute_process(COMMAND dpkg-query --control-path ${package} shlibs
                      OUTPUT_VARIABLE shlibs_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      set(shlibs "")
      if(shlibs_file)
        file(READ "${shlibs_file}" shlibs)
      endif()
      string(REGEX REPLACE "\\.so\\\\\\.(.+)$" " \\1" library "${quoted}")
      if(NOT shlibs MATCHES "(^|\n)${library} ([^\n]+)")
        message(FATAL_ERROR "${package} names no dependency for ${soname} in a symbols or "
          "shlibs file, so the .deb could not say which version of ${package} num_comps needs.")
      endif()
      list(APPEND packages "${CMAKE_MATCH_2}")
      continue()
    endif()
    set(template "${CMAKE_MATCH_2}")
    set(section "\n${CMAKE_MATCH_3}")
    if(NOT template MATCHES "^([^ ]+) #MINVER#$")
      message(FATAL_ERROR "${package}'s symbols file names ${soname}'s package as \"${template}\", "
        "which this packaging does not read.")
    endif()
    set(dependency "${CMAKE_MATCH_1}")
    if(NOT dependency IN_LIST packages)
      list(APPEND packages "${dependency}")
      set("version_${dependency}" "")
    endif()
    # This library's version nodes, and the symbols bound to them or to
    # no version at all, which its symbols file lists as name@Base.
    set(nodes "")
    foreach(need IN LISTS needs)
      if(need MATCHES "^${quoted}\\|(.+)$")
        list(APPEND nodes "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    # As dpkg-shlibdeps does, never less than the oldest version the
    # symbols file knows of the library, so that no dependency is left
    # unversioned.
    string(REGEX MATCHALL "\n [^\n]* [^ \n]+" wanted "${section}")
    list(TRANSFORM wanted REPLACE ".* " "")
    list(REMOVE_DUPLICATES wanted)
    num_comps_dpkg_pick(wanted lt ${wanted})
    foreach(symbol IN LISTS symbols)
      num_comps_regex_quote(symbol_re "${symbol}")
      if(NOT symbol MATCHES "@(.+)$")
        string(APPEND symbol_re "@Base")
      elseif(NOT CMAKE_MATCH_1 IN_LIST nodes)
        continue()
      endif()
      string(REGEX MATCH "\n (\\([^)]*\\))?${symbol_re} [^ \n]+" line "${section}")
      if(line)
        string(REGEX REPLACE ".* " "" line "${line}")
        list(APPEND wanted "${line}")
      endif()
    endforeach()
    foreach(node IN LISTS nodes)
      num_comps_regex_quote(node_re "${node}")
      # The version that brought the node itself; where the file has no
      # line for the node, the latest that brought any symbol in it.
      string(REGEX MATCHALL "\n ${node_re}@${node_re} [^ \n]+" provided "${section}")
      if(NOT provided)
        string(REGEX MATCHALL "\n (\\([^)]*\\))?[^ @\n]+@${node_re} [^ \n]+" provided "${section}")
      endif()
      if(NOT provided)
        message(FATAL_ERROR "num_comps needs ${node} of ${soname}, which ${package}'s symbols "
          "file does not list, so the .deb could not say which version it needs.")
      endif()
      list(TRANSFORM provided REPLACE ".* " "")
      list(APPEND wanted ${provided})
    endforeach()
    num_comps_dpkg_pick("version_${dependency}" gt ${version_${dependency}} ${wanted})
  endforeach()
  set(relations "")
  foreach(dependency IN LISTS packages)
    if(version_${dependency})
      list(APPEND relations "${dependency} (>= ${version_${dependency}})")
    else()
      list(APPEND relations "${dependency}")
    endif()
  endforeach()
  list(JOIN relations ", " depends)
  set(${out} "${depends}" PARENT_SCOPE)
endfunction()
