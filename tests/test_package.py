# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The packaging program's logic, run in-process on small inputs.

dpkg is a fake table, the link maps are written here in GNU ld's form,
and the toolchain's places are laid out under tmp_path; only the rows'
check against the libraries' own copyright files reads this host's
packages. step_source runs a real git on a repository made under
tmp_path, and step_packages a stand-in for `cmake --install`.
"""
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
PACKAGING = ROOT / "packaging"


# The modules as package.py finds them, beside it; importing them writes no
# byte-code into packaging/, which the source release takes whole when
# there is no git.
sys.dont_write_bytecode = True
sys.path.insert(0, str(PACKAGING))
import changelog
import common
import declare
import dpkg
import package
import packages
import provenance
import sbom

Refusal = common.Refusal


def skip(reason):
    """Skips the test by the rule of the other checks (tests/common.bash):
    listed, with its reason, where ctest shows the skipped checks; in CI
    (NUM_COMPS_NO_SKIP), which has every tool, a failure."""
    if os.environ.get("NUM_COMPS_NO_SKIP"):
        pytest.fail(f"would have skipped: {reason}")
    if os.environ.get("SKIPPED"):
        test = os.environ.get("PYTEST_CURRENT_TEST", "").split("::")[-1].split(" ")[0]
        with open(os.environ["SKIPPED"], "a", encoding="utf-8") as f:
            f.write(f"{os.environ.get('NUM_COMPS_TEST', 'package_py')}: {test}: {reason}\n")
    pytest.skip(reason)

ROWS = json.loads((PACKAGING / "licences.json").read_text(encoding="utf-8"))["rows"]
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
    ("## 1.0.0 (2026-12-13)\n\n* Starred item\n", "1.0.0", '"* Starred item"'),
    ("## 1.0.0 (2026-12-13)\n\n- Fine.\n# x\n", "1.0.0", '"# x"'),
    # A subheading, as Markdown writes one: rpm would drop it.
    ("## 1.0.0 (2026-12-13)\n\n- Fine.\n### Fixes\n", "1.0.0", '"### Fixes"'),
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
    ("## 1.0.0 (2106-02-07T06:28:16Z)\n\n- a\n", "1.0.0", "1.0.0 is dated 2106-02-07T06:28:16Z, "
     "outside the times an .rpm's 32-bit fields hold: 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z"),
    ("## 1.0.0 (1969-12-31T23:59:59Z)\n\n- a\n", "1.0.0", "1.0.0 is dated 1969-12-31T23:59:59Z, "
     "outside"),
    ("## 1.0.1 (2026-12-13)\n\n- b\n\n## 1.0.0 (0001-01-01)\n\n- a\n", "1.0.1",
     "1.0.0 is dated 0001-01-01T00:00:00Z, outside"),
], ids=["star-note", "hash-note", "subheading", "indented-star", "indented-dash",
        "bare-paragraph", "dash-heading", "trailing-space-heading", "no-such-day", "no-such-hour",
        "newest-not-project-version", "no-entry", "same-day-tie", "older-above-newer",
        "same-time-tie", "newest-without-notes", "oldest-without-notes", "version-goes-up",
        "tilde-release-below-an-equal-version", "version-twice", "one-second-past-rpm-times",
        "one-second-before-1970", "older-entry-in-year-1"])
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
DPKG_ORDER = ["1.0~~", "1.0~", "1.0~rc1", "1.0", "1.0-1", "1.0-1.1", "1.0-2", "1.0a~b", "1.0a",
              "1.0aa", "1.0+", "1.0-1-1", "1.0.1", "1.2", "1.10", "9", "10", "1:0.1", "2:0"]
DPKG_EQUAL = [("1.0", "1.0-0"), ("1.0", "0:1.0"), ("1.00", "1.0"), ("1.0-01", "1.0-1")]


def test_version_key_follows_dpkgs_order():
    """Catches any rule of dpkg's order broken: "~" not first, letters not
    before other characters, digits compared as text (1.10 < 1.2), the
    revision or epoch read from the wrong end, or leading zeros counted;
    and the tables disagreeing with dpkg."""
    keys = [changelog.version_key(v) for v in DPKG_ORDER]
    assert all(a < b for a, b in zip(keys, keys[1:]))
    for a, b in DPKG_EQUAL:
        assert changelog.version_key(a) == changelog.version_key(b), (a, b)
    if shutil.which("dpkg"):
        for a, b in zip(DPKG_ORDER, DPKG_ORDER[1:]):
            assert subprocess.run(["dpkg", "--compare-versions", a, "lt", b]).returncode == 0
        for a, b in DPKG_EQUAL:
            assert subprocess.run(["dpkg", "--compare-versions", a, "eq", b]).returncode == 0


def test_changelog_in_debian_and_rpm_forms():
    """Catches "%" not doubled for rpm, which reads it as the start of a
    macro, or doubled for Debian; an item not marked as each tool reads it;
    a note's continuation lost; the time of day or the weekday wrong."""
    releases = changelog.read_changelog(TWO_RELEASES, "1.0.1")
    debian, rpm = changelog.debian_changelog(releases), changelog.rpm_changelog(releases)
    assert "  * Prints 100% of the remainder,\n    still as one line.\n" in debian
    assert f" -- {common.CONTACT}  Sun, 13 Dec 2026 15:30:00 +0000\n" in debian
    assert "- Prints 100%% of the remainder,\n  still as one line.\n" in rpm
    assert rpm.startswith(f"* Sun Dec 13 2026 {common.CONTACT} - 1.0.1-1\n")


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
    loaded, taken = declare.map_inputs(gnu_map(members, loads))
    assert loaded == expected_loaded
    assert taken == expected_members


LLD_MAP = """\
             VMA              LMA     Size Align Out     In      Symbol
          2002a8           2002a8       1c     1 .interp
          2002a8           2002a8       1c     1         <internal>:(.interp)
          201000           201000      1f4    16 .text
          201000           201000       2a     1         /usr/lib/musl/lib/libc.a(printf.lo):(.text)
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
    ("", "not GNU ld's"),
], ids=["archive-never-loaded", "thin-archive-member", "lld", "empty"])
def test_map_inputs_refuses_what_it_cannot_trace(text, named):
    """Catches an archive member whose archive the map never loaded (or
    whose member name is missing) being dropped, and another linker's map
    being read as if it held no inputs."""
    with pytest.raises(Refusal, match=re.escape(named)):
        declare.map_inputs(text)


def test_contributors_names_what_gave_sections():
    """Catches an input section line being missed, or a symbol line (one
    address, no size) being taken for one."""
    text = (" .data          0x0000000000009000      0x4e0 /tmp/v/libv.a\n"
            " .text.startup\n"
            "                0x0000000000001040       0x26 CMakeFiles/x.dir/x.cpp.o\n"
            "                0x0000000000001040                main\n")
    assert declare.contributors(text) == {"/tmp/v/libv.a", "CMakeFiles/x.dir/x.cpp.o"}


def elf_header(e_type, machine=62, little=True):
    """A 64-byte ELF64 header with the given type and machine."""
    order = "little" if little else "big"
    ident = b"\x7fELF" + bytes([2, 1 if little else 2, 1]) + bytes(9)
    rest = (1).to_bytes(4, order) + bytes(64 - 24)
    return ident + e_type.to_bytes(2, order) + machine.to_bytes(2, order) + rest


@pytest.mark.parametrize("machine, little, named", [
    (62, True, ("amd64", "x86_64")),
    (183, True, ("arm64", "aarch64")),
    (21, True, ("ppc64el", "ppc64le")),
    (40, True, "little-endian ELF machine 40"),
    (3, True, "little-endian ELF machine 3"),
    (21, False, "big-endian ELF machine 21"),
    (183, False, "big-endian ELF machine 183"),
], ids=["x86_64", "aarch64", "ppc64le", "unknown-machine", "i386-not-released",
        "ppc64-not-ppc64el", "aarch64-be-not-arm64"])
def test_elf_arch_names_the_architecture_or_refuses(tmp_path, machine, little, named):
    """Catches e_machine read at the wrong offset or in the wrong byte
    order, cmake/arches.txt's columns read in the wrong order, and a binary
    packaged under another architecture's name: one for an unknown
    machine, or for a known machine in the other byte order (big-endian
    PowerPC64 is ppc64, not ppc64el)."""
    path = tmp_path / "num_comps"
    path.write_bytes(elf_header(3, machine, little))
    if isinstance(named, str):
        with pytest.raises(Refusal, match=named):
            packages.elf_arch(str(path))
    else:
        assert packages.elf_arch(str(path)) == named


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


@pytest.mark.parametrize("said, change, named", [
    ("diversion by gcc-wrapper from: {p}\ndiversion by gcc-wrapper to: {p}.real\n"
     "libgcc-12-dev:amd64: {p}\n", None, "is diverted"),
    ("local diversion from: {p}\nlocal diversion to: {p}.orig\nlibgcc-12-dev:amd64: {p}\n",
     None, "is diverted"),
    ("libgcc-12-dev:amd64, libgcc-13-dev:amd64: {p}\n", None, "claimed by 2 packages"),
    ("libgcc-12-dev:amd64: {p}\nlibgcc-13-dev:amd64: {p}\n", None, "not one"),
    ("libgcc-12-dev:amd64: {p}\n", "patched", "not the file that libgcc-12-dev:amd64 installed"),
    # The same bytes under a name the package's md5sums does not list.
    ("libgcc-12-dev:amd64: {p}\n", "unlisted", "MD5 sum differs"),
], ids=["diverted", "locally-diverted", "two-owners", "two-owner-lines", "changed-since-install",
        "missing-from-md5sums"])
def test_dpkg_record_refuses_what_dpkg_cannot_vouch_for(installed, said, change, named):
    """Catches a diverted file, a file two packages claim, or a file whose
    bytes the package's md5sums does not vouch for (changed since dpkg
    installed it, or not listed) being declared as the package's."""
    path, show, md5sums = installed
    if change == "patched":
        with open(path, "ab") as f:
            f.write(b"patched")
    elif change == "unlisted":
        path = shutil.copyfile(path, path.replace("crtbeginS.o", "crtendS.o"))
    query = FakeDpkg({path: said.format(p=path)}, show, md5sums)
    with pytest.raises(Refusal, match=re.escape(named)):
        dpkg.dpkg_record(path, query)


@pytest.mark.parametrize("given, known, expected", [
    # The compiler's own spelling; dpkg knows the file without the "..".
    ("{t}/usr/lib/gcc/../x86_64-linux-gnu/crt1.o", "{r}/crt1.o", "{r}/crt1.o"),
    # dpkg knows the file by a name through a linked directory.
    ("{t}/lib/crt1.o", "{t}/lib/crt1.o", "{t}/lib/crt1.o"),
    # A merged /usr: the file is /usr/lib/..., dpkg installed it as /lib/...
    ("/usr/lib/num-comps-absent/libx.so.6", "/lib/num-comps-absent/libx.so.6",
     "/lib/num-comps-absent/libx.so.6"),
    # Built by hand or copied in: nobody's.
    ("{t}/libstray.a", "{t}/elsewhere.a", None),
], ids=["dot-dot-spelling", "through-linked-directory", "merged-usr", "no-owner"])
def test_debian_path_is_the_name_dpkg_knows(tmp_path, given, known, expected):
    """Catches a file being asked of dpkg only by the name the link used,
    where dpkg knows it by another (it would be refused as nobody's), and
    a file no Debian package owns let through to the declarations."""
    real = tmp_path / "usr/lib/x86_64-linux-gnu"
    real.mkdir(parents=True)
    (real / "crt1.o").write_bytes(elf_header(1))
    (tmp_path / "usr/lib/gcc").mkdir()
    (tmp_path / "lib").symlink_to(real)
    names = {"t": tmp_path, "r": os.path.realpath(real)}
    query = FakeDpkg({known.format(**names): "libc6-dev:amd64: x\n"})
    if expected is None:
        with pytest.raises(Refusal, match=re.escape(f"{given.format(**names)}, which no Debian "
                                                    "package owns")):
            dpkg.debian_path(given.format(**names), query)
    else:
        assert dpkg.debian_path(given.format(**names), query) == expected.format(**names)


# ---------------------------------------------------------------- licence rows

def row(library):
    return next(r for r in ROWS if r["library"] == library)


@pytest.fixture(scope="module")
def toolchain(tmp_path_factory):
    """The places a build draws on, laid out as Debian installs them, with
    files of the rows' names and of names no row has: musl's and glibc's
    start files share names, as do their libc.a; the loader is reached
    through /lib64, and libstdc++.so is a link to a file of another name
    elsewhere. Only an archive's first bytes are read."""
    root = tmp_path_factory.mktemp("toolchain")
    for name in ["musl/libc.a", "musl/libm.a", "musl/rcrt1.o", "musl/Scrt1.o", "musl/crti.o",
                 "musl/crtn.o", "gcc/crtbeginS.o", "gcc/crtendS.o", "gcc/libgcc.a",
                 "gcc/libstdc++.a", "gcc/libgcc_s.so", "glibc/Scrt1.o", "glibc/crti.o",
                 "glibc/crtn.o", "glibc/libc.a", "glibc/libc_nonshared.a", "glibc/libc.so",
                 "glibc/libc.so.6", "glibc/ld-linux-x86-64.so.2", "glibc/libstdc++.so.6",
                 "vendor/libvendor.a", "vendor/vendor.o", "vendor/foo.lto.o"]:
        path = root / name
        path.parent.mkdir(exist_ok=True)
        path.write_bytes(b"!<arch>\n" if name.endswith(".a") else b"\x7fELF")
    (root / "gcc/libstdc++.so").symlink_to(root / "glibc/libstdc++.so.6")
    (root / "lib64").mkdir()
    (root / "lib64/ld-linux-x86-64.so.2").symlink_to(root / "glibc/ld-linux-x86-64.so.2")
    (root / "musl-link").symlink_to(root / "musl")
    return root


# The places CMake gives declare: the static build's, and the dynamic
# build's against glibc.
STATIC, DYNAMIC = ("musl", "compiler"), ("libc", "compiler")


def places_of(root, link):
    where = {"musl": "musl", "compiler": "gcc", "libc": "glibc"}
    return {place: [str(root / where[place])] for place in link}


@pytest.mark.parametrize("path, link, library", [
    ("musl/libc.a", STATIC, "musl C library"),
    ("musl/rcrt1.o", STATIC, "musl start files"),
    ("musl-link/crti.o", STATIC, "musl start files"),
    ("gcc/crtbeginS.o", STATIC, "GCC start files"),
    ("gcc/libgcc.a", STATIC, "GCC runtime library"),
    ("glibc/Scrt1.o", DYNAMIC, "glibc start files"),
    ("glibc/libc_nonshared.a", DYNAMIC, "glibc start files"),
    ("lib64/ld-linux-x86-64.so.2", DYNAMIC, "GNU C library"),
    ("gcc/libstdc++.so", DYNAMIC, "GNU C++ library"),
    # Refused: a C library's file where another's is linked, static glibc,
    # an unreviewed file of musl or GCC, a vendored archive.
    ("glibc/Scrt1.o", STATIC, None),
    ("musl/Scrt1.o", DYNAMIC, None),
    ("glibc/libc.a", DYNAMIC, None),
    ("musl/libm.a", STATIC, None),
    ("gcc/libstdc++.a", STATIC, None),
    ("vendor/libvendor.a", STATIC, None),
], ids=lambda v: v.replace("/", "-") if isinstance(v, str) else None)
def test_the_row_of_an_input_is_the_one_of_its_name_at_its_place(toolchain, path, link, library):
    """Catches a start file taken for another C library's of the same name
    (glibc's Scrt1.o for musl's), a file reached through a link not matched
    at the directory it sits in or the one it links to, and an unreviewed
    file declared under a row of its name instead of refused with its
    path, the places and where to add a row."""
    full, places = str(toolchain / path), places_of(toolchain, link)
    if library:
        assert declare.row_of(full, ROWS, places)["library"] == library
        return
    with pytest.raises(Refusal) as refused:
        declare.row_of(full, ROWS, places)
    said = str(refused.value)
    assert said.startswith(f"the link drew on {full}, which packaging/licences.json has no row")
    assert f"compiler: {toolchain / 'gcc'}" in said and "docs/licensing.md" in said


def test_every_row_text_exists_and_every_text_is_named():
    """Catches a row naming a text that is not shipped (the build would
    fail to copy it), a text no row names (shipped for nothing, or a row
    lost), and a row whose term's shipped text does not go with it."""
    named = {text for row in ROWS for text in row.get("texts", ())}
    present = set(os.listdir(PACKAGING / "licences"))
    assert named - present == set(), "texts the rows name but packaging/licences/ lacks"
    assert present - named == set(), "texts in packaging/licences/ that no row names"
    # A term whose text is shipped (GPL-3.0.txt for GPL-3.0-or-later)
    # travels with every row that names it.
    for r in ROWS:
        for term in re.split(r"\s+(?:AND|WITH)\s+", r.get("spdx", "")):
            text = re.sub(r"-(only|or-later)$", "", term.strip(" ()")) + ".txt"
            assert text not in present or text in r["texts"], \
                f"{r['library']}: {term} without {text}"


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


# Debian's short licence names (machine-readable copyright files) as SPDX
# spells their terms; musl's one "permissive" paragraph is Sun's notice,
# and glibc's (Debian 13's) link exception is the start files'.
DEP5_NAMES = {"MIT": {"MIT"}, "BSD-2-clause": {"BSD-2-Clause"}, "BSD-3-clause": {"BSD-3-Clause"},
              "ISC": {"ISC"}, "public-domain": {"LicenseRef-musl-public-domain"},
              "permissive": {"SunPro"},
              "LGPL-2.1+-with-link-exception": {"LGPL-2.1-or-later", "GCC-exception-2.0"}}
# What a free-text copyright file says where it grants a term.
PHRASES = {
    "GPL-3.0-or-later": r"either version 3,? (of the License, )?or \(at your option\) any\s+later",
    "GCC-exception-3.1": r"GCC RUNTIME LIBRARY EXCEPTION\s+Version 3\.1",
    "LGPL-2.1-or-later": r"Lesser General Public\s+License as published by the Free Software "
                         r"Foundation; either\s+version 2\.1 of the License, or \(at your "
                         r"option\) any later version",
    "GCC-exception-2.0": r"unlimited\s+permission to link the compiled version of this file",
}


def host_file(library):
    """A file of `library` where this host's cc links it from, or None."""
    def cc(*args):
        return subprocess.run(["cc", *args], capture_output=True, text=True).stdout.strip()
    if not shutil.which("cc"):
        return None
    musl = f"/usr/lib/{cc('-dumpmachine').replace('-gnu', '-musl')}"
    return {"musl C library": f"{musl}/libc.a", "musl start files": f"{musl}/rcrt1.o",
            "GCC start files": cc("-print-file-name=crtbeginS.o"),
            "GCC runtime library": cc("-print-libgcc-file-name"),
            "glibc start files": cc("-print-file-name=Scrt1.o")}[library]


def without_copyright(dep5):
    """A machine-readable copyright file less its Copyright fields."""
    return re.sub(r"^Copyright:.*\n(?:[ \t].*\n)*", "", dep5, flags=re.M)


@pytest.mark.parametrize("library, whole, elsewhere", [
    # The row is the whole of musl: every term its file names.
    ("musl C library", True, {}),
    ("musl start files", False, {}),
    ("GCC start files", False, {}),
    # soft-fp's files carry their exception; Debian's file does not say it.
    ("GCC runtime library", False, {"GCC-exception-2.0": "soft-fp-notices.txt"}),
    # Debian 12's file (free text) omits the start files' exception; 13's
    # (DEP-5) says it.
    ("glibc start files", False, {"GCC-exception-2.0": "glibc-start-files-exception.txt"}),
], ids=lambda v: v.replace(" ", "-") if isinstance(v, str) else "")
def test_each_row_says_what_its_librarys_copyright_file_says(library, whole, elsewhere):
    """Catches a reviewed row whose terms its library's own copyright file,
    as this host's package installed it, does not grant: musl's (DEP-5)
    by its License names, GCC's and glibc's (free text) by the sentences
    that grant each term; a term the file does not state is read from the
    text the row ships, which its own sources carry. Catches too a row
    that leaves out a term its own texts grant, and a shipped copy of a
    copyright file that is not the library's."""
    terms = set(re.split(r"\s+(?:AND|WITH)\s+", row(library)["spdx"]))
    texts = [(PACKAGING / "licences" / t).read_text(encoding="utf-8") for t in row(library)["texts"]]
    # Never less than the texts the row ships grant (a DEP-5 file, musl's,
    # names every part of its library, and is read by the host's below).
    shipped = "".join(t for t in texts if not t.startswith("Format: "))
    assert {t for t, p in PHRASES.items() if re.search(p, shipped)} <= terms, \
        "terms the row's own texts grant that it leaves out"
    path = host_file(library)
    if not shutil.which("dpkg-query"):
        skip("dpkg-query is missing: the copyright file is the one of the Debian package")
    if not path or not os.path.exists(path):
        skip(f"no file of the {library} is installed here ({path})")
    found = subprocess.run(["dpkg-query", "--search", os.path.realpath(path)],
                           capture_output=True, text=True)
    if found.returncode:
        skip(f"no Debian package owns {path}")
    owner = found.stdout.split(":")[0]
    copyright_file = Path(f"/usr/share/doc/{owner}/copyright")
    if not copyright_file.exists():
        skip(f"{owner} installed no {copyright_file}")
    text = copyright_file.read_text(encoding="utf-8")
    for shipped_text in texts:
        if shipped_text.startswith("Format: "):
            # Shipped as the library's own file: the same terms and texts,
            # whatever years its packagers' Copyright lines have reached.
            assert without_copyright(shipped_text) == without_copyright(text), \
                f"the shipped copy of {copyright_file} differs from it"
    if text.startswith("Format: "):
        named = set().union(*(DEP5_NAMES.get(n, {n}) for line in re.findall(
            r"^License: (.+)", text, re.M) for n in re.split(r" (?:and|or) ", line)))
        assert terms <= named, f"terms {copyright_file} does not name"
        assert not whole or terms == named, f"terms of {copyright_file} the row leaves out"
        return
    for term in terms:
        assert term in PHRASES, f"{term}: review it, and say here how a copyright file grants it"
        source = (PACKAGING / "licences" / elsewhere[term]).read_text(encoding="utf-8") \
            if term in elsewhere and not re.search(PHRASES[term], text) else text
        assert re.search(PHRASES[term], source), f"{copyright_file} does not grant {term}"


# ---------------------------------------------------------------- declare

def static_map(root, members=(), loads=(), sections=""):
    """GNU ld's map of a static musl link in the toolchain, with what the
    case adds: two members of musl's libc.a, none of libgcc.a."""
    musl, gcc = root / "musl", root / "gcc"
    members = [member(f"{musl}/libc.a", "printf.lo", OWN, "printf"),
               member(f"{musl}/libc.a", "fwrite.lo", f"{musl}/libc.a(printf.lo)", "fwrite"),
               *members]
    loads = [f"{musl}/rcrt1.o", f"{musl}/crti.o", f"{gcc}/crtbeginS.o", *loads, OWN,
             f"{musl}/libc.a", f"{gcc}/libgcc.a", f"{gcc}/crtendS.o", f"{musl}/crtn.o"]
    return gnu_map(members, loads) + sections


STATIC_HOLDS = [("rcrt1.o", "musl start files", []), ("crti.o", "musl start files", []),
                ("crtbeginS.o", "GCC start files", []),
                ("libc.a", "musl C library", ["fwrite.lo", "printf.lo"]),
                ("crtendS.o", "GCC start files", []), ("crtn.o", "musl start files", [])]


def holds(declared):
    return [(os.path.basename(d["file"]), d["library"], d["members"]) for d in declared]


@pytest.mark.parametrize("members, loads, also", [
    pytest.param([], [], [], id="archive-without-members-not-declared"),
    pytest.param([], ["/tmp/ccX1b2.ltrans0.ltrans.o", "/tmp/ccX1b2.ltrans1.ltrans.o",
                      "/tmp/cc0aZ.ltrans_0.o", "/tmp/ccQ.lto.o", "/tmp/ccWIVXsr.debug.temp.o",
                      "/tmp/lto-llvm-4f2a1c.o"], [], id="lto-partitions-left-out"),
    pytest.param(["{gcc}/libgcc.a(addtf3.o)" + " " * 4 + "{musl}/libc.a(printf.lo) (__addtf3)\n"],
                 [], [("libgcc.a", "GCC runtime library", ["addtf3.o"])],
                 id="arm64-takes-soft-fp"),
])
def test_link_holds_declares_what_the_map_shows_taken(toolchain, tmp_path, members, loads, also):
    """Catches an archive nothing was taken from declared, members lost,
    num_comps's own object declared, and LTO's partitions (gone since the
    link) refused as gone files instead of left out."""
    members = [m.format(gcc=toolchain / "gcc", musl=toolchain / "musl") for m in members]
    declared, loaded = declare.link_holds(static_map(toolchain, members, loads),
                                          {str(tmp_path / OWN)}, str(tmp_path), ROWS,
                                          places_of(toolchain, STATIC))
    expected = STATIC_HOLDS[:4] + also + STATIC_HOLDS[4:]
    assert holds(declared) == expected and loaded == []


def test_link_holds_declares_what_a_dynamic_build_loads_as_not_held(toolchain, tmp_path):
    """Catches a shared library or linker script declared as code the
    binary holds, or not declared as loaded; and glibc's start files not
    declared."""
    glibc, gcc = toolchain / "glibc", toolchain / "gcc"
    text = gnu_map([], [f"{glibc}/Scrt1.o", f"{gcc}/crtbeginS.o", OWN, f"{gcc}/libstdc++.so",
                        f"{glibc}/libc.so", f"{glibc}/libc.so.6", f"{glibc}/libc_nonshared.a",
                        f"{toolchain}/lib64/ld-linux-x86-64.so.2", f"{gcc}/libgcc_s.so"])
    declared, loaded = declare.link_holds(text, {str(tmp_path / OWN)}, str(tmp_path), ROWS,
                                          places_of(toolchain, DYNAMIC))
    assert holds(declared) == [("Scrt1.o", "glibc start files", []),
                               ("crtbeginS.o", "GCC start files", [])]
    assert [(os.path.basename(r["file"]), r["library"]) for r in loaded] == [
        ("libstdc++.so", "GNU C++ library"), ("libc.so", "GNU C library"),
        ("libc.so.6", "GNU C library"), ("ld-linux-x86-64.so.2", "GNU C library"),
        ("libgcc_s.so", "GCC runtime library")]


def section(path):
    return f" .data          0x0000000000009000      0x4e0 {path}\n"


LGPL_ROWS = [{"library": "an LGPL library", "place": "musl", "files": ["libm.a"],
              "spdx": "LGPL-2.1-or-later", "texts": []},
             {"library": "a GPL library", "place": "musl", "files": ["libm.a"],
              "spdx": "MIT AND GPL-2.0-only", "texts": []}]


@pytest.mark.parametrize("members, loads, sections, rows, named", [
    ([member("{v}/libvendor.a", "v.o", OWN, "v")], ["{v}/libvendor.a"], "", ROWS,
     "the link drew on {v}/libvendor.a, which packaging/licences.json has no row for"),
    ([], ["{v}/vendor.o"], "", ROWS, "the link drew on {v}/vendor.o, which packaging/"),
    ([], ["{v}/gone.o"], "", ROWS, "the link drew on {v}/gone.o, which is gone"),
    ([], ["{v}/foo.lto.o"], "", ROWS, "the link drew on {v}/foo.lto.o, which packaging/"),
    ([], [], section("{musl}/libc.a"), ROWS, "copied {musl}/libc.a in as raw data"),
    ([], ["{glibc}/libc.so.6"], section("{glibc}/libc.so.6"), ROWS + [dict(
        row("GNU C library"), place="musl")], "copied {glibc}/libc.so.6 in as raw data"),
    ([member("{musl}/libm.a", "sqrt.lo", OWN, "sqrt")], ["{musl}/libm.a"], "", LGPL_ROWS[:1] + ROWS,
     "holds {musl}/libm.a of the an LGPL library, under LGPL-2.1-or-later"),
    ([member("{musl}/libm.a", "sqrt.lo", OWN, "sqrt")], ["{musl}/libm.a"], "", LGPL_ROWS[1:] + ROWS,
     "holds {musl}/libm.a of the a GPL library, under MIT AND GPL-2.0-only"),
], ids=["vendored-archive", "vendored-object", "gone-file", "existing-object-named-as-partition",
        "archive-as-raw-data", "shared-library-as-raw-data", "lgpl", "gpl"])
def test_link_holds_refuses_what_it_cannot_vouch_for(toolchain, tmp_path, members, loads, sections,
                                                     rows, named):
    """Catches a vendored library declared without a row, a file gone since
    the link, a file that is still there taken for an LTO partition by its
    name alone, a file copied in whole with ld -b binary (the map shows it
    giving sections under its own name) passing as an archive nothing was
    taken from or a library loaded at run time, and a row whose terms
    would ask for the library's source to travel with every copy."""
    where = {"v": toolchain / "vendor", "musl": toolchain / "musl", "glibc": toolchain / "glibc"}
    text = static_map(toolchain, [m.format(**where) for m in members],
                      [p.format(**where) for p in loads], sections.format(**where))
    places = dict(places_of(toolchain, STATIC), musl=[str(where["musl"]), str(where["glibc"])])
    with pytest.raises(Refusal, match=re.escape(named.format(**where))):
        declare.link_holds(text, {str(tmp_path / OWN)}, str(tmp_path), rows, places)


def declare_main(tmp_path, toolchain, text):
    """step_declare through main(), as the install runs it: with the places
    CMake found, one of them empty where the compiler named no file."""
    (tmp_path / "num_comps.map").write_text(text, encoding="utf-8")
    (tmp_path / "num_comps.objects").write_text(OWN + "\n", encoding="utf-8")
    return package.main(["declare", "--map", str(tmp_path / "num_comps.map"), "--objects",
                         str(tmp_path / "num_comps.objects"), "--compiler", "/usr/bin/g++",
                         "--place", f"musl={toolchain / 'musl'}", "--place", "compiler=",
                         "--place", f"compiler={toolchain / 'gcc'}", "--build-dir", str(tmp_path),
                         "--source-dir", str(ROOT), "--out", str(tmp_path / "declared")])


def test_declare_writes_the_records_and_the_notices_or_none(toolchain, tmp_path, capsys):
    """Catches records.json without what packages and provenance read, the
    notice or a text it names left out of what the install copies; and a
    refusal that leaves the earlier link's declarations in place for the
    install to copy, or that does not say which file and why."""
    assert declare_main(tmp_path, toolchain, static_map(toolchain)) == 0
    out = tmp_path / "declared"
    records = json.loads((out / "records.json").read_text(encoding="utf-8"))
    assert records["compiler"] == "/usr/bin/g++" and records["loaded"] == []
    assert holds(records["declared"]) == STATIC_HOLDS
    assert set(records["declared"][0]) == {"file", "members", "library", "spdx", "texts"}
    named = {t for d in records["declared"] for t in d["texts"]}
    assert sorted(os.listdir(out / "doc")) == sorted({"LICENSE", "NOTICE", *named})
    assert (out / "doc/LICENSE").read_bytes() == (ROOT / "LICENSES/MIT.txt").read_bytes()
    vendored = toolchain / "vendor/vendor.o"
    assert declare_main(tmp_path, toolchain, static_map(toolchain, (), [str(vendored)])) == 1
    err = capsys.readouterr().err
    assert err.startswith("num_comps packaging: ") and err.count("\n") == 1
    assert f"the link drew on {vendored}, which packaging/licences.json has no row" in err
    assert not out.exists()


@pytest.mark.parametrize("expression, bound", [
    ("LGPL-2.1-or-later", ["LGPL-2.1-or-later"]),
    ("GPL-2.0-only", ["GPL-2.0-only"]),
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
    ('NAME="Fedora Linux"\nVERSION_ID=40\nID=fedora\n', None),
    ('NAME="openSUSE Tumbleweed"\nID="opensuse-tumbleweed"\nID_LIKE="opensuse suse"\n', None),
    ("", None),
], ids=["debian", "ubuntu", "linuxmint", "single-quoted-after-comment", "unstable", "fedora",
        "opensuse", "empty"])
def test_os_release_names_the_distribution(text, expected):
    """Catches quotes kept in a value, ID_LIKE read before ID (Ubuntu would
    be called Debian), a derivative's own ID replaced by its parent's, a
    comment line being read, unstable, which has no number, being refused;
    and packages made where dpkg does not know the toolchain."""
    if expected is None:
        with pytest.raises(Refusal, match="not Debian or a derivative"):
            dpkg.os_release(text, DISTRIBUTIONS)
    else:
        assert dpkg.os_release(text, DISTRIBUTIONS) == expected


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
                     else declared, distro, when)


def test_sbom_describes_the_binary_and_each_source_package():
    """Catches one component per file instead of per source package, a
    file or its terms lost, a dependency naming no component, the wrong
    time, and a glibc component where the link held none."""
    doc = json.loads(make_sbom())
    assert doc["metadata"]["timestamp"] == "2026-12-13T00:00:00Z"
    assert doc["metadata"]["component"]["hashes"] == [{"alg": "SHA-256", "content": "ab" * 32}]
    libraries = {c["name"]: c for c in doc["components"] if c["type"] == "library"}
    assert set(libraries) == {"musl", "gcc-12"}
    musl = libraries["musl"]
    assert musl["purl"] == "pkg:deb/debian/musl@1.2.3-1?arch=source&distro=debian-12"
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
    refs = [c["bom-ref"] for c in doc["components"]] + [doc["metadata"]["component"]["bom-ref"]]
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
    differ) and one that does not change when the content does. (Its
    form is CycloneDX's schema's, which sbom.cjs validates.)"""
    first = json.loads(make_sbom())["serialNumber"]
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


def make_statement(check=True):
    files = provenance.subjects(f"{SUM}  num-comps_1.0.0_arm64.deb\n"
                                f"{SUM}  num_comps-1.0.0.tar.gz\n")
    return json.loads(provenance.statement(
        files, "ab" * 20, check, ("num_comps-1.0.0.tar.gz", "cd" * 32),
        ["cmake --build build-aarch64"], [("musl-dev", "arm64", "1.2.3-1")],
        DEBIAN_12))


def test_statement_is_slsa_provenance_of_the_release():
    """Catches a subject lost, the source (commit and source release) or a
    toolchain package not named with its exact version, the tests' running
    recorded as anything but what `check` says, and anything of the moment
    it was made (two runs would give two statements)."""
    doc = make_statement()
    assert [s["name"] for s in doc["subject"]] == ["num-comps_1.0.0_arm64.deb",
                                                   "num_comps-1.0.0.tar.gz"]
    build = doc["predicate"]["buildDefinition"]
    assert build["externalParameters"] == {"commit": "ab" * 20, "check": True}
    assert make_statement(check=False)["predicate"]["buildDefinition"]["externalParameters"][
        "check"] is False
    assert build["internalParameters"]["steps"] == ["cmake --build build-aarch64"]
    assert build["resolvedDependencies"] == [
        {"name": "num_comps", "digest": {"gitCommit": "ab" * 20}},
        {"name": "num_comps-1.0.0.tar.gz", "digest": {"sha256": "cd" * 32}},
        {"name": "musl-dev", "uri": "pkg:deb/debian/musl-dev@1.2.3-1?arch=arm64&distro=debian-12"}]
    assert make_statement() == doc


# ctest's log in a tree where its tests passed, and where one failed.
PASSED = "Start testing: Jan 03 15:16 UTC\n----\n1/1 Testing: behaviour\nTest Passed.\n"
FAILED = PASSED + "2/2 Testing: hardening\nTest Failed.\n"


@pytest.mark.parametrize("configs, check, logged, named", [
    (["Release"], "yes", PASSED, None),
    (["Release"], "no", None, None),
    (["Release"], "no", FAILED, None),
    ([], "yes", PASSED, "holds 0 installs' records, not one"),
    (["Release", "Debug"], "yes", PASSED, "holds 2 installs' records, not one"),
    (["Release"], "yes", None, "made with --check yes, but ctest's log in {} shows no passing run"),
    (["Release"], "yes", "", "made with --check yes, but ctest's log in {} shows no passing run"),
    (["Release"], "yes", FAILED, "made with --check yes, but ctest's log in {} shows no passing run"),
    (["Release"], "no", PASSED, "made with --check no, but ctest's log in {} shows its tests passed"),
], ids=["tested", "untested", "failed-unasked", "none", "two", "asked-not-run", "empty-log",
        "failed", "run-not-asked"])
def test_provenance_reads_what_install_recorded_in_each_tree(tmp_path, monkeypatch, capsys, configs,
                                                             check, logged, named):
    """Catches provenance naming another compiler or other linked files
    than those install recorded in each tree (whatever the tree is
    called, and with no CMake cache to read), a tree whose records are
    missing or ambiguous let through, and the tests recorded otherwise
    than ctest's log in the trees shows them run."""
    trees = []
    for arch, compiler in [("x86_64", "/usr/bin/g++"), ("aarch64", "/usr/bin/aarch64-linux-gnu-g++")]:
        tree = tmp_path / f"any name {arch}"
        trees.append(tree)
        for config in configs if arch == "aarch64" else ["Release"]:
            records = tree / "packaging" / f"declared-{config}" / "records.json"
            records.parent.mkdir(parents=True)
            records.write_text(json.dumps({"compiler": compiler, "loaded": [], "declared": [
                {"file": f"/usr/lib/{arch}-linux-musl/libc.a"}]}))
        log = logged if arch == "aarch64" else PASSED if check == "yes" else None
        if log is not None:
            (tree / "Testing" / "Temporary").mkdir(parents=True)
            (tree / "Testing" / "Temporary" / "LastTest.log").write_text(log)
    asked = []
    monkeypatch.setattr(provenance, "toolchain_files", lambda compiler, run: [compiler])
    monkeypatch.setattr(provenance, "packages", lambda files, query: asked.extend(files) or [])
    monkeypatch.setattr(provenance, "host_distro", lambda: DEBIAN_12)
    (tmp_path / "SHA256SUMS").write_text(f"{SUM}  num_comps-1.0.0.tar.gz\n")
    argv = ["provenance", "--sums", str(tmp_path / "SHA256SUMS"), "--source",
            "num_comps-1.0.0.tar.gz", "--commit", "ab" * 20, "--out", str(tmp_path / "out.json"),
            "--check", check, "--ran", "make"]
    for tree in trees:
        argv += ["--build-dir", str(tree)]
    if named:
        assert package.main(argv) == 1
        assert named.format(trees[1]) in capsys.readouterr().err
        return
    assert package.main(argv) == 0
    assert asked == ["/usr/lib/x86_64-linux-musl/libc.a", "/usr/bin/g++",
                     "/usr/lib/aarch64-linux-musl/libc.a", "/usr/bin/aarch64-linux-gnu-g++"]
    done = json.loads((tmp_path / "out.json").read_text())
    assert done["predicate"]["buildDefinition"]["externalParameters"]["check"] is (check == "yes")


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


def test_tar_gz_is_the_same_bytes_whatever_the_builder_and_sorted_root_owned(tmp_path):
    """Catches the umask, clock, owner or order of writing leaking into the
    .tar.gz, which then differs between two builds of one commit; members
    not sorted, the builder's user or group, modes other than 0755/0644 (a
    program not executable, or a writable file), a time other than the
    epoch, and a gzip header with a name or time."""
    made = []
    for label, umask, mtime, order in [("a", 0o002, 1000, sorted(FILES)),
                                       ("b", 0o077, 2000000000, sorted(FILES, reverse=True))]:
        tree = staged_tree(tmp_path / label, umask, mtime, order)
        common.normalise(str(tree), DEC_13)
        common.targz(str(tree), "num_comps-1.0.0", str(tmp_path / f"{label}.tar.gz"))
        made.append((tmp_path / f"{label}.tar.gz").read_bytes())
    assert made[0] == made[1]
    # gzip's header: flags (no FNAME, 0x08) at byte 3, the time at 4-7.
    assert made[0][3] & 0x08 == 0 and made[0][4:8] == b"\0\0\0\0"
    with tarfile.open(tmp_path / "a.tar.gz") as tar:
        members = tar.getmembers()
    names = [m.name for m in members]
    assert names == sorted(names) and len(names) == len(FILES) + 7
    for m in members:
        executable = m.isdir() or m.name.endswith("bin/num_comps")
        assert (m.uid, m.gid, m.uname, m.gname) == (0, 0, "root", "root"), m.name
        assert m.mode == (0o755 if executable else 0o644), m.name
        assert m.mtime == DEC_13, m.name


# ---------------------------------------------------------------- package metadata

def test_control_file_from_the_real_description():
    """Catches an empty field written (dpkg rejects "Field: "), and
    description.txt holding what a control file cannot: a first line too
    long for a synopsis, or a blank or unindented body line (a blank one
    would end the stanza)."""
    description = (PACKAGING / "description.txt").read_text(encoding="utf-8")
    text = packages.control("1.0.0", "amd64", "", description, 1)
    assert "Static-Built-Using" not in text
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


def test_rpm_recipe():
    """Catches "%" in the description left for rpm to expand as a macro,
    and licence texts not marked %license. (packages.bats reads the .rpm's
    licence and requirements with rpm itself.)"""
    licensedir = "/usr/share/licenses/num_comps"
    text = packages.rpm_recipe("1.0.0", "MIT", RPM_DESCRIPTION, "",
                               ["/usr/bin/num_comps", f"{licensedir}/LICENSE"], licensedir)
    lines = text.split("\n")
    assert "Summary: Print 100%% of %%{zero}" in lines
    assert "The body says 50%%%% and %%{_bindir}." in lines
    files = lines[lines.index("%files") + 1:lines.index("%changelog")]
    assert files == ["%defattr(-,root,root,-)", f"%dir {licensedir}", "/usr/bin/num_comps",
                     f"%license {licensedir}/LICENSE", ""]


def test_static_built_using_names_each_source_once_sorted():
    """Catches a source named once per file, unsorted (the control file
    would change with link order), or without its exact version."""
    declared = musl_gcc_declared() + [
        traced_record("glibc start files", "/usr/lib/x86_64-linux-gnu/Scrt1.o", "libc6-dev",
                      "glibc", "2.36-9+deb12u4")]
    assert packages.static_built_using(declared) == (
        "gcc-12 (= 12.2.0-14), glibc (= 2.36-9+deb12u4), musl (= 1.2.3-1)")


# ---------------------------------------------------------------- packages

def test_traced_and_toolchain_packages_are_dpkgs_under_the_name_dpkg_knows(installed):
    """Catches the declared file kept under the link's spelling, where the
    SBOM and Static-Built-Using need dpkg's, dpkg's fields not added or
    read out of order (the source package and its version are what the
    declarations name); and the provenance's toolchain naming a package
    once per file, the version of its source instead of its own, or
    letting a file no package owns through."""
    path, show, md5sums = installed
    spelled = path.replace("/12/", "/12/../12/")
    query = FakeDpkg({path: f"libgcc-12-dev:amd64: {path}\n"}, show, md5sums)
    declared = {"file": spelled, "members": [], "library": "GCC start files", "spdx": "x",
                "texts": []}
    assert dpkg.traced([declared], query) == [dict(
        declared, file=path, package="libgcc-12-dev", arch="amd64", version="12.2.0-14",
        source="gcc-12", source_version="12.2.0-14+b1")]
    assert provenance.packages([path, spelled], query) == [("libgcc-12-dev", "amd64", "12.2.0-14")]
    with pytest.raises(Refusal, match="no Debian package owns"):
        provenance.packages([path, "/usr/lib/num-comps-absent/crt1.o"], query)


def test_names_of_a_binary_and_of_every_release_architecture(tmp_path, capsys):
    """Catches a release architecture of cmake/arches.txt left out of the
    names that the release and the documents are checked against, the
    binary's own architecture not the one named, and the source release
    left out. (test_packages_stages_the_install_itself holds these names
    to the files `packages` writes.)"""
    binary = tmp_path / "num_comps"
    binary.write_bytes(elf_header(3, machine=183))
    assert package.main(["names", "--binary", str(binary), "--version", "1.2.3"]) == 0
    assert capsys.readouterr().out.split("\n")[:2] == [
        "tgz num_comps-1.2.3-linux-aarch64.tar.gz", "deb num-comps_1.2.3_arm64.deb"]
    assert package.main(["names", "--version", "1.2.3"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[-1] == "source num_comps-1.2.3.tar.gz"
    assert [line for line in lines if line.startswith("deb ")] == [
        f"deb num-comps_1.2.3_{deb}.deb" for deb, _ in packages.ARCHES.values()]
    assert len(lines) == 4 * len(packages.ARCHES) + 1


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
# Where the packages go: a name that glob would read as a pattern.
OUT = "o[u]t*"


def write_old_outputs(out):
    out.mkdir(exist_ok=True)
    for name in OLD_OUTPUTS:
        (out / name).write_text("old\n")
        (out / (name + ".sha256")).write_text("old\n")


def kept(out):
    """Whether each old output stays, or None where only one of it and its
    .sha256 does."""
    return {name: {(True, True): True, (False, False): False}.get(
        ((out / name).exists(), (out / (name + ".sha256")).exists())) for name in OLD_OUTPUTS}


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
    json.dump({{"compiler": "g++", "declared": {declared!r}, "loaded": []}}, f)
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
        "--out", str(tmp_path / OUT), "--source-dir", str(tmp_path / "src"), "--version", "1.0.0",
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
    ("the link drew on /opt/x/libx.a, which packaging/licences.json has no row for", [], None, {}, None,
     "num_comps packaging: the link drew on /opt/x/libx.a, which packaging/licences.json has no row for"),
    ("", [], "", {}, None, "dpkg-query is missing"),
    ("", [{"file": "/opt/num-comps-absent/libc.a", "members": ["a.o"], "library": "musl C library",
           "spdx": "MIT", "texts": []}], None, {}, None,
     "/opt/num-comps-absent/libc.a, which no Debian package owns"),
    ("", [], "", {"SOURCE_DATE_EPOCH": "notanumber"}, None, 'SOURCE_DATE_EPOCH is "notanumber"'),
    ("", [], "", {}, "## 1.0.0 (1969-12-31)\n\n- First release.\n",
     "1.0.0 is dated 1969-12-31T00:00:00Z, outside"),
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
        skip("dpkg-query is missing")
    for name, value in environ.items():
        monkeypatch.setenv(name, value)
    if history is not None:
        (release_1_0_0 / "CHANGELOG.md").write_text(history)
    write_old_outputs(tmp_path / OUT)
    status, _ = run_packages(tmp_path, fail, declared)
    assert status == 1
    assert named in capsys.readouterr().err
    assert kept(tmp_path / OUT) == OLD_OUTPUTS


def test_packages_stages_the_install_itself(tmp_path, capsys, monkeypatch, release_1_0_0):
    """Catches the install not asked for the program alone, stripped, into
    the stage, or written under a DESTDIR the packager's shell left set;
    and a package name that `names` would not print."""
    if not (shutil.which("dpkg-query") and os.path.exists("/etc/os-release")):
        skip("dpkg-query is missing")
    monkeypatch.setenv("DESTDIR", str(tmp_path / "elsewhere"))
    status, asked = run_packages(tmp_path)
    assert status == 0, capsys.readouterr().err
    assert asked == {"args": ["--install", str(tmp_path / "build"), "--config", "Release",
                              "--component", "program", "--strip", "--prefix",
                              str(tmp_path / "stage")], "destdir": None}
    made = sorted(p.name for p in (tmp_path / OUT).iterdir() if not p.name.endswith(".sha256"))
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
        skip("git is missing")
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


def test_source_release_refusal_leaves_no_old_release(tmp_path, source, capsys):
    """Catches an earlier source release of the version, and its .sha256,
    left beside the build when a refusal (here the history's) stops this
    one, to be taken for it."""
    status, tarball = release(tmp_path, source, "first")
    assert status == 0 and Path(f"{tarball}.sha256").exists()
    (source / "CHANGELOG.md").write_text("## 1.0.0 (1969-12-31)\n\n- First release.\n")
    status, tarball = release(tmp_path, source, "second")
    assert status == 1
    assert "1.0.0 is dated 1969-12-31T00:00:00Z, outside" in capsys.readouterr().err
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
