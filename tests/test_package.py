# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The packaging program's logic, run in-process on small inputs.

dpkg is a fake table and the link maps are written here in GNU ld's form;
the objects and archives the rows identify are compiled here with cc and
ar (clang adds other ELF classes and byte orders where it is installed);
step_source runs a real git on a repository made under tmp_path, and
step_packages a stand-in for `cmake --install`.
"""
import hashlib
import importlib.util
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
import uuid
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
PACKAGING = ROOT / "packaging"


def _load_package():
    """package.py as the build runs it: by path, with its own directory
    first on sys.path, so that it finds the modules beside it. Those the
    tests call are then the very ones it imported. Loading it writes no
    byte-code into packaging/, which the source release takes whole when
    there is no git."""
    sys.dont_write_bytecode = True
    sys.path.insert(0, str(PACKAGING))
    found = importlib.util.spec_from_file_location("package", PACKAGING / "package.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


package = _load_package()
import changelog
import common
import declare
import dpkg
import elf
import linkmap
import packages
import provenance
import sbom

Refusal = common.Refusal
ROWS = declare.load_rows((PACKAGING / "licences.json").read_text(encoding="utf-8"))
DISTRIBUTIONS = json.loads((PACKAGING / "distributions.json").read_text(encoding="utf-8"))

# 2026-12-13T00:00:00Z and 2026-12-13T15:30:00Z, worked out by hand.
DEC_13 = 1797120000
DEC_13_AFTERNOON = 1797175800


# ---------------------------------------------------------------- changelog

TWO_RELEASES = """\
# Changes

Some words before the first entry, ## and * included, are not history.

## 1.0.1 (2026-12-13T15:30:00Z)

- Prints 100% of the remainder,
  still as one line.

## 1.0.0 (2026-12-13)

- First release.
"""


def test_real_changelog_is_read_and_matches_the_project_version():
    """Catches CHANGELOG.md and project() drifting apart, or a note in it
    that the reader would refuse: configuring would stop on either."""
    cmake = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    version = re.search(r"project\(num_comps\s+VERSION\s+(\S+)", cmake).group(1)
    releases = changelog.read_changelog((ROOT / "CHANGELOG.md").read_text(encoding="utf-8"), version)
    assert releases[0][0] == version
    assert all(notes for _, _, notes in releases)


def test_second_release_on_one_day_is_read_with_its_time():
    """Catches the time of day being dropped (the two entries would tie and
    be refused) and preamble lines before the first entry being taken as
    notes."""
    releases = changelog.read_changelog(TWO_RELEASES, "1.0.1")
    assert [(v, int(when.timestamp()), notes) for v, when, notes in releases] == [
        ("1.0.1", DEC_13_AFTERNOON, ["- Prints 100% of the remainder,", "  still as one line."]),
        ("1.0.0", DEC_13, ["- First release."]),
    ]


@pytest.mark.parametrize("text, version, named", [
    # rpm reads a line starting "*" as a new entry and "#" as a comment, so
    # each of these would quietly cut the packaged history short.
    ("## 1.0.0 (2026-12-13)\n\n- Fine.\n### Details\n", "1.0.0", '"### Details"'),
    ("## 1.0.0 (2026-12-13)\n\n* Starred item\n", "1.0.0", '"* Starred item"'),
    ("## 1.0.0 (2026-12-13)\n\n- Fine.\n# x\n", "1.0.0", '"# x"'),
    ("## 1.0.0 (2026-12-13)\n\n- Fine.\n  * nested star\n", "1.0.0", '"  * nested star"'),
    ("## 1.0.0 (2026-12-13)\n\n- Fine.\n  - nested item\n", "1.0.0", '"  - nested item"'),
    ("## 1.0.0 (2026-12-13)\n\nA paragraph.\n", "1.0.0", '"A paragraph."'),
    ("## 1.0.0 - 2026-12-13\n\n- Fine.\n", "1.0.0", '"## 1.0.0 - 2026-12-13" is not'),
    ("## 1.0.0 (2026-12-13) \n\n- Fine.\n", "1.0.0", '"## 1.0.0 (2026-12-13) " is not'),
    ("## 1.0.0 (2026-02-30)\n\n- Fine.\n", "1.0.0", "2026-02-30"),
    ("## 1.0.0 (2026-12-13T24:00:00Z)\n\n- Fine.\n", "1.0.0", "which is no date"),
    ("## 1.0.0 (2026-12-13)\n\n- Fine.\n", "1.0.1",
     "newest entry is 1.0.0, but project() says 1.0.1"),
    ("# Changes\n\n- Nothing released.\n", "1.0.0", "has no entry"),
    ("## 1.0.1 (2026-12-13)\n\n- b\n\n## 1.0.0 (2026-12-13)\n\n- a\n", "1.0.1",
     "1.0.1 is not later than 1.0.0"),
    ("## 1.0.1 (2026-12-01)\n\n- b\n\n## 1.0.0 (2026-12-13)\n\n- a\n", "1.0.1",
     "1.0.1 is not later than 1.0.0"),
    ("## 1.0.2 (2026-12-14)\n\n- c\n\n## 1.0.1 (2026-12-13T10:00:00Z)\n\n- b\n\n"
     "## 1.0.0 (2026-12-13T10:00:00Z)\n\n- a\n", "1.0.2", "1.0.1 is not later than 1.0.0"),
    ("## 1.0.1 (2026-12-14)\n\n## 1.0.0 (2026-12-13)\n\n- a\n", "1.0.1", "1.0.1 has no notes"),
    ("## 1.0.1 (2026-12-14)\n\n- b\n\n## 1.0.0 (2026-12-13)\n\n", "1.0.1", "1.0.0 has no notes"),
    ("## 1.0.0 (2026-12-14)\n\n- b\n\n## 1.0.1 (2026-12-13)\n\n- a\n", "1.0.0",
     "1.0.0 is not a newer version than 1.0.1"),
    ("## 1.0 (2026-12-14)\n\n- b\n\n## 1.0~rc1 (2026-12-13)\n\n- a\n\n"
     "## 1.0-0 (2026-12-12)\n\n- a\n", "1.0", "1.0~rc1 is not a newer version than 1.0-0"),
    ("## 1.0.2 (2026-12-15)\n\n- c\n\n## 1.0.2 (2026-12-14)\n\n- b\n\n"
     "## 1.0.0 (2026-12-13)\n\n- a\n", "1.0.2", "1.0.2 appears twice"),
    ("## 1.0.0 (2106-02-08)\n\n- a\n", "1.0.0",
     "1.0.0 is dated after 2106-02-07T06:28:15Z, the last second an .rpm's 32-bit times hold"),
    ("## 1.0.0 (2106-02-07T06:28:16Z)\n\n- a\n", "1.0.0", "1.0.0 is dated after 2106-02-07"),
    ("## 1.0.0 (1969-12-31T23:59:59Z)\n\n- a\n", "1.0.0",
     "1.0.0 is dated before 1970-01-01T00:00:00Z, the first second an .rpm's 32-bit times hold; "
     "they hold 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z"),
    ("## 1.0.1 (2026-12-13)\n\n- b\n\n## 1.0.0 (0001-01-01)\n\n- a\n", "1.0.1",
     "1.0.0 is dated before 1970-01-01T00:00:00Z"),
], ids=["h3-note", "star-note", "hash-note", "indented-star", "indented-dash", "bare-paragraph",
        "dash-heading", "trailing-space-heading", "no-such-day", "no-such-hour",
        "newest-not-project-version", "no-entry", "same-day-tie", "older-above-newer",
        "same-time-tie", "newest-without-notes", "oldest-without-notes", "version-goes-up",
        "tilde-release-below-an-equal-version", "version-twice", "date-past-rpm-times",
        "one-second-past-rpm-times", "one-second-before-1970", "older-entry-in-year-1"])
def test_changelog_refusals_name_the_fault(text, version, named):
    """Catches a changelog that would be packaged wrong (cut short, out of
    order, misdated, empty) being let through, or refused without saying
    which line or entry to fix."""
    with pytest.raises(Refusal, match=re.escape(named)):
        changelog.read_changelog(text, version)


def test_changelog_accepts_the_last_second_rpm_holds_and_dpkg_ordered_versions():
    """Catches the limit refusing its own last second, and versions that
    dpkg orders by its rules (not by string or number) being refused."""
    text = ("## 1:0.1 (2106-02-07T06:28:15Z)\n\n- e\n\n## 1.0.1 (2026-12-14)\n\n- d\n\n"
            "## 1.0a (2026-12-13T12:00:00Z)\n\n- c\n\n## 1.0 (2026-12-13)\n\n- b\n\n"
            "## 1.0~rc1 (2026-12-12)\n\n- a\n")
    assert [r[0] for r in changelog.read_changelog(text, "1:0.1")] == [
        "1:0.1", "1.0.1", "1.0a", "1.0", "1.0~rc1"]


# Whether dpkg takes each as a version, as `dpkg --validate-version` says.
DPKG_VALID = [("1.0.0", True), ("1:1.0", True), ("0:1.0-1", True), ("1.0-1-2", True),
              ("1.0~rc1+b2", True), ("1.0-1.2~x", True), ("9", True), ("1.0+", True),
              ("1.0.0_beta", False), ("1.0.0-", False), ("1.0-1-", False), ("a1.0", False),
              (":1.0", False), ("a:1.0", False), ("1.0-a_b", False), ("-1", False)]


@pytest.mark.parametrize("version, valid", DPKG_VALID, ids=[v for v, _ in DPKG_VALID])
def test_changelog_takes_only_versions_dpkg_takes(version, valid):
    """Catches a version dpkg would refuse (a "_", an empty revision, no
    leading digit, an epoch not of digits) reaching the .deb, or one it
    takes being refused; and the table itself disagreeing with dpkg."""
    if shutil.which("dpkg"):
        said = subprocess.run(["dpkg", "--validate-version", "--", version], capture_output=True)
        assert (said.returncode == 0) is valid
    text = f"## {version} (2026-12-13)\n\n- a\n"
    if valid:
        assert changelog.read_changelog(text, version)[0][0] == version
    else:
        with pytest.raises(Refusal, match=re.escape(f"{version} is no version dpkg accepts")):
            changelog.read_changelog(text, version)


# Each sorts before the next in dpkg's order, as `dpkg --compare-versions`
# says: "~" before anything, even the end; the end before letters; letters
# before other characters; digits as numbers; the epoch above all.
DPKG_ORDER = ["1.0~~", "1.0~", "1.0~rc1", "1.0", "1.0-1", "1.0-1.1", "1.0a~b", "1.0a", "1.0aa",
              "1.0+", "1.0.1", "1.2", "1.10", "9", "10", "1:0.1", "2:0"]
DPKG_EQUAL = [("1.0", "1.0-0"), ("1.0", "0:1.0"), ("1.00", "1.0"), ("1.0-01", "1.0-1")]


def test_compare_versions_follows_dpkgs_order():
    """Catches any rule of dpkg's order broken: "~" not first, letters not
    before other characters, digits compared as text (1.10 < 1.2), the
    revision or epoch read from the wrong end, or leading zeros counted."""
    for i, a in enumerate(DPKG_ORDER):
        for b in DPKG_ORDER[i + 1:]:
            assert (changelog.compare_versions(a, b), changelog.compare_versions(b, a)) == (-1, 1), \
                (a, b)
    for a, b in DPKG_EQUAL:
        assert (changelog.compare_versions(a, b), changelog.compare_versions(b, a)) == (0, 0), (a, b)


def test_changelog_in_debian_and_rpm_forms():
    """Catches each tool's date format or item marker being wrong (both
    tools reject or misread such changelogs), and "%" not being doubled for
    rpm, which reads it as the start of a macro, or being doubled for Debian."""
    releases = changelog.read_changelog(TWO_RELEASES, "1.0.1")
    contact = common.CONTACT
    assert changelog.debian_changelog(releases) == (
        "num-comps (1.0.1) unstable; urgency=medium\n"
        "\n"
        "  * Prints 100% of the remainder,\n"
        "    still as one line.\n"
        "\n"
        f" -- {contact}  Sun, 13 Dec 2026 15:30:00 +0000\n"
        "\n"
        "num-comps (1.0.0) unstable; urgency=medium\n"
        "\n"
        "  * First release.\n"
        "\n"
        f" -- {contact}  Sun, 13 Dec 2026 00:00:00 +0000\n")
    assert changelog.rpm_changelog(releases) == (
        f"* Sun Dec 13 2026 {contact} - 1.0.1-1\n"
        "- Prints 100%% of the remainder,\n"
        "  still as one line.\n"
        "\n"
        f"* Sun Dec 13 2026 {contact} - 1.0.0-1\n"
        "- First release.\n")


@pytest.fixture
def far_east_clock(monkeypatch):
    """A local zone nine hours from UTC, so a time read as local is wrong."""
    monkeypatch.setenv("TZ", "JST-9")
    time.tzset()
    yield
    monkeypatch.undo()
    time.tzset()


@pytest.mark.parametrize("environ, expected", [
    ({}, DEC_13_AFTERNOON),
    ({"SOURCE_DATE_EPOCH": "0"}, 0),
    ({"SOURCE_DATE_EPOCH": "1700000000"}, 1700000000),
    ({"SOURCE_DATE_EPOCH": "4294967295"}, 4294967295),
])
def test_epoch_is_the_packagers_else_the_newest_entry(far_east_clock, environ, expected):
    """Catches SOURCE_DATE_EPOCH being ignored, the oldest entry being used,
    or the entry's time being read in the local zone instead of UTC."""
    releases = changelog.read_changelog(TWO_RELEASES, "1.0.1")
    assert changelog.epoch(environ, releases) == expected


@pytest.mark.parametrize("given", ["", "soon", "-1", "1.5", " 1", "1e9", "4294967296", "²",
                                   "١٢٣"])
def test_epoch_refuses_what_is_not_a_32_bit_count_of_seconds(given):
    """Catches a value that no .rpm can hold, or that is no number, being
    used, or failing with a traceback instead of a named refusal."""
    releases = changelog.read_changelog(TWO_RELEASES, "1.0.1")
    with pytest.raises(Refusal, match=re.escape(f'SOURCE_DATE_EPOCH is "{given}"')):
        changelog.epoch({"SOURCE_DATE_EPOCH": given}, releases)


# ---------------------------------------------------------------- link map

MUSL = "/usr/lib/musl/lib"
GCC = "/usr/lib/gcc/x86_64-linux-gnu/12"


def member(archive, name, by, symbol):
    """A line of GNU ld's archive members section: the member, then what
    asked for it in column 30, on the next line when the member's name
    (in bytes) reaches column 29."""
    taken = f"{archive}({name})"
    if len(taken.encode()) >= 29:
        return f"{taken}\n{' ' * 30}{by} ({symbol})\n"
    return f"{taken}{' ' * (30 - len(taken.encode()))}{by} ({symbol})\n"


def gnu_map(members, loads):
    """A GNU ld map: the members section when any member was taken, the
    sections ld writes between, then the memory map with its LOAD lines."""
    text = ""
    if members:
        text += "Archive member included to satisfy reference by file (symbol)\n\n"
        text += "".join(members) + "\n"
    text += ("Merging program properties\n\n"
             "Removed property 0xc0000002 to merge CMakeFiles/num_comps.dir/num_comps.cpp.o "
             "(0x3) and /usr/lib/musl/lib/crti.o (not found)\n\n"
             "Discarded input sections\n\n"
             " .note.GNU-stack\n"
             f"                0x0000000000000000        0x0 {MUSL}/crti.o\n\n"
             "Memory Configuration\n\n"
             "Name             Origin             Length             Attributes\n"
             "*default*        0x0000000000000000 0xffffffffffffffff\n\n"
             "Linker script and memory map\n\n")
    for path in loads:
        text += f"LOAD {path}\n" if path not in ("START GROUP", "END GROUP") else path + "\n"
    text += ("                [!provide]                        PROVIDE (__executable_start = "
             "SEGMENT_START (\"text-segment\", 0x0))\n\n"
             ".interp\n *(.interp)\n")
    return text


OWN = "CMakeFiles/num_comps.dir/num_comps.cpp.o"
ODD = "/home/josé/tool chain (old)/lib"


@pytest.mark.parametrize("members, loads, expected_loaded, expected_members", [
    pytest.param(
        [member(f"{MUSL}/libc.a", "printf.lo", OWN, "printf"),
         member(f"{MUSL}/libc.a", "vfprintf.lo", f"{MUSL}/libc.a(printf.lo)", "vfprintf"),
         member(f"{GCC}/libgcc.a", "_udivti3.o", f"{MUSL}/libc.a(vfprintf.lo)", "__udivti3"),
         member(f"{MUSL}/libc.a", "fwrite.lo", f"{MUSL}/libc.a(vfprintf.lo)", "__fwritex")],
        [f"{MUSL}/rcrt1.o", f"{MUSL}/crti.o", f"{GCC}/crtbeginS.o", OWN, "START GROUP",
         f"{GCC}/libgcc.a", f"{GCC}/libgcc_eh.a", f"{MUSL}/libc.a", "END GROUP",
         f"{GCC}/crtendS.o", f"{MUSL}/crtn.o"],
        [f"{MUSL}/rcrt1.o", f"{MUSL}/crti.o", f"{GCC}/crtbeginS.o", OWN, f"{GCC}/libgcc.a",
         f"{GCC}/libgcc_eh.a", f"{MUSL}/libc.a", f"{GCC}/crtendS.o", f"{MUSL}/crtn.o"],
        {f"{MUSL}/libc.a": ["printf.lo", "vfprintf.lo", "fwrite.lo"],
         f"{GCC}/libgcc.a": ["_udivti3.o"]},
        id="members-grouped-per-archive"),
    pytest.param(
        [member(f"{ODD}/libc.a", "printf.lo", OWN, "printf"),
         member(f"{ODD}/libc.a", "vfprintf.lo", f"{ODD}/libc.a(printf.lo)", "vfprintf")],
        [f"{ODD}/rcrt1.o", OWN, f"{ODD}/libc.a"],
        [f"{ODD}/rcrt1.o", OWN, f"{ODD}/libc.a"],
        {f"{ODD}/libc.a": ["printf.lo", "vfprintf.lo"]},
        id="archive-path-with-spaces-parentheses-and-é"),
    pytest.param(
        [member("libq.a", "a.o", "b.o", "f"), member("dir (x) josé/libq.a", "b.o", "b.o", "g")],
        ["b.o", "libq.a", "dir (x) josé/libq.a"],
        ["b.o", "libq.a", "dir (x) josé/libq.a"],
        {"libq.a": ["a.o"], "dir (x) josé/libq.a": ["b.o"]},
        id="short-paths-name-the-reference-on-the-member-line"),
    pytest.param(
        [],
        [f"{MUSL}/rcrt1.o", OWN, f"{MUSL}/libc.a", f"{GCC}/libgcc.a", f"{MUSL}/libc.a",
         f"{GCC}/libgcc.a", f"{GCC}/libgcc.a", OWN],
        [f"{MUSL}/rcrt1.o", OWN, f"{MUSL}/libc.a", f"{GCC}/libgcc.a"],
        {},
        id="duplicate-loads-kept-once-in-first-order"),
])
def test_map_inputs_reads_gnu_ld_maps(members, loads, expected_loaded, expected_members):
    """Catches a member being filed under the wrong archive (or an archive
    path cut at its first "(" or space), the section after the members
    being read as members, "START GROUP" lines being taken as files, and a
    file loaded twice being traced twice."""
    loaded, taken = linkmap.map_inputs(gnu_map(members, loads))
    assert loaded == expected_loaded
    assert taken == expected_members


LLD_MAP = """\
             VMA              LMA     Size Align Out     In      Symbol
          2002a8           2002a8       1c     1 .interp
          2002a8           2002a8       1c     1         <internal>:(.interp)
          201000           201000      1f4    16 .text
          201000           201000       2a     1         /usr/lib/musl/lib/libc.a(printf.lo):(.text)
"""
MOLD_MAP = """\
               VMA       Size Align Out                 In                 Symbol
          0x200000       0x40     8 .interp
          0x200000       0x1c     1         /usr/lib/musl/lib/rcrt1.o:(.interp)
"""


@pytest.mark.parametrize("text, named", [
    (gnu_map([member(f"{MUSL}/libc.a", "printf.lo", OWN, "printf"),
              member(f"{MUSL}/libm.a", "sqrt.lo", f"{MUSL}/libc.a(printf.lo)", "sqrt")],
             [f"{MUSL}/rcrt1.o", OWN, f"{MUSL}/libc.a"]),
     f"never loaded: {MUSL}/libm.a(sqrt.lo)"),
    # A thin archive's member is named by its own path, not archive(member).
    (gnu_map([f"/opt/thin/t.o{' ' * 17}{OWN} (t)\n"], [OWN, "/opt/thin/libt.a"]),
     "never loaded: /opt/thin/t.o"),
    (LLD_MAP, "not GNU ld's"),
    (MOLD_MAP, "not GNU ld's"),
    ("", "not GNU ld's"),
], ids=["archive-never-loaded", "thin-archive-member", "lld", "mold", "empty"])
def test_map_inputs_refuses_what_it_cannot_trace(text, named):
    """Catches an archive member whose archive the map never loaded (or
    whose member name is missing) being dropped, and another linker's map
    being read as if it held no inputs."""
    with pytest.raises(Refusal, match=re.escape(named)):
        linkmap.map_inputs(text)


KINDS = {OWN: "object", f"{MUSL}/rcrt1.o": "object", f"{MUSL}/libc.a": "archive",
         f"{MUSL}/libm.a": "archive", "/lib/x86_64-linux-gnu/libc.so.6": "shared",
         "/usr/lib/x86_64-linux-gnu/libc.so": "script", "/opt/own/libown.a": "archive",
         "/usr/lib/strange.bin": "other", "/opt/v/vendor.o": "bitcode"}


@pytest.mark.parametrize("loaded, members, own, expected_held, expected_dynamic", [
    pytest.param([OWN, f"{MUSL}/rcrt1.o"], {}, {OWN}, [(f"{MUSL}/rcrt1.o", [])], False,
                 id="own-object-left-out-other-objects-always-held"),
    pytest.param([f"{MUSL}/libc.a", f"{MUSL}/libm.a"],
                 {f"{MUSL}/libc.a": ["vfprintf.lo", "printf.lo", "vfprintf.lo"]}, set(),
                 [(f"{MUSL}/libc.a", ["printf.lo", "vfprintf.lo"])], False,
                 id="archive-held-only-when-members-were-taken"),
    pytest.param(["/opt/own/libown.a"], {"/opt/own/libown.a": ["x.o"]}, {"/opt/own/libown.a"},
                 [], False, id="own-archive-left-out"),
    pytest.param([f"{MUSL}/rcrt1.o", "/lib/x86_64-linux-gnu/libc.so.6"], {}, set(),
                 [(f"{MUSL}/rcrt1.o", [])], True, id="shared-library-makes-it-dynamic"),
    pytest.param(["/usr/lib/x86_64-linux-gnu/libc.so"], {}, set(), [], False,
                 id="linker-script-ignored"),
])
def test_held_files(loaded, members, own, expected_held, expected_dynamic):
    """Catches num_comps's own code being declared as a library, an archive
    nothing was taken from being declared, a member counted twice, or a
    shared library going unnoticed (the package would miss its Depends)."""
    assert linkmap.held_files(loaded, members, own, KINDS) == (expected_held, expected_dynamic)


@pytest.mark.parametrize("path, named", [
    ("/usr/lib/strange.bin", "drew on /usr/lib/strange.bin, which is neither an object"),
    ("/opt/v/vendor.o", "drew on /opt/v/vendor.o, which is LLVM bitcode"),
], ids=["other", "bitcode"])
def test_held_files_refuses_a_file_of_another_kind(path, named):
    """Catches an input that is no object, archive or library (an ELF
    executable, say) or LLVM bitcode, whose code only LTO can put in,
    being skipped unseen instead of refused by name."""
    with pytest.raises(Refusal, match=re.escape(named)):
        linkmap.held_files([OWN, path], {}, {OWN}, KINDS)


def test_held_files_leaves_out_num_comps_own_bitcode():
    """Catches num_comps's own object, bitcode when clang compiles it for
    LTO, being refused as another's."""
    assert linkmap.held_files(["/opt/v/vendor.o"], {}, {"/opt/v/vendor.o"}, KINDS) == ([], False)


@pytest.mark.parametrize("path", [f"{MUSL}/libc.a", "/lib/x86_64-linux-gnu/libc.so.6",
                                  "/usr/lib/x86_64-linux-gnu/libc.so"],
                         ids=["archive", "shared", "script"])
def test_held_files_refuses_raw_data(path):
    """Catches a file copied in whole with ld -b binary, which the map shows
    giving sections under its own name, passing as an archive nothing was
    taken from, a shared library or a linker script, and so going
    undeclared."""
    with pytest.raises(Refusal, match=re.escape(f"copied {path} in as raw data")):
        linkmap.held_files([OWN, path], {}, {OWN}, KINDS, given={path})


def test_contributors_names_what_gave_sections():
    """Catches an input section line being missed, or a symbol line (one
    address, no size) being taken for one."""
    text = (" .data          0x0000000000009000      0x4e0 /tmp/v/libv.a\n"
            " .text.startup\n"
            "                0x0000000000001040       0x26 CMakeFiles/x.dir/x.cpp.o\n"
            "                0x0000000000001040                main\n")
    assert linkmap.contributors(text) == {"/tmp/v/libv.a", "CMakeFiles/x.dir/x.cpp.o"}


def elf_header(e_type, machine=62, little=True):
    """A 64-byte ELF64 header with the given type and machine."""
    order = "little" if little else "big"
    ident = b"\x7fELF" + bytes([2, 1 if little else 2, 1]) + bytes(9)
    rest = (1).to_bytes(4, order) + bytes(64 - 24)
    return ident + e_type.to_bytes(2, order) + machine.to_bytes(2, order) + rest


@pytest.mark.parametrize("content, kind", [
    (b"!<arch>\n/               0           0     0     0       4         `\n", "archive"),
    (elf_header(1), "object"),
    (elf_header(3), "shared"),
    (elf_header(3, little=False), "shared"),
    (elf_header(2), "other"),
    (b"/* GNU ld script */\nGROUP ( /lib/x86_64-linux-gnu/libc.so.6 "
     b"/usr/lib/x86_64-linux-gnu/libc_nonshared.a )\n", "script"),
    ("INPUT ( /home/josé/libx.a )\n".encode(), "script"),
    (b"BC\xc0\xde\x35\x14\x00\x00", "bitcode"),
    (b"\xde\xc0\x17\x0b\x00\x00\x00\x00\x14\x00\x00\x00", "bitcode"),
    (b"\x7fELF\x02\x01", "other"),
    (b"INPUT ( x.o )\n\x00", "other"),
    (b"INPUT ( \xff.o )\n", "other"),
], ids=["archive", "object", "shared", "big-endian-shared", "executable", "linker-script",
        "utf-8-linker-script", "bare-bitcode", "wrapped-bitcode", "cut-short-elf", "nul-byte",
        "not-utf-8"])
def test_file_kind(tmp_path, content, kind):
    """Catches e_type read at the wrong offset or in the wrong byte order,
    a linker script being taken for a binary, and bitcode or any other
    binary file being taken for a linker script (and so skipped)."""
    path = tmp_path / "input"
    path.write_bytes(content)
    assert elf.file_kind(str(path)) == kind


@pytest.mark.parametrize("machine, little, names", [
    (62, True, ("amd64", "x86_64")),
    (183, True, ("arm64", "aarch64")),
    (21, True, ("ppc64el", "ppc64le")),
])
def test_elf_arch_names_the_architecture(tmp_path, machine, little, names):
    """Catches e_machine read at the wrong offset, or cmake/arches.txt's
    columns read in the wrong order: the packages would be labelled for
    another architecture."""
    path = tmp_path / "num_comps"
    path.write_bytes(elf_header(3, machine, little))
    assert packages.elf_arch(str(path)) == names


@pytest.mark.parametrize("machine, little, named", [
    (40, True, "little-endian ELF machine 40"),
    (3, True, "little-endian ELF machine 3"),
    (21, False, "big-endian ELF machine 21"),
    (183, False, "big-endian ELF machine 183"),
], ids=["unknown-machine", "i386-not-released", "ppc64-not-ppc64el", "aarch64-be-not-arm64"])
def test_elf_arch_refuses_what_has_no_package_names(tmp_path, machine, little, named):
    """Catches a binary packaged under another architecture's name: one
    for an unknown machine, or for a known machine in the other byte
    order (big-endian PowerPC64 is ppc64, not ppc64el); and e_machine
    read in the wrong byte order, which would name another number."""
    path = tmp_path / "num_comps"
    path.write_bytes(elf_header(3, machine, little))
    with pytest.raises(Refusal, match=named):
        packages.elf_arch(str(path))


# ---------------------------------------------------------------- dpkg

class FakeDpkg:
    """dpkg-query as a table: what --search prints per path, the --show
    line and md5sums file per package. An unknown path fails as the real
    one does through run(), with a Refusal."""

    def __init__(self, search, show=None, md5sums=None):
        self.search, self.show, self.md5sums = search, show or {}, md5sums or {}

    def __call__(self, argv):
        if argv[0] == "--search":
            if argv[1] not in self.search:
                raise Refusal(f"dpkg-query --search failed: no path found matching {argv[1]}")
            return self.search[argv[1]]
        if argv[0] == "--show":
            return self.show[argv[-1]]
        if argv[0] == "--control-path":
            assert argv[2] == "md5sums"
            return self.md5sums[argv[1]] + "\n"
        raise AssertionError(f"unexpected dpkg-query {argv}")


@pytest.fixture
def installed(tmp_path):
    """libgcc-12-dev's crtbeginS.o as dpkg installed it, under tmp_path:
    the file, and the package's md5sums naming it without its leading /."""
    path = tmp_path / "usr/lib/gcc/x86_64-linux-gnu/12/crtbeginS.o"
    path.parent.mkdir(parents=True)
    path.write_bytes(elf_header(1) + b"crtstuff")
    md5sums = tmp_path / "var/lib/dpkg/info/libgcc-12-dev:amd64.md5sums"
    md5sums.parent.mkdir(parents=True)
    md5sums.write_text(
        "0123456789abcdef0123456789abcdef  usr/lib/gcc/x86_64-linux-gnu/12/other.o\n"
        f"{hashlib.md5(path.read_bytes()).hexdigest()}  {str(path).lstrip('/')}\n",
        encoding="utf-8")
    show = {"libgcc-12-dev:amd64": "libgcc-12-dev\tamd64\t12.2.0-14\tgcc-12\t12.2.0-14+b1"}
    return str(path), show, {"libgcc-12-dev:amd64": str(md5sums)}


def test_dpkg_record_of_a_file_one_package_installed(installed):
    """Catches the fields being read out of order (the source package and
    its version are what the declarations name) or the file not kept."""
    path, show, md5sums = installed
    query = FakeDpkg({path: f"libgcc-12-dev:amd64: {path}\n"}, show, md5sums)
    assert dpkg.dpkg_record(path, query) == {
        "package": "libgcc-12-dev", "arch": "amd64", "version": "12.2.0-14",
        "source": "gcc-12", "source_version": "12.2.0-14+b1", "file": path}


@pytest.mark.parametrize("said, changed, named", [
    ("diversion by gcc-wrapper from: {p}\ndiversion by gcc-wrapper to: {p}.real\n"
     "libgcc-12-dev:amd64: {p}\n", False, "is diverted"),
    ("local diversion from: {p}\nlocal diversion to: {p}.orig\nlibgcc-12-dev:amd64: {p}\n",
     False, "is diverted"),
    ("libgcc-12-dev:amd64, libgcc-13-dev:amd64: {p}\n", False, "claimed by 2 packages"),
    ("libgcc-12-dev:amd64: {p}\nlibgcc-13-dev:amd64: {p}\n", False, "not one"),
    ("libgcc-12-dev:amd64: {p}\n", True, "not the file that libgcc-12-dev:amd64 installed"),
], ids=["diverted", "locally-diverted", "two-owners", "two-owner-lines", "changed-since-install"])
def test_dpkg_record_refuses_what_dpkg_cannot_vouch_for(installed, said, changed, named):
    """Catches a diverted file, a file two packages claim, or a file changed
    since dpkg installed it (its MD5 sum differs) being declared as the
    package's."""
    path, show, md5sums = installed
    if changed:
        with open(path, "ab") as f:
            f.write(b"patched")
    query = FakeDpkg({path: said.format(p=path)}, show, md5sums)
    with pytest.raises(Refusal, match=re.escape(named)):
        dpkg.dpkg_record(path, query)


def test_dpkg_record_refuses_a_file_missing_from_md5sums(installed, tmp_path):
    """Catches a file that the package's md5sums does not list (so nothing
    vouches for its bytes) being accepted."""
    path, show, md5sums = installed
    other = tmp_path / "usr/lib/gcc/x86_64-linux-gnu/12/crtendS.o"
    other.write_bytes(Path(path).read_bytes())
    query = FakeDpkg({str(other): f"libgcc-12-dev:amd64: {other}\n"}, show, md5sums)
    with pytest.raises(Refusal, match="MD5 sum differs"):
        dpkg.dpkg_record(str(other), query)


@pytest.fixture
def linked_tree(tmp_path):
    """crt1.o in a lib directory, and a second directory linked to it."""
    real = tmp_path / "usr/lib/x86_64-linux-gnu"
    real.mkdir(parents=True)
    (real / "crt1.o").write_bytes(elf_header(1))
    (tmp_path / "usr/lib/gcc").mkdir()
    (tmp_path / "lib").symlink_to(real)
    return tmp_path


@pytest.mark.parametrize("given, known, expected", [
    # The compiler's own spelling; dpkg knows the file without the "..".
    ("{t}/usr/lib/gcc/../x86_64-linux-gnu/crt1.o", "{r}/crt1.o", "{r}/crt1.o"),
    # dpkg knows the file by a name through a linked directory.
    ("{t}/lib/crt1.o", "{t}/lib/crt1.o", "{t}/lib/crt1.o"),
    # A merged /usr: the file is /usr/lib/..., dpkg installed it as /lib/...
    ("/usr/lib/num-comps-absent/libx.so.6", "/lib/num-comps-absent/libx.so.6",
     "/lib/num-comps-absent/libx.so.6"),
], ids=["dot-dot-spelling", "through-linked-directory", "merged-usr"])
def test_debian_path_is_the_name_dpkg_knows(linked_tree, given, known, expected):
    """Catches a file being asked of dpkg only by the name the link used,
    where dpkg knows it by another: it would be refused as nobody's."""
    names = {"t": linked_tree, "r": os.path.realpath(linked_tree / "usr/lib/x86_64-linux-gnu")}
    query = FakeDpkg({known.format(**names): "libc6-dev:amd64: x\n"})
    assert dpkg.debian_path(given.format(**names), query) == expected.format(**names)


def test_debian_path_refuses_a_file_no_package_owns(tmp_path):
    """Catches a file that no Debian package owns (built by hand, copied in)
    being let through to the declarations."""
    stray = tmp_path / "libstray.a"
    stray.write_bytes(b"!<arch>\n")
    with pytest.raises(Refusal, match=re.escape(f"{stray}, which no Debian package owns")):
        dpkg.debian_path(str(stray), FakeDpkg({}))


# ---------------------------------------------------------------- ELF and ar

def compile_c(directory, name, source, flags=(), compiler="cc", optional=False):
    """`source` compiled to the object `directory`/`name`. An optional
    compiler or target this host lacks skips the test; cc must work."""
    directory.mkdir(parents=True, exist_ok=True)
    c_file = directory / (name + ".c")
    c_file.write_text(source, encoding="utf-8")
    try:
        done = subprocess.run([compiler, "-c", *flags, "-o", str(directory / name), str(c_file)],
                              capture_output=True, text=True)
    except FileNotFoundError:
        done = None
    if done is None or done.returncode:
        why = done.stderr if done else f"{compiler} is missing"
        if optional:
            pytest.skip(f"{compiler} {' '.join(flags)} cannot compile here: {why}")
        raise AssertionError(why)
    return directory / name


def archive(path, *members):
    """An ar archive of `members` with GNU ar's symbol index, as the
    toolchains ship their libraries."""
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["ar", "rcs", str(path), *map(str, members)], check=True)
    return path


SYMBOLS_C = """\
int defined_global = 1;
__attribute__((weak)) int defined_weak(void) { return 0; }
static int defined_local(void) { return 2; }
extern int undefined_one(void);
int calls(void) { return defined_local() + undefined_one(); }
"""


@pytest.mark.parametrize("compiler, flags", [
    ("cc", ()),
    ("cc", ("-m32", "-fno-pic")),
    ("clang", ("--target=powerpc-linux-gnu",)),
    ("clang", ("--target=s390x-linux-gnu",)),
], ids=["elf64-little", "elf32-little", "elf32-big", "elf64-big"])
def test_defined_symbols_of_an_object_in_each_elf_class_and_byte_order(tmp_path, compiler, flags):
    """Catches a field read at the other class's offset or in the wrong
    byte order, a local or undefined symbol taken for a definition, and a
    weak definition missed."""
    obj = compile_c(tmp_path, "probe.o", SYMBOLS_C, flags, compiler, optional=flags != ())
    assert elf.defined_symbols(obj.read_bytes()) == {"defined_global", "defined_weak", "calls"}


def sym64(data):
    """The archive `data` with its 32-bit symbol index "/" rewritten as the
    64-bit "/SYM64/" that GNU ar writes for archives past 4 GiB."""
    header, body = data[8:68], data[68:68 + int(data[8 + 48:8 + 58])]
    assert header.startswith(b"/ ")
    count = int.from_bytes(body[:4], "big")
    grown = 4 * (count + 1)
    offsets = [int.from_bytes(body[4 + 4 * i:8 + 4 * i], "big") + grown for i in range(count)]
    new = count.to_bytes(8, "big") + b"".join(o.to_bytes(8, "big") for o in offsets)
    new += body[4 * (count + 1):]
    rest = data[68 + len(body) + (len(body) & 1):]
    padding = b"\n" if len(new) & 1 else b""
    return (b"!<arch>\n" + b"/SYM64/".ljust(16) + header[16:48] + str(len(new)).encode().ljust(10)
            + header[58:] + new + padding + rest)


@pytest.mark.parametrize("index", ["/", "/SYM64/"])
def test_defined_symbols_of_an_archive_come_from_its_index(tmp_path, index):
    """Catches the index's count or width misread (names cut or shifted,
    the 64-bit index not read), and an archive's undefined references
    counted as definitions."""
    first = compile_c(tmp_path, "first.o", SYMBOLS_C)
    second = compile_c(tmp_path, "a_member_with_a_long_name.o",
                       "int second_global(void) { return 3; }\n")
    data = archive(tmp_path / "libprobe.a", first, second).read_bytes()
    if index == "/SYM64/":
        data = sym64(data)
        assert b"/SYM64/" in data[:80]
    assert elf.defined_symbols(data) == {"defined_global", "defined_weak", "calls",
                                             "second_global"}


def test_defined_symbols_of_an_archive_without_an_index_are_none(tmp_path):
    """Catches member objects being read as if indexed: ld takes nothing
    from an archive without an index, so neither may identification."""
    obj = compile_c(tmp_path, "probe.o", SYMBOLS_C)
    path = tmp_path / "libnoindex.a"
    subprocess.run(["ar", "rcS", str(path), str(obj)], check=True)
    assert elf.defined_symbols(path.read_bytes()) == set()


@pytest.mark.parametrize("compiler, flags, ir", [
    ("cc", ("-O2",), False),
    ("cc", ("-O2", "-flto"), True),
    ("cc", ("-O2", "-flto", "-ffat-lto-objects"), True),
    ("clang", ("-O2", "-flto"), True),
    ("clang", ("-O2", "-flto=thin"), True),
    ("clang", ("-O2",), False),
], ids=["gcc", "gcc-lto", "gcc-fat-lto", "clang-lto", "clang-thin-lto", "clang"])
def test_carries_lto_ir(tmp_path, compiler, flags, ir):
    """Catches GCC's slim or fat LTO objects, or LLVM bitcode, passing as
    machine code, and plain objects taken for LTO ones."""
    obj = compile_c(tmp_path, "probe.o", SYMBOLS_C, flags, compiler, optional=compiler != "cc")
    assert elf.carries_lto_ir(obj.read_bytes()) is ir


@pytest.fixture
def lto_archive(tmp_path):
    """An archive with a plain member and an LTO one whose long name sits
    in the long-name table."""
    plain = compile_c(tmp_path, "plain.o", "int plain(void) { return 0; }\n")
    lto = compile_c(tmp_path, "intermediate_code_member.o", "int lto(void) { return 0; }\n",
                    ("-flto",))
    return str(archive(tmp_path / "libmixed.a", plain, lto))


@pytest.mark.parametrize("taken, found", [
    (["plain.o"], False),
    (["intermediate_code_member.o"], True),
    (["plain.o", "intermediate_code_member.o"], True),
])
def test_lto_input_counts_only_the_members_taken(lto_archive, taken, found):
    """Catches an archive refused for a member the link never took, or
    passed when the member it took (named in the long-name table) holds
    intermediate code."""
    assert linkmap.lto_input([(lto_archive, taken)], declare.read_bytes) == (
        lto_archive if found else None)


# ---------------------------------------------------------------- licence rows

def row(library):
    return next(r for r in ROWS if r["library"] == library)


@pytest.fixture(scope="module")
def toolchains(tmp_path_factory):
    """Libraries laid out as distributions install them, each archive
    defining the symbol its library is known by, or an impostor's: musl's
    and glibc's start files share names, and so do libc.a and libgcc.a
    across libraries."""
    root = tmp_path_factory.mktemp("toolchains")
    defining = {"musl/libc.a": "__init_libc", "glibc/libc_nonshared.a": "__stack_chk_fail_local",
                "glibc/libc.a": "__libc_start_main", "gcc/libgcc.a": "__gcc_bcmp",
                "gcc/libgcc_eh.a": "_Unwind_Find_FDE", "other/libc.a": "printf",
                "other/libgcc.a": "__popcountdi2"}
    for path, symbol in defining.items():
        directory = root / os.path.dirname(path)
        obj = compile_c(directory / "objects", os.path.basename(path) + ".o",
                        f"void {symbol}(void) {{}}\n")
        archive(root / path, obj)
    for path in ["musl/rcrt1.o", "musl/Scrt1.o", "musl/crti.o", "glibc/Scrt1.o", "glibc/crt1.o",
                 "gcc/crtbeginS.o", "gcc/crtendS.o", "other/Scrt1.o", "other/crtbeginS.o"]:
        compile_c(root / os.path.dirname(path), os.path.basename(path), "int start;\n")
    (root / "elsewhere").mkdir()
    (root / "elsewhere/crt1.o").symlink_to(root / "musl/Scrt1.o")
    (root / "musl-link").symlink_to(root / "musl")
    return root


@pytest.mark.parametrize("path, library", [
    ("musl/libc.a", "musl C library"),
    ("musl/rcrt1.o", "musl start files"),
    ("musl/Scrt1.o", "musl start files"),
    ("musl-link/crti.o", "musl start files"),
    ("elsewhere/crt1.o", "musl start files"),
    ("glibc/Scrt1.o", "glibc start files"),
    ("glibc/crt1.o", "glibc start files"),
    ("glibc/libc_nonshared.a", "glibc start files"),
    ("gcc/crtbeginS.o", "GCC start files"),
    ("gcc/crtendS.o", "GCC start files"),
    ("gcc/libgcc.a", "GCC runtime library"),
    ("gcc/libgcc_eh.a", "GCC runtime library"),
], ids=lambda v: v.replace("/", "-").replace(" ", "-"))
def test_the_rows_identify_each_library_by_the_symbol_beside_it(toolchains, path, library):
    """Catches a start file taken for another C library's of the same name
    (musl's Scrt1.o for glibc's), a row that only matches names, and a
    file reached through a link not followed to its directory."""
    assert declare.identify(str(toolchains / path), ROWS, declare.symbols_in)["library"] == library


@pytest.mark.parametrize("path", [
    "glibc/libc.a",       # static glibc: a libc.a, but not musl's
    "other/Scrt1.o",      # neither musl's libc.a nor glibc's libc_nonshared.a beside it
    "other/crtbeginS.o",  # a crtbegin with no GCC libgcc.a beside it (compiler-rt's)
    "other/libgcc.a",     # a libgcc.a lacking GCC's own helpers (compiler-rt's has this one)
    "musl/libm.a",        # musl's, but no row reviews it
    "gcc/libstdc++.a",
])
def test_a_file_no_row_identifies_is_refused_by_name(toolchains, path):
    """Catches an unreviewed file (static glibc, the C++ library, a
    look-alike of a reviewed one) being declared under a near row instead
    of refused with its path."""
    full = str(toolchains / path)
    with pytest.raises(Refusal, match=re.escape(f"no reviewed licence row identifies {full}")):
        declare.identify(full, ROWS, declare.symbols_in)


@pytest.mark.parametrize("library, path, defines", [
    ("GCC runtime library", f"{GCC}/libgcc.a", True),
    ("GCC runtime library", "/usr/lib/gcc-cross/aarch64-linux-gnu/12/libgcc.a", True),
    ("GCC runtime library", "/usr/lib/gcc-cross/powerpc64le-linux-gnu/12/libgcc.a", True),
    ("GCC runtime library", "/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/"
     "libclang_rt.builtins-x86_64.a", False),
    ("GCC start files", "/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/"
     "libclang_rt.builtins-i386.a", False),
    ("glibc start files", "/usr/lib/x86_64-linux-gnu/libc_nonshared.a", True),
    # glibc's libc.a defines it too: only the name libc_nonshared.a,
    # which glibc alone ships, tells glibc by it.
    ("glibc start files", "/usr/lib/x86_64-linux-gnu/libc.a", True),
    ("musl C library", "/usr/lib/x86_64-linux-musl/libc.a", True),
    ("musl C library", "/usr/lib/x86_64-linux-gnu/libc.a", False),
], ids=["libgcc", "aarch64-cross-libgcc", "ppc64le-cross-libgcc", "compiler-rt-builtins",
        "compiler-rt-builtins-i386", "glibc-libc-nonshared", "glibc-libc-too", "musl-libc",
        "glibc-libc"])
def test_a_rows_symbol_is_what_the_installed_files_define(library, path, defines):
    """Catches a row's symbol that its library's real file lacks, or that
    another library's real file of the same role defines too
    (compiler-rt's builtins define libgcc's __popcountdi2), and evidence
    that says otherwise, where this host has the file."""
    if not os.path.exists(path):
        pytest.skip(f"{path} is not installed here")
    assert (row(library)["beside"]["defines"] in declare.symbols_in(path)) is defines


def test_musl_start_files_are_under_musls_mit_grant():
    """Catches the start files labelled with Debian's public-domain name,
    where musl's COPYRIGHT grants them under MIT with leave to omit the
    notice, or the evidence not quoting that grant."""
    start = row("musl start files")
    assert start["spdx"] == "MIT"
    assert "crt/*, ldso/dlstart.c, and arch/*/crt_arch.h) to omit" in start["evidence"]
    debian = (PACKAGING / "licences/musl.txt").read_text(encoding="utf-8")
    assert "crt files intended to be linked into\n applications (crt/*, ldso/dlstart.c, and " \
        "arch/*/crt_arch.h) to omit" in debian


# ---------------------------------------------------------------- declare

@pytest.fixture(scope="module")
def linked(tmp_path_factory):
    """A build tree whose link drew on the toolchains' files: its own
    object, compiled for LTO; and a vendored library's objects, one of
    intermediate code, in an archive and alone, and plain ones named as
    LTO names its partitions."""
    tmp_path = tmp_path_factory.mktemp("linked")
    build = tmp_path / "build"
    own = compile_c(build / "CMakeFiles/num_comps.dir", "num_comps.cpp.o",
                    "int main(void) { return 0; }\n", ("-flto",))
    plain = compile_c(tmp_path / "v", "vendored.o", "int vendored(void) { return 0; }\n")
    lto = compile_c(tmp_path / "v", "vendored_lto.o", "int vendored_lto(void) { return 0; }\n",
                    ("-flto",))
    archive(tmp_path / "v/libvendored.a", plain, lto)
    for name in ["foo.lto.o", "lto-llvm-foo.o", "foo.ltrans0.ltrans.o", "foo.debug.temp.o"]:
        compile_c(tmp_path / "v", name, "int foo(void) { return 0; }\n")
    return build, {str(own)}, tmp_path / "v"


def link_map(toolchains, extra_members=(), extra_loads=()):
    """A GNU ld map of a static musl link in the build tree, with what the
    case adds."""
    musl, gcc = toolchains / "musl", toolchains / "gcc"
    members = [member(f"{musl}/libc.a", "libc.a.o", OWN, "__init_libc"), *extra_members]
    loads = [f"{musl}/rcrt1.o", f"{gcc}/crtbeginS.o", *extra_loads, OWN, f"{musl}/libc.a",
             f"{gcc}/crtendS.o"]
    return gnu_map(members, loads)


@pytest.mark.parametrize("extra_members, extra_loads", [
    ([], ["/tmp/ccX1b2.ltrans0.ltrans.o"]),
    ([], ["/tmp/ccX1b2.ltrans0.ltrans.o", "/tmp/ccX1b2.ltrans1.ltrans.o"]),
    ([], ["/tmp/cc0aZ.ltrans_0.o"]),
    ([], ["/tmp/ccQ.lto.o"]),
    ([], ["/tmp/ccX1b2.ltrans0.ltrans.o", "/tmp/ccWIVXsr.debug.temp.o"]),
    ([], ["/tmp/lto-llvm-4f2a1c.o"]),
    ([], ["/tmp/ccX1b2.ltrans0.ltrans.o", "{v}/libvendored.a"]),
], ids=["gcc-partition", "gcc-partitions", "gcc-partition-underscore", "gcc-single",
        "gcc-with-debug-information", "clang-partition", "lto-archive-nothing-taken"])
def test_lto_partitions_are_num_comps_own_code(linked, toolchains, extra_members, extra_loads):
    """Catches LTO's partitions, gone by the time the map is read, refused
    as gone files or declared, where only num_comps's own intermediate
    code went into them."""
    build, own, v = linked
    loads = [p.format(v=v) for p in extra_loads]
    dynamic, declared = declare.link_holds(link_map(toolchains, extra_members, loads), own,
                                           str(build), ROWS)
    assert dynamic is False
    assert [(os.path.basename(d["file"]), d["library"]) for d in declared] == [
        ("rcrt1.o", "musl start files"), ("crtbeginS.o", "GCC start files"),
        ("libc.a", "musl C library"), ("crtendS.o", "GCC start files")]


@pytest.mark.parametrize("extra_members, extra_loads, named", [
    ([member("{v}/libvendored.a", "vendored_lto.o", OWN, "vendored_lto")],
     ["/tmp/ccX1b2.ltrans0.ltrans.o", "{v}/libvendored.a"],
     "the link used LTO, and {v}/libvendored.a gave it intermediate code"),
    ([], ["/tmp/lto-llvm-4f2a1c.o", "{v}/vendored_lto.o"],
     "the link used LTO, and {v}/vendored_lto.o gave it intermediate code"),
    ([member("{v}/libvendored.a", "vendored.o", OWN, "vendored")], ["{v}/libvendored.a"],
     "no reviewed licence row identifies {v}/libvendored.a"),
    ([], ["{v}/vendored_lto.o"], "no reviewed licence row identifies {v}/vendored_lto.o"),
    ([], ["{v}/gone.o"], "the link drew on {v}/gone.o, which is gone"),
    ([], ["{v}/foo.lto.o"], "no reviewed licence row identifies {v}/foo.lto.o"),
    ([], ["{v}/lto-llvm-foo.o"], "no reviewed licence row identifies {v}/lto-llvm-foo.o"),
    ([], ["/tmp/ccX1b2.ltrans0.ltrans.o", "{v}/foo.ltrans0.ltrans.o"],
     "no reviewed licence row identifies {v}/foo.ltrans0.ltrans.o"),
    ([], ["{v}/foo.debug.temp.o"], "no reviewed licence row identifies {v}/foo.debug.temp.o"),
], ids=["lto-archive-member", "lto-object", "vendored-archive", "ir-object-without-lto",
        "gone-file", "existing-object-named-as-gcc-single-partition",
        "existing-object-named-as-clang-partition",
        "existing-object-named-as-gcc-partition-beside-a-real-one",
        "existing-object-named-as-gcc-debug-temporary"])
def test_link_holds_refuses_what_it_cannot_vouch_for(linked, toolchains, extra_members, extra_loads,
                                                     named):
    """Catches another library's intermediate code let into LTO's
    partitions, which would then hold its code undeclared; a vendored
    library declared without a row; a file gone since the link; and a
    file that is still there taken for a partition by its name alone."""
    build, own, v = linked
    members = [m.replace("{v}", str(v)) for m in extra_members]
    loads = [p.format(v=v) for p in extra_loads]
    with pytest.raises(Refusal, match=re.escape(named.format(v=v))):
        declare.link_holds(link_map(toolchains, members, loads), own, str(build), ROWS)


@pytest.mark.parametrize("extra_loads", [[], ["/tmp/lto-llvm-4f2a1c.o"]],
                         ids=["without-partitions", "with-partitions"])
def test_link_holds_refuses_llvm_bitcode_by_name(linked, toolchains, tmp_path, extra_loads):
    """Catches a bare LLVM bitcode object, which is neither ELF nor an
    archive, being skipped as a linker script so that the code LTO made
    of it goes into the binary undeclared, whether or not the map shows
    LTO's partitions."""
    build, own, _ = linked
    vendor = compile_c(tmp_path, "vendor.o", "int vendor(void) { return 0; }\n",
                       ("-flto", "-fPIE"), "clang", optional=True)
    assert vendor.read_bytes()[:4] == b"BC\xc0\xde"
    with pytest.raises(Refusal, match=re.escape(f"the link drew on {vendor}, which is LLVM bitcode")):
        declare.link_holds(link_map(toolchains, (), [*extra_loads, str(vendor)]), own, str(build),
                           ROWS)


def declare_main(tmp_path, build, text, objects):
    """step_declare through main(), as the install runs it."""
    (tmp_path / "num_comps.map").write_text(text, encoding="utf-8")
    (tmp_path / "num_comps.objects").write_text("".join(o + "\n" for o in objects),
                                                encoding="utf-8")
    return package.main(["declare", "--map", str(tmp_path / "num_comps.map"), "--objects",
                         str(tmp_path / "num_comps.objects"), "--build-dir", str(build),
                         "--source-dir", str(ROOT),
                         "--out", str(tmp_path / "declared")])


def test_declare_writes_the_records_and_the_notices(linked, toolchains, tmp_path):
    """Catches records.json without what packages reads, or the notice and
    a text it names left out of what the install copies."""
    build, own, _ = linked
    assert declare_main(tmp_path, build, link_map(toolchains), own) == 0
    out = tmp_path / "declared"
    records = json.loads((out / "records.json").read_text(encoding="utf-8"))
    assert records["dynamic"] is False
    assert {d["library"] for d in records["declared"]} == {"musl start files", "GCC start files",
                                                           "musl C library"}
    assert set(records["declared"][0]) == {"file", "members", "library", "spdx", "texts"}
    named = {t for d in records["declared"] for t in d["texts"]}
    assert sorted(os.listdir(out / "doc")) == sorted({"LICENSE", "NOTICE", *named})
    assert (out / "doc/LICENSE").read_bytes() == (ROOT / "LICENSES/MIT.txt").read_bytes()


def test_declare_refusal_leaves_no_declarations(linked, toolchains, tmp_path, capsys):
    """Catches a refusal that leaves an earlier link's declarations in place
    for the install to copy, or that does not say which file and why."""
    build, own, v = linked
    assert declare_main(tmp_path, build, link_map(toolchains), own) == 0
    vendored = v / "vendored.o"
    status = declare_main(tmp_path, build, link_map(toolchains, (), [str(vendored)]), own)
    assert status == 1
    err = capsys.readouterr().err
    assert err.startswith("num_comps packaging: ") and err.count("\n") == 1
    assert f"no reviewed licence row identifies {vendored}" in err
    assert not (tmp_path / "declared").exists()


@pytest.mark.parametrize("expression, bound", [
    ("LGPL-2.1-or-later", ["LGPL-2.1-or-later"]),
    ("GPL-2.0-only", ["GPL-2.0-only"]),
    ("AGPL-3.0-only", ["AGPL-3.0-only"]),
    ("MIT AND (BSD-2-Clause OR GPL-2.0-only)", []),
    ("MIT AND (MPL-2.0 OR GPL-2.0-only)", ["MPL-2.0 OR GPL-2.0-only"]),
    ("MPL-2.0", ["MPL-2.0"]),
    ("gpl-2.0-only", ["gpl-2.0-only"]),
    ("LGPL-2.1-or-later WITH Unknown-exception", ["LGPL-2.1-or-later WITH Unknown-exception"]),
    ("LGPL-2.1-or-later WITH GCC-exception-2.0 AND LGPL-2.1-or-later", ["LGPL-2.1-or-later"]),
    ("GPL-3.0-or-later WITH GCC-exception-3.1", []),
    ("GPL-3.0-or-later WITH GCC-exception-3.1 AND LGPL-2.1-or-later WITH GCC-exception-2.0", []),
    ("MIT AND BSD-2-Clause AND LicenseRef-musl-public-domain", []),
])
def test_binding_finds_copyleft_terms_without_an_exception(expression, bound):
    """Catches a (L)GPL term slipping through because it sits in
    parentheses or after an eased term, and an eased term being refused."""
    assert declare.binding(expression) == bound


FAKE_ROWS = [
    {"library": "an LGPL library", "files": ["liblgpl.a"],
     "beside": {"file": "liblgpl.a", "defines": "lgpl_init"},
     "spdx": "LGPL-2.1-or-later", "texts": ["LGPL-2.1.txt"]},
    {"library": "a GPL library", "files": ["libgpl.a"],
     "beside": {"file": "libgpl.a", "defines": "gpl_init"},
     "spdx": "MIT AND GPL-2.0-only", "texts": ["GPL-2.0.txt"]},
    {"library": "an eased runtime", "files": ["crt*.o"],
     "beside": {"file": "libeased.a", "defines": "eased_init"},
     "spdx": "GPL-3.0-or-later WITH GCC-exception-3.1", "texts": ["GPL-3.0.txt", "exc.txt"]},
]
# What each file of the fake rows' libraries defines, as symbols_in() reads it.
FAKE_SYMBOLS = {"/usr/lib/liblgpl.a": {"lgpl_init"}, "/usr/lib/libgpl.a": {"gpl_init"},
                "/usr/lib/libeased.a": {"eased_init"}}


def fake_symbols(path):
    return FAKE_SYMBOLS.get(path, set())


@pytest.mark.parametrize("file, library", [
    ("/usr/lib/liblgpl.a", "an LGPL library"),
    ("/usr/lib/libgpl.a", "a GPL library"),
])
def test_declare_refuses_terms_that_would_need_the_source(file, library):
    """Catches a library under plain (L)GPL being declared, whose source
    would then have to travel with every copy."""
    with pytest.raises(Refusal, match=re.escape(f"holds {file} of the {library}")):
        declare.declare([(file, ["x.o"])], FAKE_ROWS, fake_symbols)


def test_declare_carries_the_row_onto_the_file():
    """Catches the members being lost, or another row's terms attached."""
    assert declare.declare([("/usr/lib/crtbegin.o", ["a.o"])], FAKE_ROWS, fake_symbols) == [{
        "file": "/usr/lib/crtbegin.o", "members": ["a.o"], "library": "an eased runtime",
        "spdx": "GPL-3.0-or-later WITH GCC-exception-3.1", "texts": ["GPL-3.0.txt", "exc.txt"]}]


@pytest.mark.parametrize("expressions, joined", [
    (["MIT", "MIT AND BSD-2-Clause", "BSD-2-Clause AND ISC"], "MIT AND BSD-2-Clause AND ISC"),
    (["MIT", "Apache-2.0 OR GPL-2.0-only"], "MIT AND (Apache-2.0 OR GPL-2.0-only)"),
    (["(Apache-2.0 OR MIT)", "Apache-2.0 OR MIT"], "(Apache-2.0 OR MIT)"),
    (["MIT", "GPL-3.0-or-later WITH GCC-exception-3.1",
      "GPL-3.0-or-later WITH GCC-exception-3.1 AND LGPL-2.1-or-later WITH GCC-exception-2.0"],
     "MIT AND GPL-3.0-or-later WITH GCC-exception-3.1 AND "
     "LGPL-2.1-or-later WITH GCC-exception-2.0"),
])
def test_and_terms(expressions, joined):
    """Catches a term repeated, and an OR left bare next to AND, where it
    would bind looser and change what the whole expression grants."""
    assert declare.and_terms(expressions) == joined


def test_every_row_text_exists_and_every_text_is_named():
    """Catches a row naming a text that is not shipped (the build would
    fail to copy it) and a text no row names (shipped for nothing, or a
    row lost)."""
    named = {text for row in ROWS for text in row["texts"]}
    present = set(os.listdir(PACKAGING / "licences"))
    assert named - present == set(), "texts the rows name but packaging/licences/ lacks"
    assert present - named == set(), "texts in packaging/licences/ that no row names"


# ---------------------------------------------------------------- os-release

@pytest.mark.parametrize("text, expected", [
    ('PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nNAME="Debian GNU/Linux"\nVERSION_ID="12"\n'
     'VERSION="12 (bookworm)"\nVERSION_CODENAME=bookworm\nID=debian\n',
     {"id": "debian", "version_id": "12", "purl_namespace": "debian"}),
    ('NAME="Ubuntu"\nVERSION_ID="24.04"\nID=ubuntu\nID_LIKE=debian\n',
     {"id": "ubuntu", "version_id": "24.04", "purl_namespace": "ubuntu"}),
    ('NAME="Linux Mint"\nVERSION="21.3 (Virginia)"\nID=linuxmint\nID_LIKE="ubuntu debian"\n'
     'VERSION_ID="21.3"\nUBUNTU_CODENAME=jammy\n',
     {"id": "linuxmint", "version_id": "21.3", "purl_namespace": "ubuntu"}),
    ("# ID=fedora\nID='debian'\nVERSION_ID='13'\n",
     {"id": "debian", "version_id": "13", "purl_namespace": "debian"}),
    ('PRETTY_NAME="Debian GNU/Linux forky/sid"\nVERSION_CODENAME=forky\nID=debian\n',
     {"id": "debian", "version_id": "forky", "purl_namespace": "debian"}),
], ids=["debian", "ubuntu", "linuxmint", "single-quoted-after-comment", "unstable"])
def test_os_release_names_the_distribution(text, expected):
    """Catches quotes kept in a value, ID_LIKE read before ID (Ubuntu would
    be called Debian), a derivative's own ID replaced by its parent's, a
    comment line being read, and unstable, which has no number, being
    refused."""
    assert dpkg.os_release(text, DISTRIBUTIONS) == expected


@pytest.mark.parametrize("text", [
    'NAME="Fedora Linux"\nVERSION_ID=40\nID=fedora\n',
    'NAME="openSUSE Tumbleweed"\nID="opensuse-tumbleweed"\nID_LIKE="opensuse suse"\n',
    "",
], ids=["fedora", "opensuse", "empty"])
def test_os_release_refuses_outside_debians_family(text):
    """Catches packages being made where dpkg does not know the toolchain."""
    with pytest.raises(Refusal, match="not Debian or a derivative"):
        dpkg.os_release(text, DISTRIBUTIONS)


# ---------------------------------------------------------------- SBOM

DEBIAN_12 = {"id": "debian", "version_id": "12", "purl_namespace": "debian"}


def traced_record(library, file, package_name, source, version, members=()):
    """A declared file with what dpkg said of it, as packages makes it."""
    return {"file": file, "members": list(members), "library": library,
            "spdx": row(library)["spdx"], "texts": row(library)["texts"], "package": package_name,
            "arch": "amd64", "version": version, "source": source, "source_version": version}


def musl_gcc_declared():
    """A static musl link, traced: two musl files, one GCC."""
    return [traced_record("musl C library", f"{MUSL}/libc.a", "musl-dev", "musl", "1.2.3-1",
                          ["printf.lo", "vfprintf.lo"]),
            traced_record("musl start files", f"{MUSL}/rcrt1.o", "musl-dev", "musl", "1.2.3-1"),
            traced_record("GCC start files", f"{GCC}/crtbeginS.o", "libgcc-12-dev", "gcc-12",
                          "12.2.0-14")]


def make_sbom(declared=None, distro=DEBIAN_12, binary_sha256="ab" * 32, when=DEC_13):
    return sbom.sbom("1.0.0", binary_sha256, musl_gcc_declared() if declared is None
                        else declared, distro, when, [("num_comps packaging", "1.0.0")])


def test_sbom_describes_the_binary_and_each_source_package():
    """Catches a CycloneDX 1.6 field missing or misnamed, one component per
    file instead of per source package, a dependency naming no component,
    the wrong time, and a glibc component where the link held none."""
    doc = json.loads(make_sbom())
    assert (doc["bomFormat"], doc["specVersion"], doc["version"]) == ("CycloneDX", "1.6", 1)
    assert doc["metadata"]["timestamp"] == "2026-12-13T00:00:00Z"
    main = doc["metadata"]["component"]
    assert (main["name"], main["version"], main["hashes"]) == (
        "num_comps", "1.0.0", [{"alg": "SHA-256", "content": "ab" * 32}])
    libraries = {c["name"]: c for c in doc["components"] if c["type"] == "library"}
    assert set(libraries) == {"musl", "gcc-12"}
    musl = libraries["musl"]
    assert musl["purl"] == "pkg:deb/debian/musl@1.2.3-1?arch=source&distro=debian-12"
    assert musl["version"] == "1.2.3-1"
    # The start files' MIT is among the C library's terms, so the two
    # together are the C library's.
    assert musl["licenses"] == [{"expression": row("musl C library")["spdx"],
                                 "acknowledgement": "concluded"}]
    files = {p["value"]: c for c in musl["components"] for p in c["properties"]
             if p["name"] == "num_comps:file"}
    assert set(files) == {f"{MUSL}/libc.a", f"{MUSL}/rcrt1.o"}
    assert {"name": "num_comps:members", "value": "2"} in files[f"{MUSL}/libc.a"]["properties"]
    assert files[f"{MUSL}/rcrt1.o"]["licenses"][0]["expression"] == row("musl start files")["spdx"]
    assert [c["name"] for c in libraries["gcc-12"]["components"]] == ["GCC start files"]
    refs = [c["bom-ref"] for c in doc["components"]] + [main["bom-ref"]]
    assert len(refs) == len(set(refs))
    for dependency in doc["dependencies"]:
        assert {dependency["ref"], *dependency["dependsOn"]} <= set(refs)


@pytest.mark.parametrize("distro, purl", [
    ({"id": "ubuntu", "version_id": "24.04", "purl_namespace": "ubuntu"},
     "pkg:deb/ubuntu/gcc-12@12.2.0-14?arch=source&distro=ubuntu-24.04"),
    ({"id": "linuxmint", "version_id": "21.3", "purl_namespace": "ubuntu"},
     "pkg:deb/ubuntu/gcc-12@12.2.0-14?arch=source&distro=linuxmint-21.3"),
])
def test_sbom_purls_name_the_namespace_and_the_distribution(distro, purl):
    """Catches the distribution's ID used as the namespace (no purl tool
    knows "linuxmint" packages) or its version left out."""
    doc = json.loads(make_sbom(distro=distro))
    assert purl in {c.get("purl") for c in doc["components"]}


def test_sbom_serial_number_follows_the_content():
    """Catches a random serial number (two builds of one commit would
    differ) and one that does not change when the content does."""
    first = json.loads(make_sbom())["serialNumber"]
    assert re.fullmatch(r"urn:uuid:[0-9a-f-]{36}", first)
    uuid.UUID(first[len("urn:uuid:"):])
    assert json.loads(make_sbom())["serialNumber"] == first
    assert json.loads(make_sbom(binary_sha256="cd" * 32))["serialNumber"] != first
    assert json.loads(make_sbom(when=DEC_13_AFTERNOON))["serialNumber"] != first


# ---------------------------------------------------------------- provenance

SUM = "0123456789abcdef" * 4


@pytest.mark.parametrize("sums, expected", [
    (f"{SUM}  num-comps_1.0.0_amd64.deb\n{SUM} *num_comps-1.0.0.tar.gz\n",
     ["num-comps_1.0.0_amd64.deb", "num_comps-1.0.0.tar.gz"]),
    (f"{SUM}  name with spaces.rpm\n", ["name with spaces.rpm"]),
    (f"{SUM}  out/num_comps.deb\n", "a line sha256sum does not write"),
    (f"{SUM.upper()}  num_comps.deb\n", "a line sha256sum does not write"),
    (f"{SUM[1:]}  num_comps.deb\n", "a line sha256sum does not write"),
    (f"{SUM} num_comps.deb\n", "a line sha256sum does not write"),
    ("", "lists no file"),
], ids=["text-and-binary-mode", "spaces", "directory", "upper-case", "short-digest",
        "one-space", "empty"])
def test_subjects_are_the_files_sha256sums_lists(sums, expected):
    """Catches a subject the checksums do not list, one under a directory
    (the release is one flat directory), a digest that is not SHA-256 as
    sha256sum writes it, or provenance for nothing."""
    if isinstance(expected, str):
        with pytest.raises(Refusal, match=expected):
            provenance.subjects(sums)
    else:
        assert provenance.subjects(sums) == [{"name": n, "digest": {"sha256": SUM}}
                                             for n in expected]


@pytest.mark.parametrize("answers, on_path, expected", [
    # A cross compiler names each program by its own path.
    ({"cc1plus": "/usr/lib/gcc-cross/aarch64-linux-gnu/12/cc1plus",
      "as": "/usr/aarch64-linux-gnu/bin/as", "collect2": "/usr/lib/gcc-cross/x/collect2",
      "ld": "/usr/aarch64-linux-gnu/bin/ld"}, {},
     ["/usr/bin/c++", "/usr/lib/gcc-cross/aarch64-linux-gnu/12/cc1plus",
      "/usr/aarch64-linux-gnu/bin/as", "/usr/lib/gcc-cross/x/collect2",
      "/usr/aarch64-linux-gnu/bin/ld"]),
    # The native one names as and ld bare, and runs those on PATH.
    ({"cc1plus": "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus", "as": "as",
      "collect2": "/usr/lib/gcc/x86_64-linux-gnu/12/collect2", "ld": "ld"},
     {"as": "/usr/bin/as", "ld": "/usr/bin/ld"},
     ["/usr/bin/c++", "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus", "/usr/bin/as",
      "/usr/lib/gcc/x86_64-linux-gnu/12/collect2", "/usr/bin/ld"]),
    ({"cc1plus": "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus", "as": "as",
      "collect2": "/usr/lib/gcc/x86_64-linux-gnu/12/collect2", "ld": "ld"},
     {"as": "/usr/bin/as"}, "runs ld, which is not on PATH"),
], ids=["cross", "native", "linker-missing"])
def test_toolchain_files_are_the_compiler_and_each_program_it_runs(answers, on_path, expected):
    """Catches a program of the toolchain left out of the provenance, one
    named by a bare name that no package can be asked about, or a missing
    one let through."""
    def ask(argv):
        assert argv[0] == "/usr/bin/c++" and argv[1].startswith("-print-prog-name=")
        return answers[argv[1].split("=", 1)[1]] + "\n"
    if isinstance(expected, str):
        with pytest.raises(Refusal, match=expected):
            provenance.toolchain_files("/usr/bin/c++", ask, on_path.get)
    else:
        assert provenance.toolchain_files("/usr/bin/c++", ask, on_path.get) == expected


def test_toolchain_packages_are_dpkgs_each_once(installed):
    """Catches a package named once per file instead of once, the version
    of its source instead of its own, or a file no package owns let
    through."""
    path, show, md5sums = installed
    spelled = path.replace("/12/", "/12/../12/")
    query = FakeDpkg({path: f"libgcc-12-dev:amd64: {path}\n"}, show, md5sums)
    assert provenance.packages([path, spelled], query) == [("libgcc-12-dev", "amd64", "12.2.0-14")]
    with pytest.raises(Refusal, match="no Debian package owns"):
        provenance.packages([path, "/usr/lib/num-comps-absent/crt1.o"], query)


def make_statement(check=True, toolchain=(("musl-dev", "arm64", "1.2.3-1"),)):
    files = provenance.subjects(f"{SUM}  num-comps_1.0.0_arm64.deb\n"
                                f"{SUM}  num_comps-1.0.0.tar.gz\n")
    return json.loads(provenance.statement(
        files, "ab" * 20, check, ("num_comps-1.0.0.tar.gz", "cd" * 32),
        ["cmake --workflow --preset release-aarch64"], list(toolchain), DEBIAN_12))


def test_statement_is_slsa_provenance_of_the_release():
    """Catches a field in-toto or SLSA v1 name otherwise, a subject lost,
    the source (commit and source release) or a toolchain package not
    named with its exact version, or the tests' running not recorded."""
    doc = make_statement()
    assert doc["_type"] == "https://in-toto.io/Statement/v1"
    assert doc["predicateType"] == "https://slsa.dev/provenance/v1"
    assert [s["name"] for s in doc["subject"]] == ["num-comps_1.0.0_arm64.deb",
                                                   "num_comps-1.0.0.tar.gz"]
    build = doc["predicate"]["buildDefinition"]
    # Type URIs, in a scheme of their own (RFC 3986).
    for uri in (build["buildType"], doc["predicate"]["runDetails"]["builder"]["id"]):
        assert re.fullmatch(r"tag:[^,]+@[^,]+,2026:num_comps/[a-z/0-9]+", uri)
    assert build["externalParameters"] == {"commit": "ab" * 20, "check": True}
    assert make_statement(check=False)["predicate"]["buildDefinition"]["externalParameters"][
        "check"] is False
    assert build["internalParameters"]["steps"] == ["cmake --workflow --preset release-aarch64"]
    assert build["resolvedDependencies"] == [
        {"name": "num_comps", "digest": {"gitCommit": "ab" * 20}},
        {"name": "num_comps-1.0.0.tar.gz", "digest": {"sha256": "cd" * 32}},
        {"name": "musl-dev", "uri": "pkg:deb/debian/musl-dev@1.2.3-1?arch=arm64&distro=debian-12"}]
    # Nothing of the moment it was made: two runs, one statement.
    assert make_statement() == doc


# ---------------------------------------------------------------- archives

FILES = {"bin/num_comps": b"\x7fELF binary", "share/doc/num_comps/NOTICE": b"notice\n",
         "share/doc/num_comps/LICENSE": b"MIT\n", "share/doc/num_comps/musl.txt": b"musl\n",
         "share/man/man1/num_comps.1.gz": b"\x1f\x8b man"}


def staged_tree(root, umask, mtime, order):
    """The staged install as a build with `umask` leaves it: written in
    `order`, every time `mtime`, owned by a user other than root (which,
    run as root, takes a chown)."""
    top = root / "num_comps-1.0.0"
    for name in order:
        path = top / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(FILES[name])
        path.chmod((0o777 if name.startswith("bin/") else 0o666) & ~umask)
    for path in [*top.rglob("*"), top]:
        if path.is_dir():
            path.chmod(0o777 & ~umask)
        os.utime(path, (mtime, mtime))
        if os.geteuid() == 0:
            os.lchown(path, 1234, 1234)
    return root


def test_same_content_gives_the_same_tar_gz_bytes(tmp_path):
    """Catches the umask, clock, owner or order of writing leaking into the
    .tar.gz, which then differs between two builds of one commit."""
    made = []
    for label, umask, mtime, order in [("a", 0o022, 1000, sorted(FILES)),
                                       ("b", 0o077, 2000000000, sorted(FILES, reverse=True))]:
        tree = staged_tree(tmp_path / label, umask, mtime, order)
        common.normalise(str(tree), DEC_13)
        out = tmp_path / f"{label}.tar.gz"
        common.targz(str(tree), "num_comps-1.0.0", str(out))
        made.append(out.read_bytes())
    assert made[0] == made[1]


def test_tar_gz_members_sorted_owned_by_root_with_fixed_modes_and_times(tmp_path):
    """Catches members in directory order, the builder's user or group,
    modes other than 0755/0644 (a program not executable, or a writable
    file), a time other than the epoch, and a gzip header with a time."""
    tree = staged_tree(tmp_path / "t", 0o002, 1234, sorted(FILES, reverse=True))
    common.normalise(str(tree), DEC_13)
    out = tmp_path / "t.tar.gz"
    common.targz(str(tree), "num_comps-1.0.0", str(out))
    header = out.read_bytes()[:10]
    # gzip's header: flags (no FNAME, 0x08) at byte 3, the time at 4-7.
    assert header[3] & 0x08 == 0 and header[4:8] == b"\0\0\0\0"
    with tarfile.open(out) as tar:
        members = tar.getmembers()
    names = [m.name for m in members]
    assert names == ["num_comps-1.0.0", "num_comps-1.0.0/bin", "num_comps-1.0.0/bin/num_comps",
                     "num_comps-1.0.0/share", "num_comps-1.0.0/share/doc",
                     "num_comps-1.0.0/share/doc/num_comps",
                     "num_comps-1.0.0/share/doc/num_comps/LICENSE",
                     "num_comps-1.0.0/share/doc/num_comps/NOTICE",
                     "num_comps-1.0.0/share/doc/num_comps/musl.txt",
                     "num_comps-1.0.0/share/man", "num_comps-1.0.0/share/man/man1",
                     "num_comps-1.0.0/share/man/man1/num_comps.1.gz"]
    for m in members:
        executable = m.isdir() or m.name.endswith("bin/num_comps")
        assert (m.uid, m.gid, m.uname, m.gname) == (0, 0, "root", "root"), m.name
        assert m.mode == (0o755 if executable else 0o644), m.name
        assert m.mtime == DEC_13, m.name


# ---------------------------------------------------------------- package metadata

def test_control_file_fields_and_description():
    """Catches an empty field written (dpkg rejects "Field: "), a blank line
    in the description (it would end the stanza), and a paragraph break
    not written as " ."."""
    text = packages.control("1.0.0", "amd64",
                           {"Static-Built-Using": "musl (= 1.2.3-1)", "Depends": ""}, 12,
                           "print zero\nFirst line\nsecond line.\n\nSecond paragraph.\n")
    assert text == (
        "Package: num-comps\nVersion: 1.0.0\nArchitecture: amd64\n"
        f"Maintainer: {common.CONTACT}\nInstalled-Size: 12\n"
        "Static-Built-Using: musl (= 1.2.3-1)\nSection: utils\nPriority: optional\n"
        "Description: print zero\n First line\n second line.\n .\n Second paragraph.\n")


def test_control_file_from_the_real_description():
    """Catches description.txt holding what a control file cannot: a first
    line too long for a synopsis, or a blank or unindented body line."""
    description = (PACKAGING / "description.txt").read_text(encoding="utf-8")
    text = packages.control("1.0.0", "amd64", {}, 1, description)
    lines = text.rstrip("\n").split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("Description: "))
    assert len(lines[start]) - len("Description: ") <= 80
    assert all(re.fullmatch(r" \S.*", line) for line in lines[start + 1:]), lines[start + 1:]


@pytest.mark.parametrize("files, kib", [
    ({}, 1),
    ({"a": 0}, 1),
    ({"a": 1}, 2),
    ({"a": 1024}, 2),
    ({"a": 1025}, 3),
    ({"a": 1, "b": 1}, 3),
    ({"bin/a": 1, "share/doc/b": 2048}, 1 + 2 + 3 + 1),
])
def test_installed_size_rounds_each_file_up_and_counts_directories(tmp_path, files, kib):
    """Catches the total being rounded instead of each file, and
    directories not counted, against dpkg-gencontrol's rule."""
    tree = tmp_path / "usr"
    tree.mkdir()
    for name, size in files.items():
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_bytes(b"x" * size)
    assert packages.installed_size(str(tree)) == kib


RPM_DESCRIPTION = "print 100% of %{zero}\nThe body says 50%% and %{_bindir}.\n\nAnd more.\n"


@pytest.mark.parametrize("dynamic, autoreq", [(False, "no"), (True, "yes")])
def test_rpm_recipe(dynamic, autoreq):
    """Catches rpm asked to work out requirements of a static binary (it
    would add some) or not of a dynamic one, the licence not stated, "%"
    in the description left for rpm to expand as a macro, and licence
    texts not marked %license."""
    licensedir = "/usr/share/licenses/num_comps"
    text = packages.rpm_recipe("1.0.0", "MIT AND LicenseRef-musl-public-domain", dynamic,
                            RPM_DESCRIPTION, "* Sun Dec 13 2026 x - 1.0.0-1\n- First.\n",
                            ["/usr/bin/num_comps", f"{licensedir}/LICENSE", f"{licensedir}/NOTICE"],
                            licensedir)
    lines = text.split("\n")
    assert "License: MIT AND LicenseRef-musl-public-domain" in lines
    assert f"AutoReq: {autoreq}" in lines
    assert "Summary: Print 100%% of %%{zero}" in lines
    assert "The body says 50%%%% and %%{_bindir}." in lines
    assert "Version: 1.0.0" in lines
    files = lines[lines.index("%files") + 1:lines.index("%changelog")]
    assert files == ["%defattr(-,root,root,-)", f"%dir {licensedir}", "/usr/bin/num_comps",
                     f"%license {licensedir}/LICENSE", f"%license {licensedir}/NOTICE", ""]
    assert text.endswith("%changelog\n* Sun Dec 13 2026 x - 1.0.0-1\n- First.\n")


STATIC_PIE_OVERRIDES = ["num-comps: shared-library-lacks-prerequisites [usr/bin/num_comps]",
                        "num-comps: statically-linked-binary [usr/bin/num_comps]"]


@pytest.mark.parametrize("dynamic, present, absent", [
    (False, ["num-comps: unknown-field Static-Built-Using"] + STATIC_PIE_OVERRIDES, []),
    (True, ["num-comps: unknown-field Static-Built-Using"], STATIC_PIE_OVERRIDES),
])
def test_lintian_overrides(dynamic, present, absent):
    """Catches a static-PIE override missing (one lintian or another would
    fail the static package) or kept for a dynamic binary, where it would
    hide a real fault; and an override not naming the package's own path."""
    lines = packages.lintian_overrides(dynamic, "bin").splitlines()
    assert all(line in lines for line in present)
    assert not any(line in lines for line in absent)
    assert all(line.startswith(("#", "num-comps: ")) for line in lines)


def test_static_built_using_names_each_source_once_sorted():
    """Catches a source named once per file, unsorted (the control file
    would change with link order), or without its exact version."""
    declared = musl_gcc_declared() + [
        traced_record("glibc start files", "/usr/lib/x86_64-linux-gnu/Scrt1.o", "libc6-dev",
                      "glibc", "2.36-9+deb12u4")]
    assert packages.static_built_using(declared) == (
        "gcc-12 (= 12.2.0-14), glibc (= 2.36-9+deb12u4), musl (= 1.2.3-1)")
    assert packages.static_built_using([]) == ""


def test_notice_names_each_library_file_its_terms_and_texts():
    """Catches a library, a file, its terms or a licence text going
    unnamed in the notice that travels with every copy, or the "under"
    line (which the install tests read) changing form."""
    declared = declare.declare([(f"{MUSL}/libc.a", ["printf.lo", "vfprintf.lo"]),
                                (f"{MUSL}/rcrt1.o", []), (f"{GCC}/crtbeginS.o", [])], ROWS,
                               {f"{MUSL}/libc.a": {"__init_libc"},
                                f"{GCC}/libgcc.a": {"__gcc_bcmp"}}.get)
    text = declare.notice(declared)
    assert text.startswith("num_comps is under the MIT licence, in LICENSE.")
    blocks = text.split("\n\n")[1:]
    assert blocks == [
        "GCC start files: crtbeginS.o,\n"
        f"  under {row('GCC start files')['spdx']}: GPL-3.0.txt, GCC-exception-3.1.txt",
        f"musl C library: 2 members of libc.a,\n  under {row('musl C library')['spdx']}: musl.txt",
        f"musl start files: rcrt1.o,\n  under {row('musl start files')['spdx']}: musl.txt\n"]


# ---------------------------------------------------------------- packages

def test_traced_adds_what_dpkg_says_under_the_name_dpkg_knows(installed):
    """Catches the declared file kept under the link's spelling, where the
    SBOM and Static-Built-Using need dpkg's, or dpkg's fields not added."""
    path, show, md5sums = installed
    spelled = path.replace("/12/", "/12/../12/")
    query = FakeDpkg({path: f"libgcc-12-dev:amd64: {path}\n"}, show, md5sums)
    declared = {"file": spelled, "members": [], "library": "GCC start files", "spdx": "x",
                "texts": []}
    assert dpkg.traced([declared], query) == [dict(
        declared, file=path, package="libgcc-12-dev", arch="amd64", version="12.2.0-14",
        source="gcc-12", source_version="12.2.0-14+b1")]


def test_names_prints_each_package_of_the_binary(tmp_path, capsys):
    """Catches a name that differs from the file packages writes, or a
    format named wrongly: the tests and the release read each file's name
    by its format."""
    binary = tmp_path / "num_comps"
    binary.write_bytes(elf_header(3, machine=183))
    assert package.main(["names", "--binary", str(binary), "--version", "1.2.3"]) == 0
    assert capsys.readouterr().out == ("tgz num_comps-1.2.3-linux-aarch64.tar.gz\n"
                                       "deb num-comps_1.2.3_arm64.deb\n"
                                       "rpm num_comps-1.2.3-1.aarch64.rpm\n"
                                       "sbom num_comps-1.2.3-aarch64.cdx.json\n")


def test_names_of_every_release_architecture_and_the_source_release(capsys):
    """Catches a release architecture of cmake/arches.txt left out of the
    names that the release and the documents are checked against, or the
    source release named otherwise than `source` makes it."""
    assert package.main(["names", "--version", "1.2.3"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[-1] == "source num_comps-1.2.3.tar.gz"
    assert [line for line in lines if line.startswith("deb ")] == [
        f"deb num-comps_1.2.3_{deb}.deb" for deb, _ in packages.ARCHES.values()]
    assert len(lines) == 4 * len(packages.ARCHES) + 1
    assert {"num-comps_1.2.3_amd64.deb", "num_comps-1.2.3-1.ppc64le.rpm"} <= {
        line.split()[1] for line in lines}


OLD_OUTPUTS = {
    "num_comps-1.0.0-linux-x86_64.tar.gz": False, "num_comps-1.0.0-linux-aarch64.tar.gz": False,
    "num-comps_1.0.0_amd64.deb": False, "num-comps_1.0.0_i386.deb": False,
    "num_comps-1.0.0-1.x86_64.rpm": False, "num_comps-1.0.0-1.i686.rpm": False,
    "num_comps-1.0.0-x86_64.cdx.json": False, "num_comps-1.0.0-aarch64.cdx.json": False,
    # The source release, and another version's packages, stay.
    "num_comps-1.0.0.tar.gz": True, "num_comps-1.0.01-linux-x86_64.tar.gz": True,
    "num-comps_1.0.0.1_amd64.deb": True, "num_comps-1.0.0-2.x86_64.rpm": True,
    "num_comps-1.0.0~rc1-x86_64.cdx.json": True, "CMakeCache.txt": True,
}


def write_old_outputs(out):
    out.mkdir(exist_ok=True)
    for name in OLD_OUTPUTS:
        (out / name).write_text("old\n")
        (out / (name + ".sha256")).write_text("old\n")


def kept(out):
    return {name: (out / name).exists() for name in OLD_OUTPUTS}


def test_remove_packages_takes_every_arch_of_the_version_and_nothing_else(tmp_path):
    """Catches an old package of another architecture left to be taken for
    this build's, a .sha256 left behind, or the source release or another
    version's package removed."""
    out = tmp_path / "o[u]t*"
    write_old_outputs(out)
    packages.remove_packages(str(out), "1.0.0")
    assert kept(out) == OLD_OUTPUTS
    assert all((out / (n + ".sha256")).exists() == k for n, k in OLD_OUTPUTS.items())


FAKE_CMAKE = """\
#!{python}
# cmake --install as packages runs it: what it was asked and under which
# DESTDIR, a stage with the binary, and the records that declare wrote.
import json, os, sys
args = sys.argv[1:]
with open({log!r}, "w") as f:
    json.dump({{"args": args, "destdir": os.environ.get("DESTDIR")}}, f)
if {fail!r}:
    sys.exit("CMake Error: num_comps packaging: " + {fail!r})
stage = args[args.index("--prefix") + 1]
for name, data in {files!r}.items():
    os.makedirs(os.path.dirname(os.path.join(stage, name)), exist_ok=True)
    with open(os.path.join(stage, name), "wb") as f:
        f.write(data)
os.chmod(os.path.join(stage, "bin/num_comps"), 0o755)
with open({records!r}, "w") as f:
    json.dump({{"dynamic": False, "declared": {declared!r}}}, f)
"""


def run_packages(tmp_path, fail="", declared=()):
    """step_packages through main(), as the package target runs it, with a
    cmake that stages a fake binary; its status and what cmake was asked
    (None if it was not run)."""
    files = {"bin/num_comps": elf_header(3) + b"binary", "share/doc/num_comps/LICENSE": b"MIT\n",
             "share/man/man1/num_comps.1.gz": b"\x1f\x8b man"}
    cmake = tmp_path / "cmake"
    cmake.write_text(FAKE_CMAKE.format(python=sys.executable, log=str(tmp_path / "asked.json"),
                                       fail=fail, files=files, declared=list(declared),
                                       records=str(tmp_path / "records.json")))
    cmake.chmod(0o755)
    status = package.main([
        "packages", "--cmake", str(cmake), "--build-dir", str(tmp_path / "build"),
        "--config", "Release", "--stage", str(tmp_path / "stage"),
        "--records", str(tmp_path / "records.json"), "--work", str(tmp_path / "work"),
        "--out", str(tmp_path / "out"), "--source-dir", str(tmp_path / "src"), "--version", "1.0.0",
        "--bindir", "bin", "--docdir", "share/doc/num_comps", "--datarootdir", "share"])
    log = tmp_path / "asked.json"
    return status, json.loads(log.read_text()) if log.exists() else None


@pytest.fixture
def release_1_0_0(tmp_path):
    """A source tree of release 1.0.0: its history and licence."""
    source = tmp_path / "src"
    (source / "LICENSES").mkdir(parents=True)
    shutil.copyfile(ROOT / "LICENSES/MIT.txt", source / "LICENSES/MIT.txt")
    (source / "CHANGELOG.md").write_text("## 1.0.0 (2026-12-13)\n\n- First release.\n")
    return source


@pytest.mark.parametrize("fail, declared, path, environ, history, named", [
    ("no reviewed licence row identifies /opt/x/libx.a", [], None, {}, None,
     "num_comps packaging: no reviewed licence row identifies /opt/x/libx.a"),
    ("", [], "", {}, None, "dpkg-query is missing"),
    ("", [{"file": "/opt/num-comps-absent/libc.a", "members": ["a.o"], "library": "musl C library",
           "spdx": "MIT", "texts": []}], None, {}, None,
     "/opt/num-comps-absent/libc.a, which no Debian package owns"),
    ("", [], "", {"SOURCE_DATE_EPOCH": "notanumber"}, None, 'SOURCE_DATE_EPOCH is "notanumber"'),
    ("", [], "", {}, "## 1.0.0 (1969-12-31)\n\n- First release.\n",
     "1.0.0 is dated before 1970-01-01T00:00:00Z"),
], ids=["install-refused", "no-dpkg", "file-dpkg-does-not-know", "bad-source-date-epoch",
        "bad-changelog"])
def test_packages_refuses_and_leaves_no_package_of_the_version(tmp_path, capsys, monkeypatch,
                                                              release_1_0_0, fail, declared,
                                                              path, environ, history, named):
    """Catches a package made although the install refused, dpkg cannot
    vouch for a file, or the history or SOURCE_DATE_EPOCH is wrong; that
    refusal's reason lost; and an older package of the version left
    behind to be taken for this one, however early the run stops."""
    if path is not None:
        monkeypatch.setenv("PATH", str(tmp_path))
    elif shutil.which("dpkg-query") is None:
        pytest.skip("dpkg-query is missing")
    for name, value in environ.items():
        monkeypatch.setenv(name, value)
    if history is not None:
        (release_1_0_0 / "CHANGELOG.md").write_text(history)
    write_old_outputs(tmp_path / "out")
    status, _ = run_packages(tmp_path, fail, declared)
    assert status == 1
    assert named in capsys.readouterr().err
    assert kept(tmp_path / "out") == OLD_OUTPUTS


def test_packages_stages_the_install_itself(tmp_path, capsys, monkeypatch, release_1_0_0):
    """Catches the install not asked for the program alone, stripped, into
    the stage, or written under a DESTDIR the packager's shell left set;
    and a package name that `names` would not print."""
    if not (shutil.which("dpkg-query") and os.path.exists("/etc/os-release")):
        pytest.skip("dpkg-query is missing")
    monkeypatch.setenv("DESTDIR", str(tmp_path / "elsewhere"))
    status, asked = run_packages(tmp_path)
    assert status == 0, capsys.readouterr().err
    assert asked == {"args": ["--install", str(tmp_path / "build"), "--config", "Release",
                              "--component", "program", "--strip", "--prefix",
                              str(tmp_path / "stage")], "destdir": None}
    made = sorted(p.name for p in (tmp_path / "out").iterdir() if not p.name.endswith(".sha256"))
    names = packages.artifact_names("1.0.0", "amd64", "x86_64")
    assert set(made) <= set(names.values()) and {names["tgz"], names["sbom"]} <= set(made)


# ---------------------------------------------------------------- source release

GIT_ENV = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL=os.devnull,
               GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.org", GIT_COMMITTER_NAME="t",
               GIT_COMMITTER_EMAIL="t@example.org")
SOURCE_FILES = {
    "CHANGELOG.md": "# Changes\n\n## 1.0.0 (2026-12-13)\n\n- First release.\n",
    ".gitignore": "/build/\n*.log\n",
    "num_comps.cpp": "int main() { return 0; }\n",
    "docs/josé notes (draft).md": "notes\n",
    "tools/check.sh": "#!/bin/sh\nexit 0\n",
}


def git(repo, *argv):
    subprocess.run(["git", "-C", str(repo), *argv], check=True, capture_output=True, env=GIT_ENV)


@pytest.fixture
def source(tmp_path, monkeypatch):
    """A committed checkout, an ignored build log in it, and where the
    release goes; nothing of the module's state changes."""
    if shutil.which("git") is None:
        pytest.skip("git is missing")
    monkeypatch.delenv("SOURCE_DATE_EPOCH", raising=False)
    repo = tmp_path / "src"
    for name, text in SOURCE_FILES.items():
        (repo / name).parent.mkdir(parents=True, exist_ok=True)
        (repo / name).write_text(text, encoding="utf-8")
    (repo / "tools/check.sh").chmod(0o755)
    git(repo, "init", "-q")
    git(repo, "add", ".")
    git(repo, "commit", "-q", "-m", "first")
    (repo / "configure.log").write_text("ignored\n", encoding="utf-8")
    (tmp_path / "out").mkdir()
    return repo


def release(tmp_path, repo, tag):
    """step_source through main(), as the package_source target runs it; its status and tarball."""
    status = package.main(["source", "--source-dir", str(repo), "--build-dir",
                           str(tmp_path / f"build-{tag}"), "--version", "1.0.0",
                           "--work", str(tmp_path / f"work-{tag}"), "--out",
                           str(tmp_path / "out")])
    return status, tmp_path / "out" / "num_comps-1.0.0.tar.gz"


def test_source_release_packs_exactly_the_commit(tmp_path, source):
    """Catches an ignored or untracked file packed, a tracked one left out,
    files not under num_comps-1.0.0/, and times not the changelog's; and
    directories that hold no file, as a failed configure leaves, taken for
    stray files though git would track nothing of them."""
    (source / "b/CMakeFiles/3.25.1/CompilerIdCXX/tmp").mkdir(parents=True)
    status, tarball = release(tmp_path, source, "git")
    assert status == 0
    with tarfile.open(tarball) as tar:
        members = {m.name: m for m in tar.getmembers()}
        files = {m.name: tar.extractfile(m).read().decode() for m in members.values() if m.isfile()}
    assert files == {f"num_comps-1.0.0/{name}": text for name, text in SOURCE_FILES.items()}
    assert {m.mtime for m in members.values()} == {DEC_13}
    assert members["num_comps-1.0.0/tools/check.sh"].mode == 0o755


@pytest.mark.parametrize("change, named", [
    (lambda repo: (repo / "new file.txt").write_text("x\n"), "new file.txt"),
    (lambda repo: (repo / "docs/josé.md").write_text("x\n"), "docs/josé.md"),
    (lambda repo: (repo / "num_comps.cpp").write_text("int main() { return 1; }\n"),
     "num_comps.cpp"),
    (lambda repo: (repo / "tools/check.sh").chmod(0o644), "tools/check.sh"),
    (lambda repo: (repo / "docs/josé notes (draft).md").unlink(), "docs/josé notes (draft).md"),
], ids=["untracked", "untracked-non-ascii", "modified", "mode-changed", "deleted"])
def test_source_release_refuses_a_tree_that_differs_from_the_commit(tmp_path, source, capsys,
                                                                     change, named):
    """Catches a file that is not in the commit, or differs from it, being
    left out of the release silently, or refused without its name (or
    with its name in git's octal quoting)."""
    change(source)
    status, tarball = release(tmp_path, source, "dirty")
    assert status == 1
    assert named in capsys.readouterr().err
    assert not tarball.exists()


def test_source_release_ignores_the_builders_git_attributes(tmp_path, source, monkeypatch,
                                                            capsys):
    """Catches the builder's attributes changing a release of a tree git
    calls clean: the user's file (export-ignore leaves a file out) and the
    system's are not read, and the repository's own is refused."""
    status, tarball = release(tmp_path, source, "plain")
    assert status == 0
    plain = tarball.read_bytes()
    tarball.unlink()
    mine = tmp_path / "xdg" / "git" / "attributes"
    mine.parent.mkdir(parents=True)
    mine.write_text("CHANGELOG.md export-ignore\n*.cpp eol=crlf\n", encoding="utf-8")
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "xdg"))
    status, tarball = release(tmp_path, source, "user")
    assert status == 0
    assert tarball.read_bytes() == plain
    tarball.unlink()
    (source / ".git" / "info").mkdir(exist_ok=True)
    (source / ".git" / "info" / "attributes").write_text("*.md eol=crlf\n", encoding="utf-8")
    status, tarball = release(tmp_path, source, "repository")
    assert status == 1
    assert "info/attributes sets attributes" in capsys.readouterr().err
    assert not tarball.exists()


@pytest.mark.parametrize("environ, history, named", [
    ({"SOURCE_DATE_EPOCH": "notanumber"}, None, 'SOURCE_DATE_EPOCH is "notanumber"'),
    ({}, "## 1.0.0 (1969-12-31)\n\n- First release.\n", "1.0.0 is dated before 1970"),
], ids=["bad-source-date-epoch", "bad-changelog"])
def test_source_release_refusal_leaves_no_old_release(tmp_path, source, capsys, monkeypatch,
                                                      environ, history, named):
    """Catches an earlier source release of the version, and its .sha256,
    left beside the build when the history or SOURCE_DATE_EPOCH stops
    this one, to be taken for it."""
    status, tarball = release(tmp_path, source, "first")
    assert status == 0 and Path(f"{tarball}.sha256").exists()
    for name, value in environ.items():
        monkeypatch.setenv(name, value)
    if history is not None:
        (source / "CHANGELOG.md").write_text(history, encoding="utf-8")
    status, tarball = release(tmp_path, source, "second")
    assert status == 1
    assert named in capsys.readouterr().err
    assert not tarball.exists() and not Path(f"{tarball}.sha256").exists()


def test_source_release_without_git_gives_the_same_bytes(tmp_path, source):
    """Catches the unpacked release (no .git) packing other files, modes or
    times than the commit did, including the build directories made in
    it, so a rebuild from the release would not match."""
    status, tarball = release(tmp_path, source, "git")
    assert status == 0
    from_git = tarball.read_bytes()
    unpacked = tmp_path / "unpacked"
    with tarfile.open(fileobj=io.BytesIO(from_git)) as tar:
        tar.extractall(unpacked, filter="tar") if hasattr(tarfile, "data_filter") \
            else tar.extractall(unpacked)
    tree = unpacked / "num_comps-1.0.0"
    (tree / "build").mkdir()
    (tree / "build" / "num_comps").write_bytes(b"built")
    (tree / "other-build").mkdir()
    (tree / "other-build" / "CMakeCache.txt").write_text("# cache\n")
    tarball.unlink()
    status = package.main(["source", "--source-dir", str(tree), "--build-dir",
                           str(tree / "build"), "--version", "1.0.0",
                           "--work", str(tmp_path / "work-plain"), "--out", str(tmp_path / "out")])
    assert status == 0
    assert tarball.read_bytes() == from_git
