#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""What num_comps's packages say, and the packages themselves.

The build runs this at three moments, each a subcommand:

  changelog  when configuring: CHANGELOG.md checked against the version,
             and written out in Debian's and rpm's forms
  declare    after each link: what the linker put into the binary, read
             from its map and traced to the Debian packages that supplied
             it, then the notice and licence texts that go with the binary
  packages   under cpack: the .tar.gz, .deb, .rpm and SBOM
  source     under cpack: the source release, from the commit

Each step either says truly what the binary holds or stops before it
writes anything, naming what it cannot vouch for. The functions take
what they need and return what they make; only main() reads the command
line and the disk's fixed places.
"""
import argparse
import datetime
import fnmatch
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
# The Debian package name may not hold "_"; rpm and the tarball keep it.
NAME, DEB_NAME, RPM_RELEASE = "num_comps", "num-comps", "1"
CONTACT = "num_comps maintainers <maintainers@users.noreply.c-seed-6739804e.example>"
LICENCE = "MIT"
# ELF e_machine to the architecture's names in Debian and in rpm.
ARCHES = {62: ("amd64", "x86_64"), 3: ("i386", "i686"), 183: ("arm64", "aarch64")}


class Refusal(Exception):
    """Something this cannot vouch for; the message says what and why."""


def run(argv, cwd=None, env=None):
    """A tool's standard output, in the C locale; its failure is a Refusal."""
    env = dict(env or os.environ, LC_ALL="C")
    try:
        done = subprocess.run(argv, capture_output=True, text=True, env=env,
                              errors="surrogateescape", cwd=cwd)
    except OSError as e:
        raise Refusal(f"{argv[0]} cannot be run: {e.strerror}")
    if done.returncode:
        raise Refusal(f"{' '.join(argv[:2])} failed: {done.stderr.strip()}")
    return done.stdout


# ---------------------------------------------------------------- changelog

HEADING = re.compile(r"^## (\S+) \((\d{4}-\d\d-\d\d)(T\d\d:\d\d:\d\dZ)?\)$")


def read_changelog(text, version):
    """The releases in CHANGELOG.md, newest first, as (version, time, notes).

    A release is "## VERSION (YYYY-MM-DD)" or, for a second one on a day,
    "(YYYY-MM-DDTHH:MM:SSZ)", over notes that are "- " items and their
    indented continuation lines. Anything else is refused by name, since
    rpm would read a note line starting with "*" or "#" as a new entry or
    a comment and quietly cut the history short."""
    releases = []
    for line in text.split("\n"):
        heading = HEADING.match(line)
        if heading:
            day = heading.group(2) + (heading.group(3) or "T00:00:00Z")
            try:
                when = datetime.datetime.strptime(day, "%Y-%m-%dT%H:%M:%SZ")
            except ValueError:
                raise Refusal(f"CHANGELOG.md: {heading.group(1)} is dated {day}, which is no date")
            releases.append((heading.group(1), when.replace(tzinfo=datetime.timezone.utc), []))
        elif line.startswith("## "):
            raise Refusal(f'CHANGELOG.md: "{line}" is not "## VERSION (YYYY-MM-DD)"')
        elif releases and line.strip():
            if not (line.startswith("- ") or (line.startswith("  ") and line.strip()[0] not in "*#-")):
                raise Refusal(f'CHANGELOG.md: {releases[-1][0]} has the line "{line}", which is '
                              'neither a "- " note nor its continuation indented by two spaces')
            releases[-1][2].append(line)
    if not releases:
        raise Refusal('CHANGELOG.md has no entry "## VERSION (YYYY-MM-DD)"')
    if releases[0][0] != version:
        raise Refusal(f"CHANGELOG.md's newest entry is {releases[0][0]}, but project() says "
                      f"{version}: set the two together")
    for (newer, when, _), (older, before, _) in zip(releases, releases[1:]):
        if when <= before:
            raise Refusal(f"CHANGELOG.md: {newer} is not later than {older}, the entry below it")
    for release, _, notes in releases:
        if not notes:
            raise Refusal(f"CHANGELOG.md: {release} has no notes")
    return releases


def debian_changelog(releases):
    lines = []
    for version, when, notes in releases:
        lines += [f"{DEB_NAME} ({version}) unstable; urgency=medium", ""]
        lines += ["  " + re.sub(r"^- ", "* ", note) for note in notes]
        lines += ["", f" -- {CONTACT}  {when.strftime('%a, %d %b %Y %H:%M:%S')} +0000", ""]
    return "\n".join(lines)


def rpm_changelog(releases):
    entries = [f"* {when.strftime('%a %b %d %Y')} {CONTACT} - {version}-{RPM_RELEASE}\n"
               + "\n".join(notes) for version, when, notes in releases]
    return "\n\n".join(entries).replace("%", "%%") + "\n"


def epoch(environ, releases):
    """Every time in every artifact: the packager's SOURCE_DATE_EPOCH, else
    the newest release's, which a checkout and its source release share."""
    given = environ.get("SOURCE_DATE_EPOCH")
    if given is None:
        return int(releases[0][1].timestamp())
    # 4294967295 is the last second that an .rpm's 32-bit times can hold.
    # isdigit() alone also passes "²", which int() then cannot read.
    if not (given.isascii() and given.isdigit()) or int(given) > 4294967295:
        raise Refusal(f'SOURCE_DATE_EPOCH is "{given}": it must be a whole number of seconds '
                      "from 0 to 4294967295")
    return int(given)


# ---------------------------------------------------------------- link map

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
            # On arm64, GNU ld lists the branch stubs it made itself.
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


def file_kind(path):
    """archive, object, shared or script (a linker script such as libc.so)."""
    with open(path, "rb") as f:
        head = f.read(18)
    if head.startswith(b"!<arch>\n"):
        return "archive"
    if head.startswith(b"\x7fELF") and len(head) == 18:
        e_type = int.from_bytes(head[16:18], "little" if head[5] == 1 else "big")
        return {1: "object", 3: "shared"}.get(e_type, "other")
    return "script"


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
        else:
            raise Refusal(f"the link drew on {path}, which is neither an object, an archive nor "
                          "a shared library")
    return held, dynamic


# ---------------------------------------------------------------- dpkg

def dpkg_record(path, query):
    """What dpkg says of the file at `path`: its package, version and
    source, checked against the package's own MD5 sum. `query` runs
    dpkg-query with the arguments given and returns what it printed."""
    said = query(["--search", path]).strip().split("\n")
    owners = [line for line in said if not line.startswith(("diversion ", "local diversion"))]
    if len(said) != len(owners):
        raise Refusal(f"{path} is diverted: dpkg cannot vouch for it")
    packages = owners[0].rsplit(": ", 1)[0].split(", ") if owners else []
    if len(owners) != 1 or len(packages) != 1:
        raise Refusal(f"{path} is claimed by {len(packages)} packages, not one: {said}")
    package = packages[0]
    fields = query(["--show", "--showformat",
                    "${Package}\t${Architecture}\t${Version}\t${source:Package}\t${source:Version}",
                    package]).split("\t")
    md5sums = query(["--control-path", package, "md5sums"]).strip()
    if not md5sums:
        raise Refusal(f"{package} has no MD5 sums for dpkg to vouch for {path} with")
    with open(md5sums, encoding="utf-8", errors="surrogateescape") as f:
        sums = dict(reversed(line.split(None, 1)) for line in f.read().splitlines())
    with open(path, "rb") as f:
        actual = hashlib.md5(f.read()).hexdigest()
    if sums.get(path.lstrip("/")) != actual:
        raise Refusal(f"{path} is not the file that {package} installed (its MD5 sum differs)")
    keys = ("package", "arch", "version", "source", "source_version")
    return dict(zip(keys, fields), file=path)


def debian_path(path, query):
    """The path by which dpkg knows the file: on a merged /usr, /lib/x is
    /usr/lib/x, and the compiler names files through "..". """
    real = os.path.realpath(path)
    for candidate in (real, path, re.sub(r"^/usr(/lib|/bin)", r"\1", real)):
        try:
            query(["--search", candidate])
            return candidate
        except Refusal:
            continue
    raise Refusal(f"the binary holds {path}, which no Debian package owns: "
                  "only files that dpkg can vouch for are declared")


# ---------------------------------------------------------------- licences

def load_rows(text):
    return json.loads(text)["rows"]


def conclude(record, rows):
    """The reviewed row for a record: the first whose package and file
    patterns match. A row concludes for the whole library file, so it may
    name terms of parts this binary does not draw in: more, never less."""
    name = os.path.basename(record["file"])
    for row in rows:
        if fnmatch.fnmatch(record["package"], row["package"]) and any(
                fnmatch.fnmatch(name, pattern) for pattern in row["files"]):
            return row
    raise Refusal(f"no reviewed licence row for {record['file']} of {record['package']}: "
                  "add one to packaging/licences.json (CONTRIBUTING.md says how)")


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


def declare(records, rows):
    """Each record with its licence row, refusing terms that would ask for
    sources this project does not carry."""
    declared = []
    for record in records:
        row = conclude(record, rows)
        if binding(row["spdx"]):
            raise Refusal(f"the binary holds {record['file']} of {record['package']}, under "
                          f"{row['spdx']}: its source would have to travel with every copy, "
                          "which these packages do not do")
        declared.append(dict(record, spdx=row["spdx"], texts=row["texts"], library=row["library"]))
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


def static_built_using(declared):
    sources = sorted({(r["source"], r["source_version"]) for r in declared})
    return ", ".join(f"{source} (= {version})" for source, version in sources)


def notice(declared):
    """The notice that travels with every copy of the binary."""
    lines = [f"num_comps is under the {LICENCE} licence, in LICENSE. The linker",
             "copied parts of these libraries into its binary; each is under its own",
             "terms, whose texts travel with this notice:", ""]
    for r in sorted(declared, key=lambda r: (r["source"], r["file"])):
        held = f"{len(r['members'])} members of " if r["members"] else ""
        lines += [f"{r['library']}: {held}{os.path.basename(r['file'])},",
                  f"  from the Debian package {r['package']} {r['version']} (source {r['source']}),",
                  f"  under {r['spdx']}: {', '.join(r['texts'])}", ""]
    return "\n".join(lines)


def texts_of(declared):
    return sorted({text for r in declared for text in r["texts"]})


# ---------------------------------------------------------------- SBOM

def purl(namespace, record, distro):
    return (f"pkg:deb/{namespace}/{record['source']}@{record['source_version']}"
            f"?arch=source&distro={distro}")


def sbom(version, binary_sha256, declared, distro, timestamp, tools):
    """CycloneDX 1.6: num_comps as shipped, the distribution, and each
    source package the binary holds code of, with a component for each
    library file and that file's reviewed licence. Its serial number is
    made from its content, so one build gives one document."""
    namespace, os_ref = distro["purl_namespace"], f"os:{distro['id']}-{distro['version_id']}"
    name, email = re.match(r"(.+) <(.+)>$", CONTACT).groups()
    sources = {}
    for r in declared:
        sources.setdefault(purl(namespace, r, os_ref[3:]), []).append(r)
    doc = {
        "bomFormat": "CycloneDX", "specVersion": "1.6", "version": 1,
        "metadata": {
            "timestamp": datetime.datetime.fromtimestamp(timestamp, datetime.timezone.utc)
                                          .strftime("%Y-%m-%dT%H:%M:%SZ"),
            "tools": {"components": [{"type": "application", "name": n, "version": v}
                                     for n, v in tools]},
            "supplier": {"name": name, "contact": [{"email": email}]},
            "component": {"type": "application", "bom-ref": NAME, "name": NAME, "version": version,
                          "supplier": {"name": name},
                          "licenses": [{"expression": LICENCE, "acknowledgement": "declared"}],
                          "hashes": [{"alg": "SHA-256", "content": binary_sha256}]}},
        "components": [{"type": "operating-system", "bom-ref": os_ref, "name": distro["id"],
                        "version": distro["version_id"]}],
        "dependencies": []}
    for ref, records in sources.items():
        doc["components"].append({
            "type": "library", "bom-ref": ref, "name": records[0]["source"],
            "version": records[0]["source_version"], "purl": ref,
            "licenses": [{"expression": and_terms(r["spdx"] for r in records),
                          "acknowledgement": "concluded"}],
            "components": [{
                "type": "library", "name": r["library"],
                "licenses": [{"expression": r["spdx"], "acknowledgement": "concluded"}],
                "properties": [{"name": "num_comps:file", "value": r["file"]},
                               {"name": "num_comps:package", "value": r["package"]},
                               {"name": "num_comps:members", "value": str(len(r["members"]))}]}
                for r in records]})
    for root in (NAME, os_ref):
        doc["dependencies"].append({"ref": root, "dependsOn": list(sources)})
    doc["dependencies"] += [{"ref": ref, "dependsOn": []} for ref in sources]
    body = json.dumps(doc, indent=2, sort_keys=True)
    doc["serialNumber"] = f"urn:uuid:{uuid.uuid5(uuid.NAMESPACE_URL, body)}"
    return json.dumps(doc, indent=2, sort_keys=True) + "\n"


def os_release(text, table):
    """The distribution from os-release: ID, else the first of ID_LIKE that
    the table knows. Only Debian's family packages here."""
    fields = dict(re.findall(r'^([A-Z_]+)=["\']?(.*?)["\']?$', text, re.M))
    for candidate in [fields.get("ID", "")] + fields.get("ID_LIKE", "").split():
        if candidate in table:
            # A release without a number (testing, sid) goes by its code name.
            release = fields.get("VERSION_ID") or fields.get("VERSION_CODENAME")
            if not release:
                raise Refusal("os-release gives neither VERSION_ID nor VERSION_CODENAME, so "
                              "the packages' sources cannot be named")
            return {"id": fields.get("ID", candidate), "version_id": release,
                    "purl_namespace": table[candidate]}
    raise Refusal(f"os-release names {fields.get('ID')!r} (like {fields.get('ID_LIKE', 'none')!r}),"
                  " not Debian or a derivative: packages are made where dpkg knows the toolchain")


# ---------------------------------------------------------------- archives

def normalise(tree, when):
    """Directories and programs 0755, other files 0644, every time `when`,
    whatever the umask and clock said."""
    os.chmod(tree, 0o755)
    for top, dirs, files in os.walk(tree):
        for name in dirs + files:
            path = os.path.join(top, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                continue
            os.chmod(path, 0o755 if stat.S_ISDIR(mode) or mode & 0o100 else 0o644)
    for top, dirs, files in os.walk(tree, topdown=False):
        for name in dirs + files:
            os.utime(os.path.join(top, name), (when, when), follow_symlinks=False)
    os.utime(tree, (when, when))


def targz(tree, top, out):
    """The one tar recipe: `top` below `tree`, sorted by name, owned by root,
    modes and times as normalise() left them; gzip without name or time."""
    def entries(path):
        yield path
        if os.path.isdir(os.path.join(tree, path)) and not os.path.islink(os.path.join(tree, path)):
            for name in sorted(os.listdir(os.path.join(tree, path))):
                yield from entries(f"{path}/{name}")
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for path in entries(top):
            info = tar.gettarinfo(os.path.join(tree, path), arcname=path)
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            with open(os.path.join(tree, path), "rb") if info.isfile() else io.BytesIO() as f:
                tar.addfile(info, f if info.isfile() else None)
    with open(out, "wb") as f, gzip.GzipFile(fileobj=f, mode="wb", filename="", mtime=0) as z:
        z.write(data.getvalue())


def elf_arch(path):
    with open(path, "rb") as f:
        head = f.read(20)
    machine = int.from_bytes(head[18:20], "little" if head[5] == 1 else "big")
    if machine not in ARCHES:
        raise Refusal(f"{path} is for ELF machine {machine}, which has no package names here")
    return ARCHES[machine]


# ---------------------------------------------------------------- steps

def step_changelog(args):
    """When configuring: the history is checked, and its newest date given."""
    releases = read_changelog(open(args.file, encoding="utf-8").read(), args.version)
    print(releases[0][1].strftime("%Y-%m-%d"), end="")


def step_declare(args):
    """After the link: records.json and the notices, or the reason there are
    none in refused.txt, which install and packaging then stop on."""
    out = args.out
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    try:
        with open(args.map, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        loaded, members = map_inputs(text)
        given = {os.path.normpath(os.path.join(args.build_dir, p)) for p in contributors(text)}
        loaded = [os.path.normpath(os.path.join(args.build_dir, p)) for p in loaded]
        members = {os.path.normpath(os.path.join(args.build_dir, a)): m for a, m in members.items()}
        own = {os.path.normpath(line) for line in open(args.objects, encoding="utf-8",
                                                       errors="surrogateescape").read().splitlines()}
        for path in loaded:
            if re.search(r"\.ltrans\d*\.ltrans\.o$|\.lto\.o$|/lto-llvm-[^/]*\.o$", path):
                raise Refusal("the link used LTO, whose partitions the map cannot trace back to "
                              "their files: build without LTO")
            if not os.path.exists(path):
                raise Refusal(f"the link drew on {path}, which is gone: it cannot be traced")
        held, dynamic = held_files(loaded, members, own, {p: file_kind(p) for p in loaded}, given)
        if shutil.which("dpkg-query") is None:
            raise Refusal("dpkg-query is missing: only dpkg can say which packages supplied "
                          "the files linked into num_comps")

        def query(argv):
            return run(["dpkg-query"] + argv)
        records = []
        for path, taken in held:
            records.append(dict(dpkg_record(debian_path(path, query), query), members=taken))
        rows = load_rows(open(os.path.join(HERE, "licences.json"), encoding="utf-8").read())
        declared = declare(records, rows)
        distro = os_release(open(args.os_release, encoding="utf-8").read(),
                            json.load(open(os.path.join(HERE, "distributions.json"))))
    except Refusal as refusal:
        with open(os.path.join(out, "refused.txt"), "w", encoding="utf-8") as f:
            f.write(f"{refusal}\n")
        print(f"num_comps cannot be installed or packaged from this build: {refusal}",
              file=sys.stderr)
        return
    with open(os.path.join(out, "records.json"), "w", encoding="utf-8") as f:
        json.dump({"dynamic": dynamic, "os": distro, "declared": declared}, f, indent=2)
    docs = os.path.join(out, "doc")
    os.makedirs(docs)
    shutil.copyfile(os.path.join(args.source_dir, "LICENSES", f"{LICENCE}.txt"),
                    os.path.join(docs, "LICENSE"))
    if declared:
        with open(os.path.join(docs, "NOTICE"), "w", encoding="utf-8") as f:
            f.write(notice(declared))
        for text in texts_of(declared):
            shutil.copyfile(os.path.join(HERE, "licences", text), os.path.join(docs, text))



def control(version, arch, fields, installed_size, description):
    lines = [f"Package: {DEB_NAME}", f"Version: {version}", f"Architecture: {arch}",
             f"Maintainer: {CONTACT}", f"Installed-Size: {installed_size}"]
    lines += [f"{k}: {v}" for k, v in fields.items() if v]
    summary, body = description.split("\n", 1)
    body = body.strip("\n").replace("\n\n", "\n.\n").replace("\n", "\n ")
    lines += ["Section: utils", "Priority: optional", f"Description: {summary}", f" {body}"]
    return "\n".join(lines) + "\n"


def installed_size(tree):
    """dpkg-gencontrol's rule: each file's KiB rounded up, 1 a directory."""
    total = 0
    for top, dirs, files in os.walk(tree):
        total += len(dirs) + sum((os.lstat(os.path.join(top, f)).st_size + 1023) // 1024
                                 for f in files)
    return total + 1


def copy_tree(src, dst):
    shutil.copytree(src, dst, symlinks=True, dirs_exist_ok=True)


def step_packages(args):
    """The binary packages this host can make, from cpack's staged install."""
    records = json.load(open(args.records, encoding="utf-8"))
    releases = read_changelog(open(os.path.join(args.source_dir, "CHANGELOG.md"),
                                   encoding="utf-8").read(), args.version)
    when = epoch(os.environ, releases)
    # Everything is made in `work` and moved out only once all is made.
    stage, work = args.stage, args.work
    out = os.path.join(work, "out")
    binary = os.path.join(stage, args.bindir, NAME)
    deb_arch, rpm_arch = elf_arch(binary)
    description = open(os.path.join(HERE, "description.txt"), encoding="utf-8").read()
    declared = records["declared"]
    doc = os.path.join(stage, args.docdir)
    formats = {"deb": shutil.which("dpkg-deb"), "rpm": shutil.which("rpmbuild")}
    for fmt, tool in formats.items():
        if not tool:
            print(f"No .{fmt}: {'dpkg-deb' if fmt == 'deb' else 'rpmbuild'} is missing "
                  f"(Debian package {'dpkg' if fmt == 'deb' else 'rpm'})", file=sys.stderr)
    fields = {"Static-Built-Using": static_built_using(declared)}
    if records["dynamic"]:
        if not formats["deb"] or not shutil.which("dpkg-shlibdeps"):
            raise Refusal("a dynamically linked num_comps is packaged only where dpkg-shlibdeps "
                          "can work out what it needs (Debian package dpkg-dev)")
        fields["Depends"] = shlibdeps(binary, work)
    built = []
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(out)

    tgz_name = f"{NAME}-{args.version}-linux-{rpm_arch}"
    copy_tree(stage, os.path.join(work, "tgz", tgz_name))

    deb_tree = os.path.join(work, "deb")
    copy_tree(stage, os.path.join(deb_tree, "usr"))
    deb_doc = os.path.join(deb_tree, "usr", args.datarootdir, "doc", DEB_NAME)
    shutil.move(os.path.join(deb_tree, "usr", args.docdir), deb_doc)
    # Debian keeps num_comps's own licence in its copyright file.
    os.remove(os.path.join(deb_doc, "LICENSE"))
    with open(os.path.join(deb_doc, "copyright"), "w", encoding="utf-8") as f:
        f.write(debian_copyright(open(os.path.join(args.source_dir, "LICENSES", f"{LICENCE}.txt"),
                                      encoding="utf-8").read()))
    with open(os.path.join(deb_doc, "changelog.gz"), "wb") as f, \
            gzip.GzipFile(fileobj=f, mode="wb", filename="", mtime=0, compresslevel=9) as z:
        z.write(debian_changelog(releases).encode())
    overrides = os.path.join(deb_tree, "usr", args.datarootdir, "lintian", "overrides")
    os.makedirs(overrides)
    with open(os.path.join(overrides, DEB_NAME), "w", encoding="utf-8") as f:
        f.write(lintian_overrides(records["dynamic"], args.bindir))

    rpm_tree = os.path.join(work, "rpm")
    copy_tree(stage, os.path.join(rpm_tree, "usr"))
    licensedir = f"/usr/{args.datarootdir}/licenses/{NAME}"
    shutil.move(os.path.join(rpm_tree, "usr", args.docdir), rpm_tree + licensedir)
    if formats["deb"]:
        size = installed_size(deb_tree)
        os.makedirs(os.path.join(deb_tree, "DEBIAN"))
        sums = []
        for top, _, files in sorted(os.walk(os.path.join(deb_tree, "usr"))):
            for name in sorted(files):
                path = os.path.join(top, name)
                sums.append(f"{hashlib.md5(open(path, 'rb').read()).hexdigest()}  "
                            f"{os.path.relpath(path, deb_tree)}")
        with open(os.path.join(deb_tree, "DEBIAN", "md5sums"), "w", encoding="utf-8") as f:
            f.write("\n".join(sorted(sums, key=lambda s: s[34:])) + "\n")
        with open(os.path.join(deb_tree, "DEBIAN", "control"), "w", encoding="utf-8") as f:
            f.write(control(args.version, deb_arch, fields, size, description))
    # Last, once every tree is laid out: their modes and times, whatever
    # the umask and clock.
    normalise(work, when)

    tgz = os.path.join(out, tgz_name + ".tar.gz")
    targz(os.path.join(work, "tgz"), tgz_name, tgz)
    built.append(tgz)
    if formats["deb"]:
        deb = os.path.join(out, f"{DEB_NAME}_{args.version}_{deb_arch}.deb")
        # One xz thread: threaded xz writes other bytes.
        run(["dpkg-deb", "--root-owner-group", "--threads-max=1", "--build", deb_tree, deb],
            env=dict(os.environ, SOURCE_DATE_EPOCH=str(when), TMPDIR=work))
        built.append(deb)
    if formats["rpm"]:
        if "%" in work:
            raise Refusal(f"rpmbuild would expand the \"%\" in {work} as a macro: build the "
                          "packages in a directory whose path has none")
        files = sorted(os.path.relpath(os.path.join(top, f), rpm_tree)
                       for top, _, names in os.walk(rpm_tree) for f in names)
        recipe = rpm_recipe(args.version, and_terms([LICENCE] + [r["spdx"] for r in declared]),
                        records["dynamic"], description, rpm_changelog(releases),
                        ["/" + f for f in files], licensedir)
        recipe_file = os.path.join(work, "num_comps.rpmbuild")
        with open(recipe_file, "w", encoding="utf-8") as f:
            f.write(recipe)
        macros = []
        for macro in (f"_topdir {work}/rpmbuild", f"_rpmdir {work}", "_rpmfilename built.rpm",
                      f"_dbpath {work}/rpmdb", f"_tmppath {work}"):
            macros += ["--define", macro.replace("%", "%%")]
        # rpm keeps its files in `work`, and reads no builder's ~/.rpmmacros.
        run(["rpmbuild", "-bb", "--quiet", "--noclean", "--target", rpm_arch,
             "--buildroot", rpm_tree] + macros + [recipe_file],
            env=dict(os.environ, SOURCE_DATE_EPOCH=str(when), TMPDIR=work, HOME=work))
        rpm = os.path.join(out, f"{NAME}-{args.version}-{RPM_RELEASE}.{rpm_arch}.rpm")
        shutil.move(os.path.join(work, "built.rpm"), rpm)
        built.append(rpm)
    with open(binary, "rb") as f:
        binary_sha256 = hashlib.sha256(f.read()).hexdigest()
    tools = [("num_comps packaging", args.version)]
    sbom_file = os.path.join(out, f"{NAME}-{args.version}-{rpm_arch}.cdx.json")
    with open(sbom_file, "w", encoding="utf-8") as f:
        f.write(sbom(args.version, binary_sha256, declared, records["os"], when, tools))
    built.append(sbom_file)
    os.makedirs(args.out, exist_ok=True)
    for path in built:
        os.replace(path, os.path.join(args.out, os.path.basename(path)))
    for path in built:
        write_sha256(os.path.join(args.out, os.path.basename(path)))
        print(f"made {os.path.join(args.out, os.path.basename(path))}")


def write_sha256(path):
    """PATH.sha256, as sha256sum writes it, for `sha256sum -c`."""
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(path + ".sha256", "w", encoding="utf-8") as f:
        f.write(f"{digest}  {os.path.basename(path)}\n")


def shlibdeps(binary, work):
    """Depends for a dynamic binary, as dpkg-shlibdeps works it out. It
    wants a debian/control to read, which a one-line stub satisfies."""
    stub = os.path.join(work + ".shlibdeps", "debian")
    os.makedirs(stub, exist_ok=True)
    with open(os.path.join(stub, "control"), "w", encoding="utf-8") as f:
        f.write(f"Source: {DEB_NAME}\n\nPackage: {DEB_NAME}\nArchitecture: any\n")
    said = run(["dpkg-shlibdeps", "-O", binary], cwd=os.path.dirname(stub))
    shutil.rmtree(os.path.dirname(stub))
    depends = said.strip().partition("shlibs:Depends=")[2]
    if not depends:
        raise Refusal(f"dpkg-shlibdeps found no library that {binary} needs")
    return depends


def debian_copyright(licence_text):
    holder = re.search(r"Copyright \(c\) (.+)", licence_text).group(1)
    body = licence_text[licence_text.index("Permission"):].strip()
    body = body.replace("\n\n", "\n.\n").replace("\n", "\n ")
    return (f"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            f"Upstream-Name: {NAME}\nUpstream-Contact: {CONTACT}\n"
            "Comment: The code that the linker copied into num_comps, and its terms, are\n"
            " named in NOTICE, beside this file.\n\n"
            f"Files: *\nCopyright: {holder}\nComment: Expat is Debian's name for the MIT licence.\n"
            f"License: Expat\n {body}\n")


def lintian_overrides(dynamic, bindir):
    text = ("# dpkg defines Static-Built-Using (deb-control(5)), but Debian 12's\n"
            "# lintian does not know it yet.\n"
            f"{DEB_NAME}: unknown-field Static-Built-Using\n")
    if not dynamic:
        text += ("# A static PIE is an ELF file of type DYN with no interpreter and no\n"
                 "# DT_NEEDED entries: a program that needs no library, not a shared one.\n"
                 f"{DEB_NAME}: shared-library-lacks-prerequisites [usr/{bindir}/{NAME}]\n")
    return text


def rpm_recipe(version, licence, dynamic, description, changelog, files, licensedir):
    summary, body = description.split("\n", 1)
    listed = "\n".join(f"%license {f}" if f.startswith(licensedir) else f for f in files)
    return f"""\
# rpmbuild only wraps the tree laid out for it: nothing to build or install.
Name: {NAME}
Version: {version}
Release: {RPM_RELEASE}
Summary: {(summary[0].upper() + summary[1:]).replace('%', '%%')}
License: {licence}
# rpm reads what a dynamic binary needs from the binary itself; a static
# one needs nothing.
AutoReq: {'yes' if dynamic else 'no'}
Group: Applications/System
Packager: {CONTACT}
# The files go in as they are: no second strip, no debug package, no
# build-id links; and the same bytes from every build of one commit.
%global __os_install_post %{{nil}}
%global debug_package %{{nil}}
%global _build_id_links none
# The tree holds only what is listed; rpm's own check would read the build
# root's path unquoted, and so miss it when the path has a space.
%global __check_files %{{nil}}
%global use_source_date_epoch_as_buildtime 1
%global _buildhost reproducible

%description
{body.strip().replace('%', '%%')}

%files
%defattr(-,root,root,-)
%dir {licensedir}
{listed}

%changelog
{changelog}"""


def build_trees_only(path):
    """Whether the untracked directory `path` holds nothing but build trees."""
    if not os.path.isdir(path) or os.path.islink(path):
        return False
    if os.path.exists(os.path.join(path, "CMakeCache.txt")):
        return True
    names = os.listdir(path)
    return bool(names) and all(build_trees_only(os.path.join(path, n)) for n in names)


def step_source(args):
    """The source release: exactly the files of the commit HEAD names, from
    `git archive`; or, in an unpacked release without git, its files as
    they are. Either way packed by the one tar recipe, so both give the
    same bytes."""
    source = os.path.realpath(args.source_dir)
    releases = read_changelog(open(os.path.join(source, "CHANGELOG.md"), encoding="utf-8").read(),
                              args.version)
    when = epoch(os.environ, releases)
    name = f"{NAME}-{args.version}"
    out = os.path.join(args.out, name + ".tar.gz")
    # A release that fails leaves none behind: an older one beside the
    # build could be taken for it.
    for old in (out, out + ".sha256"):
        if os.path.exists(old):
            os.remove(old)
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, name)
    os.makedirs(tree)
    if os.path.exists(os.path.join(source, ".git")):
        # The builder's own git settings may not change the bytes: no line
        # ending conversion, whatever core.autocrlf says.
        git = ["git", "-C", source, "-c", "core.quotePath=false", "-c", "core.autocrlf=false",
               "-c", "core.eol=lf"]
        env = dict(os.environ, GIT_OPTIONAL_LOCKS="0")
        # An untracked directory comes as one entry; a build tree in it is
        # no part of the sources, whatever it is called.
        untracked = run(git + ["ls-files", "--others", "--exclude-standard", "--directory", "-z"],
                        env=env)
        changed = run(git + ["status", "--porcelain", "-z", "--untracked-files=no", "--no-renames"],
                      env=env)
        stray = [p for p in untracked.split("\0") if p and not build_trees_only(os.path.join(source, p))]
        stray += [p[3:] for p in changed.split("\0") if p[:2].strip()]
        if stray:
            raise Refusal("the source release is the commit HEAD names, but these files differ "
                          f"from it: {', '.join(stray)}. Commit them, or add them to .gitignore")
        archive = subprocess.run(git + ["archive", "--format=tar", "HEAD"], capture_output=True,
                                 check=True, env=env).stdout
        with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
            tar.extractall(tree, filter="tar") if hasattr(tarfile, "data_filter") \
                else tar.extractall(tree)
    else:
        build = os.path.realpath(args.build_dir)
        # Build trees, and the byte-code Python leaves beside a module it
        # imports, are none of the release.
        def ignore(top, names):
            return [n for n in names if os.path.realpath(os.path.join(top, n)) == build
                    or os.path.exists(os.path.join(top, n, "CMakeCache.txt"))
                    or n == "__pycache__"]
        shutil.copytree(source, tree, symlinks=True, ignore=ignore, dirs_exist_ok=True)
        # git keeps no empty directory, so neither does this: one that held
        # only a build tree goes.
        for top, dirs, files in os.walk(tree, topdown=False):
            if top != tree and not os.listdir(top):
                os.rmdir(top)
    normalise(work, when)
    targz(work, name, out)
    write_sha256(out)
    print(f"made {out}")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    steps = parser.add_subparsers(dest="step", required=True)
    p = steps.add_parser("changelog")
    p.add_argument("--file", required=True)
    p.add_argument("--version", required=True)
    p = steps.add_parser("declare")
    for option in ("--map", "--objects", "--build-dir", "--source-dir", "--out"):
        p.add_argument(option, required=True)
    p.add_argument("--os-release", default="/etc/os-release")
    p = steps.add_parser("packages")
    for option in ("--stage", "--records", "--work", "--out", "--source-dir", "--version",
                   "--bindir", "--docdir", "--datarootdir"):
        p.add_argument(option, required=True)
    p = steps.add_parser("source")
    for option in ("--source-dir", "--build-dir", "--version", "--work", "--out"):
        p.add_argument(option, required=True)
    args = parser.parse_args(argv)
    try:
        {"changelog": step_changelog, "declare": step_declare, "packages": step_packages,
         "source": step_source}[args.step](args)
    except Refusal as refusal:
        print(f"num_comps packaging: {refusal}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
