# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The `declare` step: what GNU ld's link map says the link drew on, each
input checked against the reviewed table of what the link may draw on,
the terms of what the binary holds checked, and the notice and licence
texts that install beside the binary."""
import fnmatch
import json
import os
import re
import shutil

from common import HERE, LICENCE, Refusal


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


def row_of(path, rows, places):
    """The reviewed row of an input the link drew on: the first whose
    patterns match its name and whose place, a directory CMake found for
    this build (`places` maps a place's name to its directories), holds
    it, as linked or once links are resolved."""
    name = os.path.basename(path)
    dirs = {os.path.realpath(os.path.dirname(path)), os.path.dirname(os.path.realpath(path))}
    for row in rows:
        if (any(fnmatch.fnmatchcase(name, pattern) for pattern in row["files"])
                and dirs & {os.path.realpath(d) for d in places.get(row["place"], ())}):
            return row
    where = "; ".join(f"{place}: {', '.join(found)}" for place, found in sorted(places.items()))
    raise Refusal(f"the link drew on {path}, which packaging/licences.json has no row for at "
                  f"the places of this build ({where}): add one there (docs/licensing.md says how)")


# Terms under which a library's code may go into a binary with only its
# notices and texts beside it. Any other term may ask for the library's
# source to go with every copy, which these packages do not carry; so it
# is refused until reviewed, not guessed.
WITHOUT_SOURCE = {"MIT", "BSD-2-Clause", "BSD-3-Clause", "ISC", "SunPro", "Zlib", "Apache-2.0",
                  "BSL-1.0", "LicenseRef-musl-public-domain"}
# Exceptions that let the (L)GPL code go into any program on any terms.
LINKING_EXCEPTIONS = {"GCC-exception-2.0", "GCC-exception-3.1"}


def free(term):
    licence, _, exception = term.partition(" WITH ")
    if exception:
        return exception in LINKING_EXCEPTIONS and re.fullmatch(r"L?GPL-[0-9.]+-(only|or-later)",
                                                                licence) is not None
    return licence in WITHOUT_SOURCE


def binding(expression):
    """The AND terms of an expression none of whose OR choices is known to
    travel without the library's source."""
    terms = [t.strip(" ()") for t in re.split(r"\s+AND\s+", expression)]
    return [t for t in terms if not any(free(c.strip(" ()")) for c in re.split(r"\s+OR\s+", t))]


def and_terms(expressions):
    """One SPDX expression that holds all of them, each term once."""
    terms = []
    for expression in expressions:
        for term in re.split(r"\s+AND\s+", expression):
            if " OR " in term and not term.startswith("("):
                term = f"({term})"
            if term not in terms:
                terms.append(term)
    return " AND ".join(terms)


def notice(declared):
    """The notice that travels with every copy of the binary."""
    lines = [f"num_comps is under the {LICENCE} licence, in LICENSE. The linker",
             "copied parts of these libraries into its binary; each is under its own",
             "terms, whose texts travel with this notice:", ""]
    for r in sorted(declared, key=lambda r: (r["library"], r["file"])):
        held = f"{len(r['members'])} members of " if r["members"] else ""
        lines += [f"{r['library']}: {held}{os.path.basename(r['file'])},",
                  f"  under {r['spdx']}: {', '.join(r['texts'])}", ""]
    return "\n".join(lines)


def link_holds(text, own, build_dir, rows, places):
    """What GNU ld's map `text` says the binary holds, each file it holds
    code of with its row, and what it loads at run time, each file with
    its library. `own` holds num_comps's own objects; relative paths are
    the build tree's."""
    def absolute(path):
        return os.path.normpath(os.path.join(build_dir, path))
    inputs, members = map_inputs(text)
    given = {absolute(p) for p in contributors(text)}
    members = {absolute(a): m for a, m in members.items()}
    declared, loaded = [], []
    for path in map(absolute, inputs):
        if path in own or (LTO_PARTITION.search(path) and not os.path.exists(path)):
            continue
        if not os.path.exists(path):
            raise Refusal(f"the link drew on {path}, which is gone: it cannot be traced")
        row = row_of(path, rows, places)
        # Only an object gives sections under its own name; anything else
        # that does was copied in whole as raw data (ld -b binary).
        with open(path, "rb") as f:
            archive = f.read(8) in (b"!<arch>\n", b"!<thin>\n")
        if path in given and (archive or row.get("loaded")):
            raise Refusal(f"the link copied {path} in as raw data, which cannot be traced")
        if row.get("loaded"):
            loaded.append({"file": path, "library": row["library"]})
        elif not archive or path in members:
            if binding(row["spdx"]):
                raise Refusal(f"the binary holds {path} of the {row['library']}, under "
                              f"{row['spdx']}: its source would have to travel with every copy, "
                              "which these packages do not do")
            declared.append({"file": path, "members": sorted(set(members.get(path, []))),
                             "library": row["library"], "spdx": row["spdx"],
                             "texts": row["texts"]})
    return declared, loaded


def step_declare(args):
    """At install: records.json (what the binary holds, what it loads,
    and the compiler that built it), and the notices to install beside
    the binary, in a fresh `out`; or the reason there are none, and no
    `out`."""
    out = args.out
    shutil.rmtree(out, ignore_errors=True)
    try:
        with open(args.map, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        with open(args.objects, encoding="utf-8", errors="surrogateescape") as f:
            own = {os.path.normpath(os.path.join(args.build_dir, line))
                   for line in f.read().splitlines()}
    except OSError as e:
        raise Refusal(f"{e.filename} cannot be read ({e.strerror}): build num_comps first")
    with open(os.path.join(HERE, "licences.json"), encoding="utf-8") as f:
        rows = json.load(f)["rows"]
    places = {}
    for place in args.place:
        name, _, directory = place.partition("=")
        if directory:
            places.setdefault(name, []).append(directory)
    declared, loaded = link_holds(text, own, args.build_dir, rows, places)
    docs = os.path.join(out, "doc")
    try:
        os.makedirs(docs)
        with open(os.path.join(out, "records.json"), "w", encoding="utf-8") as f:
            json.dump({"compiler": args.compiler, "declared": declared, "loaded": loaded}, f,
                      indent=2)
        shutil.copyfile(os.path.join(args.source_dir, "LICENSES", f"{LICENCE}.txt"),
                        os.path.join(docs, "LICENSE"))
        if declared:
            with open(os.path.join(docs, "NOTICE"), "w", encoding="utf-8") as f:
                f.write(notice(declared))
            for text in sorted({text for r in declared for text in r["texts"]}):
                shutil.copyfile(os.path.join(HERE, "licences", text), os.path.join(docs, text))
    except OSError as e:
        # Half the notices would install as if they were all.
        shutil.rmtree(out, ignore_errors=True)
        raise Refusal(f"{e.filename} cannot be written: {e.strerror}")
