# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The `provenance` step: how a release was made, as an in-toto Statement
v1 with a SLSA Provenance v1 predicate. Its subjects are the files that
SHA256SUMS lists; it names the commit and the source release they were
built from, the steps that built them, and each Debian package, at its
exact version, that supplied the compiler or a file linked into a
binary."""
import glob
import json
import os
import re
import shutil

from common import CONTACT_EMAIL, NAME, Refusal, run
from dpkg import debian_path, dpkg_record, host_distro, purl

# The project's own type URIs, as tag URIs (RFC 4151) under its contact
# address, since it has no web site to name them by: the build type says
# what the parameters mean (docs/packaging.md, "Provenance").
BUILD_TYPE = f"tag:{CONTACT_EMAIL},2026:{NAME}/release/v1"
BUILDER = f"tag:{CONTACT_EMAIL},2026:{NAME}/packaging/release"
# The programs the compiler driver runs to make a binary, by the names it
# answers -print-prog-name for.
PROGRAMS = ("cc1plus", "as", "collect2", "ld")


def subjects(sums):
    """Each file SHA256SUMS lists, with its digest, in its order."""
    found = []
    for line in sums.splitlines():
        m = re.fullmatch(r"([0-9a-f]{64}) [ *]([^/]+)", line)
        if not m:
            raise Refusal(f"SHA256SUMS holds a line sha256sum does not write: {line!r}")
        found.append({"name": m.group(2), "digest": {"sha256": m.group(1)}})
    if not found:
        raise Refusal("SHA256SUMS lists no file")
    return found


def toolchain_files(compiler, ask, which=shutil.which):
    """The compiler and the programs it runs, by full path. `ask` runs
    a command and returns what it printed; `which` finds a program on
    PATH."""
    files = [compiler]
    for program in PROGRAMS:
        path = ask([compiler, f"-print-prog-name={program}"]).strip()
        # One the driver has none of its own of comes back by its bare
        # name, and it runs the one on PATH.
        if not os.path.isabs(path):
            path = which(path)
            if not path:
                raise Refusal(f"{compiler} runs {program}, which is not on PATH")
        files.append(path)
    return files


def packages(files, query):
    """The Debian packages that installed `files`, each once, in order:
    (package, architecture, version). `query` runs dpkg-query."""
    return sorted({(r["package"], r["arch"], r["version"])
                   for r in (dpkg_record(debian_path(f, query), query) for f in files)})


def statement(files, commit, check, source, steps, toolchain, distro):
    """The Statement: `files` from subjects(); `check` whether the tests
    ran; `source` the source release's name and SHA-256; `steps` the
    commands run, in order; `toolchain` from packages()."""
    distro_ref = f"{distro['id']}-{distro['version_id']}"
    name, digest = source
    doc = {
        "_type": "https://in-toto.io/Statement/v1",
        "subject": files,
        "predicateType": "https://slsa.dev/provenance/v1",
        "predicate": {
            "buildDefinition": {
                "buildType": BUILD_TYPE,
                "externalParameters": {"commit": commit, "check": check},
                "internalParameters": {"steps": steps},
                "resolvedDependencies": [
                    {"name": NAME, "digest": {"gitCommit": commit}},
                    {"name": name, "digest": {"sha256": digest}}] + [
                    {"name": package,
                     "uri": purl(distro["purl_namespace"], package, version, arch, distro_ref)}
                    for package, arch, version in toolchain]},
            "runDetails": {"builder": {"id": BUILDER}}}}
    return json.dumps(doc, indent=2) + "\n"


def tests_passed(build):
    """Whether ctest ran tests in the tree `build`, and all passed, as the
    log it leaves there says: some passed, and none failed."""
    logs = os.path.join(build, "Testing", "Temporary")
    try:
        with open(os.path.join(logs, "LastTest.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
    except FileNotFoundError:
        return False
    return ("\nTest Passed." in log and "\nTest Failed." not in log
            and not os.path.exists(os.path.join(logs, "LastTestsFailed.log")))


def step_provenance(args):
    """The Statement of a release, from its SHA256SUMS and the build trees
    that made its binaries."""
    with open(args.sums, encoding="utf-8") as f:
        files = subjects(f.read())
    digests = {s["name"]: s["digest"]["sha256"] for s in files}
    if args.source not in digests:
        raise Refusal(f"SHA256SUMS does not list the source release {args.source}")
    source = (args.source, digests[args.source])
    used = []
    for build in args.build_dir:
        # What the link drew on and the compiler, as install recorded them.
        found = glob.glob(os.path.join(glob.escape(build), "packaging", "declared-*",
                                       "records.json"))
        if len(found) != 1:
            raise Refusal(f"{build} holds {len(found)} installs' records, not one: release "
                          "builds one configuration in each tree")
        with open(found[0], encoding="utf-8") as f:
            records = json.load(f)
        used += [r["file"] for r in records["declared"]]
        used += toolchain_files(records["compiler"], run)
        # What the release records of its tests is what the trees show,
        # not what it was asked.
        passed = tests_passed(build)
        if passed != (args.check == "yes"):
            raise Refusal(f"the release was made with --check {args.check}, but ctest's log in "
                          f"{build} shows "
                          f"{'its tests passed' if passed else 'no passing run of its tests'}")
    toolchain = packages(used, lambda argv: run(["dpkg-query"] + argv))
    text = statement(files, args.commit, args.check == "yes", source, args.ran, toolchain,
                     host_distro())
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
