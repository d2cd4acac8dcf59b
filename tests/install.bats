#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # VERSION, CONFIG and the like come from ctest
# Installs the build tree as a user would, with `cmake --install` or the
# generator's own install, and reads what came out; then builds of its own
# as distributions make them, and ones that must not be installed.

load common

setup() {
  printf '0\n' >"$BATS_TEST_TMPDIR/expected"
  prefix=$BATS_TEST_TMPDIR/prefix
  cxx=$COMPILER
}

teardown() {
  [ -z "${outside:-}" ] || rm -rf "$outside"
}

# An install that hangs fails, after 5 minutes, instead of stopping the
# tests.
install_to() { timeout 300 "$CMAKE_COMMAND" --install "$BUILD_DIR" --config "$CONFIG" --prefix "$1" >/dev/null; }

# Checks what an install put under the prefix $1: a program that prints 0,
# and beside it LICENSE, NOTICE and each text NOTICE names ("under TERMS:
# TEXT, TEXT"); the binary holds others' code (at the least the start
# files), so there is always a NOTICE.
installed() {
  runs_here
  # shellcheck disable=SC2154 # common.bash sets emulator
  "${emulator[@]}" "$1/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  cmp "$SOURCE_DIR/LICENSES/MIT.txt" "$1/$DOCDIR/LICENSE"
  texts_beside_notice "$1/$DOCDIR"
}

need_musl() { [ "$EXPECT_LIBC" = musl ] || skip "musl is not found here: the build under test links the system's C library"; }

# A directory for builds of this test's own, outside the source tree (the
# test's own is inside it when the build tree is), so that a path of
# either that reaches a binary shows as itself: removed by teardown.
outside() { outside=$(mktemp -d /tmp/num_comps-test.XXXXXX); }

# Configures a tree of its own in $1, with the compiler of the build under
# test and the options that follow, and builds it; its output is shown
# only when that fails.
build_tree() {
  local dir=$1 cross
  shift
  # Each tree is installed, which runs its binary.
  runs_here
  mapfile -t cross < <(cross_options)
  { "$CMAKE_COMMAND" -S "$SOURCE_DIR" -B "$dir" -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER="$cxx" \
    "${cross[@]}" "$@" &&
    "$CMAKE_COMMAND" --build "$dir"; } >"$dir.log" 2>&1 || { cat "$dir.log" >&2 && return 1; }
}

@test "cmake --install to a prefix or under DESTDIR, absolute or relative, puts a program that runs, and beside it LICENSE, NOTICE and each text NOTICE names" {
  local way
  # A relative prefix or DESTDIR is taken from where the install runs.
  cd "$BATS_TEST_TMPDIR"
  # (Each check a statement of its own: set -e ignores a failure in a
  # function called from an || or && list.)
  for way in prefix destdir relative-prefix relative-destdir; do
    echo "installing to a $way"
    case $way in
      prefix)
        install_to "$prefix"
        installed "$prefix" ;;
      destdir)
        DESTDIR=$PWD/stage install_to "$prefix"
        # Under DESTDIR, the prefix itself must stay untouched.
        [ ! -e "$prefix" ]
        installed "stage$prefix" ;;
      relative-prefix)
        install_to relative
        installed relative ;;
      relative-destdir)
        DESTDIR=stage install_to /usr/local
        installed stage/usr/local ;;
    esac
    rm -rf "$prefix" stage relative
  done
}

@test "the generator's own install, with a relative DESTDIR, puts a program that runs and its notices" {
  local tool root
  case $GENERATOR in
    'Unix Makefiles') tool='make' ;;
    Ninja) tool=ninja ;;
    *) inapplicable "the $GENERATOR generator has no install of its own tested here" ;;
  esac
  need "$tool"
  # make and ninja run the install from the build tree, where a relative
  # DESTDIR starts.
  root=$(realpath --relative-to="$BUILD_DIR" "$BATS_TEST_TMPDIR")/stage
  (cd "$BUILD_DIR" && DESTDIR=$root timeout 300 "$tool" install >/dev/null)
  installed "$BATS_TEST_TMPDIR/stage$INSTALL_PREFIX"
}

@test "man finds the installed page, which groff reads without a warning" {
  need man groff
  install_to "$prefix"
  # man looks beside each bin directory on PATH, so ~/.local just works.
  run env -u MANPATH LC_ALL=C PATH="$prefix/$BINDIR:/usr/bin:/bin" man -w num_comps
  [ "$output" = "$prefix/$MANDIR/man1/num_comps.1.gz" ]
  zcat "$output" >"$BATS_TEST_TMPDIR/num_comps.1"
  run env LC_ALL=C groff -man -ww -z "$BATS_TEST_TMPDIR/num_comps.1"
  [ "$status" -eq 0 ]
  [ -z "$output" ]
  run sed -n 's/^\.SH //p' "$BATS_TEST_TMPDIR/num_comps.1"
  [ "$output" = "$(printf '%s\n' NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES)" ]
}

@test "the man page carries the version being built and the newest changelog entry's date" {
  # CHANGELOG.md's newest entry dates the release; it must be this version.
  run sed -n 's/^## \([^ ]*\) (\(.*\))$/\1 \2/p' "$SOURCE_DIR/CHANGELOG.md"
  local version=${lines[0]% *} date=${lines[0]#* }
  # The page is dated by the day alone, even when the entry has a time.
  date=${date%%T*}
  [ "$version" = "$VERSION" ]
  install_to "$prefix"
  run grep '^\.TH ' <(zcat "$prefix/$MANDIR/man1/num_comps.1.gz")
  [[ "$output" == ".TH NUM_COMPS 1 $date \"num_comps $VERSION\" "* ]]
}

@test "an install under umask 077 is open to every user" {
  [ "$(id -u)" -eq 0 ] || skip "running as another user needs root"
  need_mount_namespace
  runs_here
  (umask 077 && install_to "$prefix")
  # nobody reads the tree where it is mounted over /mnt, in a mount
  # namespace of this test's own, since the test's own directory is not
  # open to it. (setpriv from root can run what nobody could not.) The
  # quoted script is the inner shell's; a cross build's emulator, when
  # there is one, is split into its words there.
  # shellcheck disable=SC2016
  run unshare --mount sh -c 'mount --bind "$1" /mnt && runuser -u nobody -- sh -c "
    $5 /mnt/$2/num_comps && cat /mnt/$3/* /mnt/$4/man1/num_comps.1.gz >/dev/null"' \
    - "$prefix" "$BINDIR" "$DOCDIR" "$MANDIR" "$EMULATOR"
  echo "$output"
  [ "$status" -eq 0 ]
  [ "$output" = 0 ]
}

@test "a build whose binary cannot start is not installed, naming it; the dynamic build's packages are refused, saying why, before anything is written" {
  outside
  local build=$outside/build
  # A dynamic build whose loader does not exist.
  build_tree "$build" -DNUM_COMPS_STATIC=OFF -DCMAKE_EXE_LINKER_FLAGS=-Wl,--dynamic-linker=/nonexistent
  # The source release, which is not a build's to remove.
  local source
  source=$(package_names | sed -n 's/^source //p')
  [ -n "$source" ]
  touch "$build/$source"

  run timeout 300 "$CMAKE_COMMAND" --install "$build" --prefix "$prefix"
  echo "$output"
  [ "$status" -ne 0 ]
  [ "$status" -ne 124 ]
  [[ "$(unwrap)" == *"$build/num_comps"* ]]
  [ -z "$(find "$prefix" -type f 2>/dev/null)" ]

  # The packages ship the static PIE against musl only: nothing is
  # staged, and no package made or removed.
  ls -A "$build" >"$BATS_TEST_TMPDIR/before"
  run timeout 300 "$CMAKE_COMMAND" --build "$build" --target package
  echo "$output"
  [ "$status" -ne 0 ]
  [ "$status" -ne 124 ]
  [[ "$(unwrap)" == *"the packages ship the static PIE against musl, and this build is dynamic"* ]]
  [[ "$(unwrap)" == *"-DNUM_COMPS_STATIC=ON"* ]]
  diff "$BATS_TEST_TMPDIR/before" <(ls -A "$build")
  [ -e "$build/$source" ]
  [ -z "$(find "$build/packaging" -maxdepth 1 \( -name 'stage-*' -o -name work \))" ]
}

@test "a tree whose path holds a character CMake cannot carry is refused before project(), naming it, and nothing is written beside it" {
  # shellcheck disable=SC2016 # "$(" and "${" are the characters refused
  local -a names=('a;b' 'a[b' 'a]b[' $'a\tb' $'a\nb' 'a"b' 'a#b' 'a<b' 'a>b' 'a|b' 'a$(b)' 'a${b}') \
    whys=("';'" "an unmatched '['" "an unmatched ']'" 'the control character 0x09'
      'the control character 0x0a' "'\"'" "'#'" "'<'" "'>'" "'|'" "'\$('" "'\${'")
  local i tree path name source
  # Where cmake runs, as in `cmake -S . -B 'a;b'` from the source tree: a
  # path split at ";" would leave pieces here. The last row is the source
  # tree's path, read alike.
  mkdir "$BATS_TEST_TMPDIR/here"
  cd "$BATS_TEST_TMPDIR/here"
  ln -s "$SOURCE_DIR" 'source;tree'
  names+=(build) whys+=("';'")
  for i in "${!names[@]}"; do
    name=${names[i]} tree=build source=$SOURCE_DIR
    [ "$name" != build ] || tree=source source='source;tree'
    run "$CMAKE_COMMAND" -S "$source" -B "$name" -G "$GENERATOR" -DCMAKE_CXX_COMPILER="$cxx"
    [ "$tree" = build ] && path=$PWD/$name || path=$PWD/$source
    echo "$path: $output"
    [ "$status" -ne 0 ]
    # The message shows a control character as "?".
    [[ "$(unwrap)" == *"The $tree tree's path \"${path//[$'\t\n']/?}\" holds ${whys[i]}, which"* ]]
    # Only the build tree, which CMake makes before it reads the project.
    [ "$(LC_ALL=C ls -A)" = "$(printf '%s\n' "$name" 'source;tree' | sort)" ]
    rm -rf "$name"
  done
}

@test "a source and a build tree whose paths hold every character that can work configure with every check, build, install and package" {
  local dir=$BATS_TEST_TMPDIR/"sp ace 'q \`b\` \$x [x] [[y]] a,b é"
  mkdir -p "$dir"
  ln -s "$SOURCE_DIR" "$dir/source"
  SOURCE_DIR=$dir/source build_tree "$dir/build" -G "$GENERATOR"
  # The compiler checks pass alike: none quietly leaves a flag out.
  diff <(grep '^NUM_COMPS_HAVE' "$BUILD_DIR/CMakeCache.txt") <(grep '^NUM_COMPS_HAVE' "$dir/build/CMakeCache.txt")
  # build_tree builds the default configuration, which is Release.
  timeout 300 "$CMAKE_COMMAND" --install "$dir/build" --config Release --prefix "$dir/prefix" >/dev/null
  installed "$dir/prefix"
  # Packages are made on Debian only.
  command -v dpkg-deb >/dev/null || return 0
  timeout 300 "$CMAKE_COMMAND" --build "$dir/build" --config Release --target package >/dev/null
  # Named for the architecture, which is the build under test's (whose
  # binary is where any generator puts it).
  local tgz
  tgz=$(package_names --binary "$NUM_COMPS" | sed -n 's/^tgz //p')
  tar -tzf "$dir/build/$tgz" >/dev/null
}

@test "a cross build configured as distributions make one, with no emulator, installs and packages, saying its binary was not run; given CMAKE_CROSSCOMPILING_EMULATOR, install runs it" {
  local row rpm deb triplet emulators
  # The first release architecture that is not this machine's.
  row=$(awk -v host="$(uname -m)" '!/^#/ && NF && $1 != host { print; exit }' "$SOURCE_DIR/cmake/arches.txt")
  read -r rpm deb triplet _ _ emulators <<<"$row"
  [ -n "$emulators" ]
  need "$triplet-g++" "/usr/include/${triplet/%-gnu/-musl}/stdio.h" "$emulators"
  local qemu programs
  read -ra programs <<<"${emulators//|/ }"
  qemu=$(command -v "${programs[@]}" | head -n1)
  outside
  local dir=$outside/cross
  # As Debian's, Buildroot's and Yocto's cross builds configure: the
  # system, the processor and the compiler, and no toolchain file.
  { "$CMAKE_COMMAND" -S "$SOURCE_DIR" -B "$dir" -DBUILD_TESTING=OFF -DCMAKE_SYSTEM_NAME=Linux \
    -DCMAKE_SYSTEM_PROCESSOR="$rpm" -DCMAKE_CXX_COMPILER="$triplet-g++" -DNUM_COMPS_STATIC=ON &&
    "$CMAKE_COMMAND" --build "$dir"; } >"$dir.log" 2>&1 || { cat "$dir.log" >&2 && return 1; }
  run timeout 300 "$CMAKE_COMMAND" --install "$dir" --prefix "$prefix"
  echo "$output"
  [ "$status" -eq 0 ]
  [[ "$(unwrap)" == *"num_comps was not run before it is installed: it is built for $rpm, and CMAKE_CROSSCOMPILING_EMULATOR is not set"* ]]
  # shellcheck disable=SC2034 # installed runs the binary through it
  emulator=("$qemu")
  installed "$prefix"
  # Its packages are named from the binary's ELF header.
  if command -v dpkg-deb >/dev/null; then
    timeout 300 "$CMAKE_COMMAND" --build "$dir" --target package >/dev/null
    local names fmt name
    names=$(package_names --binary "$dir/num_comps")
    while read -r fmt name; do
      [ -e "$dir/$name" ] || { echo "no $name" >&2 && return 1; }
      [ "$fmt" != deb ] || [ "$(dpkg-deb -f "$dir/$name" Architecture)" = "$deb" ]
    done <<<"$names"
  fi
  # With an emulator, install runs the binary through it, and stops when
  # it does not print its line.
  for row in "$qemu|0" "false|1"; do
    rm -rf "$prefix"
    "$CMAKE_COMMAND" -S "$SOURCE_DIR" -B "$dir" -DCMAKE_CROSSCOMPILING_EMULATOR="${row%|*}" >/dev/null
    run timeout 300 "$CMAKE_COMMAND" --install "$dir" --prefix "$prefix"
    echo "$row: $output"
    [[ "$output" != *"was not run"* ]]
    if [ "${row#*|}" = 0 ]; then
      [ "$status" -eq 0 ]
      installed "$prefix"
    else
      [ "$status" -ne 0 ]
      [[ "$(unwrap)" == *"$dir/num_comps printed \"\" with status 1"* ]]
      [ -z "$(find "$prefix" -type f 2>/dev/null)" ]
    fi
  done
}

@test "a static build against musl refuses packed relative relocations, which musl cannot load, naming them" {
  need_musl
  outside
  local flag
  # The linker reads -z's keyword joined to it as well as apart.
  for flag in -Wl,-z,pack-relative-relocs -Wl,-zpack-relative-relocs; do
    run env LDFLAGS=$flag "$CMAKE_COMMAND" -S "$SOURCE_DIR" -B "$outside/build" \
      -DNUM_COMPS_STATIC=ON -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER="$cxx"
    echo "$flag: $output"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"($flag) asks for packed relative relocations"* ]]
    rm -rf "$outside/build"
  done
}

# Configures a tree of its own with CXXFLAGS $2 and LDFLAGS $3, build type
# None and NUM_COMPS_STATIC $4, as the distribution $1 builds its
# packages; then builds, installs, runs and reads the notices, and checks
# that the binary names no path of the builder's. Both flag sets have
# debug information, which names the files it came from: as the
# project's -ffile-prefix-map makes them, relative.
build_with_flags() {
  local row="$1 $4" build=$outside/$1-$4
  echo "built with $row"
  # GCC's parallel LTO link (-flto=auto) runs make on a makefile whose
  # targets are its temporary files, unquoted: in a TMPDIR whose path has
  # a space, as this build tree's may, two targets write one file at once.
  # $outside has none.
  TMPDIR=$outside CXXFLAGS=${2//$'\n'/ } LDFLAGS=$3 build_tree "$build" -DCMAKE_BUILD_TYPE=None \
    -DNUM_COMPS_STATIC="$4"
  timeout 300 "$CMAKE_COMMAND" --install "$build" --prefix "$build-prefix" >/dev/null
  installed "$build-prefix"
  names_no_tree "$build/num_comps" "$SOURCE_DIR" "$build"
}

@test "built with Debian's flags (dpkg-buildflags, LTO), static and dynamic, it installs, runs, has its notices, and names no path of the builder's" {
  need_musl
  need dpkg-buildflags
  outside
  local link cxxflags ldflags
  # dpkg-buildflags maps the directory it runs from to ".": from one of its
  # own, which holds neither tree, it hides neither path.
  mkdir "$outside/elsewhere"
  cxxflags=$(cd "$outside/elsewhere" && export DEB_BUILD_MAINT_OPTIONS=optimize=+lto &&
    echo "$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)")
  ldflags=$(cd "$outside/elsewhere" && DEB_BUILD_MAINT_OPTIONS=optimize=+lto dpkg-buildflags --get LDFLAGS)
  for link in ON OFF; do
    build_with_flags debian "$cxxflags" "$ldflags" "$link"
  done
}

@test "built with Fedora's flags (LTO, packed relative relocations), by default and dynamic, it installs, runs, has its notices, and names no path of the builder's" {
  [[ "$("$cxx" -dumpmachine)" == x86_64-* ]] || inapplicable "these are Fedora's flags for x86_64"
  # These are the flags Fedora gives g++: clang takes -grecord-gcc-switches
  # for its -frecord-command-line, which records the whole command line,
  # the builder's paths with it.
  [[ "$("$cxx" --version)" != *clang* ]] || inapplicable "these are Fedora's flags for g++"
  outside
  # Fedora's %optflags and %build_ldflags, less the -specs files of its
  # redhat-rpm-config, which this host lacks. Its packed relative
  # relocations leave the default build dynamic rather than stop it
  # (CMakeLists.txt says why).
  local cxxflags='-O2 -flto=auto -ffat-lto-objects -fexceptions -g -grecord-gcc-switches -pipe -Wall
    -Werror=format-security -Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS
    -fstack-protector-strong -m64 -mtune=generic -fasynchronous-unwind-tables
    -fstack-clash-protection -fcf-protection'
  local ldflags='-Wl,-z,relro -Wl,--as-needed -Wl,-z,pack-relative-relocs -Wl,-z,now -Wl,--build-id=sha1'
  local link
  for link in AUTO OFF; do
    build_with_flags fedora "$cxxflags" "$ldflags" "$link"
  done
}

@test "with musl where no distribution puts it, under MUSL_ROOT or as the compiler's own C library, the static PIE installs with musl's notices" {
  need_musl
  local triplet
  triplet=$("$cxx" -dumpmachine | sed 's/-gnu/-musl/')
  [ -d "/usr/include/$triplet" ] && [ -d "/usr/lib/$triplet" ] ||
    inapplicable "musl is not in Debian's places for $triplet, which this test copies it from"
  outside
  # musl installed by hand, under a path with a space.
  local root="$outside/musl root" row
  mkdir "$root"
  cp -a "/usr/include/$triplet" "$root/include"
  cp -a "/usr/lib/$triplet" "$root/lib"
  # A compiler that targets musl and finds it by default, as Alpine's does.
  cat >"$outside/musl-g++" <<END
#!/bin/sh
for a; do [ "\$a" = -dumpmachine ] && { echo ${triplet%%-*}-alpine-linux-musl; exit 0; }; done
exec "$cxx" -nostdinc -isystem "$root/include" -isystem "\$("$cxx" -print-file-name=include)" \
  -B"$root/lib" -L"$root/lib" "\$@"
END
  chmod +x "$outside/musl-g++"
  for row in musl_root native; do
    case $row in
      musl_root) build_tree "$outside/$row" -DNUM_COMPS_STATIC=ON -DMUSL_ROOT="$root" ;;
      native) cxx=$outside/musl-g++ build_tree "$outside/$row" -DNUM_COMPS_STATIC=ON ;;
    esac
    # musl as installed here is what the link took, and no C++ library.
    grep -qF "$root/lib/libc.a(" "$outside/$row/num_comps.map" ||
      { echo "$row: the link did not take $root/lib/libc.a" >&2 && return 1; }
    if grep -E 'libstdc\+\+|libsupc\+\+' "$outside/$row/num_comps.map"; then
      echo "$row: the link took the C++ library" >&2
      return 1
    fi
    timeout 300 "$CMAKE_COMMAND" --install "$outside/$row" --prefix "$outside/$row-prefix" >/dev/null
    installed "$outside/$row-prefix"
    grep -q '^musl C library: ' "$outside/$row-prefix/$DOCDIR/NOTICE"
    grep -q '^musl start files: rcrt1.o,' "$outside/$row-prefix/$DOCDIR/NOTICE"
  done
}

@test "on another distribution, without dpkg, it configures, builds, installs with its notices, and runs" {
  [ "$(id -u)" -eq 0 ] || skip "emulating another host, with mounts of its own, needs root"
  need_mount_namespace
  outside
  local host=$outside/host
  # Fedora's /usr/bin has no dpkg, and its os-release says Fedora; the
  # rest of this host stays as it is.
  mkdir "$host"
  cp -al /usr/bin "$host/bin" 2>/dev/null || { rm -rf "${host:?}/bin" && cp -a /usr/bin "$host/bin"; }
  rm -f "$host/bin"/dpkg*
  printf '%s\n' 'NAME="Fedora Linux"' 'ID=fedora' 'VERSION_ID=40' 'PRETTY_NAME="Fedora Linux 40"' \
    >"$host/os-release"
  runs_here
  export -f build_tree cross_options runs_here can_run
  export CMAKE_COMMAND SOURCE_DIR cxx
  # The quoted script is the inner shell's.
  # shellcheck disable=SC2016
  unshare -m bash -c 'set -e
    mount --bind "$1/bin" /usr/bin
    mount --bind "$1/os-release" /usr/lib/os-release
    mount --bind "$1/os-release" /etc/os-release
    if command -v dpkg-query; then exit 1; fi
    grep -qx ID=fedora /etc/os-release
    build_tree "$2"
    timeout 300 "$CMAKE_COMMAND" --install "$2" --prefix "$3" >/dev/null' - "$host" "$outside/build" "$prefix"
  installed "$prefix"
}
