# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The `source` step: the source release, from the commit HEAD names or
from an unpacked release, packed by the one tar recipe."""
import io
import os
import shutil
import subprocess
import tarfile

from changelog import epoch, read_changelog
from common import NAME, Refusal, normalise, run, targz, write_sha256


def build_trees_only(path):
    """Whether the untracked directory `path` holds nothing but build trees."""
    if not os.path.isdir(path) or os.path.islink(path):
        return False
    if os.path.exists(os.path.join(path, "CMakeCache.txt")):
        return True
    names = os.listdir(path)
    return bool(names) and all(build_trees_only(os.path.join(path, n)) for n in names)


def source_name(version):
    """The source release's file name."""
    return f"{NAME}-{version}.tar.gz"


def step_source(args):
    """The source release: exactly the files of the commit HEAD names, from
    `git archive`; or, in an unpacked release without git, its files as
    they are. Either way packed by the one tar recipe, so both give the
    same bytes."""
    source = os.path.realpath(args.source_dir)
    # The tarball holds one directory, named as the tarball is.
    tarball = source_name(args.version)
    name = tarball.removesuffix(".tar.gz")
    out = os.path.join(args.out, tarball)
    # A release that fails, at any check, leaves none behind: an older one
    # beside the build could be taken for it.
    for old in (out, out + ".sha256"):
        if os.path.exists(old):
            os.remove(old)
    releases = read_changelog(open(os.path.join(source, "CHANGELOG.md"), encoding="utf-8").read(),
                              args.version)
    when = epoch(os.environ, releases)
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, name)
    os.makedirs(tree)
    if os.path.exists(os.path.join(source, ".git")):
        # The builder's own git settings may not change the bytes: no line
        # ending conversion, whatever core.autocrlf says, and no attributes
        # but the commit's .gitattributes (neither the user's nor the
        # system's file; the repository's own is refused below), which
        # could convert or leave out files of a tree that git calls clean.
        git = ["git", "-C", source, "-c", "core.quotePath=false", "-c", "core.autocrlf=false",
               "-c", "core.eol=lf", "-c", "core.attributesFile=/dev/null"]
        env = dict(os.environ, GIT_OPTIONAL_LOCKS="0", GIT_ATTR_NOSYSTEM="1")
        info = os.path.join(source, run(git + ["rev-parse", "--git-path", "info/attributes"],
                                        env=env).strip())
        if os.path.exists(info) and open(info, "rb").read().strip():
            raise Refusal(f"{info} sets attributes that would change the release's files "
                          "from the commit's: empty it, or release from a clone")
        # An untracked directory comes as one entry; a build tree in it is
        # no part of the sources, whatever it is called. One that holds no
        # file, however deep, is none either: git would track nothing of it.
        untracked = run(git + ["ls-files", "--others", "--exclude-standard", "--directory",
                               "--no-empty-directory", "-z"], env=env)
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
