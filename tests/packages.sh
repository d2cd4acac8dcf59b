#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
# Packages the build under test once, as a distribution would, for every
# package test to read: the binary packages with cpack, then the source
# release, into the directory $1, under the tightest umask in use, so that
# any mode or owner taken from the disk rather than set shows up.
#
# Where no package manager knows the files the binary was linked from (a
# toolchain under /opt, a distribution without dpkg or rpm), cpack rightly
# refuses to say what the binary holds. That is this host's limit, not a
# fault: the reason goes into $1/unpackageable, for the package tests to
# skip with, and this step passes.
set -euo pipefail
: "${BUILD_DIR:?set BUILD_DIR to the build tree}" "${CPACK_COMMAND:?}" "${CONFIG?}"
out=$1
rm -rf "$out"
mkdir -p "$out"
umask 077
if ! said=$("$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -C "$CONFIG" -B "$out" 2>&1); then
  said=$(tr -s '[:space:]' ' ' <<<"$said")
  if [[ "$said" =~ (num_comps is linked with [^ ]+, which no dpkg or rpm package owns) ]]; then
    echo "no packages on this host: ${BASH_REMATCH[1]}" | tee "$out/unpackageable"
    touch "$out/made"
    exit 0
  fi
  echo "$said" >&2
  exit 1
fi
"$CPACK_COMMAND" --config "$BUILD_DIR/CPackSourceConfig.cmake" -B "$out/source" >/dev/null
touch "$out/made"
