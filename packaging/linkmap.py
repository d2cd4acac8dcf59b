# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""What GNU ld's link map says the link drew on: the files it loaded, the
archive members it took, and whether LTO's partitions hide code that
cannot be told from num_comps's own."""
import re

from common import Refusal
from elf import Unreadable, ar_members, carries_lto_ir


def map_inputs(text):
    """The files GNU ld's map says it loaded, in order, and for each archive
    the members it took. Any other linker's map is refused: its form is
    not read here, and a misread one would leave out what the binary holds."""
    if "\nLinker script and memory map\n" not in "\n" + text:
        raise Refusal("the link map is not GNU ld's, the only form read here: link with GNU ld")
    loaded = []
    for line in text.split("\n"):
        if line.startswith("LOAD "):
            path = line[5:]
            # On arm64 and ppc64el, GNU ld lists the branch stubs it made itself.
            if path != "linker stubs" and path not in loaded:
                loaded.append(path)
    members = {}
    title = "Archive member included to satisfy reference by file (symbol)\n"
    section = ""
    if title in text:
        section = ("\n" + text).split("\n" + title, 1)[1].lstrip("\n").split("\n\n")[0]
    archives = sorted(loaded, key=len, reverse=True)
    for line in section.split("\n"):
        if line.startswith(" ") or not line:
            continue
        archive = next((a for a in archives if line.startswith(a + "(")), None)
        if archive is None:
            raise Refusal(f"the link map names a member of an archive it never loaded: {line}")
        member = line[len(archive) + 1:].split(")")[0]
        members.setdefault(archive, []).append(member)
    return loaded, members


def contributors(text):
    """The inputs GNU ld's map names as giving an input section: the last
    column of each line with an address and a size."""
    found = re.findall(r"^\s+(?:\S+\s+)?0x[0-9a-f]+\s+0x[0-9a-f]+\s+(\S.*)$", text, re.M)
    return set(found)


def held_files(loaded, members, own, kinds, given=frozenset()):
    """The files whose code the binary holds, each as (path, members), less
    num_comps's own objects; and whether it loads shared libraries.
    `kinds` maps a path to its file_kind; `given` holds the inputs the map
    says gave sections, which a linker script never does."""
    held, dynamic = [], False
    for path in loaded:
        kind = kinds[path]
        # Only an object gives sections under its own name; anything else
        # that does was copied in whole as raw data (ld -b binary).
        if kind != "object" and path in given:
            raise Refusal(f"the link copied {path} in as raw data, which cannot be traced")
        if path in own or kind == "script":
            continue
        if kind == "shared":
            dynamic = True
        elif kind == "archive":
            if path in members:
                held.append((path, sorted(set(members[path]))))
        elif kind == "object":
            held.append((path, []))
        elif kind == "bitcode":
            # Its code reaches the binary only through LTO's partitions,
            # which the map cannot trace back to it, LTO or none seen.
            raise Refusal(f"the link drew on {path}, which is LLVM bitcode (intermediate code): "
                          "what the binary holds of it cannot be told from num_comps's own. "
                          "Give the link its machine code instead")
        else:
            raise Refusal(f"the link drew on {path}, which is neither an object, an archive nor "
                          "a shared library")
    return held, dynamic


# The objects that GCC's and clang's LTO hand the linker: code compiled
# from the intermediate code of the link's inputs (and, with -g, GCC's
# debug information taken from it, *.debug.temp.o), in a temporary
# directory that is gone by the time anyone reads the map. A name alone
# tells nothing (anyone may call an object foo.lto.o), so only a map input
# of such a name that no longer exists is taken for one.
LTO_PARTITION = re.compile(r"\.ltrans[0-9]*\.ltrans\.o$|\.ltrans_[^/]*\.o$|\.lto\.o$"
                           r"|\.debug\.temp\.o$|(^|/)lto-llvm-[^/]*\.o$")


def lto_input(held, read):
    """The path of the first of the `held` files, each (path, members),
    that gave LTO intermediate code; None if none did. Of an archive, only
    the members the link took count. `read` gives a file's bytes."""
    for path, members in held:
        data = read(path)
        try:
            if data.startswith(b"!<arch>\n"):
                parts = [body for name, body in ar_members(data) if name in members]
            else:
                parts = [data]
            if any(carries_lto_ir(part) for part in parts):
                return path
        except Unreadable as e:
            raise Refusal(f"the link drew on {path}, which cannot be read: {e}")
    return None
