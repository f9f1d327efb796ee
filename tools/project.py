"""What the project's own files say of a release: the version, which lives in
CMakeLists.txt only, and the changelog's entries."""

import os
import re

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# `## [1.1.0] - 2026-12-25`, as Keep a Changelog writes a release.
RELEASE = re.compile(r"^## \[(\d+\.\d+\.\d+)\] - (\d{4}-\d{2}-\d{2})$", re.M)


def version(repo=REPO):
    """The version of CMakeLists.txt's project()."""
    with open(os.path.join(repo, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"^project\(\w+ VERSION (\d+\.\d+\.\d+)\b", f.read(), re.M)
    if not found:
        raise ValueError("CMakeLists.txt gives its project no VERSION")
    return found.group(1)


def changelog_top(repo=REPO):
    """The changelog's newest release: (version, date)."""
    with open(os.path.join(repo, "CHANGELOG.md"), encoding="utf-8") as f:
        found = RELEASE.search(f.read())
    if not found:
        raise ValueError("CHANGELOG.md has no release entry")
    return found.group(1), found.group(2)


def manual_version(repo=REPO):
    """The version that the manual page's title line names."""
    with open(os.path.join(repo, "docs", "discgraft.1"), encoding="utf-8") as f:
        found = re.search(r'^\.TH .* "Discgraft (\S+)"', f.read(), re.M)
    if not found:
        raise ValueError("docs/discgraft.1 names no version in its .TH line")
    return found.group(1)
