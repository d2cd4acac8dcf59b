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
    first, last = (datetime.datetime.fromtimestamp(s, datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%SZ") for s in (0, RPM_LAST_SECOND))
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
        seconds = when.timestamp()
        if not 0 <= seconds <= RPM_LAST_SECOND:
            edge = ("before", first, "first") if seconds < 0 else ("after", last, "last")
            raise Refusal(f"CHANGELOG.md: {release} is dated {edge[0]} {edge[1]}, the {edge[2]} "
                          f"second an .rpm's 32-bit times hold; they hold {first} to {last}")
        if not notes:
            raise Refusal(f"CHANGELOG.md: {release} has no notes")
    for (newer, when, _), (older, before, _) in zip(releases, releases[1:]):
        if when <= before:
            raise Refusal(f"CHANGELOG.md: {newer} is not later than {older}, the entry below it")
        if compare_versions(newer, older) <= 0:
            raise Refusal(f"CHANGELOG.md: {newer} is not a newer version than {older}, the entry "
                          "below it, in dpkg's order (dpkg --compare-versions)")
    return releases


def _order(char):
    """dpkg's weight of a character outside a run of digits: "~" before
    the end of the string, the end before letters, letters before the
    rest."""
    if char == "~":
        return -1
    if char in "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ":
        return ord(char)
    return ord(char) + 256


def _compare_part(a, b):
    """dpkg's verrevcmp: alternate runs of non-digits, compared character
    by character, and runs of digits, compared as numbers."""
    while a or b:
        a_text, a = re.match(r"([^0-9]*)(.*)", a, re.S).groups()
        b_text, b = re.match(r"([^0-9]*)(.*)", b, re.S).groups()
        for i in range(max(len(a_text), len(b_text))):
            a_weight = _order(a_text[i]) if i < len(a_text) else 0
            b_weight = _order(b_text[i]) if i < len(b_text) else 0
            if a_weight != b_weight:
                return -1 if a_weight < b_weight else 1
        a_digits, a = re.match(r"([0-9]*)(.*)", a, re.S).groups()
        b_digits, b = re.match(r"([0-9]*)(.*)", b, re.S).groups()
        if int(a_digits or 0) != int(b_digits or 0):
            return -1 if int(a_digits or 0) < int(b_digits or 0) else 1
    return 0


def compare_versions(a, b):
    """-1, 0 or 1 as the Debian version `a` sorts before, with or after
    `b`: by epoch (before the first ":"), then upstream version, then
    revision (after the last "-")."""
    parts = []
    for version in (a, b):
        epoch_text, colon, rest = version.partition(":")
        if not colon:
            epoch_text, rest = "0", version
        upstream, dash, revision = rest.rpartition("-")
        if not dash:
            upstream, revision = rest, ""
        parts.append((int(epoch_text) if epoch_text.isdigit() else 0, upstream, revision))
    (a_epoch, a_upstream, a_revision), (b_epoch, b_upstream, b_revision) = parts
    if a_epoch != b_epoch:
        return -1 if a_epoch < b_epoch else 1
    return _compare_part(a_upstream, b_upstream) or _compare_part(a_revision, b_revision)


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
