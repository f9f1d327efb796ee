#!/usr/bin/python3
"""Writes the seed corpus of the catalogue fuzz target: small images made
with the project's image writer, cut after their directories (the scan reads
nothing beyond them), so that each seed stays a few tens of kilobytes. With
--targets, the seeds of the other fuzz targets too, in fuzz/seeds/TARGET:
raw forms of those images, Joliet and UDF images of genisoimage (when it is
there), cue sheets and names.

    make_corpus.py [--targets] [OUTPUT_DIR]      (default: fuzz/corpus)
"""

import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

from isowriter import SECTOR, Dir, File, Image, Link, dir_chain, nm_entry  # noqa: E402
import rawimage  # noqa: E402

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


def dual_layer():
    """Layer 0's image with layer 1's volume after it, whose sector numbers
    count from 16 sectors before its descriptor."""
    layer0 = Image(Dir("", [File("A.BIN", data(3000, 1))]), tail_sectors=16).layout()
    base = layer0.total_sectors - 16
    layer1 = Image(Dir("", [File("SYSTEM.CNF", b"cnf"),
                            Dir("DATA1", [File("L1.BIN", data(50, 2))])])).layout()
    with tempfile.TemporaryDirectory() as folder:
        layer0.write(os.path.join(folder, "l0.iso"))
        layer1.write(os.path.join(folder, "l1.iso"))
        image = read(os.path.join(folder, "l0.iso"))[:(base + 16) * SECTOR]
        body = read(os.path.join(folder, "l1.iso"))[16 * SECTOR:]
    return image + body[:directory_end(layer1) - 16 * SECTOR + SLACK]


def multi_extent():
    return Image(Dir("", [Link("BIG.BIN;1", extent=40, length=4096, flags=0x80),
                          Link("BIG.BIN;1", extent=60, length=3000, flags=0x80),
                          Link("BIG.BIN;1", extent=70, length=10, flags=0),
                          File("Z.BIN", b"z")]), tail_sectors=40)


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
    ("multi-extent", multi_extent),
]


def directory_end(image):
    """One past the last byte the scan can read: the descriptors, path tables
    and directories (Links with raw extents excluded)."""
    end = (16 + 2) * SECTOR
    for d in image.directories():
        end = max(end, d.sector * SECTOR + d.length)
    return end


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, content):
    with open(path, "wb") as f:
        f.write(content)


def cut_image(make):
    image = make().layout()
    image.truncate = directory_end(image) + SLACK
    with tempfile.TemporaryDirectory() as folder:
        image.write(os.path.join(folder, "seed.iso"))
        return read(os.path.join(folder, "seed.iso"))


def genisoimage(options, tree):
    """An image of genisoimage of the tree {path: bytes}; None without it."""
    with tempfile.TemporaryDirectory() as folder:
        for path, content in tree.items():
            host = os.path.join(folder, "tree", path)
            os.makedirs(os.path.dirname(host), exist_ok=True)
            write(host, content)
        out = os.path.join(folder, "image.iso")
        try:
            subprocess.run(["genisoimage", "-quiet", "-sysid", "PLAYSTATION"] + options
                           + ["-o", out, os.path.join(folder, "tree")], check=True)
        except (OSError, subprocess.CalledProcessError):
            return None
        return read(out)


GENISO_TREE = {"SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n", "SLUS_123.45": data(300, 1),
               "data/a long name.bin": data(10, 2), "data/sub/c.bin": data(5, 3),
               "movies/intro.pss": data(40, 4)}


# Past the bridge's directories and File Entries: the files' data and the
# padding of genisoimage.
UDF_END = 288


def sparse_sectors(image):
    """The UDF target's input: each sector before UDF_END that is not blank,
    after its number (4 bytes, little-endian)."""
    out = []
    for n in range(min(len(image) // SECTOR, UDF_END)):
        sector = image[n * SECTOR:(n + 1) * SECTOR]
        if sector.strip(b"\x00"):
            out.append(struct.pack("<I", n) + sector)
    return b"".join(out)


CUE_SHEETS = {
    "one-track": rawimage.cue_sheet("game.bin", 2),
    "mode1": rawimage.cue_sheet("game.bin", 1),
    "audio-after": 'FILE "game.bin" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n'
                   ' TRACK 02 AUDIO\n  INDEX 00 12:34:56\n  INDEX 01 12:36:56\n',
    "audio-first": '\ufeffREM COMMENT "x\nFILE audio one.bin BINARY\n TRACK 01 AUDIO\n'
                   '  INDEX 01 00:00:00\nFILE "data.bin" BINARY\n TRACK 02 MODE1/2352\n'
                   '  PREGAP 00:02:00\n  INDEX 00 00:00:00\n  INDEX 01 00:02:00\n'
                   'FILE "tail.bin" BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n',
    "folders": 'FILE "..\\images/d\u00e9j\u00e0.bin" BINARY\r\n  TRACK 1 mode2/2352\r\n'
               '    INDEX 1 999:59:74\r\n',
}

NAMES = {"joliet": "Data\\Some Name.bin;1".encode("utf-16-be"),
         "surrogates": b"\xd8\x3d\xde\x00\xdc\x00\xd8\x00\x00\x00\x00",
         "latin1": bytes(range(256))}


def target_seeds(out):
    """The seeds of the fuzz targets besides the catalogue's, in out/TARGET."""
    seeds = {name: {} for name in ("image_map", "udf", "cue_sheet", "unicode_text")}
    for name in ("game-bfs", "rock-ridge", "many-files"):
        make = dict(SEEDS)[name]
        for mode in (1, 2):
            seeds["image_map"]["%s-mode%d.bin" % (name, mode)] = rawimage.convert(
                cut_image(make), mode, end_of_record=(17,))
    seeds["image_map"]["dual-layer.iso"] = dual_layer()
    seeds["image_map"]["multi-extent.iso"] = cut_image(multi_extent)
    joliet = genisoimage(["-J"], GENISO_TREE)
    if joliet is not None:
        seeds["image_map"]["joliet.iso"] = joliet[:40 * SECTOR]
    udf = genisoimage(["-J", "-udf"], GENISO_TREE)
    if udf is not None:
        seeds["image_map"]["joliet-udf.iso"] = udf[:UDF_END * SECTOR]
        seeds["udf"]["genisoimage.sectors"] = sparse_sectors(udf)
    for name, text in CUE_SHEETS.items():
        seeds["cue_sheet"][name + ".cue"] = text.encode()
    for name, content in NAMES.items():
        seeds["unicode_text"][name + ".name"] = content
    for target, files in seeds.items():
        os.makedirs(os.path.join(out, target), exist_ok=True)
        for name, content in files.items():
            write(os.path.join(out, target, name), content)


def main(argv):
    targets = "--targets" in argv[1:]
    args = [a for a in argv[1:] if a != "--targets"]
    out = args[0] if args else os.path.join(HERE, "corpus")
    os.makedirs(out, exist_ok=True)
    for name, make in SEEDS:
        image = make().layout()
        image.truncate = directory_end(image) + SLACK
        image.write(os.path.join(out, name + ".iso"))
    # A directory area cut short: the image ends inside the root.
    image = Image(game_tree()).layout()
    image.truncate = image.root.sector * SECTOR + 100
    image.write(os.path.join(out, "cut-in-root.iso"))
    if targets:
        target_seeds(os.path.join(HERE, "seeds"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
