# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""Each declared file traced to the Debian package that installed it, as
dpkg vouches for it, and the distribution those packages come from."""
import hashlib
import json
import os
import re

from common import HERE, Refusal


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


def traced(declared, query):
    """Each declared file with what dpkg says of it: the path dpkg knows
    it by, its package, version and source package. `query` runs
    dpkg-query."""
    return [dict(r, **dpkg_record(debian_path(r["file"], query), query)) for r in declared]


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


def host_distro():
    """The distribution this host runs, from its os-release, for naming
    the packages that dpkg traces files to."""
    # Where os-release(5) says to look, in its order.
    found = [p for p in ("/etc/os-release", "/usr/lib/os-release") if os.path.exists(p)]
    if not found:
        raise Refusal("the host has no os-release, to name the distribution whose packages the "
                      "binary holds files of")
    with open(found[0], encoding="utf-8") as f, \
            open(os.path.join(HERE, "distributions.json"), encoding="utf-8") as table:
        return os_release(f.read(), json.load(table))


def purl(namespace, package, version, arch, distro):
    """A Debian package's package URL, as scanners match it: `arch` is
    "source" for a source package."""
    return f"pkg:deb/{namespace}/{package}@{version}?arch={arch}&distro={distro}"
