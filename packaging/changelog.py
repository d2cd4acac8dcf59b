# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The history: CHANGELOG.md read and checked, dpkg's order of versions,
the history in Debian's and rpm's forms, and the one time (the epoch)
every artifact carries."""
import datetime
import re

from common import CONTACT, DEB_NAME, RPM_RELEASE, Refusal


HEADING = re.compile(r"^## (\S+) \((\d{4}-\d\d-\d\d)(T\d\d:\d\d:\d\dZ)?\)$")
# The last second that an .rpm's 32-bit times can hold.
RPM_LAST_SECOND = 4294967295
# A Debian version as dpkg accepts it: an optional epoch of digits; an
# upstream version that starts with a digit and holds a hyphen only when
# a revision follows its last one; a revision without hyphens.
DPKG_VERSION = re.compile(r"([0-9]+:)?[0-9]([A-Za-z0-9.+~-]*-[A-Za-z0-9.+~]+|[A-Za-z0-9.+~]*)")


def read_changelog(text, version):
    """The releases in CHANGELOG.md, newest first, as (version, time, notes).

    The rules it keeps are stated once, in CHANGELOG.md's own header;
    whatever breaks one is refused naming the line or entry to fix, since
    rpm and dpkg would otherwise misread the history quietly."""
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
    seen = set()
    for release, when, notes in releases:
        if not DPKG_VERSION.fullmatch(release):
            raise Refusal(f"CHANGELOG.md: {release} is no version dpkg accepts (dpkg "
                          "--validate-version): [EPOCH:]UPSTREAM[-REVISION], UPSTREAM starting "
                          "with a digit, of letters, digits and .+~- (- only with a revision), "
                          "REVISION not empty, of letters, digits and .+~")
        if release in seen:
            raise Refusal(f"CHANGELOG.md: {release} appears twice; a version is released once")
        seen.add(release)
        # An .rpm's times are unsigned 32-bit counts of seconds from 1970:
        # an earlier date would wrap round to one near 2106.
        if not 0 <= when.timestamp() <= RPM_LAST_SECOND:
            raise Refusal(f"CHANGELOG.md: {release} is dated {when.isoformat()[:19]}Z, outside "
                          "the times an .rpm's 32-bit fields hold: 1970-01-01T00:00:00Z to "
                          "2106-02-07T06:28:15Z")
        if not notes:
            raise Refusal(f"CHANGELOG.md: {release} has no notes")
    for (newer, when, _), (older, before, _) in zip(releases, releases[1:]):
        if when <= before:
            raise Refusal(f"CHANGELOG.md: {newer} is not later than {older}, the entry below it")
        if version_key(newer) <= version_key(older):
            raise Refusal(f"CHANGELOG.md: {newer} is not a newer version than {older}, the entry "
                          "below it, in dpkg's order (dpkg --compare-versions)")
    return releases


def _runs(part):
    """A part of a Debian version as dpkg compares it (verrevcmp): each run
    of non-digits by its characters' weights ("~" before the end, the end
    before letters, letters before the rest), then the run of digits after
    it as a number; what the end weighs, once, last."""
    runs = [([-1 if c == "~" else ord(c) if c.isalpha() else ord(c) + 256 for c in text] + [0],
             int(digits or 0)) for text, digits in re.findall(r"(\D*)(\d*)", part)]
    while runs and runs[-1] == ([0], 0):
        runs.pop()
    return runs + [([0], 0)]


def version_key(version):
    """What sorts Debian versions in dpkg's order (dpkg --compare-versions):
    by epoch (before the first ":"), upstream version, then revision (after
    the last "-"). `version` is one that DPKG_VERSION takes."""
    epoch_text, colon, rest = version.partition(":")
    if not colon:
        epoch_text, rest = "0", version
    upstream, dash, revision = rest.rpartition("-")
    if not dash:
        upstream, revision = rest, ""
    return int(epoch_text), _runs(upstream), _runs(revision)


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
    # isdigit() alone also passes "²", which int() then cannot read.
    if not (given.isascii() and given.isdigit()) or int(given) > RPM_LAST_SECOND:
        raise Refusal(f'SOURCE_DATE_EPOCH is "{given}": it must be a whole number of seconds '
                      f"from 0 to {RPM_LAST_SECOND}")
    return int(given)


def step_changelog(args):
    """When configuring: the history is checked, and its newest date given."""
    releases = read_changelog(open(args.file, encoding="utf-8").read(), args.version)
    print(releases[0][1].strftime("%Y-%m-%d"), end="")
