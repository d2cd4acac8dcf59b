# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""What GNU ld's link map says the link drew on: the files it loaded, the
archive members it took, the inputs that gave sections, and which of the
files are LTO's partitions."""
import re

from common import Refusal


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


# The objects that GCC's and clang's LTO hand the linker: code compiled
# from the intermediate code of the link's inputs (and, with -g, GCC's
# debug information taken from it, *.debug.temp.o), in a temporary
# directory that is gone by the time anyone reads the map. A name alone
# tells nothing (anyone may call an object foo.lto.o), so only a map input
# of such a name that no longer exists is taken for one. They hold code
# compiled from the link's other inputs, each of which the map names and
# declare answers for; so they need no tracing of their own.
LTO_PARTITION = re.compile(r"\.ltrans[0-9]*\.ltrans\.o$|\.ltrans_[^/]*\.o$|\.lto\.o$"
                           r"|\.debug\.temp\.o$|(^|/)lto-llvm-[^/]*\.o$")

