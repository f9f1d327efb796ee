#!/usr/bin/python3
"""Writes the seed corpus of the catalogue fuzz target: small images made
with the project's image writer, cut after their directories (the scan reads
nothing beyond them), so that each seed stays a few tens of kilobytes.

    make_corpus.py [OUTPUT_DIR]      (default: fuzz/corpus)
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

from isowriter import SECTOR, Dir, File, Image, Link, dir_chain, nm_entry  # noqa: E402

# Bytes kept past the end of the last directory.
SLACK = 64


def data(size, seed):
    return bytes((seed * 31 + i * 7) & 0xFF for i in range(size))


def game_tree():
    return Dir("", [
        File("SYSTEM.CNF", b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n"),
        File("SLUS_123.45", data(300, 1)),
        Dir("DATA", [File("A.BIN", data(10, 2)), File("B.BIN", data(20, 3)),
                     Dir("SUB", [File("C.BIN", data(5, 4))])]),
        Dir("MOVIES", [File("INTRO.PSS", data(40, 5))]),
        File("README.", data(3, 6)),
    ])


def many_files(count):
    return Dir("", [Dir("BIG", [File("F%04d.BIN" % i, data(1, i)) for i in range(count)]),
                    File("Z.ELF", data(8, 9))])


def exact_fill():
    names = ["E%02d.BIN" % i for i in range(30)]
    return Dir("", [Dir("FULL", [File(n, data(2, i)) for i, n in enumerate(names)],
                        exact_fill=True), File("AFTER.BIN", data(2, 1))], exact_fill=True)


def placements():
    return Dir("", [
        Dir("EARLY", [File("E.BIN", data(4, 1))], placement="before_root"),
        Dir("MIDDLE", [File("M.BIN", data(4, 2))]),
        Dir("LATE", [File("L.BIN", data(4, 3))], placement="after_data",
            in_path_table=False),
    ])


def loops():
    root = Dir("")
    inner = Dir("INNER", [File("I.BIN", data(4, 1))])
    loop = Dir("LOOP", [File("A.BIN", data(4, 2)), inner])
    loop.add(Link("AGAIN", target=loop))
    inner.add(Link("ROOT", target=root), Link("UP", target=loop))
    root.add(loop, Link("NOTDIR", extent=30, flags=0), Link("GONE", extent=100000))
    return root


def deep(levels):
    top, _ = dir_chain(["L%02d" % i for i in range(levels)], [File("LEAF.BIN", data(4, 1))])
    return Dir("", [top])


def rock_ridge():
    def named(name, size, seed):
        return File(name.upper(), data(size, seed), system_use=nm_entry(name))
    return Dir("", [named("slus_123.45", 6, 1), named("system.cnf", 5, 2),
                    Dir("DATA", [named("odd.bn", 3, 3)], system_use=nm_entry("data"))])


def odd_identifiers():
    return Dir("", [
        File("NOVERSION", data(2, 1), identifier=b"NOVERSION"),
        File("TWO;;", data(2, 2), identifier=b"TWO;;1"),
        File("DOT", data(2, 3), identifier=b".;1"),
        File("EMPTY", data(2, 4), identifier=b";1"),
        File("HIGH", data(2, 5), identifier=bytes(range(0xE0, 0xF0))),
        Dir("D", [File("X", data(1, 6))], identifier=b"\x02DIR"),
    ])


SEEDS = [
    ("game-bfs", lambda: Image(game_tree())),
    ("game-dfs", lambda: Image(game_tree(), layout="dfs")),
    ("game-optional-tables", lambda: Image(game_tree(), optional_l_table=True,
                                           optional_m_table=True, versions=False)),
    ("many-files", lambda: Image(many_files(120))),
    ("exact-fill", lambda: Image(exact_fill())),
    ("placements", lambda: Image(placements(), layout="dfs")),
    ("loops", lambda: Image(loops())),
    ("deep", lambda: Image(deep(24))),
    ("rock-ridge", lambda: Image(rock_ridge(), sp_marker=True)),
    ("odd-identifiers", lambda: Image(odd_identifiers())),
    ("not-playstation", lambda: Image(game_tree(), system_id="PLAYSTATIOM")),
    ("empty", lambda: Image(Dir(""))),
]


def directory_end(image):
    """One past the last byte the scan can read: the descriptors, path tables
    and directories (Links with raw extents excluded)."""
    end = (16 + 2) * SECTOR
    for d in image.directories():
        end = max(end, d.sector * SECTOR + d.length)
    return end


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(HERE, "corpus")
    os.makedirs(out, exist_ok=True)
    for name, make in SEEDS:
        image = make().layout()
        image.truncate = directory_end(image) + SLACK
        image.write(os.path.join(out, name + ".iso"))
    # A directory area cut short: the image ends inside the root.
    image = Image(game_tree()).layout()
    image.truncate = image.root.sector * SECTOR + 100
    image.write(os.path.join(out, "cut-in-root.iso"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
