# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The `packages` and `names` steps: the staged install laid out as a
.tar.gz, a .deb and an .rpm, with their metadata, and the SBOM."""
import functools
import glob
import gzip
import hashlib
import json
import os
import re
import shutil
import sys

from changelog import debian_changelog, epoch, read_changelog, rpm_changelog
from common import (CONTACT, DEB_NAME, HERE, LICENCE, NAME, RPM_RELEASE, Refusal, normalise,
                    run, targz, write_sha256)
from declare import and_terms
from dpkg import host_distro, traced
from sbom import sbom
from source import source_name


def release_arches(text):
    """cmake/arches.txt's rows, in its order, as {(ELF e_machine, byte
    order): (Debian's name, rpm's name)}."""
    arches = {}
    for line in text.splitlines():
        if line.strip() and not line.startswith("#"):
            rpm, deb, _, machine, order = line.split()[:5]
            arches[int(machine), order] = (deb, rpm)
    return arches


# Keyed by ELF machine and byte order, since the machine alone does not
# say (cmake/arches.txt).
ARCHES = release_arches(open(os.path.join(HERE, os.pardir, "cmake", "arches.txt"),
                             encoding="utf-8").read())


def elf_arch(path):
    """The binary's architecture, by Debian's name and rpm's, read from its
    ELF header; one that no row of cmake/arches.txt holds is refused."""
    with open(path, "rb") as f:
        head = f.read(20)
    order = "little" if head[5] == 1 else "big"
    machine = int.from_bytes(head[18:20], order)
    if (machine, order) not in ARCHES:
        raise Refusal(f"{path} is for {order}-endian ELF machine {machine}, which no row of "
                      "cmake/arches.txt holds, and so has no package names")
    return ARCHES[machine, order]


def static_built_using(declared):
    sources = sorted({(r["source"], r["source_version"]) for r in declared})
    return ", ".join(f"{source} (= {version})" for source, version in sources)


def control(version, arch, built_using, description, installed_size):
    """The .deb's control file; dpkg refuses an empty field, so an empty
    Static-Built-Using is left out."""
    lines = [f"Package: {DEB_NAME}", f"Version: {version}", f"Architecture: {arch}",
             f"Maintainer: {CONTACT}", f"Installed-Size: {installed_size}"]
    lines += [f"Static-Built-Using: {built_using}"] if built_using else []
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


def artifact_names(version, deb_arch, rpm_arch):
    """The files `packages` makes, in the order it makes them: .tar.gz,
    .deb, .rpm and SBOM."""
    return {"tgz": f"{NAME}-{version}-linux-{rpm_arch}.tar.gz",
            "deb": f"{DEB_NAME}_{version}_{deb_arch}.deb",
            "rpm": f"{NAME}-{version}-{RPM_RELEASE}.{rpm_arch}.rpm",
            "sbom": f"{NAME}-{version}-{rpm_arch}.cdx.json"}


def step_names(args):
    """The files `packages` makes, a line each, "FORMAT NAME": of the
    binary given, or else of every release architecture, then the source
    release that `source` makes."""
    arches = [elf_arch(args.binary)] if args.binary else ARCHES.values()
    for deb_arch, rpm_arch in arches:
        for fmt, name in artifact_names(args.version, deb_arch, rpm_arch).items():
            print(fmt, name)
    if not args.binary:
        print("source", source_name(args.version))


def remove_packages(out, version):
    """Every package of `version` in `out`, of any architecture, with its
    .sha256: one left from an earlier run could be taken for this one's.
    The source release is not among them."""
    for pattern in artifact_names(glob.escape(version), "*", "*").values():
        for path in glob.glob(os.path.join(glob.escape(out), pattern)):
            for made in (path, path + ".sha256"):
                if os.path.exists(made):
                    os.remove(made)


def step_packages(args):
    """The binary packages this host can make, from a staged install of
    the build."""
    # First, so that a run stopped by any check leaves none behind.
    remove_packages(args.out, args.version)
    releases = read_changelog(open(os.path.join(args.source_dir, "CHANGELOG.md"),
                                   encoding="utf-8").read(), args.version)
    when = epoch(os.environ, releases)
    # Installing declares what the binary holds, and checks that it runs.
    stage, work = args.stage, args.work
    shutil.rmtree(stage, ignore_errors=True)
    env = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
    run([args.cmake, "--install", args.build_dir, "--config", args.config, "--component",
         "program", "--strip", "--prefix", stage], env=env)
    with open(args.records, encoding="utf-8") as f:
        records = json.load(f)
    # The packages name the Debian packages whose files the binary holds
    # code of, which only dpkg can vouch for.
    if shutil.which("dpkg-query") is None:
        raise Refusal("dpkg-query is missing: the packages name the Debian package of each file "
                      "the binary holds code of, which only dpkg can say")
    distro = host_distro()
    declared = traced(records["declared"], lambda argv: run(["dpkg-query"] + argv))
    binary = os.path.join(stage, args.bindir, NAME)
    deb_arch, rpm_arch = elf_arch(binary)
    names = artifact_names(args.version, deb_arch, rpm_arch)
    description = open(os.path.join(HERE, "description.txt"), encoding="utf-8").read()
    layout = (args.bindir, args.docdir, args.datarootdir)
    # Everything is made in `work` and moved out only once all is made.
    shutil.rmtree(work, ignore_errors=True)
    built = [make_tgz(stage, work, names["tgz"], when)]
    if shutil.which("dpkg-deb"):
        licence = open(os.path.join(args.source_dir, "LICENSES", f"{LICENCE}.txt"),
                       encoding="utf-8").read()
        control_of = functools.partial(control, args.version, deb_arch,
                                       static_built_using(declared), description)
        built.append(make_deb(stage, work, names["deb"], layout, when, control_of,
                              debian_copyright(licence), debian_changelog(releases)))
    else:
        print("No .deb: dpkg-deb is missing (Debian package dpkg)", file=sys.stderr)
    if shutil.which("rpmbuild"):
        recipe = functools.partial(rpm_recipe, args.version, and_terms(
            [LICENCE] + [r["spdx"] for r in declared]), description, rpm_changelog(releases))
        built.append(make_rpm(stage, work, names["rpm"], layout, when, rpm_arch, recipe))
    else:
        print("No .rpm: rpmbuild is missing (Debian package rpm)", file=sys.stderr)
    with open(binary, "rb") as f:
        binary_sha256 = hashlib.sha256(f.read()).hexdigest()
    built.append(os.path.join(work, names["sbom"]))
    with open(built[-1], "w", encoding="utf-8") as f:
        f.write(sbom(args.version, binary_sha256, declared, distro, when))
    os.makedirs(args.out, exist_ok=True)
    for path in built:
        os.replace(path, os.path.join(args.out, os.path.basename(path)))
    for path in built:
        write_sha256(os.path.join(args.out, os.path.basename(path)))
        print(f"made {os.path.join(args.out, os.path.basename(path))}")


def make_tgz(stage, work, name, when):
    """The .tar.gz `name` in `work`: the stage in one directory, named as
    the tarball is."""
    top = name.removesuffix(".tar.gz")
    shutil.copytree(stage, os.path.join(work, "tgz", top), symlinks=True)
    normalise(os.path.join(work, "tgz"), when)
    targz(os.path.join(work, "tgz"), top, os.path.join(work, name))
    return os.path.join(work, name)


def make_deb(stage, work, name, layout, when, control_of, copyright_text, changelog_text):
    """The .deb `name` in `work`: the stage under /usr, its documents
    where Debian keeps them, and the control file control_of(its
    Installed-Size)."""
    bindir, docdir, datarootdir = layout
    tree = os.path.join(work, "deb")
    shutil.copytree(stage, os.path.join(tree, "usr"), symlinks=True)
    doc = os.path.join(tree, "usr", datarootdir, "doc", DEB_NAME)
    shutil.move(os.path.join(tree, "usr", docdir), doc)
    # Debian keeps num_comps's own licence in its copyright file.
    os.remove(os.path.join(doc, "LICENSE"))
    with open(os.path.join(doc, "copyright"), "w", encoding="utf-8") as f:
        f.write(copyright_text)
    with open(os.path.join(doc, "changelog.gz"), "wb") as f, \
            gzip.GzipFile(fileobj=f, mode="wb", filename="", mtime=0, compresslevel=9) as z:
        z.write(changelog_text.encode())
    overrides = os.path.join(tree, "usr", datarootdir, "lintian", "overrides")
    os.makedirs(overrides)
    with open(os.path.join(overrides, DEB_NAME), "w", encoding="utf-8") as f:
        f.write(lintian_overrides(bindir))
    size = installed_size(tree)
    os.makedirs(os.path.join(tree, "DEBIAN"))
    sums = []
    for top, _, files in os.walk(os.path.join(tree, "usr")):
        for file in files:
            path = os.path.join(top, file)
            with open(path, "rb") as f:
                sums.append((os.path.relpath(path, tree), hashlib.md5(f.read()).hexdigest()))
    with open(os.path.join(tree, "DEBIAN", "md5sums"), "w", encoding="utf-8") as f:
        f.write("".join(f"{digest}  {path}\n" for path, digest in sorted(sums)))
    with open(os.path.join(tree, "DEBIAN", "control"), "w", encoding="utf-8") as f:
        f.write(control_of(size))
    normalise(tree, when)
    # One xz thread: threaded xz writes other bytes. Asked in the
    # environment, which a dpkg-deb older than --threads-max (1.21.9)
    # ignores rather than refusing.
    run(["dpkg-deb", "--root-owner-group", "--build", tree, os.path.join(work, name)],
        env=dict(os.environ, SOURCE_DATE_EPOCH=str(when), TMPDIR=work, DPKG_DEB_THREADS_MAX="1"))
    return os.path.join(work, name)


def make_rpm(stage, work, name, layout, when, arch, recipe):
    """The .rpm `name` in `work`: the stage under /usr, its documents as
    licences, wrapped by rpmbuild from recipe(files, licensedir)."""
    _, docdir, datarootdir = layout
    if "%" in work:
        raise Refusal(f"rpmbuild would expand the \"%\" in {work} as a macro: build the "
                      "packages in a directory whose path has none")
    tree = os.path.join(work, "rpm")
    shutil.copytree(stage, os.path.join(tree, "usr"), symlinks=True)
    licensedir = f"/usr/{datarootdir}/licenses/{NAME}"
    shutil.move(os.path.join(tree, "usr", docdir), tree + licensedir)
    normalise(tree, when)
    files = sorted("/" + os.path.relpath(os.path.join(top, f), tree)
                   for top, _, found in os.walk(tree) for f in found)
    recipe_file = os.path.join(work, "num_comps.rpmbuild")
    with open(recipe_file, "w", encoding="utf-8") as f:
        f.write(recipe(files, licensedir))
    # rpm keeps its files in `work`, and reads no builder's ~/.rpmmacros.
    # Since 4.20 it runs a script even for a recipe with nothing to
    # build (%mkbuilddir, which makes %{builddir}): from a file in
    # %{_tmppath}, named on a command line that rpm splits at spaces,
    # and with %{builddir} in single quotes. So it reaches `work`
    # through a descriptor, as /dev/fd/N: a path with neither in it.
    fd = os.open(work, os.O_RDONLY | os.O_DIRECTORY)
    here = f"/dev/fd/{fd}"
    macros = []
    for macro in (f"_topdir {here}/rpmbuild", f"_rpmdir {here}", "_rpmfilename built.rpm",
                  f"_dbpath {here}/rpmdb", f"_tmppath {here}"):
        macros += ["--define", macro]
    try:
        run(["rpmbuild", "-bb", "--quiet", "--noclean", "--target", arch,
             "--buildroot", tree] + macros + [recipe_file],
            env=dict(os.environ, SOURCE_DATE_EPOCH=str(when), TMPDIR=work, HOME=work),
            pass_fds=(fd,))
    finally:
        os.close(fd)
    os.replace(os.path.join(work, "built.rpm"), os.path.join(work, name))
    return os.path.join(work, name)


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


def lintian_overrides(bindir):
    # lintian shows the comment above an override with the tag it hides.
    return ("# dpkg defines Static-Built-Using (deb-control(5)), but Debian 12's\n"
            "# lintian does not know it yet.\n"
            f"{DEB_NAME}: unknown-field Static-Built-Using\n"
            "# A static PIE is an ELF file of type DYN with no interpreter and no\n"
            "# DT_NEEDED entries: a program that needs no library, not a shared one,\n"
            "# which Debian 12's and 13's lintian take it for.\n"
            f"{DEB_NAME}: shared-library-lacks-prerequisites [usr/{bindir}/{NAME}]\n"
            "# Later lintian sees it as the static program it is, on purpose: it needs\n"
            "# nothing from the system it runs on, and starts with no loader. Each\n"
            "# lintian finds the other's override unused.\n"
            f"{DEB_NAME}: statically-linked-binary [usr/{bindir}/{NAME}]\n")


def rpm_recipe(version, licence, description, changelog, files, licensedir):
    summary, body = description.split("\n", 1)
    listed = "\n".join(f"%license {f}" if f.startswith(licensedir) else f for f in files)
    return f"""\
# rpmbuild only wraps the tree laid out for it: nothing to build or install.
Name: {NAME}
Version: {version}
Release: {RPM_RELEASE}
Summary: {(summary[0].upper() + summary[1:]).replace('%', '%%')}
License: {licence}
# The static PIE needs nothing of the system it runs on.
AutoReq: no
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
