# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""What several steps share: the project's names, the refusal every step
stops with, running a tool, and the one recipe for the archives, so that
the binary tarball and the source release are packed alike."""
import gzip
import hashlib
import io
import os
import re
import stat
import subprocess
import tarfile

# The reviewed data the steps read (licences.json, the licence texts, the
# description) lies beside these modules.
HERE = os.path.dirname(os.path.abspath(__file__))
# The Debian package name may not hold "_"; rpm and the tarball keep it.
NAME, DEB_NAME, RPM_RELEASE = "num_comps", "num-comps", "1"
CONTACT = "num_comps maintainers <maintainers@users.noreply.c-seed-6739804e.example>"
CONTACT_NAME, CONTACT_EMAIL = re.fullmatch(r"(.+) <(.+)>", CONTACT).groups()
LICENCE = "MIT"


class Refusal(Exception):
    """Something this cannot vouch for; the message says what and why."""


def run(argv, cwd=None, env=None, pass_fds=()):
    """A tool's standard output, in the C locale; its failure is a Refusal.
    The descriptors in `pass_fds` stay open in it."""
    env = dict(env or os.environ, LC_ALL="C")
    try:
        done = subprocess.run(argv, capture_output=True, text=True, env=env,
                              errors="surrogateescape", cwd=cwd, pass_fds=pass_fds)
    except OSError as e:
        raise Refusal(f"{argv[0]} cannot be run: {e.strerror}")
    if done.returncode:
        raise Refusal(f"{' '.join(argv[:2])} failed: {done.stderr.strip()}")
    return done.stdout


def normalise(tree, when):
    """Directories and programs 0755, other files 0644, every time `when`,
    whatever the umask and clock said."""
    for top, dirs, files in os.walk(tree):
        for name in dirs + files:
            path = os.path.join(top, name)
            mode = os.lstat(path).st_mode
            if not stat.S_ISLNK(mode):
                os.chmod(path, 0o755 if stat.S_ISDIR(mode) or mode & 0o100 else 0o644)
            # Neither a chmod nor a utime changes the directory's own time.
            os.utime(path, (when, when), follow_symlinks=False)
    os.chmod(tree, 0o755)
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


def write_sha256(path):
    """PATH.sha256, as sha256sum writes it, for `sha256sum -c`."""
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(path + ".sha256", "w", encoding="utf-8") as f:
        f.write(f"{digest}  {os.path.basename(path)}\n")
