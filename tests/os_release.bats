#!/usr/bin/env bats
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2016 # the fixtures hold "$" and backticks as os-release does
# Reading os-release (packaging/cpack/os_release.cmake), against fixtures of what
# distributions ship and of lines that os-release(5) allows or not. A file
# that reads gives what a shell sourcing it gives, and the names package
# URLs and scanners use; anything else stops packaging, naming the file.

load common

setup() {
  need "$CMAKE_COMMAND"
  driver=$BATS_TEST_TMPDIR/read.cmake
  cat >"$driver" <<'END'
include("${SOURCE_DIR}/packaging/cpack/os_release.cmake")
if(DEFINED file)
  num_comps_os_release(os FILE "${file}")
else()
  num_comps_os_release(os)
endif()
message(NOTICE "${os_ID}|${os_VERSION_ID}|${os_PURL_NAMESPACE}|${os_OS_NAME}|${os_DISTRO}|${os_NOTE}")
END
  # A path that the CMake code must quote throughout.
  mkdir "$BATS_TEST_TMPDIR/a b'\$[c"
  fixture=$BATS_TEST_TMPDIR/a\ b\'\$[c/os-release
}

# Prints what os-release read as FILE $1 (or the default, with no
# argument) gives: ID|VERSION_ID|PURL_NAMESPACE|OS_NAME|DISTRO|NOTE, or
# the error.
read_os_release() {
  local args=(-D SOURCE_DIR="$SOURCE_DIR")
  [ $# -eq 0 ] || args+=(-D file="$1")
  "$CMAKE_COMMAND" "${args[@]}" -P "$driver" 2>&1
}

# Fails, naming case $1, unless the fixture of the lines $3... reads as
# $2, and its ID and VERSION_ID are what a shell sourcing it sets.
reads_as() {
  local case=$1 expected=$2 shell
  shift 2
  printf '%s\n' "$@" >"$fixture"
  run read_os_release "$fixture"
  shell=$(sh -c '. "$1" && printf "%s|%s" "$ID" "${VERSION_ID:-}"' sh "$fixture")
  if [ "$status" -ne 0 ] || [ "$output" != "$expected" ] || [[ $output != "$shell|"* ]]; then
    echo "$case: expected $expected (a shell reads $shell), got: $output" >&2
    return 1
  fi
}

# Fails, naming case $1, unless the fixture of the lines $3... stops with
# a message that names the fixture and says $2.
refuses() {
  local case=$1 expected=$2 message
  shift 2
  printf '%s\n' "$@" >"$fixture"
  run read_os_release "$fixture"
  message=$(unwrap)
  if [ "$status" -eq 0 ] || [[ $message != *"$fixture"* ]] || [[ $message != *"$expected"* ]]; then
    echo "$case: expected a stop saying $expected, got (status $status): $output" >&2
    return 1
  fi
}

@test "each distribution gets the namespace, OS name and distro qualifier that scanners match" {
  reads_as "Debian 12" "debian|12|debian|debian|debian-12|" \
    'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"' 'NAME="Debian GNU/Linux"' 'VERSION_ID="12"' \
    'VERSION="12 (bookworm)"' 'VERSION_CODENAME=bookworm' 'ID=debian' 'HOME_URL="https://www.debian.org/"'
  reads_as "Ubuntu 22.04" "ubuntu|22.04|ubuntu|ubuntu|ubuntu-22.04|" \
    'PRETTY_NAME="Ubuntu 22.04.4 LTS"' 'NAME="Ubuntu"' 'VERSION_ID="22.04"' 'VERSION="22.04.4 LTS (Jammy Jellyfish)"' \
    'ID=ubuntu' 'ID_LIKE=debian' 'UBUNTU_CODENAME=jammy'
  # Its ";" would split a line read as a CMake list.
  reads_as "Fedora 40" "fedora|40|fedora|fedora|fedora-40|" \
    'NAME="Fedora Linux"' 'VERSION="40 (Container Image)"' 'ID=fedora' 'VERSION_ID=40' \
    'ANSI_COLOR="0;38;2;60;110;180"' 'PRETTY_NAME="Fedora Linux 40 (Container Image)"' 'SUPPORT_END=2025-05-13'
  reads_as "RHEL 9.4" "rhel|9.4|redhat|redhat|rhel-9.4|" \
    'NAME="Red Hat Enterprise Linux"' 'VERSION="9.4 (Plow)"' 'ID="rhel"' 'ID_LIKE="fedora"' 'VERSION_ID="9.4"' \
    'CPE_NAME="cpe:/o:redhat:enterprise_linux:9::baseos"'
  reads_as "openSUSE Leap 15.6" "opensuse-leap|15.6|opensuse|opensuse-leap|opensuse-leap-15.6|" \
    'NAME="openSUSE Leap"' 'VERSION="15.6"' 'ID="opensuse-leap"' 'ID_LIKE="suse opensuse"' 'VERSION_ID="15.6"'
  reads_as "openSUSE Tumbleweed" \
    "opensuse-tumbleweed|20240610|opensuse|opensuse-tumbleweed|opensuse-tumbleweed-20240610|" \
    'NAME="openSUSE Tumbleweed"' 'ID="opensuse-tumbleweed"' 'ID_LIKE="opensuse suse"' 'VERSION_ID="20240610"'
  reads_as "SLES 15 SP5" "sles|15.5|suse|sles|sles-15.5|" \
    'NAME="SLES"' 'VERSION="15-SP5"' 'VERSION_ID="15.5"' 'ID="sles"' 'ID_LIKE="suse"'
  reads_as "AlmaLinux 9.4" "almalinux|9.4|alma|alma|almalinux-9.4|" \
    'NAME="AlmaLinux"' 'ID="almalinux"' 'ID_LIKE="rhel centos fedora"' 'VERSION_ID="9.4"'
}

@test "Debian sid, without VERSION_ID, gets no distro qualifier and a one-line note" {
  printf '%s\n' 'PRETTY_NAME="Debian GNU/Linux trixie/sid"' 'NAME="Debian GNU/Linux"' \
    'VERSION_CODENAME=trixie' 'ID=debian' >"$fixture"
  run read_os_release "$fixture"
  [ "$status" -eq 0 ]
  [ "${#lines[@]}" -eq 1 ]
  [[ $output == "debian||debian|debian||$fixture gives no VERSION_ID"* ]]
}

@test "lines are read by os-release(5): comments, blanks, quotes, escapes, trailing blanks, repeats" {
  reads_as "comments and blank lines" "debian|12|debian|debian|debian-12|" \
    '# ID=fedora' '' '   ' '  # VERSION_ID=40' 'ID=debian' 'VERSION_ID=12'
  reads_as "single quotes, inside which a backslash is itself" "debian|12|debian|debian|debian-12|" \
    "ID='debian'" "VERSION_ID='12'" "NAME='Debian \\ GNU'"
  reads_as "escapes inside double quotes" "debian|12|debian|debian|debian-12|" \
    'PRETTY_NAME="Debian \"12\" costs \$0, \\ and \`none\`"' 'ID="debian"' 'VERSION_ID="12"'
  # A shell drops the blanks after a word; they must not reach the JSON.
  reads_as "trailing white space" "debian|12|debian|debian|debian-12|" \
    'ID=debian ' $'VERSION_ID="12" \t'
  reads_as "a repeated name: the later one" "debian|12|debian|debian|debian-12|" \
    'ID=fedora' 'ID=debian' 'VERSION_ID=12'
}

@test "what os-release(5) does not allow, or a package URL cannot hold, stops and says where" {
  refuses "an unquoted &" "$fixture:2 assigns VERSION_ID" 'ID=debian' 'VERSION_ID=12&x=1'
  refuses "a quoted &" "VERSION_ID=12&x=1," 'ID=debian' 'VERSION_ID="12&x=1"'
  refuses "a line that is no assignment" "$fixture:1 is not a variable assignment" 'ID debian' 'ID=debian'
  refuses "an unescaped \$ inside double quotes" "$fixture:1 assigns PRETTY_NAME" \
    'PRETTY_NAME="costs $0"' 'ID=debian'
  refuses "quoted strings joined" "$fixture:1 assigns ID" 'ID="deb"ian'
  refuses "a comment after the value" "$fixture:1 assigns ID" 'ID=debian # the main one'
  refuses "no ID" "names no distribution (ID)" 'NAME="Debian GNU/Linux"' 'VERSION_ID=12'
  refuses "an empty ID" "names no distribution (ID)" 'ID=' 'VERSION_ID=12'
  refuses "upper case in ID" "ID=Debian," 'ID=Debian'
  refuses "an escaped quote reaches the value" 'ID=debian",' 'ID="debian\""'
  refuses "a backslash before a plain letter stays" 'ID=deb\ian,' 'ID="deb\ian"'
  refuses "a distribution the table does not know" "gives ID=linuxmint, a distribution whose package URL namespace" \
    'ID=linuxmint' 'ID_LIKE="ubuntu debian"' 'VERSION_ID="21.3"'
  run read_os_release "$BATS_TEST_TMPDIR/none"
  [ "$status" -ne 0 ]
  [[ $(unwrap) == *"There is no os-release file $BATS_TEST_TMPDIR/none,"* ]]
}

@test "the machine's own os-release reads as a shell reads it" {
  run read_os_release
  [ "$status" -eq 0 ]
  # os-release(5): /etc/os-release if it exists, else /usr/lib/os-release.
  shell=$(sh -c 'f=/etc/os-release; [ -e "$f" ] || f=/usr/lib/os-release
                 . "$f" && printf "%s|%s" "$ID" "${VERSION_ID:-}"')
  [[ $output == "$shell|"* ]]
  IFS='|' read -r id version _ _ distro _ <<<"$output"
  [ "$distro" = "${version:+$id-$version}" ]
}
