#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # VERSION, BUILD_DIR and the like come from ctest
# The packages that make_packages made in $BUILD_DIR: what the
# distributions' checkers say of them, what they hold, and what they
# declare of the code the linker copied in, worked out here from the link
# map, dpkg and the reviewed licence rows, never from what packaging
# wrote. Packages are made on Debian only; elsewhere their checks skip.
# The last test makes a build that install and packaging must refuse.

load common

setup() {
  printf '0\n' >"$BATS_TEST_TMPDIR/expected"
  # The packages' names come from package.py, which alone knows each
  # format's name for the binary's architecture: .tar.gz, .deb, .rpm, SBOM.
  local names fmt name
  names=$(package_names --binary "$NUM_COMPS")
  while read -r fmt name; do
    case $fmt in
      tgz) tgz=$BUILD_DIR/$name top=${name%.tar.gz} ;;
      deb) deb=$BUILD_DIR/$name ;;
      rpm) rpm=$BUILD_DIR/$name ;;
      sbom) sbom=$BUILD_DIR/$name ;;
    esac
  done <<<"$names"
  [ -n "$tgz" ]
  [ -n "$deb" ]
  [ -n "$rpm" ]
  [ -n "$sbom" ]
}

# Skips the test where no packages are made (off Debian, or the dynamic
# build); fails where they should have been and are not. Run alone, this file reads
# whatever packages the tree holds.
packaged() {
  static_packages
  need dpkg-query dpkg-deb
  [ "$tgz" -nt "$NUM_COMPS" ] || {
    echo "$tgz is missing or older than $NUM_COMPS: cmake --build $BUILD_DIR --target package" >&2
    return 1
  }
}

# Skips the test where this host makes no package of the format $1, for
# want of its tool; where the tool is here, the package must be too. Each
# format's package is the variable of its name ($deb).
made() {
  local tool
  packaged
  case $1 in
    deb) tool=dpkg-deb ;;
    rpm) tool=rpmbuild ;;
    tgz) return 0 ;;
  esac
  command -v "$tool" >/dev/null || skip "no .$1: $tool is missing, so the build made none"
  [ -e "${!1}" ] || { echo "$tool is here, but the build made no ${!1}" >&2 && return 1; }
}

# The files the link copied code from, less num_comps's own objects, read
# from GNU ld's map with awk: each object it loaded (the start files among
# them) and each archive it took members from. A line each: the file as
# dpkg knows it, its Debian package and version, that package's source
# package and source version, and how many members the link took (0 for
# an object).
traced() {
  local own count path real candidate said package fields
  own=$(cd "$BUILD_DIR" && xargs -d '\n' realpath -e <"$NUM_COMPS.objects")
  LC_ALL=C awk '
    # The members section: its title, a blank line, then its entries up to
    # the next blank line.
    /^Archive member included to satisfy reference by file/ { members = 1; getline; next }
    members && /^$/ { members = 0 }
    members && /^[^ ]/ {
      path = $0; sub(/\(.*/, "", path)
      member = substr($0, length(path) + 2); sub(/\).*/, "", member)
      if (!((path, member) in seen)) { seen[path, member] = 1; count[path]++ }
    }
    /^LOAD .*\.o$/ { count[substr($0, 6)] += 0 }
    END { for (path in count) print count[path] "\t" path }' "$NUM_COMPS.map" >"$BATS_TEST_TMPDIR/mapped"
  [ -s "$BATS_TEST_TMPDIR/mapped" ] || { echo "no file in $NUM_COMPS.map" >&2 && return 1; }
  while IFS=$'\t' read -r count path; do
    real=$(cd "$BUILD_DIR" && realpath -e -- "$path") || return 1
    ! grep -qxF -- "$real" <<<"$own" || continue
    # Debian 12 registers some files by their path outside /usr.
    said=
    for candidate in "$real" "${real#/usr}"; do
      said=$(LC_ALL=C dpkg -S "$candidate" 2>/dev/null | grep -v '^diversion ') && break
    done
    [ -n "$said" ] || { echo "no Debian package owns $real" >&2 && return 1; }
    package=${said%%: *}
    [[ "$package" != *,* && "$said" != *$'\n'* ]] || { echo "$real is claimed by: $said" >&2 && return 1; }
    fields=$(dpkg-query -W -f='${Version} ${source:Package} ${source:Version}' "$package") || return 1
    echo "$candidate ${package%%:*} $fields $count"
  done <"$BATS_TEST_TMPDIR/mapped" >"$BATS_TEST_TMPDIR/unsorted"
  LC_ALL=C sort "$BATS_TEST_TMPDIR/unsorted"
}

# The source packages that $BATS_TEST_TMPDIR/traced names, as "name version".
sources() { awk '{ print $4, $5 }' "$BATS_TEST_TMPDIR/traced" | LC_ALL=C sort -u; }

# Writes what traced says to $BATS_TEST_TMPDIR/traced, checks that a musl
# build copied in code of musl and of GCC alone, and writes each traced
# file's reviewed row to $BATS_TEST_TMPDIR/rows, as "FILE<tab>LIBRARY<tab>
# SPDX<tab>TEXT, TEXT<tab>MEMBERS<tab>SOURCE": the row of
# packaging/licences.json whose file names match the file's, of the
# library whose name begins as its source package's does (musl, GCC,
# glibc). That is how dpkg sees the file, not how packaging identified it.
trace() {
  packaged
  traced >"$BATS_TEST_TMPDIR/traced"
  cat "$BATS_TEST_TMPDIR/traced"
  [ -s "$BATS_TEST_TMPDIR/traced" ]
  if [ "$EXPECT_LIBC" = musl ]; then
    [ "$(sources | awk '{ print $1 }' | sed -E 's/^gcc-[0-9]+(-cross)?$/gcc/' | tr '\n' ' ')" = "gcc musl " ]
  fi
  /usr/bin/python3 -c 'import fnmatch, json, sys
rows = json.load(open(sys.argv[1]))["rows"]
for line in sys.stdin:
    path, _, _, source, _, members = line.split()
    name = path.rsplit("/", 1)[-1]
    found = [r for r in rows if any(fnmatch.fnmatch(name, p) for p in r["files"])
             and source.lower().startswith(r["library"].split()[0].lower())]
    if len(found) != 1:
        sys.exit(f"{path}, of the source package {source}: {len(found)} reviewed rows")
    row = found[0]
    print(path, row["library"], row["spdx"], ", ".join(row["texts"]), members, source, sep="\t")
' "$SOURCE_DIR/packaging/licences.json" <"$BATS_TEST_TMPDIR/traced" >"$BATS_TEST_TMPDIR/rows"
}

# Checks that every term of the rows of the source package $2, or of every
# traced one, is among the AND terms of the expressions in $1, a line
# each; prints any that is not.
names_terms() {
  local terms=$BATS_TEST_TMPDIR/terms
  awk -F '\t' -v source="${2:-}" 'source == "" || $6 == source { print $3 }' "$BATS_TEST_TMPDIR/rows" |
    sed 's/ AND /\n/g' >"$terms"
  [ -s "$terms" ]
  ! grep -vxF -f <(printf '%s\n' "${1// AND /$'\n'}" | grep .) "$terms"
}

# A musl build declares nothing of glibc or of the C++ library: fails,
# showing them, on the lines of standard input that name either.
names_no_glibc() {
  [ "$EXPECT_LIBC" = musl ] || { cat >/dev/null && return 0; }
  ! grep -iE 'glibc|libc6|libstdc'
}

# Unpacks the package of format $1 into $BATS_TEST_TMPDIR/$1, setting
# root (the tree that holds bin/, man/ and the rest), doc (where the
# licence and NOTICE are) and licence (the name num_comps's own licence
# goes by there).
unpack() {
  local dir=$BATS_TEST_TMPDIR/$1
  mkdir "$dir"
  case $1 in
    tgz)
      tar -xzf "$tgz" -C "$dir"
      root=$dir/$top doc=$dir/$top/$DOCDIR
      licence=LICENSE ;;
    deb)
      dpkg-deb -x "$deb" "$dir"
      root=$dir/usr doc=$dir/usr/$DATAROOTDIR/doc/num-comps licence=copyright ;;
    rpm)
      need rpm2cpio cpio
      rpm2cpio - <"$rpm" | (cd "$dir" && cpio -idm --quiet)
      root=$dir/usr doc=$dir/usr/$DATAROOTDIR/licenses/num_comps licence=LICENSE ;;
  esac
}

# Every entry of the package of format $1, as "mode owner path".
entries() {
  case $1 in
    tgz) LC_ALL=C tar --numeric-owner -tvzf "$tgz" | awk '{ print $1, $2, $6 }' ;;
    deb)
      dpkg-deb --fsys-tarfile "$deb" | LC_ALL=C tar --numeric-owner -tv | awk '{ print $1, $2, $6 }'
      dpkg-deb --ctrl-tarfile "$deb" | LC_ALL=C tar --numeric-owner -tv | awk '{ print $1, $2, "DEBIAN/" $6 }'
      # The .deb's own ar members, whose mode has no type letter.
      LC_ALL=C ar tv "$deb" | awk '{ print "-" $1, $2, $NF }' ;;
    rpm)
      LC_ALL=C rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' - <"$rpm" ;;
  esac
}

# What every package must hold, and how: one program, the same stripped
# bytes in each, that prints 0; the manual page; num_comps's licence,
# NOTICE and each text NOTICE names; every entry root's, directories and
# the program 0755, other files 0644; a checksum file that verifies.
holds() {
  local format=$1 package=${!1}
  made "$format"
  (cd "$BUILD_DIR" && sha256sum --strict -c "${package##*/}.sha256")

  run entries "$format"
  printf '%s\n' "${lines[@]}"
  [ "$status" -eq 0 ]
  [ "${#lines[@]}" -gt 0 ]
  run awk '{
    want = $1 ~ /^d/ ? "drwxr-xr-x" : $3 ~ /(^|\/)bin\/num_comps$/ ? "-rwxr-xr-x" : "-rw-r--r--"
    if ($1 != want || ($2 != "0/0" && $2 != "root/root")) print "bad entry: " $0
  }' <<<"$output"
  [ -z "$output" ]

  unpack "$format"
  # The program: stripped, one set of bytes in every package, and working.
  run env LC_ALL=C readelf -SW "$root/$BINDIR/num_comps"
  [ "$status" -eq 0 ]
  [[ "$output" != *' .symtab '* && "$output" != *' .debug_'* ]]
  [ "$(tar -xzOf "$tgz" "$top/$BINDIR/num_comps" | sha256sum)" = \
    "$(sha256sum <"$root/$BINDIR/num_comps")" ]
  # (Where it can run here: see common.bash's can_run.)
  if can_run; then
    # shellcheck disable=SC2154 # common.bash sets emulator
    "${emulator[@]}" "$root/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
    cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  fi
  zcat "$root/$MANDIR/man1/num_comps.1.gz" | grep -q "^\.TH NUM_COMPS 1 .*\"num_comps $VERSION\""

  # num_comps's own licence: LICENSE, or Debian's copyright file, which
  # holds the same text in its own format.
  if [ "$licence" = copyright ]; then
    grep -qx 'License: Expat' "$doc/copyright"
    sed -n '/^Permission/,$p' "$SOURCE_DIR/LICENSES/MIT.txt" | sed 's/^$/./; s/^/ /' >"$BATS_TEST_TMPDIR/text"
    sed -n '/^ Permission/,$p' "$doc/copyright" | diff "$BATS_TEST_TMPDIR/text" -
  else
    cmp "$SOURCE_DIR/LICENSES/MIT.txt" "$doc/LICENSE"
  fi
  # One NOTICE in every package, and each text it names.
  tar -xzOf "$tgz" "$top/$DOCDIR/NOTICE" | cmp - "$doc/NOTICE"
  texts_beside_notice "$doc"
}

# Skips the test, naming the npm packages to install, when a Node.js
# module that sbom.cjs reads is missing from npm's global root, where the
# prerequisites list puts each; and, naming node's error, when this
# Node.js cannot load them (Debian 11's and Ubuntu 22.04's Node.js 12
# cannot parse what they are written in).
need_modules() {
  local root module package modules=() missing=() error
  root=$(npm root -g)
  while read -r module package; do
    modules+=("$module")
    [ -e "$root/$module" ] || missing+=("${package#npm:}")
  done < <(awk '$2 ~ /^npm:/ { print $1, $2 }' "$SOURCE_DIR/prerequisites")
  [ "${#missing[@]}" -eq 0 ] ||
    skip "Node.js modules are missing from $root: install them with npm install -g ${missing[*]}"
  # shellcheck disable=SC2016 # node's script
  error=$(NODE_PATH=$root node -e 'for (const m of process.argv.slice(1)) require(m)' "${modules[@]}" 2>&1) ||
    skip "Node.js $(node --version) cannot load the modules: $(grep -m1 Error <<<"$error")"
}

@test "the .tar.gz holds the stripped program, its man page, licence, NOTICE and texts, in root's standard entries" {
  holds tgz
}

@test "the .deb holds the stripped program, its man page, licence, NOTICE and texts, in root's standard entries" {
  holds deb
}

@test "the .rpm holds the stripped program, its man page, licence, NOTICE and texts, in root's standard entries" {
  holds rpm
}

@test "lintian finds no error or warning in the .deb" {
  made deb
  need lintian
  # Pedantic and info tags are shown, for a reader, but do not fail.
  # lintian 2.116 mangles a working directory whose path is not ASCII, so
  # it is handed the test's own through a descriptor, under an ASCII name.
  exec 9<"$BATS_TEST_TMPDIR"
  TMPDIR=/dev/fd/9 run lintian --pedantic --info --fail-on error,warning "$deb"
  exec 9<&-
  echo "$output"
  [ "$status" -eq 0 ]
}

@test "rpmlint finds no error or warning in the .rpm" {
  made rpm
  need rpmlint
  run rpmlint -c "$SOURCE_DIR/packaging/rpmlint.toml" "$rpm"
  echo "$output"
  [ "$status" -eq 0 ]
  [[ "${lines[-1]}" == *' 0 errors, 0 warnings,'* ]]
}

@test "NOTICE names each file the link copied code from, with its library's reviewed terms and texts" {
  trace
  local notice=$BATS_TEST_TMPDIR/NOTICE file library spdx texts members held bad=0
  tar -xzOf "$tgz" "$top/$DOCDIR/NOTICE" >"$notice"
  cat "$notice"
  # Each file's paragraph: "LIBRARY: [N members of ]FILE," then
  # "  under TERMS: TEXT, TEXT". An object is taken whole.
  while IFS=$'\t' read -r file library spdx texts members _; do
    held=
    [ "$members" -eq 0 ] || held="$members members of "
    [ "$(grep -A1 -xF "$library: $held${file##*/}," "$notice" | tail -n +2)" = "  under $spdx: $texts" ] ||
      { echo "NOTICE does not say: $library: $held${file##*/}, under $spdx: $texts" >&2 && bad=1; }
  done <"$BATS_TEST_TMPDIR/rows"
  [ "$bad" -eq 0 ]
  # Nothing more: a paragraph a line pair each.
  [ "$(grep -c '^  under ' "$notice")" -eq "$(wc -l <"$BATS_TEST_TMPDIR/rows")" ]
  names_no_glibc <"$notice"
}

@test "the .deb's Static-Built-Using names each source package the link copied code from, at dpkg's version" {
  made deb
  trace
  local field
  dpkg-deb --field "$deb" | tee "$BATS_TEST_TMPDIR/control"
  field=$(dpkg-deb --field "$deb" Static-Built-Using)
  diff <(sources | sed 's/ \(.*\)/ (= \1)/') <(printf '%s\n' "${field//, /$'\n'}" | LC_ALL=C sort)
  # Built-Using is for code under terms that ask for its source to be
  # kept, which nothing the binary holds is.
  [ -z "$(dpkg-deb --field "$deb" Built-Using)" ]
  [ -z "$(dpkg-deb --field "$deb" Depends Pre-Depends Recommends)" ]
  names_no_glibc <"$BATS_TEST_TMPDIR/control"
}

@test "the .rpm's License is MIT and every term of each source package the link copied code from" {
  made rpm
  trace
  local licence
  licence=$(LC_ALL=C rpm -qp --qf '%{LICENSE}' - <"$rpm")
  echo "License: $licence"
  [[ "$licence" == 'MIT AND '* ]]
  names_terms "$licence"
  names_no_glibc <<<"$licence"
  # A static binary needs nothing; rpm's own features aside.
  local requires
  requires=$(LC_ALL=C rpm -qp --requires - <"$rpm" | grep -v '^rpmlib(' || true)
  echo "Requires: $requires"
  [ -z "$requires" ]
}

@test "the SBOM is valid CycloneDX 1.6 and names the program and each source package and file the link copied code from" {
  need node npm
  need_modules
  trace
  (cd "$BUILD_DIR" && sha256sum --strict -c "${sbom##*/}.sha256")
  local said=$BATS_TEST_TMPDIR/sbom id version_id sha256
  NODE_PATH=$(npm root -g) node "$SOURCE_DIR/tests/sbom.cjs" "$sbom" >"$said"
  cat "$said"
  # The program as every package ships it, and the host's distribution,
  # by its release's number, or its code name where it has none (sid).
  sha256=$(tar -xzOf "$tgz" "$top/$BINDIR/num_comps" | sha256sum | cut -d' ' -f1)
  grep -qx "application num_comps $VERSION $sha256 declared MIT" "$said"
  # shellcheck source=/dev/null
  read -r id version_id < <(. /etc/os-release 2>/dev/null || . /usr/lib/os-release &&
    echo "$ID ${VERSION_ID:-$VERSION_CODENAME}")
  [ "$(grep '^os ' "$said")" = "os $id $version_id" ]
  # A component for each source package at dpkg's version, as a Debian
  # package URL of this distribution, under all of its terms.
  diff <(sources) <(awk '$1 == "component" { print $2, $3 }' "$said" | LC_ALL=C sort)
  local name _ type namespace distro acknowledgement expression
  while read -r _ name _ type namespace distro acknowledgement expression; do
    [ "$type $namespace $distro $acknowledgement" = "deb $id $id-$version_id concluded" ]
    names_terms "$expression" "$name"
  done < <(grep '^component ' "$said")
  # Within each, a library for each file, with its package and how many
  # members the link took.
  diff <(awk '{ print $4, $2, $6, $1 }' "$BATS_TEST_TMPDIR/traced" | LC_ALL=C sort) \
    <(awk '$1 == "library" { print $2, $3, $4, $5 }' "$said" | LC_ALL=C sort)
  names_no_glibc <"$said"
}

@test "a binary linked with an archive that no reviewed row has, by a builder who reads French, is neither installed nor packaged, naming the archive" {
  local dir=$BATS_TEST_TMPDIR build=$BATS_TEST_TMPDIR/build archive=$BATS_TEST_TMPDIR/libvendored.a
  mapfile -t cross < <(cross_options)
  # Vendored code, as a project might carry a library of its own: the
  # link takes its member, since the symbol it defines is asked for.
  echo 'int num_comps_vendored(void) { return 0; }' >"$dir/vendored.c"
  "$COMPILER" -x c -c -fPIE -o "$dir/vendored.o" "$dir/vendored.c"
  "$ARCHIVER" rcs "$archive" "$dir/vendored.o"
  # The tools speak French (GNU ld writes its map in French too), which
  # must change nothing of what install and packaging find.
  export LC_ALL=C.UTF-8 LANGUAGE=fr
  "$CMAKE_COMMAND" -S "$SOURCE_DIR" -B "$build" -G "$GENERATOR" -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE="$CONFIG" -DCMAKE_CXX_COMPILER="$COMPILER" "${cross[@]}" -DNUM_COMPS_STATIC="$EXPECT_STATIC" \
    -DCMAKE_EXE_LINKER_FLAGS="-Wl,--undefined=num_comps_vendored '$archive'" >/dev/null
  "$CMAKE_COMMAND" --build "$build" --config "$CONFIG" >/dev/null 2>&1
  grep -qF "$archive(vendored.o)" "$build"/num_comps.map "$build/$CONFIG"/num_comps.map 2>/dev/null

  run "$CMAKE_COMMAND" --install "$build" --config "$CONFIG" --prefix "$dir/prefix"
  echo "$output"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"$archive"* && "$(unwrap)" == *"packaging/licences.json has no row"* ]]
  [ -z "$(find "$dir/prefix" -type f 2>/dev/null)" ]

  [ "$EXPECT_STATIC" = ON ] || return 0
  ls -A "$build" >"$dir/before"
  run "$CMAKE_COMMAND" --build "$build" --config "$CONFIG" --target package
  echo "$output"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"$archive"* && "$(unwrap)" == *"packaging/licences.json has no row"* ]]
  # Nothing is written beside the build.
  diff "$dir/before" <(ls -A "$build")
}
