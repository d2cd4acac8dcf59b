# Run by cpack once it has installed each component, stripped, into
# ${CPACK_TEMPORARY_DIRECTORY}/<component>: makes the .tar.gz, the .deb and
# the .rpm from them. CPack's own generators would pack what the disk and
# the process show (the directory order, modes from the umask, the
# builder's user, directory sizes); here each of those is set, so that one
# commit packs to the same bytes whoever builds it, and wherever.

set(stage ${CPACK_TEMPORARY_DIRECTORY})
set(work ${CPACK_TOPLEVEL_DIRECTORY})

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Every time in the packages is SOURCE_DATE_EPOCH: the packager's own,
# else the time of the last commit, else, outside a git checkout, the
# release date. dpkg-deb and rpmbuild read it from the environment too.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_NUM_COMPS_SOURCE_DIR} log -1 --format=%ct
                  RESULT_VARIABLE failed OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(failed OR NOT epoch)
    set(epoch ${CPACK_NUM_COMPS_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# The tarball unpacks to one directory holding bin/ and share/, for
# /usr/local or a home directory; the .deb installs under /usr, with
# Debian's forms of the licence and the changelog.
set(tgz_tree ${work}/tgz/${CPACK_PACKAGE_FILE_NAME})
set(deb_tree ${work}/deb)
file(COPY ${stage}/program/ ${stage}/licence/ DESTINATION ${tgz_tree})
file(COPY ${stage}/program/ ${stage}/debian/ DESTINATION ${deb_tree}/usr)

# One walk over the .deb's files gives its md5sums and its Installed-Size,
# by dpkg-gencontrol's rule: each file's size in KiB, rounded up, and 1 for
# each directory, the top one included. A directory's own size is not
# read: ext4 and tmpfs report different ones.
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${deb_tree} ${deb_tree}/*)
set(installed_size 1)
set(md5sums "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${deb_tree}/${entry})
    math(EXPR installed_size "${installed_size} + 1")
  else()
    file(SIZE ${deb_tree}/${entry} size)
    math(EXPR installed_size "${installed_size} + (${size} + 1023) / 1024")
    file(MD5 ${deb_tree}/${entry} md5)
    string(APPEND md5sums "${md5}  ${entry}\n")
  endif()
endforeach()
file(WRITE ${deb_tree}/DEBIAN/md5sums "${md5sums}")

# The one field line that depends on the link: a static binary names the C
# library it holds, a dynamic one the libraries it loads. dpkg-shlibdeps
# insists on a debian/control where it runs; an empty one will do.
set(relations "")
if(CPACK_NUM_COMPS_STATIC)
  if(CPACK_NUM_COMPS_BUILT_USING)
    set(relations "Built-Using: ${CPACK_NUM_COMPS_BUILT_USING}\n")
  endif()
else()
  file(WRITE ${work}/shlibdeps/debian/control "")
  execute_process(COMMAND dpkg-shlibdeps -O ${deb_tree}/usr/bin/num_comps
                  WORKING_DIRECTORY ${work}/shlibdeps OUTPUT_VARIABLE depends
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "^shlibs:Depends=([^\n]*).*" "Depends: \\1\n" relations "${depends}")
endif()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/control.in ${deb_tree}/DEBIAN/control @ONLY)

# Modes and times as the packages hold them, whatever the umask and the
# clock said: directories and the program 0755, other files 0644, every
# time SOURCE_DATE_EPOCH. Owners are set by each archiver in turn.
run(chmod -R u=rwX,go=rX ${work})
run(find ${work} -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +)

# GNU tar sorts the members by name rather than taking the directory
# order, and gzip -n leaves out the time.
set(tgz ${work}/${CPACK_PACKAGE_FILE_NAME}.tar.gz)
run(tar --create --file=- --format=gnu --sort=name --owner=root:0 --group=root:0
        --directory=${work}/tgz ${CPACK_PACKAGE_FILE_NAME}
    COMMAND gzip -9n OUTPUT_FILE ${tgz})

# dpkg-deb sorts the members itself and writes its ar members 0644. One xz
# thread, because threaded xz writes other bytes, and the number of threads
# would follow the processors the builder has.
set(deb ${work}/${CPACK_DEBIAN_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${arch}.deb)
run(dpkg-deb --root-owner-group --threads-max=1 --build ${deb_tree} ${deb} OUTPUT_QUIET)

# The spec sets the owners, the modes and the rest of what rpmbuild would
# take from the build machine.
find_program(RPMBUILD rpmbuild REQUIRED)
run(${RPMBUILD} -bb --quiet
    --define "_topdir ${work}/rpmbuild"
    --define "_sourcedir ${stage}/licence/${CPACK_NUM_COMPS_DOCDIR}"
    --define "num_comps_tree ${stage}/program"
    ${CPACK_NUM_COMPS_BINARY_DIR}/num_comps.spec)
file(GLOB rpm ${work}/rpmbuild/RPMS/*/*.rpm)

set(CPACK_EXTERNAL_BUILT_PACKAGES ${tgz} ${deb} ${rpm})
