# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# What make_packages.cmake and source_release.cmake share, as functions
# only: the environment their tools run in, the one step that makes a
# tree's modes and times the same whoever packs it, and the one way a tree
# becomes a .tar.gz.

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Tools whose output is read here speak the C locale. Temporary files, and
# whatever a tool keeps in the home directory, stay in the directory `work`
# (cpack's own, in the build tree), and no builder's own settings
# (~/.rpmmacros, ~/.gitconfig) change a package. Each script calls this
# first: it changes the process's environment, which merely including this
# file must not.
function(num_comps_tool_environment work)
  set(ENV{LC_ALL} C)
  set(ENV{TMPDIR} ${work}/tmp)
  set(ENV{HOME} ${work}/home)
  unset(ENV{XDG_CONFIG_HOME})
  file(MAKE_DIRECTORY ${work}/tmp ${work}/home)
endfunction()

# Directories and programs 0755, other files 0644, whatever the umask said;
# every time SOURCE_DATE_EPOCH, whatever the clock said. Owners are set by
# each archiver in turn.
function(normalise tree)
  run(chmod -R u=rwX,go=rX ${tree})
  run(find ${tree} -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +)
endfunction()

# A .tar.gz of the directory `member` in `dir`: members sorted by name
# rather than in the file system's order, owned by root, and gzip -n leaves
# out the time.
function(targz dir member out)
  run(tar --create --file=- --format=gnu --sort=name --owner=root:0 --group=root:0
          --directory=${dir} ${member}
      COMMAND gzip -9n OUTPUT_FILE ${out})
endfunction()
