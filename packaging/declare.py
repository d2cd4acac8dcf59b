# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The `declare` step: each file the binary holds code of, identified by
the reviewed licence rows, its terms checked, and the notice and licence
texts that install beside the binary."""
import fnmatch
import json
import os
import re
import shutil

from common import HERE, LICENCE, Refusal
from elf import Unreadable, defined_symbols, file_kind
from linkmap import LTO_PARTITION, contributors, held_files, lto_input, map_inputs


def load_rows(text):
    return json.loads(text)["rows"]


def identify(path, rows, symbols_of):
    """The reviewed row for a file the link drew on: the first whose
    patterns match the file's name and whose `beside` file, in the same
    directory (as linked, or once links are resolved), defines the row's
    symbol. That symbol tells whose file it is (musl's Scrt1.o from
    glibc's) from the files themselves, whatever installed them.
    `symbols_of` gives the symbols a path defines: none where no file is."""
    name = os.path.basename(path)
    for row in rows:
        if not any(fnmatch.fnmatchcase(name, pattern) for pattern in row["files"]):
            continue
        beside = row["beside"]
        for directory in dict.fromkeys([os.path.dirname(path),
                                        os.path.dirname(os.path.realpath(path))]):
            if beside["defines"] in symbols_of(os.path.join(directory, beside["file"])):
                return row
    raise Refusal(f"no reviewed licence row identifies {path}, which the link drew on: add one "
                  "to packaging/licences.json (docs/licensing.md says how)")


def symbols_in(path):
    """defined_symbols() of the file at `path`; none where there is no
    file, or none this can read."""
    try:
        with open(path, "rb") as f:
            return defined_symbols(f.read())
    except (OSError, Unreadable):
        return set()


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


def declare(held, rows, symbols_of):
    """Each file the binary holds code of, as (path, members), with its
    licence row, refusing terms that would ask for sources this project
    does not carry."""
    declared = []
    for path, members in held:
        row = identify(path, rows, symbols_of)
        if binding(row["spdx"]):
            raise Refusal(f"the binary holds {path} of the {row['library']}, under {row['spdx']}: "
                          "its source would have to travel with every copy, which these "
                          "packages do not do")
        declared.append({"file": path, "members": members, "library": row["library"],
                         "spdx": row["spdx"], "texts": row["texts"]})
    return declared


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


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def link_holds(text, own, build_dir, rows):
    """What GNU ld's map `text` says the binary holds: whether it loads
    shared libraries, and each file it holds code of, declared. `own`
    holds num_comps's own objects; relative paths are the build tree's."""
    def absolute(path):
        return os.path.normpath(os.path.join(build_dir, path))
    loaded, members = map_inputs(text)
    given = {absolute(p) for p in contributors(text)}
    loaded = [absolute(p) for p in loaded]
    members = {absolute(a): m for a, m in members.items()}
    # LTO's partitions hold code compiled from its inputs' intermediate
    # code, which the program's own objects carry. They are num_comps's own
    # code as long as no other input gave any: then what the partitions
    # hold of it could be told from nothing.
    partitions = [p for p in loaded if LTO_PARTITION.search(p) and not os.path.exists(p)]
    loaded = [p for p in loaded if p not in partitions]
    for path in loaded:
        if not os.path.exists(path):
            raise Refusal(f"the link drew on {path}, which is gone: it cannot be traced")
    held, dynamic = held_files(loaded, members, own, {p: file_kind(p) for p in loaded}, given)
    if partitions:
        # A library with intermediate code beside its machine code (fat LTO
        # objects) is harmless to a link without LTO, which takes the
        # machine code; hence only checked where LTO ran.
        ir = lto_input(held, read_bytes)
        if ir:
            raise Refusal(f"the link used LTO, and {ir} gave it intermediate code: LTO's "
                          "partitions then hold code of it that cannot be told from "
                          "num_comps's own. Build without LTO")
    return dynamic, declare(held, rows, symbols_in)


def step_declare(args):
    """At install: records.json, and the notices to install beside the
    binary, in a fresh `out`; or the reason there are none, and no `out`."""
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
    dynamic, declared = link_holds(text, own, args.build_dir, rows)
    docs = os.path.join(out, "doc")
    try:
        os.makedirs(docs)
        with open(os.path.join(out, "records.json"), "w", encoding="utf-8") as f:
            json.dump({"dynamic": dynamic, "declared": declared}, f, indent=2)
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
