# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The packaging program's logic, run in-process on small inputs.

dpkg is a fake table and the link maps are written here in GNU ld's form,
so these run anywhere in a few seconds; only step_source runs a real git,
on a repository made under tmp_path.
"""
import hashlib
import importlib.util
import io
import json
import os
import re
import subprocess
import tarfile
import time
import uuid
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
PACKAGING = ROOT / "packaging"


def _load_package():
    found = importlib.util.spec_from_file_location("package", PACKAGING / "package.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


package = _load_package()
Refusal = package.Refusal
ROWS = package.load_rows((PACKAGING / "licences.json").read_text(encoding="utf-8"))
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
    releases = package.read_changelog((ROOT / "CHANGELOG.md").read_text(encoding="utf-8"), version)
    assert releases[0][0] == version
    assert all(notes for _, _, notes in releases)


def test_second_release_on_one_day_is_read_with_its_time():
    """Catches the time of day being dropped (the two entries would tie and
    be refused) and preamble lines before the first entry being taken as
    notes."""
    releases = package.read_changelog(TWO_RELEASES, "1.0.1")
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
], ids=["h3-note", "star-note", "hash-note", "indented-star", "indented-dash", "bare-paragraph",
        "dash-heading", "trailing-space-heading", "no-such-day", "no-such-hour",
        "newest-not-project-version", "no-entry", "same-day-tie", "older-above-newer",
        "same-time-tie", "newest-without-notes", "oldest-without-notes"])
def test_changelog_refusals_name_the_fault(text, version, named):
    """Catches a changelog that would be packaged wrong (cut short, out of
    order, misdated, empty) being let through, or refused without saying
    which line or entry to fix."""
    with pytest.raises(Refusal, match=re.escape(named)):
        package.read_changelog(text, version)


def test_changelog_in_debian_and_rpm_forms():
    """Catches each tool's date format or item marker being wrong (both
    tools reject or misread such changelogs), and "%" not being doubled for
    rpm, which reads it as the start of a macro, or being doubled for Debian."""
    releases = package.read_changelog(TWO_RELEASES, "1.0.1")
    contact = package.CONTACT
    assert package.debian_changelog(releases) == (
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
    assert package.rpm_changelog(releases) == (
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
    releases = package.read_changelog(TWO_RELEASES, "1.0.1")
    assert package.epoch(environ, releases) == expected


@pytest.mark.parametrize("given", ["", "soon", "-1", "1.5", " 1", "1e9", "4294967296", "²",
                                   "١٢٣"])
def test_epoch_refuses_what_is_not_a_32_bit_count_of_seconds(given):
    """Catches a value that no .rpm can hold, or that is no number, being
    used, or failing with a traceback instead of a named refusal."""
    releases = package.read_changelog(TWO_RELEASES, "1.0.1")
    with pytest.raises(Refusal, match=re.escape(f'SOURCE_DATE_EPOCH is "{given}"')):
        package.epoch({"SOURCE_DATE_EPOCH": given}, releases)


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
    loaded, taken = package.map_inputs(gnu_map(members, loads))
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
        package.map_inputs(text)


KINDS = {OWN: "object", f"{MUSL}/rcrt1.o": "object", f"{MUSL}/libc.a": "archive",
         f"{MUSL}/libm.a": "archive", "/lib/x86_64-linux-gnu/libc.so.6": "shared",
         "/usr/lib/x86_64-linux-gnu/libc.so": "script", "/opt/own/libown.a": "archive",
         "/usr/lib/strange.bin": "other"}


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
    assert package.held_files(loaded, members, own, KINDS) == (expected_held, expected_dynamic)


def test_held_files_refuses_a_file_of_another_kind():
    """Catches an input that is no object, archive or library (an ELF
    executable, say) being skipped unseen instead of refused by name."""
    with pytest.raises(Refusal, match=re.escape("drew on /usr/lib/strange.bin")):
        package.held_files([OWN, "/usr/lib/strange.bin"], {}, {OWN}, KINDS)


@pytest.mark.parametrize("path", [f"{MUSL}/libc.a", "/lib/x86_64-linux-gnu/libc.so.6",
                                  "/usr/lib/x86_64-linux-gnu/libc.so"],
                         ids=["archive", "shared", "script"])
def test_held_files_refuses_raw_data(path):
    """Catches a file copied in whole with ld -b binary, which the map shows
    giving sections under its own name, passing as an archive nothing was
    taken from, a shared library or a linker script, and so going
    undeclared."""
    with pytest.raises(Refusal, match=re.escape(f"copied {path} in as raw data")):
        package.held_files([OWN, path], {}, {OWN}, KINDS, given={path})


def test_contributors_names_what_gave_sections():
    """Catches an input section line being missed, or a symbol line (one
    address, no size) being taken for one."""
    text = (" .data          0x0000000000009000      0x4e0 /tmp/v/libv.a\n"
            " .text.startup\n"
            "                0x0000000000001040       0x26 CMakeFiles/x.dir/x.cpp.o\n"
            "                0x0000000000001040                main\n")
    assert package.contributors(text) == {"/tmp/v/libv.a", "CMakeFiles/x.dir/x.cpp.o"}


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
], ids=["archive", "object", "shared", "big-endian-shared", "executable", "linker-script"])
def test_file_kind(tmp_path, content, kind):
    """Catches e_type read at the wrong offset or in the wrong byte order,
    and a linker script being taken for a binary."""
    path = tmp_path / "input"
    path.write_bytes(content)
    assert package.file_kind(str(path)) == kind


@pytest.mark.parametrize("machine, little, names", [
    (62, True, ("amd64", "x86_64")),
    (3, True, ("i386", "i686")),
    (183, True, ("arm64", "aarch64")),
    (183, False, ("arm64", "aarch64")),
])
def test_elf_arch_names_the_architecture(tmp_path, machine, little, names):
    """Catches e_machine read at the wrong offset or byte order: the
    packages would be labelled for another architecture."""
    path = tmp_path / "num_comps"
    path.write_bytes(elf_header(3, machine, little))
    assert package.elf_arch(str(path)) == names


def test_elf_arch_refuses_a_machine_without_package_names(tmp_path):
    """Catches a binary for an unknown machine being packaged under some
    other architecture's name."""
    path = tmp_path / "num_comps"
    path.write_bytes(elf_header(3, machine=40))
    with pytest.raises(Refusal, match="ELF machine 40"):
        package.elf_arch(str(path))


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
    assert package.dpkg_record(path, query) == {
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
        package.dpkg_record(path, query)


def test_dpkg_record_refuses_a_file_missing_from_md5sums(installed, tmp_path):
    """Catches a file that the package's md5sums does not list (so nothing
    vouches for its bytes) being accepted."""
    path, show, md5sums = installed
    other = tmp_path / "usr/lib/gcc/x86_64-linux-gnu/12/crtendS.o"
    other.write_bytes(Path(path).read_bytes())
    query = FakeDpkg({str(other): f"libgcc-12-dev:amd64: {other}\n"}, show, md5sums)
    with pytest.raises(Refusal, match="MD5 sum differs"):
        package.dpkg_record(str(other), query)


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
    assert package.debian_path(given.format(**names), query) == expected.format(**names)


def test_debian_path_refuses_a_file_no_package_owns(tmp_path):
    """Catches a file that no Debian package owns (built by hand, copied in)
    being let through to the declarations."""
    stray = tmp_path / "libstray.a"
    stray.write_bytes(b"!<arch>\n")
    with pytest.raises(Refusal, match=re.escape(f"{stray}, which no Debian package owns")):
        package.debian_path(str(stray), FakeDpkg({}))


# ---------------------------------------------------------------- licences

def record(package_name, file, source, source_version="1", members=()):
    return {"package": package_name, "arch": "amd64", "version": source_version,
            "source": source, "source_version": source_version, "file": file,
            "members": list(members)}


@pytest.mark.parametrize("package_name, file, library", [
    ("musl-dev", f"{MUSL}/libc.a", "musl C library"),
    ("musl-dev", f"{MUSL}/rcrt1.o", "musl start file"),
    ("musl-dev", f"{MUSL}/Scrt1.o", "musl start file"),
    ("libgcc-12-dev", f"{GCC}/crtbeginS.o", "GCC start file"),
    ("libgcc-13-dev", "/usr/lib/gcc/x86_64-linux-gnu/13/crtendS.o", "GCC start file"),
    ("libgcc-12-dev", f"{GCC}/libgcc.a", "GCC runtime library"),
    ("libc6-dev", "/usr/lib/x86_64-linux-gnu/Scrt1.o", "glibc start file"),
])
def test_reviewed_rows_conclude_for_the_toolchains_files(package_name, file, library):
    """Catches a file matched to another package's row (musl's Scrt1.o is
    not glibc's) or to the wrong row of its package, in the real rows."""
    assert package.conclude(record(package_name, file, "src"), ROWS)["library"] == library


@pytest.mark.parametrize("package_name, file", [
    ("libc6-dev", "/usr/lib/x86_64-linux-gnu/libc.a"),
    ("libstdc++-12-dev", f"{GCC}/libstdc++.a"),
    ("musl", f"{MUSL}/libc.a"),
])
def test_a_file_without_a_reviewed_row_is_refused_by_name(package_name, file):
    """Catches an unreviewed file (static glibc, libstdc++) being declared
    under some near row instead of refused with its name."""
    with pytest.raises(Refusal, match=re.escape(f"no reviewed licence row for {file}")):
        package.conclude(record(package_name, file, "src"), ROWS)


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
    assert package.binding(expression) == bound


FAKE_ROWS = [
    {"library": "an LGPL library", "package": "liblgpl-dev", "files": ["liblgpl.a"],
     "spdx": "LGPL-2.1-or-later", "texts": ["LGPL-2.1.txt"]},
    {"library": "a GPL library", "package": "libgpl-dev", "files": ["libgpl.a"],
     "spdx": "MIT AND GPL-2.0-only", "texts": ["GPL-2.0.txt"]},
    {"library": "an eased runtime", "package": "libeased-*-dev", "files": ["crt*.o"],
     "spdx": "GPL-3.0-or-later WITH GCC-exception-3.1", "texts": ["GPL-3.0.txt", "exc.txt"]},
]


@pytest.mark.parametrize("package_name, file", [
    ("liblgpl-dev", "/usr/lib/liblgpl.a"),
    ("libgpl-dev", "/usr/lib/libgpl.a"),
])
def test_declare_refuses_terms_that_would_need_the_source(package_name, file):
    """Catches a library under plain (L)GPL being declared, whose source
    would then have to travel with every copy."""
    with pytest.raises(Refusal, match=re.escape(f"holds {file} of {package_name}")):
        package.declare([record(package_name, file, "src")], FAKE_ROWS)


def test_declare_carries_the_row_onto_the_record():
    """Catches the record's own fields (members, versions) being lost or
    another row's terms being attached."""
    held = record("libeased-9-dev", "/usr/lib/crtbegin.o", "eased", "9.1", ["a.o"])
    assert package.declare([held], FAKE_ROWS) == [dict(
        held, spdx="GPL-3.0-or-later WITH GCC-exception-3.1",
        texts=["GPL-3.0.txt", "exc.txt"], library="an eased runtime")]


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
    assert package.and_terms(expressions) == joined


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
], ids=["debian", "ubuntu", "linuxmint", "single-quoted-after-comment"])
def test_os_release_names_the_distribution(text, expected):
    """Catches quotes kept in a value, ID_LIKE read before ID (Ubuntu would
    be called Debian), a derivative's own ID replaced by its parent's, and
    a comment line being read."""
    assert package.os_release(text, DISTRIBUTIONS) == expected


@pytest.mark.parametrize("text", [
    'NAME="Fedora Linux"\nVERSION_ID=40\nID=fedora\n',
    'NAME="openSUSE Tumbleweed"\nID="opensuse-tumbleweed"\nID_LIKE="opensuse suse"\n',
    "",
], ids=["fedora", "opensuse", "empty"])
def test_os_release_refuses_outside_debians_family(text):
    """Catches packages being made where dpkg does not know the toolchain."""
    with pytest.raises(Refusal, match="not Debian or a derivative"):
        package.os_release(text, DISTRIBUTIONS)


# ---------------------------------------------------------------- SBOM

DEBIAN_12 = {"id": "debian", "version_id": "12", "purl_namespace": "debian"}


def musl_gcc_declared():
    """A static musl link as declare() makes it: two musl files, one GCC."""
    return package.declare([
        record("musl-dev", f"{MUSL}/libc.a", "musl", "1.2.3-1", ["printf.lo", "vfprintf.lo"]),
        record("musl-dev", f"{MUSL}/rcrt1.o", "musl", "1.2.3-1"),
        record("libgcc-12-dev", f"{GCC}/crtbeginS.o", "gcc-12", "12.2.0-14"),
    ], ROWS)


def make_sbom(declared=None, distro=DEBIAN_12, binary_sha256="ab" * 32, when=DEC_13):
    return package.sbom("1.0.0", binary_sha256, musl_gcc_declared() if declared is None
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
    assert musl["licenses"] == [{"expression": "MIT AND BSD-2-Clause AND BSD-3-Clause AND ISC "
                                 "AND SunPro AND LicenseRef-musl-public-domain",
                                 "acknowledgement": "concluded"}]
    files = {p["value"]: c for c in musl["components"] for p in c["properties"]
             if p["name"] == "num_comps:file"}
    assert set(files) == {f"{MUSL}/libc.a", f"{MUSL}/rcrt1.o"}
    assert {"name": "num_comps:members", "value": "2"} in files[f"{MUSL}/libc.a"]["properties"]
    assert files[f"{MUSL}/rcrt1.o"]["licenses"][0]["expression"] == "LicenseRef-musl-public-domain"
    assert [c["name"] for c in libraries["gcc-12"]["components"]] == ["GCC start file"]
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
        package.normalise(str(tree), DEC_13)
        out = tmp_path / f"{label}.tar.gz"
        package.targz(str(tree), "num_comps-1.0.0", str(out))
        made.append(out.read_bytes())
    assert made[0] == made[1]


def test_tar_gz_members_sorted_owned_by_root_with_fixed_modes_and_times(tmp_path):
    """Catches members in directory order, the builder's user or group,
    modes other than 0755/0644 (a program not executable, or a writable
    file), a time other than the epoch, and a gzip header with a time."""
    tree = staged_tree(tmp_path / "t", 0o002, 1234, sorted(FILES, reverse=True))
    package.normalise(str(tree), DEC_13)
    out = tmp_path / "t.tar.gz"
    package.targz(str(tree), "num_comps-1.0.0", str(out))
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
    text = package.control("1.0.0", "amd64",
                           {"Static-Built-Using": "musl (= 1.2.3-1)", "Depends": ""}, 12,
                           "print zero\nFirst line\nsecond line.\n\nSecond paragraph.\n")
    assert text == (
        "Package: num-comps\nVersion: 1.0.0\nArchitecture: amd64\n"
        f"Maintainer: {package.CONTACT}\nInstalled-Size: 12\n"
        "Static-Built-Using: musl (= 1.2.3-1)\nSection: utils\nPriority: optional\n"
        "Description: print zero\n First line\n second line.\n .\n Second paragraph.\n")


def test_control_file_from_the_real_description():
    """Catches description.txt holding what a control file cannot: a first
    line too long for a synopsis, or a blank or unindented body line."""
    description = (PACKAGING / "description.txt").read_text(encoding="utf-8")
    text = package.control("1.0.0", "amd64", {}, 1, description)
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
    assert package.installed_size(str(tree)) == kib


RPM_DESCRIPTION = "print 100% of %{zero}\nThe body says 50%% and %{_bindir}.\n\nAnd more.\n"


@pytest.mark.parametrize("dynamic, autoreq", [(False, "no"), (True, "yes")])
def test_rpm_recipe(dynamic, autoreq):
    """Catches rpm asked to work out requirements of a static binary (it
    would add some) or not of a dynamic one, the licence not stated, "%"
    in the description left for rpm to expand as a macro, and licence
    texts not marked %license."""
    licensedir = "/usr/share/licenses/num_comps"
    text = package.rpm_recipe("1.0.0", "MIT AND LicenseRef-musl-public-domain", dynamic,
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


@pytest.mark.parametrize("dynamic, present, absent", [
    (False, ["num-comps: unknown-field Static-Built-Using",
             "num-comps: shared-library-lacks-prerequisites [usr/bin/num_comps]"], []),
    (True, ["num-comps: unknown-field Static-Built-Using"],
     ["num-comps: shared-library-lacks-prerequisites [usr/bin/num_comps]"]),
])
def test_lintian_overrides(dynamic, present, absent):
    """Catches the static-PIE override missing (lintian would fail the
    static package) or kept for a dynamic binary, where it would hide a
    real fault; and an override not naming the package's own path."""
    lines = package.lintian_overrides(dynamic, "bin").splitlines()
    assert all(line in lines for line in present)
    assert not any(line in lines for line in absent)
    assert all(line.startswith(("#", "num-comps: ")) for line in lines)


def test_static_built_using_names_each_source_once_sorted():
    """Catches a source named once per file, unsorted (the control file
    would change with link order), or without its exact version."""
    declared = [record("musl-dev", "libc.a", "musl", "1.2.3-1"),
                record("libgcc-12-dev", "crtbeginS.o", "gcc-12", "12.2.0-14"),
                record("musl-dev", "rcrt1.o", "musl", "1.2.3-1"),
                record("libc6-dev", "Scrt1.o", "glibc", "2.36-9+deb12u4")]
    assert package.static_built_using(declared) == (
        "gcc-12 (= 12.2.0-14), glibc (= 2.36-9+deb12u4), musl (= 1.2.3-1)")
    assert package.static_built_using([]) == ""


def test_notice_names_each_library_its_package_version_and_texts():
    """Catches a library, its Debian package and version, or a licence text
    going unnamed in the notice that travels with every copy."""
    declared = musl_gcc_declared()
    text = package.notice(declared)
    assert text.startswith("num_comps is under the MIT licence, in LICENSE.")
    for r in declared:
        block = next(b for b in text.split("\n\n")
                     if f"{os.path.basename(r['file'])}," in b and r["library"] in b)
        assert f"from the Debian package {r['package']} {r['version']} (source {r['source']})" \
            in block
        assert f"under {r['spdx']}: {', '.join(r['texts'])}" in block
    assert "2 members of libc.a," in text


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
    """step_source through main(), as cpack runs it; its status and tarball."""
    status = package.main(["source", "--source-dir", str(repo), "--build-dir",
                           str(tmp_path / f"build-{tag}"), "--version", "1.0.0",
                           "--work", str(tmp_path / f"work-{tag}"), "--out",
                           str(tmp_path / "out")])
    return status, tmp_path / "out" / "num_comps-1.0.0.tar.gz"


def test_source_release_packs_exactly_the_commit(tmp_path, source):
    """Catches an ignored or untracked file packed, a tracked one left out,
    files not under num_comps-1.0.0/, and times not the changelog's."""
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
