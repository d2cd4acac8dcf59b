#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""What num_comps's packages say, and the packages themselves.

The build runs this at four moments, and packaging/release at a fifth,
each a subcommand; the modules beside this file hold the steps in the
order the data takes:

  changelog  when configuring: CHANGELOG.md checked against the version
             (changelog.py, which also writes it in Debian's and rpm's
             forms for the packages)
  declare    at each install: what the linker put into the binary, read
             from its map and checked against the reviewed table of what
             each place CMake found holds (licences.json), then the
             notice and licence texts that go with the binary (declare.py)
  packages   under the `package` target: the staged install, each file
             it declares traced to its Debian package (dpkg.py), then the
             .tar.gz, .deb and .rpm (packages.py) and SBOM (sbom.py);
             `names` lists those files, of one binary, or of every release
             architecture and then the source release
  source     under the `package_source` target: the source release, from
             the commit (source.py)
  provenance under packaging/release, once every architecture is built:
             how the release was made (provenance.py)

common.py holds what several share: the project's names, Refusal, run()
and the one tar recipe.

Each step either says truly what the binary holds or stops before it
writes anything, naming what it cannot vouch for. The functions take
what they need and return what they make; only the step_ functions read
the command line and the disk's fixed places.
"""
import argparse
import sys

# Importing the modules beside this file would otherwise leave their
# byte-code in packaging/__pycache__: the source tree must stay as the
# commit has it, and the source release exact.
sys.dont_write_bytecode = True

# Run by path, this file's directory comes first on sys.path, so the
# modules beside it are found from any working directory.
from changelog import step_changelog
from common import Refusal
from declare import step_declare
from packages import step_names, step_packages
from provenance import step_provenance
from source import step_source


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    steps = parser.add_subparsers(dest="step", required=True)
    p = steps.add_parser("changelog")
    p.add_argument("--file", required=True)
    p.add_argument("--version", required=True)
    p = steps.add_parser("declare")
    for option in ("--map", "--objects", "--compiler", "--build-dir", "--source-dir", "--out"):
        p.add_argument(option, required=True)
    p.add_argument("--place", action="append", default=[])
    p = steps.add_parser("packages")
    for option in ("--cmake", "--build-dir", "--config", "--stage", "--records", "--work", "--out",
                   "--source-dir", "--version", "--bindir", "--docdir", "--datarootdir"):
        p.add_argument(option, required=True)
    p = steps.add_parser("names")
    p.add_argument("--version", required=True)
    p.add_argument("--binary")
    p = steps.add_parser("source")
    for option in ("--source-dir", "--build-dir", "--version", "--work", "--out"):
        p.add_argument(option, required=True)
    p = steps.add_parser("provenance")
    for option in ("--sums", "--source", "--commit", "--out"):
        p.add_argument(option, required=True)
    p.add_argument("--check", choices=("yes", "no"), required=True)
    p.add_argument("--build-dir", action="append", required=True)
    p.add_argument("--ran", action="append", required=True)
    args = parser.parse_args(argv)
    try:
        {"changelog": step_changelog, "declare": step_declare, "packages": step_packages,
         "names": step_names, "source": step_source, "provenance": step_provenance}[args.step](args)
    except Refusal as refusal:
        print(f"num_comps packaging: {refusal}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
