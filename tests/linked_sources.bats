#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # VERSION and the like come from ctest
# The tarball of the linked libraries' exact sources. The first tests fetch
# glibc's source from Debian's archive, so they need the network, and fail
# without it: a release must not go out without its sources. They take the
# installed version, or, where a mirror serves that version's packages but
# not its source (as a security update's can lag), the next version that
# apt knows of. The others run apt-config and apt-get fixtures, offline.

load common
load packaging

# Only the last test reads the packages, and asks for them itself.
setup() { :; }

setup_file() {
  export FIRST=$BATS_FILE_TMPDIR/first
  # Debian's archive serves the sources by dpkg's versions.
  command -v dpkg-query >/dev/null || return 0
  local version
  while read -r version; do
    export LINKED=glibc=$version
    make_sources "$LINKED" "$FIRST/out" "$FIRST/work" >>"$BATS_FILE_TMPDIR/first.log" 2>&1 && break
  done < <(dpkg-query -W -f='${source:Version}\n' libc6-dev
    LC_ALL=C apt-cache policy libc6-dev | awk '/^ +(\*\*\* )?[0-9][^ ]* [0-9]+$/ { print $(NF - 1) }')
}

# Makes the tarball of sources $1, in $2, with scratch directory $3.
make_sources() {
  SOURCE_DATE_EPOCH=1700000000 "$CMAKE_COMMAND" -D SOURCES="$1" -D MANAGER=deb -D NAME=num_comps-9 \
    -D OUT="$2" -D WORK="$3" -P "$SOURCE_DIR/packaging/cpack/linked_sources.cmake"
}

tarball=num_comps-9-linked-sources.tar

# The first run's tarball, or its log and a failure.
first_tarball() {
  command -v dpkg-query >/dev/null || skip "no dpkg on this host: Debian's archive is not its source"
  [ -e "$FIRST/out/$tarball" ] || { cat "$BATS_FILE_TMPDIR/first.log"; return 1; }
}

@test "the tarball holds glibc's .dsc and exactly the files it lists, as it lists them" {
  need tar sha256sum
  first_tarball
  local unpacked=$BATS_TEST_TMPDIR/unpacked top=num_comps-9-linked-sources
  mkdir "$unpacked"
  tar -xf "$FIRST/out/$tarball" -C "$unpacked"
  [ "$(ls "$unpacked")" = "$top" ]
  local name=${LINKED%%=*} version=${LINKED#*=}
  local dsc=${name}_${version#*:}.dsc
  grep -qxF "Version: $version" "$unpacked/$top/$dsc"
  diff <(listed "$unpacked/$top/$dsc" | cut -d' ' -f3 | sort) \
    <(cd "$unpacked/$top" && printf '%s\n' * | grep -vxF "$dsc" | sort)
  listed "$unpacked/$top/$dsc" | (cd "$unpacked/$top" && sha256sum --check --strict)
  # The checksum file beside it, as sha256sum writes one.
  grep -qE "^[0-9a-f]{64}  $tarball\$" "$FIRST/out/$tarball.sha256"
  (cd "$FIRST/out" && sha256sum --check --strict "$tarball.sha256")
}

@test "another run, with another scratch directory, path, umask and -D EPOCH, gives the same bytes" {
  need tar
  first_tarball
  # Every member root's, 0644 or 0755, and of the one time.
  run tar -tvf "$FIRST/out/$tarball" --full-time --utc
  echo "$output"
  run grep -vE '^(-rw-r--r--|drwxr-xr-x) root/root .* 2023-11-14 22:13:20 ' <<<"$output"
  [ "$status" -eq 1 ]
  local second="$BATS_TEST_TMPDIR/a [b \$c 'd\" e"
  (
    umask 077
    unset SOURCE_DATE_EPOCH
    "$CMAKE_COMMAND" -D SOURCES="$LINKED" -D MANAGER=deb -D NAME=num_comps-9 -D EPOCH=1700000000 \
      -D OUT="$second/out" -D WORK="$second/work" -P "$SOURCE_DIR/packaging/cpack/linked_sources.cmake"
  )
  cmp "$FIRST/out/$tarball" "$second/out/$tarball"
  cmp "$FIRST/out/$tarball.sha256" "$second/out/$tarball.sha256"
}

@test "a version the archive does not have stops, saying which and what it has, and leaves no tarball" {
  first_tarball
  local out=$BATS_TEST_TMPDIR/out
  mkdir "$out"
  # One from an earlier run would no longer match what was asked for.
  echo stale >"$out/$tarball"
  run make_sources "glibc=0.0-0" "$out" "$FIRST/work"
  echo "$output"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"no source package glibc at version 0.0-0: they have "*"${LINKED#*=}"* ]]
  [ -z "$(ls -A "$out")" ]
}

# Fixtures for apt: apt-config names the host's sources in $HOST_APT, and
# apt-get logs its arguments, updates nothing, and "downloads" a source
# package of two files, the second made missing or different as $BREAK says.
fake_apt() {
  fake=$BATS_TEST_TMPDIR/bin
  mkdir -p "$fake" "$BATS_TEST_TMPDIR/host/sources.list.d"
  export HOST_APT=$BATS_TEST_TMPDIR/host LOG=$BATS_TEST_TMPDIR/apt.log
  cat >"$fake/apt-config" <<'END'
#!/bin/sh
echo "list='$HOST_APT/sources.list'"
echo "parts='$HOST_APT/sources.list.d/'"
END
  cat >"$fake/apt-get" <<'END'
#!/bin/bash
echo "$*" >>"$LOG"
[[ " $* " == *" update "* ]] && exit 0
# The source package asked for, as "name=version".
asked=${*: -1}
name=${asked%%=*} version=${asked#*=}
echo "original source" >"${name}_${version%-*}.orig.tar.xz"
echo "packaging" >"${name}_$version.debian.tar.xz"
{
  echo "Format: 3.0 (quilt)"
  echo "Source: $name"
  echo "Version: $version"
  echo "Checksums-Sha256:"
  for f in "${name}_${version%-*}.orig.tar.xz" "${name}_$version.debian.tar.xz"; do
    echo " $(sha256sum <"$f" | cut -d' ' -f1) $(stat -c %s "$f") $f"
  done
  echo "Files:"
  echo " 0123 1 ${name}_${version%-*}.orig.tar.xz"
} >"${name}_$version.dsc"
case $BREAK in
  missing) rm "${name}_$version.debian.tar.xz" ;;
  different) echo "packaginG" >"${name}_$version.debian.tar.xz" ;;
esac
END
  chmod +x "$fake/apt-config" "$fake/apt-get"
  export PATH=$fake:$PATH
}

@test "deb-src entries come from the host's one-line and deb822 sources, in a private configuration" {
  need tar apt-config
  local apt_config
  apt_config=$(command -v apt-config)
  fake_apt
  cat >"$HOST_APT/sources.list" <<'END'
# a comment
deb [signed-by=/k.gpg] http://one.example/debian bookworm main contrib
deb-src http://two.example/debian bookworm main
deb   [signed-by=/k.gpg] http://one.example/debian bookworm main contrib
END
  printf 'deb http://three.example/debian bookworm main\n' >"$HOST_APT/sources.list.d/three.list"
  cat >"$HOST_APT/sources.list.d/four.sources" <<'END'
Types: deb
URIs: http://four.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb deb-src
URIs: http://five.example/debian
Suites: bookworm
Components: main
Enabled: no
END
  local work=$BATS_TEST_TMPDIR/work
  run make_sources "fake=1.0-1" "$BATS_TEST_TMPDIR/out" "$work"
  echo "$output"
  [ "$status" -eq 0 ]
  # Each deb and deb-src line once, as deb-src, and nothing else.
  diff - "$work/apt/sources.list" <<'END'
deb-src [signed-by=/k.gpg] http://one.example/debian bookworm main contrib
deb-src http://two.example/debian bookworm main
deb-src http://three.example/debian bookworm main
END
  # Stanzas whole, even a disabled one, which stays so.
  diff - "$work/apt/sources.list.d/host.sources" <<'END'
Types: deb-src
URIs: http://four.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb-src
URIs: http://five.example/debian
Suites: bookworm
Components: main
Enabled: no

END
  # Both apt-get calls read those, and keep lists and caches in WORK.
  [ "$(grep -c 'Dir::Etc::SourceList=../apt/sources.list -o Dir::Etc::SourceParts=../apt/sources.list.d -o Dir::State::Lists=../apt/lists -o Dir::Cache=../apt/cache' "$LOG")" -eq 2 ]
  # The host's own hooks on update, which write to its caches, do not run.
  "$apt_config" -c "$work/apt/apt.conf" dump APT::Update >"$BATS_TEST_TMPDIR/update.conf"
  run grep -E '^APT::Update::[A-Za-z-]*Invoke[A-Za-z-]*:: ' "$BATS_TEST_TMPDIR/update.conf"
  echo "$output"
  [ "$status" -eq 1 ]
  [ "$(tar -tf "$BATS_TEST_TMPDIR/out/$tarball" | sort)" = "num_comps-9-linked-sources/
num_comps-9-linked-sources/fake_1.0-1.debian.tar.xz
num_comps-9-linked-sources/fake_1.0-1.dsc
num_comps-9-linked-sources/fake_1.0.orig.tar.xz" ]
}

@test "a listed file missing or different, no deb entry, no time, no dnf: each stops, saying so, with no tarball" {
  fake_apt
  local row sources break epoch manager expected out n=0
  local deb="deb http://one.example/debian bookworm main"
  local rows=("$deb|missing|1|deb|fake_1.0-1.debian.tar.xz, which fake_1.0-1.dsc lists, was not downloaded"
    "$deb|different|1|deb|fake_1.0-1.debian.tar.xz is not the file that fake_1.0-1.dsc lists: it has 10 bytes"
    "# $deb||1|deb|No deb-src entry could be derived"
    "$deb||1||-D MANAGER is missing"
    "$deb||1|apt|MANAGER is \"apt\": it must be deb or rpm"
    "$deb||x|deb|SOURCE_DATE_EPOCH, which is \"x\": set either to a whole number"
    "$deb|||deb|SOURCE_DATE_EPOCH, which is \"\": set either to a whole number")
  command -v dnf >/dev/null || rows+=("$deb||1|rpm|Fetching rpm sources needs dnf, which this host lacks")
  for row in "${rows[@]}"; do
    IFS='|' read -r sources break epoch manager expected <<<"$row"
    echo "$sources" >"$HOST_APT/sources.list"
    out=$BATS_TEST_TMPDIR/out-$((n += 1))
    mkdir "$out"
    run env -u SOURCE_DATE_EPOCH BREAK="$break" ${epoch:+"SOURCE_DATE_EPOCH=$epoch"} "$CMAKE_COMMAND" \
      -D SOURCES=fake=1.0-1 -D MANAGER="$manager" -D NAME=num_comps-9 -D OUT="$out" \
      -D WORK="$BATS_TEST_TMPDIR/work" -P "$SOURCE_DIR/packaging/cpack/linked_sources.cmake"
    echo "$row: $output"
    [ "$status" -ne 0 ]
    [[ "$(unwrap)" == *"$expected"* ]]
    [ -z "$(ls -A "$out")" ]
  done
}

@test "the build's linked_sources target asks for exactly the sources its binary's licences ask to travel with it" {
  packages_made
  packaged
  fake_apt
  echo "deb http://one.example/debian bookworm main" >"$HOST_APT/sources.list"
  run "$CMAKE_COMMAND" --build "$BUILD_DIR" --config "$CONFIG" --target linked_sources
  echo "$output"
  [ "$status" -eq 0 ]
  if [ "$EXPECT_STATIC" = ON ]; then
    # The C library's source, at the version dpkg says the linked libc.a
    # came from: what the .deb's Built-Using names too.
    grep -q " source --only-source --download-only glibc=$(dpkg-query -W -f='${source:Version}' libc6-dev)\$" "$LOG"
    [ "$(grep -c ' source ' "$LOG")" -eq 1 ]
    tar -tf "$BUILD_DIR/num_comps-$VERSION-linked-sources.tar" | grep -q '\.dsc$'
  else
    [[ "$output" == *"nothing to release beside it"* ]]
    [ ! -e "$LOG" ] || [ "$(grep -c ' source ' "$LOG")" -eq 0 ]
  fi
}
