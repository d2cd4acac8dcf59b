#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2153 # VERSION, GENERATOR and the like come from ctest
# The source release, `--target package_source`, made from a clone of this
# tree's HEAD as a releaser would: exactly the commit's files; refused
# while the tree differs from the commit; and, unpacked where there is no
# git, a tree that builds and releases itself again to the same bytes.

load common

# One clone, configured with its build tree inside it, where .gitignore
# keeps it out of the release, and its release, for every test of the file.
setup_file() {
  # bats cannot skip from here: setup skips each test, saying why.
  [ -e "$SOURCE_DIR/.git" ] && command -v git >/dev/null || return 0
  clone=$BATS_FILE_TMPDIR/clone
  git clone -q "$SOURCE_DIR" "$clone"
  "$CMAKE_COMMAND" -S "$clone" -B "$clone/build" -G "$GENERATOR" -DBUILD_TESTING=OFF >/dev/null
  "$CMAKE_COMMAND" --build "$clone/build" --target package_source >/dev/null
  cp "$clone/build/num_comps-$VERSION.tar.gz" "$BATS_FILE_TMPDIR/release.tar.gz"
}

setup() {
  [ -e "$SOURCE_DIR/.git" ] || inapplicable "$SOURCE_DIR is not a git checkout: the source release is made from one"
  need git
  clone=$BATS_FILE_TMPDIR/clone release=$BATS_FILE_TMPDIR/release.tar.gz
}

@test "the source release holds exactly HEAD's files, with their modes, under num_comps-VERSION/" {
  # "mode path" of each file, as git records it and as the release holds it.
  git -C "$clone" ls-files -s | awk '{ sub(/^100/, "", $1); print $1, "num_comps-'"$VERSION"'/" $4 }' |
    LC_ALL=C sort >"$BATS_TEST_TMPDIR/head"
  LC_ALL=C tar -tvzf "$release" | awk '$1 !~ /^d/ {
    mode = $1 ~ /^-rwxr-xr-x$/ ? "755" : $1 ~ /^-rw-r--r--$/ ? "644" : $1; print mode, $6 }' |
    LC_ALL=C sort | diff "$BATS_TEST_TMPDIR/head" -
  # And their bytes.
  mkdir "$BATS_TEST_TMPDIR/unpacked" "$BATS_TEST_TMPDIR/archive"
  tar -xzf "$release" -C "$BATS_TEST_TMPDIR/unpacked"
  git -C "$clone" archive HEAD | tar -xf - -C "$BATS_TEST_TMPDIR/archive"
  diff -r "$BATS_TEST_TMPDIR/archive" "$BATS_TEST_TMPDIR/unpacked/num_comps-$VERSION"
}

@test "a file that differs from HEAD stops the source release, naming it, and nothing is written" {
  local row change file named
  # How the tree differs, and the file that does. git names a new
  # directory as one entry, so the release names that directory.
  for row in 'untracked:stray file.txt' 'untracked:café.md' 'untracked:notes/todo.md' \
    'modified:README.md' 'deleted:.clang-format' 'staged:docs/packaging.md'; do
    change=${row%%:*} file=${row#*:} named=${row#*:}
    case $change in
      untracked) mkdir -p "$clone/$(dirname "$file")" && touch "$clone/$file" ;;
      modified) echo >>"$clone/$file" ;;
      deleted) rm "$clone/$file" ;;
      staged) echo >>"$clone/$file" && git -C "$clone" add "$file" ;;
    esac
    [[ "$change" != untracked || "$file" != */* ]] || named=${file%%/*}/
    rm -f "$clone/build/num_comps-$VERSION.tar.gz"
    run "$CMAKE_COMMAND" --build "$clone/build" --target package_source
    echo "$row: $output"
    [ "$status" -ne 0 ]
    [[ "$output" == *"$named"* ]]
    [ -z "$(find "$clone/build" -maxdepth 1 -name "num_comps-$VERSION.tar.gz*")" ]
    git -C "$clone" reset -q --hard
    git -C "$clone" clean -qfd
  done
}

@test "unpacked where there is no git, the release builds, and its own release is the same bytes" {
  mkdir "$BATS_TEST_TMPDIR/unpacked"
  tar -xzf "$release" -C "$BATS_TEST_TMPDIR/unpacked"
  cd "$BATS_TEST_TMPDIR/unpacked/num_comps-$VERSION"
  # git finds no repository here, nor above.
  export GIT_CEILING_DIRECTORIES=$BATS_TEST_TMPDIR/unpacked
  run git rev-parse --git-dir
  [ "$status" -ne 0 ]
  # The README's build, as a distribution's packager would run it.
  "$CMAKE_COMMAND" -S . -B build >/dev/null
  "$CMAKE_COMMAND" --build build >/dev/null
  run ./build/num_comps
  [ "$output" = 0 ]
  "$CMAKE_COMMAND" --build build --target package_source >/dev/null
  cmp "$release" "build/num_comps-$VERSION.tar.gz"
}

# packaging/release on a clone of HEAD that publishes the project's key, as
# a releaser would run it, with a throwaway key in a GNUPGHOME of the
# test's own, committed there as signing-key.asc. It leaves the tests out
# (--no-check): each architecture's tests run in the release that
# tests/reproducible.sh makes.
release_setup() {
  need gpg gpgv
  # gpg-agent's socket is in GNUPGHOME where there is no /run/user/UID
  # (root in a container or chroot), and a socket's path holds at most
  # 107 bytes, which a build tree's path may use up: so a short one, in
  # /tmp, removed by teardown.
  gpg_homes=$(mktemp -d /tmp/num_comps-gpg.XXXXXX)
  export GNUPGHOME=$gpg_homes/releaser
  mkdir -m 700 "$GNUPGHOME"
  # The releaser's key; another; one that can certify but not sign; and
  # one with a signing subkey added since it was published.
  for name in releaser:sign other:sign certifier:cert rotated:sign; do
    gpg --batch --quiet --passphrase '' --quick-gen-key "${name%:*} <${name%:*}@example.invalid>" \
      ed25519 "${name#*:}" never
  done
  fpr() { LC_ALL=C gpg --with-colons --list-keys "<$1@example.invalid>" | awk -F: '$1 == "fpr" { print $10; exit }'; }
  key=$(fpr releaser) other=$(fpr other) certifier=$(fpr certifier) rotated=$(fpr rotated)
  gpg --export "$key" >"$BATS_TEST_TMPDIR/keyring.gpg"
  signed=$BATS_TEST_TMPDIR/signed
  git clone -q "$clone" "$signed"
  gpg --armor --export "$key" "$certifier" "$rotated" >"$signed/signing-key.asc"
  gpg --batch --quiet --passphrase '' --quick-add-key "$rotated" ed25519 sign never
  git -C "$signed" add signing-key.asc
  git -C "$signed" -c user.name=releaser -c user.email=releaser@example.invalid commit -qm "Publish the key"
}

# Changes the byte in the middle of file $1 to another.
flip_byte() {
  local offset byte
  offset=$(($(stat -c %s "$1") / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 "$1")
  # shellcheck disable=SC2059 # the format is the byte, in octal
  printf "\\$(printf %o $((byte ^ 1)))" | dd of="$1" bs=1 seek="$offset" conv=notrunc status=none
}

teardown() {
  [ -z "${gpg_homes:-}" ] || { gpgconf --kill gpg-agent && rm -rf "$gpg_homes"; }
}

@test "packaging/release refuses, before building anything, a key that is not the project's or cannot sign, and an output that is not empty" {
  release_setup
  local row dir args named
  [ ! -e "$clone/signing-key.asc" ]
  mkdir "$BATS_TEST_TMPDIR/full"
  touch "$BATS_TEST_TMPDIR/full/old.deb"
  # Each from the clone that publishes the key, but the first: HEAD's own
  # commit, which publishes none.
  for row in "$clone|--key $key|has no signing-key.asc at the top of its tree" \
    "$signed|--key $other|a key that signing-key.asc does not hold" \
    "$signed|--key $rotated|a key that signing-key.asc does not hold" "$signed|--key $certifier|cannot sign" \
    "$signed|--key nobody@example.invalid|0 secret keys" \
    "$signed|--key example.invalid|secret keys for 'example.invalid', not one" \
    "$signed|--key|usage" "$signed|--no-such-option|usage"; do
    IFS='|' read -r dir args named <<<"$row"
    read -ra args <<<"$args"
    run "$dir/packaging/release" "$BATS_TEST_TMPDIR/out" "${args[@]}"
    echo "$row: $output"
    [ "$status" -ne 0 ]
    [[ "$output" == *"$named"* ]]
    [ ! -e "$BATS_TEST_TMPDIR/out" ]
  done
  run "$signed/packaging/release" "$BATS_TEST_TMPDIR/full" --key "$key"
  [ "$status" -ne 0 ]
  [[ "$output" == *"is not empty"* ]]
  [ "$(ls "$BATS_TEST_TMPDIR/full")" = old.deb ]
}

# Every release architecture's compiler, C library and emulator, and what
# makes and reads the packages.
need_release_tools() {
  local list tools
  list=$("$SOURCE_DIR/.ci/install" --list)
  tools=$(awk '$3 ~ /^(build|test)-/ { print $1 }' <<<"$list")
  mapfile -t tools <<<"$tools"
  need "${tools[@]}" dpkg-query dpkg-deb rpmbuild
}

@test "packaging/release stops when a step fails, though its output is read as a list, and writes nothing; unsigned, it says so" {
  need_release_tools
  local real i
  real=$(command -v cmake)
  mkdir "$BATS_TEST_TMPDIR/bin"
  # A stand-in that fails as a broken step would, the rest running as it
  # is: package.py's names, whose output the release reads as a list;
  # and the first build step, run through the release's step().
  local tools=(python3 cmake) named=("packaging/package.py cannot name x86_64's packages"
    "failed (see above why): nothing is released")
  # shellcheck disable=SC2016 # the stand-ins' own $2, $* and $@
  local scripts=('[ "$2" != names ] || { echo "broken on purpose" >&2; exit 3; }; exec /usr/bin/python3 "$@"'
    'case " $* " in *" -B build-"*) echo "broken on purpose" >&2; exit 3 ;; esac; exec "'"$real"'" "$@"')
  for i in "${!tools[@]}"; do
    rm -f "$BATS_TEST_TMPDIR"/bin/*
    printf '#!/bin/sh\n%s\n' "${scripts[i]}" >"$BATS_TEST_TMPDIR/bin/${tools[i]}"
    chmod +x "$BATS_TEST_TMPDIR/bin/${tools[i]}"
    PATH=$BATS_TEST_TMPDIR/bin:$PATH run "$clone/packaging/release" "$BATS_TEST_TMPDIR/out" --no-check
    echo "${tools[i]}: $output"
    [ "$status" -ne 0 ]
    [[ "$output" == *"this release will NOT be signed"* ]]
    [[ "$output" == *"broken on purpose"* ]]
    [[ "$output" == *"${named[i]}"* ]]
    [ ! -e "$BATS_TEST_TMPDIR/out" ]
    [ -z "$(find "$BATS_TEST_TMPDIR" -maxdepth 1 -name '.num_comps-release.*')" ]
  done
}

@test "packaging/release signs SHA256SUMS and the provenance of every artifact, and a changed byte is caught" {
  need_release_tools
  release_setup
  local out=$BATS_TEST_TMPDIR/out file provenance=num_comps-$VERSION.intoto.json
  "$signed/packaging/release" "$out" --key "$key" --no-check 2>"$BATS_TEST_TMPDIR/said"
  grep -q "commit $(git -C "$signed" rev-parse HEAD), signed by $key, in $out" "$BATS_TEST_TMPDIR/said"
  cd "$out"
  # Every file packaging names, of every release architecture, and the
  # source release, in SHA256SUMS; beside them only it, the provenance and
  # their signatures.
  diff <(package_names | cut -d' ' -f2 |
    LC_ALL=C sort) <(cut -c67- SHA256SUMS)
  diff <(LC_ALL=C ls) <({ cut -c67- SHA256SUMS && printf '%s\n' SHA256SUMS SHA256SUMS.asc \
    "$provenance" "$provenance.asc"; } | LC_ALL=C sort)

  for file in SHA256SUMS "$provenance"; do
    gpgv --keyring "$BATS_TEST_TMPDIR/keyring.gpg" "$file.asc" "$file"
  done
  # And as the README tells a user, with the published key alone.
  (
    export GNUPGHOME=$gpg_homes/user
    mkdir -m 700 "$GNUPGHOME"
    gpg --batch --quiet --import "$signed/signing-key.asc"
    gpg --batch --verify SHA256SUMS.asc SHA256SUMS
    rm -f "$BATS_TEST_TMPDIR"/subset/*
    mkdir -p "$BATS_TEST_TMPDIR/subset"
    cp SHA256SUMS ./*.deb "$BATS_TEST_TMPDIR/subset"
    cd "$BATS_TEST_TMPDIR/subset"
    sha256sum -c --ignore-missing SHA256SUMS
    gpgconf --kill gpg-agent
  )
  sha256sum -c --quiet SHA256SUMS
  # One byte changed in any file fails its check, and in SHA256SUMS the
  # signature.
  for file in $(cut -c67- SHA256SUMS) SHA256SUMS; do
    cp "$file" "$BATS_TEST_TMPDIR/saved"
    flip_byte "$file"
    if [ "$file" = SHA256SUMS ]; then
      run gpgv --keyring "$BATS_TEST_TMPDIR/keyring.gpg" SHA256SUMS.asc SHA256SUMS
      [ "$status" -ne 0 ]
    else
      run env LC_ALL=C sha256sum -c --quiet SHA256SUMS
      echo "$output"
      [ "$status" -ne 0 ]
      [ "$output" = "$file: FAILED"$'\n'"sha256sum: WARNING: 1 computed checksum did NOT match" ]
    fi
    mv "$BATS_TEST_TMPDIR/saved" "$file"
  done

  # The provenance: its subjects are SHA256SUMS; its source the commit and
  # the source release; its toolchain each package at the version dpkg
  # has, musl's among them for every architecture.
  # Made with --no-check, it says that the tests did not run, and names no
  # step that runs them.
  /usr/bin/python3 - "$provenance" >"$BATS_TEST_TMPDIR/provenance" <<'END'
import json, sys
doc = json.load(open(sys.argv[1]))
build = doc["predicate"]["buildDefinition"]
print("check", json.dumps(build["externalParameters"]["check"]))
for step in build["internalParameters"]["steps"]:
    print("step", step)
for s in doc["subject"]:
    print("subject", s["digest"]["sha256"], s["name"])
for d in build["resolvedDependencies"]:
    print("dependency", d["name"], d.get("uri", "-"), *d.get("digest", {}).items())
END
  diff <(sed 's/^/subject /; s/  / /' SHA256SUMS) <(grep ^subject "$BATS_TEST_TMPDIR/provenance")
  grep -qx 'check false' "$BATS_TEST_TMPDIR/provenance"
  grep -q '^step cmake --build build-[a-z0-9_]* --target package$' "$BATS_TEST_TMPDIR/provenance"
  run grep -E '^step .*(ctest|--workflow)' "$BATS_TEST_TMPDIR/provenance"
  [ "$status" -eq 1 ]
  grep -Fqx "dependency num_comps - ('gitCommit', '$(git -C "$signed" rev-parse HEAD)')" "$BATS_TEST_TMPDIR/provenance"
  grep -Fqx "dependency num_comps-$VERSION.tar.gz - ('sha256', '$(grep " num_comps-$VERSION.tar.gz$" SHA256SUMS | cut -c1-64)')" "$BATS_TEST_TMPDIR/provenance"
  local name uri version arch dependencies
  dependencies=$(grep '^dependency .* pkg:' "$BATS_TEST_TMPDIR/provenance")
  while read -r _ name uri _; do
    [[ "$uri" =~ ^pkg:deb/debian/([^@]+)@([^?]+)\?arch=([a-z0-9]+)\& ]]
    [ "${BASH_REMATCH[1]}" = "$name" ]
    version=${BASH_REMATCH[2]} arch=${BASH_REMATCH[3]}
    [ "$(dpkg-query -W -f '${Version}' "$name:$arch")" = "$version" ]
  done <<<"$dependencies"
  for file in *.deb; do
    arch=$(dpkg-deb -f "$file" Architecture)
    grep -q "^dependency musl-dev pkg:deb/debian/musl-dev@[^?]*?arch=$arch&" "$BATS_TEST_TMPDIR/provenance"
  done
}
