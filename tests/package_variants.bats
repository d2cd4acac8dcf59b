#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2154 # tgz, deb, rpm and the like are set by package_names
# shellcheck disable=SC2153 # VERSION, CONFIG and the like come from ctest
# Builds that distributions, packagers and users really run, each
# configured and built once, beside the one under test: other linkers,
# the distributions' own flags and LTO, another library linked in, a
# vendored archive, a dynamic link, a cross build for i686, other hosts,
# another path, another release. Each is packaged and compared with what
# the build under test declares, or with what the system says. These are
# slow: `ctest -LE variants` leaves them out.

load common
load packaging

# The build under test's declarations, for builds that must declare the same.
declared_here() {
  declarations "$PKG" "$deb_arch" >"$BATS_TEST_TMPDIR/here.txt"
}

# A copy of the source tree in $SOURCE, its tracked files as they are,
# for a test to change.
copy_tree() {
  SOURCE=$BATS_TEST_TMPDIR/src
  mkdir "$SOURCE"
  tar -xzf "$PKG/source/num_comps-$VERSION.tar.gz" -C "$SOURCE" --strip-components=1
}

@test "GNU ld, lld and mold make packages that declare the same; gold links dynamically and says so" {
  [ "$EXPECT_STATIC" = ON ] || skip "a dynamic build holds no library's members"
  need ld.lld mold ld.gold
  declared_here
  local linker dir
  for linker in lld mold; do
    dir=$BATS_TEST_TMPDIR/$linker
    configure_like_this "$dir" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=$linker
    LC_ALL=C readelf -W --string-dump=.comment "$(binary_in "$dir")" | grep -qi "$linker"
    package_build "$dir"
    declarations "$dir/out" "$deb_arch" | diff "$BATS_TEST_TMPDIR/here.txt" -
  done
  dir=$BATS_TEST_TMPDIR/gold
  configure_like_this "$dir" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold 2>"$dir.err"
  [[ "$(tr -s '[:space:]' ' ' <"$dir.err")" == *"cannot link -static-pie: building an ordinary, dynamically linked PIE"* ]]
  LC_ALL=C readelf -W --program-headers "$(binary_in "$dir")" | grep -q INTERP
}

@test "LTO and the distributions' own flags declare exactly what the build under test declares" {
  [ "$EXPECT_STATIC" = ON ] || skip "these are compared with a static build"
  [ "$COMPILER_ID" = GNU ] || skip "the distributions' flags are GCC's"
  # Their -O2 and fortification change what the C library gives; only an
  # optimised, fortified build is compared with them.
  [ "$EXPECT_FORTIFY" = 1 ] || skip "the $CONFIG build is not optimised and fortified as they are"
  need dpkg-buildflags
  declared_here
  local fedora='-O2 -flto=auto -ffat-lto-objects -fexceptions -g -grecord-gcc-switches -pipe -Wp,-D_FORTIFY_SOURCE=2 -Wp,-D_GLIBCXX_ASSERTIONS -fstack-protector-strong -fstack-clash-protection -fcf-protection'
  local name cxxflags ldflags dir
  for name in lto debian debian-lto fedora; do
    case $name in
      lto) cxxflags='-g' ldflags='' ;;
      debian) cxxflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
        ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS) ;;
      debian-lto) cxxflags=$(DEB_BUILD_MAINT_OPTIONS='hardening=+all optimize=+lto' dpkg-buildflags --get CXXFLAGS)
        ldflags=$(DEB_BUILD_MAINT_OPTIONS='hardening=+all optimize=+lto' dpkg-buildflags --get LDFLAGS) ;;
      fedora) cxxflags=$fedora ldflags='-Wl,-z,relro -Wl,--as-needed -Wl,-z,now' ;;
    esac
    dir=$BATS_TEST_TMPDIR/$name
    configure_like_this "$dir" "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
      "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=$([ "$name" = lto ] && echo ON || echo OFF)"
    package_build "$dir"
    echo "# $name: $cxxflags | $ldflags"
    declarations "$dir/out" "$deb_arch" | diff "$BATS_TEST_TMPDIR/here.txt" -
  done
}

@test "with libquadmath linked, its source's package is named in Built-Using, and its LGPL in the notice and the SBOM" {
  [ "$EXPECT_STATIC" = ON ] || skip "only a static build copies libquadmath in"
  [ "$COMPILER_ID" = GNU ] || skip "libquadmath is GCC's"
  local dir=$BATS_TEST_TMPDIR/quadmath
  configure_like_this "$dir" -DCMAKE_EXE_LINKER_FLAGS=-Wl,-u,quadmath_snprintf -DCMAKE_CXX_STANDARD_LIBRARIES=-lquadmath
  package_build "$dir"
  # The source package that dpkg says libquadmath.a came from.
  local archive gcc
  archive=$(grep -oE '[^ ()]+/libquadmath\.a\(' "$(binary_in "$dir").map" | head -n 1 | tr -d '(')
  [ -n "$archive" ]
  gcc=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$(dpkg -S "$(realpath "$archive")" | sed 's/: .*//')")
  [[ ", $(dpkg-deb --field "$dir/out/${deb##*/}" Built-Using), " == *", $gcc, "* ]]
  sbom "$dir/out/num_comps-$VERSION.cdx.json"
  grep -q '^library gcc-[0-9]* libquadmath static [1-9][0-9]* .*/libquadmath\.a concluded LGPL-' "$BATS_TEST_TMPDIR/sbom"
  tar -xOzf "$dir/out/${tgz##*/}" "num_comps-$VERSION-Linux/$DOCDIR/NOTICE" | grep -q '^  libquadmath (libquadmath\.a, [0-9]* archive members): LGPL-'
}

@test "a vendored archive, linked by a path relative to the build tree, stops cpack, naming its full path" {
  copy_tree
  echo 'target_link_options(num_comps PRIVATE "LINKER:--whole-archive" vendor/libvendorz.a "LINKER:--no-whole-archive")' \
    >>"$SOURCE/CMakeLists.txt"
  local dir=$BATS_TEST_TMPDIR/vendored
  mkdir -p "$dir/vendor"
  cp "$(find /usr/lib -name libz.a -print -quit)" "$dir/vendor/libvendorz.a"
  configure_like_this "$dir"
  grep -q 'libvendorz\.a(' "$(binary_in "$dir").map"
  run package_build "$dir"
  [ "$status" -ne 0 ]
  [[ "$(tr -s '[:space:]' ' ' <"$dir.cpack.log")" == *"num_comps is linked with $dir/vendor/libvendorz.a, which no dpkg or rpm package owns"* ]]
  [ -z "$(sums "$dir/out")" ]
}

@test "a dynamic build packages with dpkg-shlibdeps hidden, depending on every symbol version it needs" {
  local dir=$BATS_TEST_TMPDIR/build
  run package_on --hide 'dpkg-shlibdeps' -- -DNUM_COMPS_STATIC=OFF
  echo "$output"
  [ "$status" -eq 0 ]
  local deb_there=$dir/out/${deb##*/}
  sbom "$dir/out/num_comps-$VERSION.cdx.json"
  grep -q '^library glibc .* dynamic 0 .*/libc\.so\.6 ' "$BATS_TEST_TMPDIR/sbom"
  # Each GLIBC_ version node the binary needs, GLIBC_ABI_DT_RELR among
  # them, at the version libc6's symbols file gives it.
  local node version depends
  depends=", $(dpkg-deb --field "$deb_there" Depends), "
  while read -r node; do
    version=$(sed -n "s/^ $node@$node \([^ ]*\)$/\1/p" "$(dpkg-query --control-path libc6 symbols)")
    [[ "$depends" =~ ", libc6 (>= "([^\)]*)")" ]]
    dpkg --compare-versions "${BASH_REMATCH[1]}" ge "$version"
  done < <(LC_ALL=C readelf -VW "$(binary_in "$dir")" | sed -n 's/.*Name: \(GLIBC_[^ ]*\) .*/\1/p')
  # And no less than Debian's own tool asks, for every library.
  depends_cover_shlibdeps "$(binary_in "$dir")" "$deb_there"
}

@test "an i686 cross build gives i386 and i686 packages that name its C library's source" {
  [ "$EXPECT_STATIC" = ON ] || skip "the cross build is compared with a static one"
  need i686-linux-gnu-g++
  local dir=$BATS_TEST_TMPDIR/i686
  configure_like_this "$dir" --toolchain "$SOURCE_DIR/tests/i686-linux-gnu.cmake" \
    -DCMAKE_CXX_COMPILER=i686-linux-gnu-g++
  LC_ALL=C readelf -h "$(binary_in "$dir")" | grep -q 'Machine: *Intel 80386'
  package_build "$dir"
  local glibc
  glibc=$(dpkg-query -W -f='${Built-Using}' libc6-dev-i386-cross | grep -oE 'glibc \(= [^)]+\)')
  [ "$(dpkg-deb --field "$dir/out/num-comps_${VERSION}_i386.deb" Architecture)" = i386 ]
  [ "$(dpkg-deb --field "$dir/out/num-comps_${VERSION}_i386.deb" Built-Using)" = "$glibc" ]
  [ "$(LC_ALL=C rpm -qp --qf '%{ARCH}' - <"$dir/out/num_comps-$VERSION-1.i686.rpm")" = i686 ]
  [ -z "$(find "$dir/out" -name '*amd64*' -o -name '*x86_64*')" ]
  sbom "$dir/out/num_comps-$VERSION.cdx.json"
  local version=${glibc#*(= }
  grep -q "^component glibc ${version%)} deb " "$BATS_TEST_TMPDIR/sbom"
}

@test "a host without rpm gets the other packages, and is told why; one where no package manager knows the toolchain is told that too" {
  local reason='rpmbuild is missing (Debian package rpm, Fedora rpm-build)'
  run package_on --hide 'rpm*'
  echo "$output"
  [ "$status" -eq 0 ]
  [[ "$(cat "$BATS_TEST_TMPDIR/build.cpack.log")" == *"Left out the RPM package: $reason"* ]]
  # The packages it did make are these, byte for byte.
  [ -n "$(sums "$BATS_TEST_TMPDIR/build/out")" ]
  sums "$BATS_TEST_TMPDIR/build/out" | while read -r sum name; do
    grep -qx "$sum  $name" <(sums "$PKG")
  done
  # Asking for the format there stops at configure time.
  run emulate --hide 'rpm*' "$CMAKE_COMMAND" -D NUM_COMPS_PACKAGES="TGZ;RPM" "$BATS_TEST_TMPDIR/build"
  [ "$status" -ne 0 ]
  [[ "$(unwrap)" == *"NUM_COMPS_PACKAGES asks for RPM, but $reason"* ]]

  # Without dpkg, and with no rpm database that owns them, nothing says
  # where the linked files came from: cpack stops, naming one, and the
  # package tests' own step says so, and passes, for them to skip.
  emulate --hide 'dpkg*' "$CMAKE_COMMAND" -D NUM_COMPS_PACKAGES=TGZ "$BATS_TEST_TMPDIR/build" >/dev/null
  run emulate --hide 'dpkg*' env BUILD_DIR="$BATS_TEST_TMPDIR/build" "$SOURCE_DIR/tests/packages.sh" \
    "$BATS_TEST_TMPDIR/pkg"
  echo "$output"
  [ "$status" -eq 0 ]
  [[ "$output" == "no packages on this host: num_comps is linked with /"*", which no dpkg or rpm package owns" ]]
  [ -z "$(sums "$BATS_TEST_TMPDIR/pkg")" ]
  [ ! -e "$BATS_TEST_TMPDIR/pkg/num_comps-$VERSION.cdx.json" ]
}

# Writes and registers, in the rpm database $1, packages with the given
# distribution's names, versions and License tags ($2: "name|version|release|tag"
# rows, one for glibc and one for GCC) that own the files the build under
# test's SBOM traced to glibc and to GCC.
rpm_database() {
  local db=$1 rows=$2 top=$BATS_TEST_TMPDIR/rpmhost recipe name version release licence
  rm -rf "$top"
  mkdir -p "$top/root"
  sbom "$PKG/num_comps-$VERSION.cdx.json"
  awk '$1 == "library" && $2 == "glibc" { print $6 }' "$BATS_TEST_TMPDIR/sbom" >"$top/glibc"
  awk '$1 == "library" && $2 ~ /^gcc/ { print $6 }' "$BATS_TEST_TMPDIR/sbom" >"$top/gcc"
  [ -s "$top/glibc" ] && [ -s "$top/gcc" ]
  # With their contents, for rpm to keep their digests as it would.
  while read -r file; do mkdir -p "$top/root${file%/*}" && cp "$file" "$top/root$file"; done < <(cat "$top/glibc" "$top/gcc")
  while IFS='|' read -r name version release licence; do
    recipe=$top/$name.spec
    # Each file is a subpackage's, as glibc's archive is glibc-static's on
    # Fedora: the source package is what the SBOM names.
    printf '%s\n' "Name: $name" "Version: $version" "Release: $release" "Summary: $name" \
      "License: $licence" 'AutoReqProv: no' '%description' "$name" \
      '%package static' "Summary: $name" '%description static' "$name" '%files static' >"$recipe"
    sed 's/^/%attr(0644,root,root) /' "$top/${name%%-*}" >>"$recipe"
    rpmbuild -bb --quiet --noclean --buildroot "$top/root" --define "_topdir $top/rpmbuild" --define "_rpmdir $top/rpms" \
      --define '__os_install_post %{nil}' --define 'debug_package %{nil}' --define '_build_id_links none' \
      --define '__check_files %{nil}' --define "_dbpath $db" "$recipe"
  done <<<"$rows"
  rpm --dbpath "$db" --initdb
  rpm --dbpath "$db" -i --justdb --noscripts "$top"/rpms/*/*.rpm
}

@test "on rpm hosts the packages say what the binary holds, as rpm knows it, in each distribution's namespace" {
  [ "$EXPECT_STATIC" = ON ] || skip "only a static build holds libraries"
  rpm_made
  # Fedora 40's and RHEL 9's glibc and gcc, with the License tags their
  # spec files give (docs/licence-rows.md says where each was read).
  # shellcheck disable=SC2034 # each row below names its table
  local fedora='glibc|2.39|17.fc40|LGPL-2.1-or-later AND SunPro AND LGPL-2.1-or-later WITH GCC-exception-2.0 AND BSD-3-Clause AND GPL-2.0-or-later AND LGPL-2.1-or-later WITH GNU-compiler-exception AND GPL-2.0-only AND ISC AND LicenseRef-Fedora-Public-Domain AND HPND AND CMU-Mach AND LGPL-2.0-or-later AND Unicode-3.0 AND GFDL-1.1-or-later AND GPL-1.0-or-later AND FSFUL AND MIT AND Inner-Net-2.0 AND X11 AND GPL-2.0-or-later WITH GCC-exception-2.0 AND GFDL-1.3-only AND GFDL-1.1-only
gcc|14.2.1|3.fc40|GPL-3.0-or-later AND LGPL-3.0-or-later AND (GPL-3.0-or-later WITH GCC-exception-3.1) AND (GPL-3.0-or-later WITH Texinfo-exception) AND (LGPL-2.1-or-later WITH GCC-exception-2.0) AND (GPL-2.0-or-later WITH GCC-exception-2.0) AND (GPL-2.0-or-later WITH GNU-compiler-exception) AND BSL-1.0 AND GFDL-1.3-or-later AND Linux-man-pages-copyleft-2-para AND SunPro AND BSD-1-Clause AND BSD-2-Clause AND BSD-2-Clause-Views AND BSD-3-Clause AND BSD-4-Clause AND BSD-Source-Code AND Zlib AND MIT AND Apache-2.0 AND (Apache-2.0 WITH LLVM-Exception) AND ZPL-2.1 AND ISC AND LicenseRef-Fedora-Public-Domain AND HP-1986 AND curl AND Martin-Birgmeier AND HPND-Markus-Kuhn AND dtoa AND SMLNJ AND AMD-newlib AND OAR AND HPND-merchantability-variant AND HPND-Intel'
  # shellcheck disable=SC2034
  local rhel='glibc|2.34|100.el9|LGPLv2+ and LGPLv2+ with exceptions and GPLv2+ and GPLv2+ with exceptions and BSD and Inner-Net and ISC and Public Domain and GFDL
gcc-toolset-13-gcc|13.3.1|2.1.el9|GPLv3+ and GPLv3+ with exceptions and GPLv2+ with exceptions and LGPLv2+ and BSD'
  local row id version_id namespace os_name rows glibc_rpm gcc_rpm
  for row in 'fedora|40|fedora|fedora|fedora|glibc-2.39-17.fc40|gcc-14.2.1-3.fc40' \
    'rhel|9.4|redhat|redhat|rhel|glibc-2.34-100.el9|gcc-toolset-13-gcc-13.3.1-2.1.el9'; do
    IFS='|' read -r id version_id namespace os_name rows glibc_rpm gcc_rpm <<<"$row"
    local db=$BATS_TEST_TMPDIR/rpmdb-$id etc=$BATS_TEST_TMPDIR/etc-$id
    rpm_database "$db" "${!rows}"
    mkdir -p "$etc/rpm"
    echo "%_dbpath $db" >"$etc/rpm/macros"
    os_release_of "$id" "$version_id"
    run package_on --hide 'dpkg*' --os "$BATS_TEST_TMPDIR/os-release" --etc "$etc"
    echo "$output"
    [ "$status" -eq 0 ]
    [[ "$(cat "$BATS_TEST_TMPDIR/build.cpack.log")" == *"Left out the DEB package: dpkg-deb is missing"* ]]

    local out=$BATS_TEST_TMPDIR/build/out doc
    sbom "$out/num_comps-$VERSION.cdx.json"
    cat "$BATS_TEST_TMPDIR/sbom"
    grep -qx "os $os_name $version_id" "$BATS_TEST_TMPDIR/sbom"
    grep -q "^component glibc ${glibc_rpm#glibc-} rpm $namespace $id-$version_id concluded LGPL-2.1-or-later" "$BATS_TEST_TMPDIR/sbom"
    grep -q "^component ${gcc_rpm%-*-*} ${gcc_rpm#"${gcc_rpm%-*-*}"-} rpm $namespace $id-$version_id concluded GPL-3.0-or-later WITH GCC-exception-3.1" \
      "$BATS_TEST_TMPDIR/sbom"
    grep -q "\"purl\" *: *\"pkg:rpm/$namespace/glibc@${glibc_rpm#glibc-}?arch=src&distro=$id-$version_id\"" \
      "$out/num_comps-$VERSION.cdx.json"
    [[ "$(LC_ALL=C rpm -qp --qf '%{LICENSE}' - <"$out/${rpm##*/}")" == "MIT AND LGPL-2.1-or-later"* ]]

    # The tarball and the .rpm carry the texts from the tree (an rpm host
    # has no common-licenses), and a notice with that host's versions.
    rm -rf "$BATS_TEST_TMPDIR/tgz" && mkdir "$BATS_TEST_TMPDIR/tgz"
    tar -xzf "$out/${tgz##*/}" -C "$BATS_TEST_TMPDIR/tgz"
    doc=$BATS_TEST_TMPDIR/tgz/num_comps-$VERSION-Linux/$DOCDIR
    [ ! -e "$doc/glibc.copyright" ]
    cmp "$SOURCE_DIR/packaging/licences/LGPL-2.1.txt" "$doc/LGPL-2.1.txt"
    grep -qxF -- "- glibc ${glibc_rpm#glibc-}" "$doc/NOTICE"
    grep -qxF "          dnf download --source $glibc_rpm" "$doc/NOTICE"
    diff <(find "$doc" -type f -printf "/usr/$DATAROOTDIR/licenses/num_comps/%f\n" | LC_ALL=C sort) \
      <(LC_ALL=C rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' - <"$out/${rpm##*/}" | sed -n 's/^l //p' | LC_ALL=C sort)
  done
}

@test "packs the same bytes from an odd path, with HOME nowhere" {
  [ "$EXPECT_SANITIZE" != ON ] || skip "g++ 12's sanitizers keep the source file's full path in the binary"
  # A build tree under a name with a space, a quote, a "$" and a "[", packed
  # into another, with no home directory at all.
  local odd="$BATS_TEST_TMPDIR/it's \$HOME [1]" home=$BATS_TEST_TMPDIR/nowhere
  configure_like_this "$odd/build"
  (cd "$odd/build" && HOME=$home "$CPACK_COMMAND" -C "$CONFIG" -B "$odd/out 2" >/dev/null)
  [ "$(sums "$odd/out 2")" = "$(sums "$PKG")" ]
  [ ! -e "$home" ]
}

@test "a second release on the same day, its notes holding %, packages cleanly and says them exactly as written" {
  local note='- Start-up is 5% faster; %{_bindir} and 100%% stay as written.'
  copy_tree
  # A new entry above the others, later the same day, and its version.
  local day
  day=$(sed -n 's/^## [^ ]* (\([0-9-]*\).*)$/\1/p' "$SOURCE/CHANGELOG.md" | head -n 1)
  awk -v heading="## 9.9.9 (${day}T23:59:59Z)" -v note="$note" \
    '/^## / && !done { print heading; print ""; print note; print ""; done = 1 } 1' \
    "$SOURCE/CHANGELOG.md" >"$BATS_TEST_TMPDIR/changelog" && cp "$BATS_TEST_TMPDIR/changelog" "$SOURCE/CHANGELOG.md"
  sed -i "s/^project(num_comps VERSION $VERSION$/project(num_comps VERSION 9.9.9/" "$SOURCE/CMakeLists.txt"
  grep -q '^project(num_comps VERSION 9.9.9' "$SOURCE/CMakeLists.txt"
  local dir=$BATS_TEST_TMPDIR/build
  configure_like_this "$dir"
  package_build "$dir"
  grep -q "\"timestamp\" *: *\"${day}T23:59:59Z\"" "$dir/out/num_comps-9.9.9.cdx.json"
  if [ -z "$NO_RPM" ]; then
    LC_ALL=C rpm -qp --changelog - <"$dir/out/num_comps-9.9.9-1.$rpm_arch.rpm" >"$BATS_TEST_TMPDIR/rpm.log"
    grep -qxF -- "$note" "$BATS_TEST_TMPDIR/rpm.log"
    [ "$(grep -c '^\* ' "$BATS_TEST_TMPDIR/rpm.log")" -ge 2 ]
  fi
  if [ -z "$NO_DEB" ]; then
    need lintian
    local new_deb=$dir/out/num-comps_9.9.9_$deb_arch.deb
    run lintian --pedantic --info --fail-on error,warning "$new_deb"
    echo "$output"
    [ "$status" -eq 0 ]
    dpkg-deb --fsys-tarfile "$new_deb" | tar -xO ./usr/share/doc/num-comps/changelog.gz | zcat \
      >"$BATS_TEST_TMPDIR/deb.log"
    grep -qxF -- "  * ${note#- }" "$BATS_TEST_TMPDIR/deb.log"
    grep -q '^ -- .*  [A-Z][a-z]*, [0-9]* [A-Z][a-z]* [0-9]* 23:59:59 +0000$' "$BATS_TEST_TMPDIR/deb.log"
  fi
}
