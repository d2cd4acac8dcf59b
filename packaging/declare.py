# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The `declare` step: each input of the link checked against the
reviewed table of what the link may draw on, the terms of what the
binary holds checked, and the notice and licence texts that install
beside the binary."""
import fnmatch
import json
import os
import re
import shutil

from common import HERE, LICENCE, Refusal
from linkmap import LTO_PARTITION, contributors, map_inputs


def load_rows(text):
    return json.loads(text)["rows"]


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
    where = "; ".join(f"{place}: {', '.join(dirs)}" for place, dirs in sorted(places.items()))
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


def texts_of(declared):
    return sorted({text for r in declared for text in r["texts"]})


def is_archive(path):
    with open(path, "rb") as f:
        return f.read(8) in (b"!<arch>\n", b"!<thin>\n")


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
        whole = not row.get("loaded") and not is_archive(path)
        if path in given and not whole:
            raise Refusal(f"the link copied {path} in as raw data, which cannot be traced")
        if row.get("loaded"):
            loaded.append({"file": path, "library": row["library"]})
        elif whole or path in members:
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
        rows = load_rows(f.read())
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
            for text in texts_of(declared):
                shutil.copyfile(os.path.join(HERE, "licences", text), os.path.join(docs, text))
    except OSError as e:
        # Half the notices would install as if they were all.
        shutil.rmtree(out, ignore_errors=True)
        raise Refusal(f"{e.filename} cannot be written: {e.strerror}")
