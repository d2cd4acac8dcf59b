# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2153,SC2034 # VERSION, CONFIG and the like come from ctest; the
# package names set here are the test files' to read
# What the package tests share: where the packages of the build under test
# are, and the helpers that read packages and make others to compare.

# The packages that tests/packages.sh made of the build under test, once
# for all the package tests (ctest runs it first, as a fixture); made here
# when a test file runs alone and they are missing, or older than the
# binary, its packaging or the changelog.
packages_made() {
  : "${PKG:=$BUILD_DIR/tests/packages}"
  export PKG
  if [ ! -e "$PKG/made" ] || [ -n "$(find "$NUM_COMPS" "$BUILD_DIR/CPackConfig.cmake" "$SOURCE_DIR/packaging" \
    "$SOURCE_DIR/CHANGELOG.md" -newer "$PKG/made" -print -quit)" ]; then
    "$SOURCE_DIR/tests/packages.sh" "$PKG" >&2
  fi
}

# Skips the test where this host could not say what the binary holds.
packaged() {
  [ ! -e "$PKG/unpackageable" ] || skip "$(cat "$PKG/unpackageable")"
}

# What a file of package tests does first, unless it says otherwise: the
# packages, once for the file; then, for each test, their names, or a
# skip where there are none.
setup_file() { packages_made; }
setup() {
  packaged
  package_names
}

deb_made() { [ -z "$NO_DEB" ] || skip "no .deb on this host: $NO_DEB"; }
rpm_made() { [ -z "$NO_RPM" ] || skip "no .rpm on this host: $NO_RPM"; }

# The package files of the build under test, in $PKG, named for the
# architecture of its binary as readelf tells it: the packaging reads the
# ELF header's bytes itself, so the two can be compared.
package_names() {
  case $(LC_ALL=C readelf -h "$NUM_COMPS" | sed -n 's/^ *Machine: *//p') in
    *X86-64) deb_arch=amd64 rpm_arch=x86_64 ;;
    *80386) deb_arch=i386 rpm_arch=i686 ;;
    *) deb_arch=unknown rpm_arch=unknown ;;
  esac
  tgz=$PKG/num_comps-$VERSION-Linux.tar.gz
  deb=$PKG/num-comps_${VERSION}_$deb_arch.deb
  rpm=$PKG/num_comps-$VERSION-1.$rpm_arch.rpm
  src=$PKG/source/num_comps-$VERSION.tar.gz
}

# Validates the SBOM in $1 with the CycloneDX project's own library and
# writes what it says, a line a fact (tests/sbom.cjs), to
# $BATS_TEST_TMPDIR/sbom.
sbom() {
  need node npm
  NODE_PATH=$(npm root -g) node "$SOURCE_DIR/tests/sbom.cjs" "$1" >"$BATS_TEST_TMPDIR/sbom"
}

# What the packages in $1, made for the architecture $2 (amd64 unless
# given), declare of the binary, a line a fact: the SBOM but for the
# binary's hash, serial and tools, the .deb's fields, the .rpm's License,
# and the licence files with their checksums.
declarations() {
  local deb_arch=${2:-amd64} rpm_arch
  rpm_arch=$([ "$deb_arch" = i386 ] && echo i686 || echo x86_64)
  sbom "$1/num_comps-$VERSION.cdx.json"
  grep -v '^application \|^serial \|^tool ' "$BATS_TEST_TMPDIR/sbom"
  [ -n "$NO_DEB" ] || dpkg-deb --field "$1/num-comps_${VERSION}_$deb_arch.deb" Built-Using Static-Built-Using Depends
  [ -n "$NO_RPM" ] || LC_ALL=C rpm -qp --qf 'License: %{LICENSE}\n' - <"$1/num_comps-$VERSION-1.$rpm_arch.rpm"
  rm -rf "$BATS_TEST_TMPDIR/declared"
  mkdir "$BATS_TEST_TMPDIR/declared"
  tar -xzf "$1/num_comps-$VERSION-Linux.tar.gz" -C "$BATS_TEST_TMPDIR/declared"
  (cd "$BATS_TEST_TMPDIR/declared/num_comps-$VERSION-Linux/$DOCDIR" && sha256sum -- *)
}

# Configures and builds a tree in $1 as the one under test is configured,
# but for any options that follow, so that its packages can be compared
# with those; from the source tree in $SOURCE, if set. What configuring
# said is kept in $1.configure.log.
configure_like_this() {
  local dir=$1 source=${SOURCE:-$SOURCE_DIR}
  shift
  mkdir -p "$dir"
  local -a options
  mapfile -t options < <("$CMAKE_COMMAND" -LA -N "$BUILD_DIR" | sed -n \
    -e 's/^\(CMAKE_CXX_COMPILER\):FILEPATH=/-D\1=/p' -e 's/^\([A-Za-z_]*\):\(STRING\|BOOL\|PATH\)=/-D\1=/p')
  "$CMAKE_COMMAND" -S "$source" -B "$dir" -G "$GENERATOR" "${options[@]}" "$@" >"$dir.configure.log" &&
    "$CMAKE_COMMAND" --build "$dir" --config "$CONFIG" >/dev/null
}

# Packages the build tree $1 into $1/out, quietly; what cpack said is in
# $1.cpack.log.
package_build() {
  (cd "$1" && "$CPACK_COMMAND" -C "$CONFIG" -B "$1/out" >"$1.cpack.log" 2>&1) || { cat "$1.cpack.log"; return 1; }
}

# The files that the .dsc $1 lists, as "<sha256>  <name>", read with awk
# rather than as the packaging reads them.
listed() { awk '/^Checksums-Sha256:/ { on = 1; next } on && /^ / { print $1 "  " $3; next } { on = 0 }' "$1"; }

# The names and checksums of the packages in $1.
sums() { (cd "$1" && sha256sum -- *.tar.gz *.deb *.rpm 2>/dev/null); }

# Runs the rest of its arguments on a host like this one but for what the
# options change, in a mount namespace of its own:
#   --hide GLOB  the commands in /usr/bin that match GLOB are whited out
#   --os FILE    FILE is the os-release
#   --etc DIR    DIR's files are laid over /etc
emulate() {
  [ "$(id -u)" -eq 0 ] || skip "emulating another host takes a mount namespace, so root"
  local hide='' os='' etc='' tool
  while [[ "$1" == --* ]]; do
    case $1 in
      --hide) hide=$BATS_TEST_TMPDIR/hidden && rm -rf "$hide" && mkdir "$hide" &&
        for tool in /usr/bin/$2; do mknod "$hide/${tool##*/}" c 0 0; done ;;
      --os) os=$2 ;;
      --etc) etc=$2 ;;
    esac
    shift 2
  done
  # overlayfs reads ":" and "," in its options, and "\" as their escape.
  hide=${hide//\\/\\\\} etc=${etc//\\/\\\\}
  hide=${hide//:/\\:} etc=${etc//:/\\:}
  hide=${hide//,/\\,} etc=${etc//,/\\,}
  # shellcheck disable=SC2016 # the quoted script is the inner shell's
  unshare --mount sh -c 'set -e
    [ -z "$1" ] || mount -t overlay overlay -o "lowerdir=$1:/usr/bin" /usr/bin
    [ -z "$2" ] || mount --bind "$2" /usr/lib/os-release
    [ -z "$3" ] || mount -t overlay overlay -o "lowerdir=$3:/etc" /etc
    shift 3 && exec "$@"' - "$hide" "$os" "$etc" "$@"
}

# Configures, builds and packages a tree like the one under test in
# $BATS_TEST_TMPDIR/build, its packages in out/ there, on a host changed
# as emulate's options before "--" say, with the configure options after it.
package_on() {
  local -a host=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do host+=("$1") && shift; done
  shift || true
  rm -rf "$BATS_TEST_TMPDIR"/build
  emulate "${host[@]}" bash -c "$(declare -f configure_like_this package_build); dir=\$1 && shift &&
    configure_like_this \"\$dir\" \"\$@\" && package_build \"\$dir\"" - "$BATS_TEST_TMPDIR/build" "$@"
}

# The program that the build tree $1 made, wherever its generator put it.
binary_in() {
  local binary
  for binary in "$1/$CONFIG/num_comps" "$1/num_comps"; do
    [ ! -x "$binary" ] || { echo "$binary" && return; }
  done
  return 1
}

# Writes an os-release for ID $1 and VERSION_ID $2 to $BATS_TEST_TMPDIR/os-release.
os_release_of() {
  printf '%s\n' "NAME=\"$1\"" "ID=$1" "VERSION_ID=\"$2\"" >"$BATS_TEST_TMPDIR/os-release"
}

# Checks that the .deb $2 depends on every package that dpkg-shlibdeps
# finds the binary $1 needs, at a version no lower than it finds.
depends_cover_shlibdeps() {
  need dpkg-shlibdeps
  local work=$BATS_TEST_TMPDIR/shlibdeps relation package version ours
  mkdir -p "$work/debian" && : >"$work/debian/control"
  ours=", $(dpkg-deb --field "$2" Depends), "
  while read -r relation; do
    package=${relation%% *} version=
    [[ "$relation" =~ \(\>=\ ([^\)]+)\) ]] && version=${BASH_REMATCH[1]}
    [[ "$ours" =~ ", $package"( \(\>= ([^\)]+)\))?", " ]] || { echo "Depends lacks $relation"; return 1; }
    [ -z "$version" ] || dpkg --compare-versions "${BASH_REMATCH[2]:-0}" ge "$version" ||
      { echo "Depends asks less than $relation"; return 1; }
  done < <(cd "$work" && LC_ALL=C dpkg-shlibdeps -O "$1" 2>/dev/null | sed -n 's/^shlibs:Depends=//p' | tr ',' '\n' |
    sed 's/^ *//')
}

# Installs the .rpm $2 into the root $1. rpm takes the name of a package
# to install as a glob, so it is named from its own directory.
rpm_install() {
  (cd "$(dirname "$2")" && rpm --root "$1" --dbpath /rpmdb -i "$(basename "$2")")
}
