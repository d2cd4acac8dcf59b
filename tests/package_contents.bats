#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2154 # tgz, deb, rpm and the like are set by package_names
# What the packages of the build under test contain, and how: every entry
# root's with a standard mode, the program running from each, the
# distributions' checkers content, the source release exactly the tree it
# is named for, and every time the release's.

load common
load packaging

# A program's whole output, for the packages' programs to be compared with.
setup() {
  packaged
  package_names
  printf '0\n' >"$BATS_TEST_TMPDIR/expected"
}

# Reads "mode owner path" lines: every entry must be root's, directories
# and programs 0755, other files 0644.
assert_standard_entries() {
  awk '{
    want = $1 ~ /^d/ ? "drwxr-xr-x" : $3 ~ /(bin\/num_comps|\.ci\/(run|install)|\.sh)$/ ? "-rwxr-xr-x" : "-rw-r--r--"
    if ($1 != want || $2 != "root/root") { print "bad entry: " $0; bad = 1 }
    n++
  } END { exit bad || !n }'
}

# A tarball's entries: standard, with owner 0/0 by number too, and in name
# order rather than the file system's: a directory's entries sorted, each
# directory's contents right after it.
assert_standard_tar() {
  LC_ALL=C tar -tvf - <"$1" | awk '{ print $1, $2, $6 }' | assert_standard_entries
  LC_ALL=C tar --numeric-owner -tvf - <"$1" | awk '$2 != "0/0" { print "bad owner: " $0; bad = 1 } END { exit bad }'
  tar -tf - <"$1" | tr / '\001' | LC_ALL=C sort -c
}

@test "makes each package this host can, named for the binary's architecture, each with its checksum" {
  local made=("$tgz" "$PKG/num_comps-$VERSION.cdx.json")
  [[ " $PACKAGES " == *" DEB "* ]] && made+=("$deb")
  [[ " $PACKAGES " == *" RPM "* ]] && made+=("$rpm")
  ls "${made[@]}"
  [ "$(find "$PKG" -maxdepth 1 \( -name '*.tar.gz' -o -name '*.deb' -o -name '*.rpm' -o -name '*.cdx.json' \) |
    wc -l)" -eq "${#made[@]}" ]
  (cd "$PKG" && sha256sum --quiet -c ./*.sha256)
  if [ -z "$NO_DEB" ]; then [ "$(dpkg-deb --field "$deb" Architecture)" = "$deb_arch" ]; fi
  if [ -z "$NO_RPM" ]; then [ "$(rpm -qp --qf '%{ARCH}' - <"$rpm")" = "$rpm_arch" ]; fi
}

@test "the .tar.gz holds the program, its man page and licence, in standard entries" {
  run tar -tzf "$tgz"
  [[ "$output" == *"/$BINDIR/num_comps"* ]]
  [[ "$output" == *"/$MANDIR/man1/num_comps.1.gz"* ]]
  [[ "$output" == *"/$DOCDIR/LICENSE"* ]]
  gzip -dc "$tgz" >"$BATS_TEST_TMPDIR/tar"
  assert_standard_tar "$BATS_TEST_TMPDIR/tar"
}

@test "the README's extraction over /usr/local leaves its directories as they were" {
  # The README extracts as root; another user's tar clears the setgid bit
  # of every directory it passes, its own or not.
  [ "$(id -u)" -eq 0 ] || skip "the README's extraction over /usr/local is root's"
  # A /usr/local as Debian long made it: group staff, setgid and group
  # writable, and old.
  local usr=$BATS_TEST_TMPDIR/usr/local group=staff
  mkdir -p "$usr/$BINDIR" "$usr/$MANDIR/man1" "$usr/$DATAROOTDIR/doc"
  chgrp -R "$group" "$usr"
  chmod -R 2775 "$usr"
  find "$usr" -exec touch -d 2001-01-01 {} +
  local before
  before=$(cd "$usr" && LC_ALL=C stat -c '%A %G %y %n' . "$DATAROOTDIR" "$MANDIR")

  tar -xzf "$tgz" --no-overwrite-dir --touch --strip-components=1 -C "$usr"

  "$usr/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  # Those gained no entry, so even their times stand; bin and man1 gained
  # one, so only their modes and groups are compared.
  [ "$(cd "$usr" && LC_ALL=C stat -c '%A %G %y %n' . "$DATAROOTDIR" "$MANDIR")" = "$before" ]
  [ "$(cd "$usr" && LC_ALL=C stat -c '%A %G' "$BINDIR" "$MANDIR/man1" "$DATAROOTDIR/doc" | sort -u)" = \
    "drwxrwsr-x $group" ]
}

@test "the .deb has standard entries, is lintian-clean and says one version everywhere" {
  deb_made
  need lintian
  { dpkg-deb --fsys-tarfile "$deb" | LC_ALL=C tar -tv
    dpkg-deb --ctrl-tarfile "$deb" | LC_ALL=C tar -tv; } | awk '{ print $1, $2, $6 }' | assert_standard_entries
  dpkg-deb --fsys-tarfile "$deb" | LC_ALL=C tar --numeric-owner -tv |
    awk '$2 != "0/0" { print "bad owner: " $0; bad = 1 } END { exit bad }'
  # The .deb's own ar members: readable by all, owned by 0.
  LC_ALL=C ar tv "$deb" | awk '!/^rw-r--r-- 0\/0 / { print "bad member: " $0; bad = 1 } END { exit bad }'

  # Errors and warnings fail; pedantic and info tags are shown only.
  run lintian --pedantic --info --fail-on error,warning "$deb"
  echo "$output"
  [ "$status" -eq 0 ]

  local root=$BATS_TEST_TMPDIR/root
  dpkg-deb --extract "$deb" "$root"
  if [ "$deb_arch" = "$(dpkg --print-architecture)" ]; then
    "$root/usr/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
    cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  fi
  [ "$(dpkg-deb --field "$deb" Version)" = "$VERSION" ]
  local doc=$root/usr/$DATAROOTDIR/doc/num-comps
  [[ "$(zcat "$doc/changelog.gz")" == "num-comps ($VERSION) "* ]]
  grep -qx 'License: Expat' "$doc/copyright"
  # Its text is the licence's, as Debian's copyright format indents it.
  sed -n '/^Permission/,$p' "$SOURCE_DIR/LICENSES/MIT.txt" | sed 's/^$/./; s/^/ /' >"$BATS_TEST_TMPDIR/text"
  sed -n '/^ Permission/,$p' "$doc/copyright" | diff "$BATS_TEST_TMPDIR/text" -
}

@test "the .rpm has standard entries, runs from its payload, and is rpmlint-clean" {
  rpm_made
  need rpm2cpio cpio rpmlint
  LC_ALL=C rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' - <"$rpm" |
    assert_standard_entries
  local root=$BATS_TEST_TMPDIR/rpmroot
  mkdir "$root"
  rpm2cpio - <"$rpm" | (cd "$root" && cpio -idm --quiet)
  "$root/usr/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
  cmp "$SOURCE_DIR/LICENSES/MIT.txt" "$root/usr/$DATAROOTDIR/licenses/num_comps/LICENSE"
  [ -s "$root/usr/$MANDIR/man1/num_comps.1.gz" ]
  run env LC_ALL=C rpm -qp --changelog - <"$rpm"
  [[ "${lines[0]}" == "* "*" - $VERSION-1" ]]

  run rpmlint -c "$SOURCE_DIR/packaging/rpmlint.toml" "$rpm"
  echo "$output"
  [ "$status" -eq 0 ]
  [[ "${lines[-1]}" == *' 0 errors, 0 warnings,'* ]]
}

@test "the .rpm installs into an empty root, asking for nothing the binary does not load" {
  rpm_made
  # rpm changes root to install, which only root may do everywhere.
  [ "$(id -u)" -eq 0 ] || skip "installing into another root needs root"
  local root=$BATS_TEST_TMPDIR/rpmroot
  mkdir "$root"
  rpm --root "$root" --dbpath /rpmdb --initdb
  # A dynamic binary needs its C library, which an empty root lacks: its
  # .rpm must say so.
  if [ "$EXPECT_STATIC" != ON ]; then
    run rpm_install "$root" "$rpm"
    [ "$status" -ne 0 ]
    [[ "$output" == *"libc.so.6"*"is needed by"* ]]
    return
  fi
  rpm_install "$root" "$rpm"
  "$root/usr/$BINDIR/num_comps" >"$BATS_TEST_TMPDIR/out"
  cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/out"
}

@test "the source release holds the tracked files, in standard entries dated by the changelog" {
  [ "$(find "$PKG/source" -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort)" = \
    "$(printf '%s\n' "${src##*/}" "${src##*/}.sha256")" ]
  gzip -dc "$src" >"$BATS_TEST_TMPDIR/tar"
  assert_standard_tar "$BATS_TEST_TMPDIR/tar"
  tar -tf "$BATS_TEST_TMPDIR/tar" | sed -n "s|^num_comps-$VERSION/||p" | grep -v '/$' | grep . |
    LC_ALL=C sort >"$BATS_TEST_TMPDIR/members"
  if git -C "$SOURCE_DIR" rev-parse --show-toplevel >/dev/null 2>&1; then
    # What git tracks, as the tree has it: a tracked file deleted from the
    # tree is not released.
    git -C "$SOURCE_DIR" ls-files -z | (cd "$SOURCE_DIR" && xargs -0 ls -d 2>/dev/null) | LC_ALL=C sort |
      diff - "$BATS_TEST_TMPDIR/members"
  else
    grep -qx CMakeLists.txt "$BATS_TEST_TMPDIR/members"
  fi
  local when
  when=$(sed -n 's/^## [^ ]* (\(.*\))$/\1/p' "$SOURCE_DIR/CHANGELOG.md" | head -n 1)
  when=$(TZ=UTC0 date -d "$when" '+%F %R')
  TZ=UTC0 LC_ALL=C tar -tvf "$BATS_TEST_TMPDIR/tar" |
    awk -v d="$when" '$4 " " $5 != d { print "bad date: " $0; bad = 1 } END { exit bad }'
}

@test "stamps every entry of every package with SOURCE_DATE_EPOCH" {
  local out=$BATS_TEST_TMPDIR/epoch when='1970-01-02 00:00:00'
  SOURCE_DATE_EPOCH=86400 "$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -C "$CONFIG" -B "$out" >/dev/null
  SOURCE_DATE_EPOCH=86400 "$CPACK_COMMAND" --config "$BUILD_DIR/CPackSourceConfig.cmake" -B "$out/source" >/dev/null
  # "date time name" lines, in UTC, from every archive's listing.
  {
    TZ=UTC0 LC_ALL=C tar --full-time -tvzf "$out/${tgz##*/}"
    TZ=UTC0 LC_ALL=C tar --full-time -tvzf "$out/source/${src##*/}"
    if [ -z "$NO_DEB" ]; then
      dpkg-deb --fsys-tarfile "$out/${deb##*/}" | TZ=UTC0 LC_ALL=C tar --full-time -tv
      dpkg-deb --ctrl-tarfile "$out/${deb##*/}" | TZ=UTC0 LC_ALL=C tar --full-time -tv
    fi
  } | awk '{ print $4, $5, $6 }' >"$BATS_TEST_TMPDIR/times"
  if [ -z "$NO_DEB" ]; then
    # The .deb's own ar members.
    TZ=UTC0 LC_ALL=C ar tv "$out/${deb##*/}" | awk '{ print $4, $5, $6, $7, $8 }' |
      while read -r month day clock year name; do
        echo "$(TZ=UTC0 LC_ALL=C date -d "$month $day $year $clock" '+%F %T') $name"
      done >>"$BATS_TEST_TMPDIR/times"
  fi
  if [ -z "$NO_RPM" ]; then
    LC_ALL=C rpm -qp --qf '[%{FILEMTIMES} %{FILENAMES}\n]%{BUILDTIME} buildtime\n' - <"$out/${rpm##*/}" |
      while read -r seconds name; do
        echo "$(TZ=UTC0 date -d "@$seconds" '+%F %T') $name"
      done >>"$BATS_TEST_TMPDIR/times"
  fi
  grep -q '"timestamp" *: *"1970-01-02T00:00:00Z"' "$out/num_comps-$VERSION.cdx.json"
  [ "$(wc -l <"$BATS_TEST_TMPDIR/times")" -gt 20 ]
  run grep -v "^$when " "$BATS_TEST_TMPDIR/times"
  echo "$output"
  [ -z "$output" ]
}
