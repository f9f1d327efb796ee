#!/usr/bin/python3
"""End-to-end tests of the room after a file and of relocation: growth into
free, all-zero sectors with -u, --relocate and --donor, the report of moved
and grown files, and the --map picture rendered by rsvg-convert. After each
run the readers (pycdlib, 7-Zip, udfinfo, isoinfo) read the image back, and
the whole image is compared with the original; a refused run leaves it
unchanged byte for byte.
"""

import os
import re
import struct
import subprocess
import sys
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import isoread  # noqa: E402
import rawimage  # noqa: E402
from e2e_test import BANNER, blob, read, shown_host_path, too_big, write_tree  # noqa: E402
from isowriter import SECTOR, Dir, File, Image, Link, both32  # noqa: E402
from sizes_test import (RELOCATE_HINT, SizesTest, build_image, fe_fields,  # noqa: E402
                        image_files, record_places, room_of, udf_crc)

FE_LBR = {261: 64, 266: 72}
PD_LENGTH = 192
LVID_TABLES = 80


def sectors(size):
    return (size + SECTOR - 1) // SECTOR


def tag_sealed(test, descriptor, what):
    crc_length = struct.unpack_from("<H", descriptor, 10)[0]
    test.assertEqual(struct.unpack_from("<H", descriptor, 8)[0],
                     udf_crc(descriptor[16:16 + crc_length]), what)
    test.assertEqual(descriptor[4], sum(descriptor[0:4] + descriptor[5:16]) & 0xFF, what)


def take(expected, actual, at, length):
    expected[at:at + length] = actual[at:at + length]


def udf_partition(image):
    """(start, length, [sectors of its Partition Descriptors], LVID sector)."""
    data = read(image)
    anchor = data[256 * SECTOR:257 * SECTOR]
    pds, lvid, start, length = [], None, None, None
    for ad in (16, 24):
        extent_length, location = struct.unpack_from("<II", anchor, ad)
        for n in range(location, location + extent_length // SECTOR):
            tag = struct.unpack_from("<H", data, n * SECTOR)[0]
            if tag == 5:
                pds.append(n)
                start, length = struct.unpack_from("<II", data, n * SECTOR + 188)
            if tag == 6:
                lvid = struct.unpack_from("<I", data, n * SECTOR + 436)[0]
    return start, length, pds, lvid


def png_pixels(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    data = read(path)
    at = 8
    chunks = {}
    idat = b""
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        at += 12 + length
    width, height, depth, colour = struct.unpack_from(">IIBB", chunks[b"IHDR"], 0)
    assert depth == 8 and colour in (2, 6), (depth, colour)
    step = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + guess) & 0xFF
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, step)])
        previous = line
    return width, height, rows


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


class SvgMap:
    """The blocks of a map (title, fill, stroke, rectangles) and the
    geometry of its volumes, read from the SVG text."""

    def __init__(self, path):
        self.text = read(path).decode("utf-8")
        self.volumes = [dict((k, float(v)) for k, v in re.findall(r'data-([a-z-]+)="([0-9.]+)"', g))
                        for g in re.findall(r'<g class="volume"[^>]*>', self.text)]
        self.blocks = []
        for title, body in re.findall(r"<g><title>([^<]*)</title>(.*?)</g>", self.text):
            rects = re.findall(r'<rect x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)" '
                               r'height="([0-9.]+)" fill="([^"]+)"( stroke="([^"]+)")?', body)
            self.blocks.append((title, rects))

    def block(self, prefix):
        found = [b for b in self.blocks if b[0].startswith(prefix)]
        assert len(found) == 1, (prefix, [b[0] for b in found])
        return found[0]

    def centre(self, sector, volume=0):
        """The pixel at the centre of a sector, by the volume's geometry."""
        v = self.volumes[volume]
        offset = sector - v["first"]
        row, column = divmod(offset, v["row-sectors"])
        return (int((column + 0.5) * v["sector-width"]),
                int(v["top"] + (row + 0.5) * v["row-height"]))


class MapTest(SizesTest):
    def test_known_blocks_are_drawn_where_the_map_says(self):
        tree = self.path("tree")
        write_tree(tree, {"SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n",
                          "DATA/A.BIN": blob(5000, 1), "DATA/B.BIN": blob(9000, 2),
                          "MOVIE/M.PSS": blob(20000, 3)})
        build_image("genisoimage -udf -J", self.path("game.iso"), tree)
        files = image_files(self.path("game.iso"), ["DATA/A.BIN", "MOVIE/M.PSS"])
        original = read(self.path("game.iso"))
        write_tree(self.path("patch"), {"DATA/A.BIN": blob(5000, 9)})
        out, status = self.run_program(["--map", "disc.svg", "game.iso", "patch"])
        self.assertEqual(status, 0, out)
        expected = bytearray(original)
        at = files["DATA/A.BIN"].extent * SECTOR
        expected[at:at + 5000] = blob(5000, 9)
        self.assert_same_image(read(self.path("game.iso")), expected)
        done = subprocess.run(["rsvg-convert", "-o", self.path("disc.png"), self.path("disc.svg")],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, done.stderr)
        svg = SvgMap(self.path("disc.svg"))
        width, height, pixels = png_pixels(self.path("disc.png"))
        self.assertEqual(width, 1024)

        def pixel(sector):
            x, y = svg.centre(sector)
            return pixels[y][x]

        cases = [  # (title prefix, sector from the readers, stroke)
            ("DATA\\A.BIN: LBA %d " % files["DATA/A.BIN"].extent, files["DATA/A.BIN"].extent,
             "#000000"),
            ("MOVIE\\M.PSS: LBA %d " % files["MOVIE/M.PSS"].extent,
             files["MOVIE/M.PSS"].extent + 9, None),
            ("volume descriptors: LBA 16 ", 16, None),
            ("UDF anchor: LBA 256 ", 256, None),
        ]
        for prefix, sector, stroke in cases:
            with self.subTest(prefix):
                title, rects = svg.block(prefix)
                fill = rects[0][4]
                # A file without an outline keeps a thin white edge.
                self.assertEqual(rects[0][6] or None,
                                 stroke or ("#ffffff" if "\\" in prefix else None))
                self.assertEqual(pixel(sector), hex_colour(fill))
        data_fill = svg.block("DATA\\A.BIN:")[1][0][4]
        self.assertEqual(svg.block("DATA\\B.BIN:")[1][0][4], data_fill)  # one folder, one colour
        self.assertNotEqual(svg.block("MOVIE\\M.PSS:")[1][0][4], data_fill)
        self.assertIn(", 5000 B, replaced</title>", svg.text)
        # A free run is hatched: white and grey stripes across it.
        title, rects = next(b for b in svg.blocks if b[0].startswith("free: LBA"))
        first = int(re.match(r"free: LBA (\d+)", title).group(1))
        x, y = svg.centre(first)
        stripe = {pixels[y][x + d] for d in range(-4, 4)}
        self.assertIn((255, 255, 255), stripe)
        self.assertTrue(any(r == g == b and r < 215 for r, g, b in stripe), stripe)


class MovesTest(SizesTest):
    """What a run that grows or moves files is checked by."""

    def expected_image(self, original, actual, changes, partition=None, links=1):
        """The image expected after a run: for each change (ImageFile, new
        bytes, new extent or None for in place), the bytes and zeros to the
        end of their last sector, every record's size (and extent when it
        moved), the UDF File Entries' fields, checked here and then taken from
        the image; with partition (start, new length), the Partition
        Descriptors and the integrity descriptor's size too."""
        expected = bytearray(original)
        for f, data, moved_to in changes:
            at = (moved_to if moved_to is not None else f.extent) * SECTOR
            expected[at:at + room_of(len(data))] = data + bytes(room_of(len(data)) - len(data))
            places = record_places(original, f.extent, f.size)
            self.assertEqual(len(places), (2 if f.joliet else 1) * links, f.rel)
            for place in places:
                expected[place:place + 8] = both32(len(data))
                if moved_to is not None:
                    expected[place - 8:place] = both32(moved_to)
            for entry_sector in f.udf_entries:
                at = entry_sector * SECTOR
                entry = actual[at:at + SECTOR]
                tag, _, lengths = fe_fields(original[at:at + SECTOR])
                self.assertEqual(len(lengths), 1, f.rel)
                self.assertEqual(struct.unpack_from("<Q", entry, 56)[0], len(data), f.rel)
                self.assertEqual(struct.unpack_from("<Q", entry, FE_LBR[tag])[0],
                                 sectors(len(data)), f.rel)
                length, block = struct.unpack_from("<II", entry, lengths[0])
                self.assertEqual(length & 0x3FFFFFFF, len(data), f.rel)
                if moved_to is not None:
                    self.assertEqual(block, moved_to - partition[0], f.rel)
                tag_sealed(self, entry, f.rel)
                for offset, length in ((4, 1), (8, 2), (56, 8), (FE_LBR[tag], 8),
                                       (lengths[0], 8)):
                    take(expected, actual, at + offset, length)
        if partition is not None:
            _, length, pds, lvid = udf_partition(self.path("game.iso"))
            self.assertEqual(length, partition[1])
            self.assertEqual(len(pds), 2)  # the main and the reserve sequence
            for n in pds + [lvid]:
                at = n * SECTOR
                tag_sealed(self, actual[at:at + SECTOR], n)
                take(expected, actual, at + 4, 1)
                take(expected, actual, at + 8, 2)
            for n in pds:
                take(expected, actual, n * SECTOR + PD_LENGTH, 4)
            count = struct.unpack_from("<I", actual, lvid * SECTOR + 72)[0]
            size_at = lvid * SECTOR + LVID_TABLES + 4 * count
            self.assertEqual(struct.unpack_from("<I", actual, size_at)[0], partition[1])
            take(expected, actual, size_at, 4)
        return expected

    def last_file(self, image, rels):
        files = image_files(image, rels)
        return files, max(files.values(), key=lambda f: f.extent)



class GrowthTest(MovesTest):
    """Image files that grow into the free sectors after them."""

    def test_a_file_grows_into_the_free_sectors_after_it(self):
        tree = {"SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n", "SLUS_123.45": blob(5000, 1),
                "DATA/A.BIN": blob(3000, 2), "DATA/Z.BIN": blob(7000, 3)}
        for maker in ("genisoimage -J", "genisoimage -R"):
            with self.subTest(maker):
                self.fresh()
                write_tree(self.path("tree"), tree)
                build_image(maker, self.path("game.iso"), self.path("tree"))
                files, last = self.last_file(self.path("game.iso"), sorted(tree))
                original = read(self.path("game.iso"))
                new = blob(last.size + 5 * SECTOR + 17, 4)  # 6 sectors more
                write_tree(self.path("patch"), {last.rel: new})
                out, status = self.run_program(["-u", "game.iso", "patch"])
                self.assertEqual(status, 0, out)
                line = ("%s: LBA %d (0x%08X), %d sectors (0x%X B) -> LBA %d (0x%08X), %d sectors "
                        "(0x%X B), grown" % (last.rel.replace("/", "\\"), last.extent,
                                             last.extent * SECTOR, sectors(last.size),
                                             sectors(last.size) * SECTOR, last.extent,
                                             last.extent * SECTOR, sectors(len(new)),
                                             sectors(len(new)) * SECTOR)).encode()
                self.assertIn(b"\n  " + line + b"\n", out)
                self.assertIn(b"\r\n\r\n" + line + b"\r\n", read(self.path("relocations.txt")))
                actual = read(self.path("game.iso"))
                self.assert_same_image(actual, self.expected_image(original, actual,
                                                                   [(last, new, None)]))
                self.assert_readers(self.path("game.iso"), dict(tree, **{last.rel: new}), False)

    def test_growth_is_refused_where_the_sectors_after_are_not_free(self):
        tree = {"DATA/A.BIN": blob(3000, 2), "DATA/Z.BIN": blob(7000, 3)}
        xorriso = ["xorriso", "-outdev", "game.iso", "-joliet", "on", "-system_id",
                   "PLAYSTATION", "-padding", "600k", "-map", "tree", "/"]
        cases = [
            # (what, the maker, the host file, bytes planted after it, what ends the room)
            ("a file follows", None, "DATA/A.BIN", None,
             b"0 free and all-zero, up to LBA %(next)d, which holds the file DATA\\Z.BIN."),
            ("an unlisted sector holds bytes", None, "DATA/Z.BIN", b"game data",
             b"1 free and all-zero, up to LBA %(held)d, which nothing claims but holds bytes "
             b"(or is a Mode 2 Form 2 sector)."),
            # xorriso's padding lies past the volume's end, which the volume never crosses.
            ("the volume ends", xorriso, "DATA/Z.BIN", None,
             b"0 free and all-zero, up to LBA %(end)d, the end of its volume."),
        ]
        for what, maker, rel, planted, after in cases:
            with self.subTest(what):
                self.fresh()
                write_tree(self.path("tree"), tree)
                if maker is None:
                    build_image("genisoimage -J", self.path("game.iso"), self.path("tree"))
                else:
                    subprocess.run(maker, cwd=self.dir, check=True, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
                files = image_files(self.path("game.iso"), sorted(tree))
                f = files[rel]
                held = f.extent + sectors(f.size) + 1
                if planted is not None:  # bytes a game may read without the file system
                    with open(self.path("game.iso"), "r+b") as image:
                        image.seek(held * SECTOR + 100)
                        image.write(planted)
                original = read(self.path("game.iso"))
                end = struct.unpack_from("<I", original, 16 * SECTOR + 80)[0]
                size = room_of(f.size) + 2 * SECTOR
                write_tree(self.path("patch"), {rel: blob(size, 5)})
                out, status = self.run_program(["-u", "game.iso", "patch"])
                shown = rel.replace("/", "\\").encode()
                room = room_of(f.size) + (SECTOR if planted else 0)
                self.assertEqual(out, BANNER + too_big(
                    shown_host_path(self.path("patch"), shown), shown, b"game.iso", size, room)
                    + b"The sectors after it: "
                    + after % {b"next": files["DATA/Z.BIN"].extent, b"held": held, b"end": end}
                    + b"\n" + RELOCATE_HINT)
                self.assertEqual(status, 1)
                self.assert_no_log()
                self.assertTrue(read(self.path("game.iso")) == original, "the image changed")

    def test_a_shrunk_file_grows_back(self):
        tree = {"DATA/A.BIN": blob(9000, 2), "DATA/B.BIN": blob(3000, 3)}
        write_tree(self.path("tree"), tree)
        build_image("genisoimage -udf -J", self.path("game.iso"), self.path("tree"))
        original = read(self.path("game.iso"))
        for size, data in ((1000, blob(1000, 6)), (9000, tree["DATA/A.BIN"])):
            with self.subTest(size):
                write_tree(self.path("patch" + str(size)), {"DATA/A.BIN": data})
                out, status = self.run_program(["-u", "game.iso", "patch" + str(size)])
                self.assertEqual(status, 0, out)
                self.assert_readers(self.path("game.iso"), dict(tree, **{"DATA/A.BIN": data}),
                                    True)
        # The sectors the first run freed were given back: the image is the original.
        self.assert_same_image(read(self.path("game.iso")), original)

    def test_a_dual_layer_file_grows_up_to_its_layer(self):
        # Layer 1's own sectors 0-15 are layer 0's last: A.BIN has 4 free sectors.
        layer0 = Image(Dir("", [File("SYSTEM.CNF", b"C" * 100), File("A.BIN", blob(5000, 41))]),
                       tail_sectors=16 + 4).layout()
        base = layer0.total_sectors - 16
        layer0.write(self.path("dl.iso"))
        layer1 = Image(Dir("", [File("SYSTEM.CNF", b"D" * 200)])).layout()
        layer1.write(self.path("l1.iso"))
        with open(self.path("dl.iso"), "r+b") as f:
            f.seek((base + 16) * SECTOR)
            f.write(read(self.path("l1.iso"))[16 * SECTOR:])
        a = layer0.root.children[1]
        for extra, grows in ((5, False), (4, True)):
            with self.subTest(extra):
                with open(self.path("dl.iso"), "rb") as f:
                    original = f.read()
                size = room_of(5000) + extra * SECTOR
                write_tree(self.path("patch%d" % extra), {"A.BIN": blob(size, 43)})
                out, status = self.run_program(["-u", "dl.iso", "patch%d" % extra])
                if not grows:
                    self.assertIn(b"The sectors after it: 4 free and all-zero, up to LBA %d, which "
                                  b"holds the system area of layer 1.\n" % base, out)
                    self.assertEqual(status, 1)
                    self.assertTrue(read(self.path("dl.iso")) == original)
                    continue
                self.assertEqual(status, 0, out)
                expected = bytearray(original)
                at = a.sector * SECTOR
                expected[at:at + size] = blob(size, 43)
                for place in record_places(original, a.sector, 5000):
                    expected[place:place + 8] = both32(size)
                self.assert_same_image(read(self.path("dl.iso")), expected)

    def test_a_udf_file_grows_past_its_partition(self):
        tree = {"SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n", "DATA/Z.BIN": blob(7000, 3)}
        write_tree(self.path("tree"), tree)
        build_image("genisoimage -udf -J", self.path("game.iso"), self.path("tree"))
        zero_trailing_anchors(self.path("game.iso"))
        files, last = self.last_file(self.path("game.iso"), sorted(tree))
        start, length, _, _ = udf_partition(self.path("game.iso"))
        original = read(self.path("game.iso"))
        new = blob(last.size + 4 * SECTOR, 10)
        write_tree(self.path("patch"), {last.rel: new})
        out, status = self.run_program(["-u", "game.iso", "patch"])
        self.assertEqual(status, 0, out)
        new_length = last.extent + sectors(len(new)) - start
        self.assertGreater(new_length, length)
        actual = read(self.path("game.iso"))
        self.assert_same_image(actual, self.expected_image(original, actual, [(last, new, None)],
                                                           partition=(start, new_length)))
        self.assert_readers(self.path("game.iso"), dict(tree, **{last.rel: new}), True)

    def test_the_last_extent_of_a_multi_extent_file_grows(self):
        image = Image(Dir("", [Link("BIG.BIN;1", extent=40, length=4096, flags=0x80),
                               Link("BIG.BIN;1", extent=60, length=3000, flags=0),
                               File("Z.BIN", b"z", extent=90)])).layout()  # the volume's end
        image.write(self.path("multi.iso"))
        original = read(self.path("multi.iso"))
        data = blob(4096 + 7000, 54)  # the last extent: 3000 bytes to 7000, 2 sectors more
        write_tree(self.path("patch"), {"big.bin": data})
        out, status = self.run_program(["-u", "multi.iso", "patch"])
        self.assertEqual(status, 0, out)
        self.assertIn(b"big.bin: LBA 40 (0x00014000), 4 sectors (0x2000 B) -> LBA 40 (0x00014000), "
                      b"6 sectors (0x3000 B), grown", out)
        expected = bytearray(original)
        expected[40 * SECTOR:40 * SECTOR + 4096] = data[:4096]
        expected[60 * SECTOR:60 * SECTOR + room_of(7000)] = data[4096:] + bytes(room_of(7000) - 7000)
        places = record_places(original, 60, 3000)
        self.assertEqual(len(places), 1)
        expected[places[0]:places[0] + 8] = both32(7000)
        self.assert_same_image(read(self.path("multi.iso")), expected)
        self.assertIn(b"0x0001E000\t0x00001B58\tBIG.BIN\t(replaced)\r\n", read(self.path("log.txt")))

    def test_a_raw_file_grows_into_whole_new_sectors(self):
        tree = {"SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n", "DATA/Z.BIN": blob(7000, 3)}
        # (mode, options, the file: None for the last one, which grows; another one moves)
        cases = [(1, ["-u"], None), (2, ["-u"], None), (2, ["--relocate"], "SYSTEM.CNF")]
        for mode, options, moved in cases:
            with self.subTest(mode=mode, options=options):
                self.fresh()
                write_tree(self.path("tree"), tree)
                build_image("genisoimage -J", self.path("plain.iso"), self.path("tree"))
                files, last = self.last_file(self.path("plain.iso"), sorted(tree))
                plain = read(self.path("plain.iso"))
                # The sectors after the file hold nothing at all: no header, no sync.
                raw = bytearray(rawimage.convert(plain, mode))
                free = last.extent + sectors(last.size)
                raw[free * rawimage.RAW:(free + 8) * rawimage.RAW] = bytes(8 * rawimage.RAW)
                with open(self.path("game.bin"), "wb") as f:
                    f.write(raw)
                with open(self.path("game.cue"), "w") as f:
                    f.write(rawimage.cue_sheet("game.bin", mode))
                target = files[moved] if moved else last
                new = blob(target.size + 3 * SECTOR, 9)
                write_tree(self.path("patch"), {target.rel: new})
                for image in ("plain.iso", "game.cue"):
                    out, status = self.run_program(options + [image, "patch"])
                    self.assertEqual(status, 0, out)
                    self.assertIn(b", moved\n" if moved else b", grown\n", out)
                after = read(self.path("plain.iso"))
                converted = rawimage.convert(after, mode)
                expected = bytearray(raw)
                grown = range(free, last.extent + sectors(len(new))) if not moved else range(0)
                for n in range(len(after) // SECTOR):
                    if n in grown or after[n * SECTOR:(n + 1) * SECTOR] != \
                            plain[n * SECTOR:(n + 1) * SECTOR]:
                        expected[n * rawimage.RAW:(n + 1) * rawimage.RAW] = \
                            converted[n * rawimage.RAW:(n + 1) * rawimage.RAW]
                actual = read(self.path("game.bin"))
                self.assertEqual(len(actual), len(expected))
                for n in range(len(actual) // rawimage.RAW):
                    at = slice(n * rawimage.RAW, (n + 1) * rawimage.RAW)
                    self.assertTrue(actual[at] == expected[at], "raw sector %d" % n)


def zero_trailing_anchors(path):
    """Makes the copies of the anchor that this genisoimage writes over its
    padding zeros, as other writers leave it, the last sector's kept: the
    padding lies then free, partly past the UDF partition's end."""
    data = bytearray(read(path))
    count = len(data) // SECTOR
    n = count - 2
    while struct.unpack_from("<H10xI", data, n * SECTOR) == (2, n):
        data[n * SECTOR:(n + 1) * SECTOR] = bytes(SECTOR)
        n -= 1
    with open(path, "wb") as f:
        f.write(data)
    return n + 1  # the first zeroed sector


class RelocationTest(MovesTest):
    TREE = {"SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n", "DATA/A.BIN": blob(3000, 2),
            "DATA/B.BIN": blob(7000, 3), "EMPTY.BIN": b""}

    def make(self, maker="genisoimage -udf -J", link=False):
        write_tree(self.path("tree"), self.TREE)
        if link:  # a second name of A.BIN's data
            os.link(self.path("tree", "DATA", "A.BIN"), self.path("tree", "DATA", "LINK.BIN"))
        build_image(maker, self.path("game.iso"), self.path("tree"))
        first_free = zero_trailing_anchors(self.path("game.iso")) if "udf" in maker else None
        rels = sorted(self.TREE) + (["DATA/LINK.BIN"] if link else [])
        return image_files(self.path("game.iso"), rels), first_free

    def move_line(self, f, size, to, how=b"moved"):
        return (b"%s: LBA %d (0x%08X), %d sectors (0x%X B) -> LBA %d (0x%08X), %d sectors "
                b"(0x%X B), %s" % (f.rel.replace("/", "\\").encode(), f.extent, f.extent * SECTOR,
                                   sectors(f.size), sectors(f.size) * SECTOR, to, to * SECTOR,
                                   sectors(size), sectors(size) * SECTOR, how))

    def test_a_moved_file_is_read_back_by_every_reader(self):
        files, first_free = self.make(link=True)
        a = files["DATA/A.BIN"]
        self.assertEqual(files["DATA/LINK.BIN"].extent, a.extent)
        self.assertEqual(len(a.udf_entries), 2)
        start, length, _, _ = udf_partition(self.path("game.iso"))
        original = read(self.path("game.iso"))
        new = blob(3 * SECTOR + 5, 7)  # 4 sectors: past the partition's end
        write_tree(self.path("patch"), {"DATA/A.BIN": new})
        out, status = self.run_program(["--relocate=data/a.bin", "--map", "disc.svg", "game.iso",
                                        "patch"])
        self.assertEqual(status, 0, out)
        line = self.move_line(a, len(new), first_free)
        self.assertIn(b"\nMoved and grown files (old place -> new place):\n  " + line + b"\n",
                      out)
        self.assertEqual(read(self.path("relocations.txt")).split(b"\r\n")[2], line)
        actual = read(self.path("game.iso"))
        new_length = first_free + sectors(len(new)) - start
        self.assertGreater(new_length, length)
        self.assert_same_image(actual, self.expected_image(
            original, actual, [(a, new, first_free)], partition=(start, new_length), links=2))
        self.assert_readers(self.path("game.iso"), dict(self.TREE, **{"DATA/A.BIN": new,
                                                                       "DATA/LINK.BIN": new}), True)
        # The map outlines the moved file and shows its former place.
        svg = SvgMap(self.path("disc.svg"))
        title, rects = svg.block("DATA\\A.BIN: LBA %d " % first_free)
        self.assertEqual(rects[0][6], "#1f78b4")
        self.assertTrue(title.endswith(", moved"), title)
        svg.block("former place of DATA\\A.BIN: LBA %d " % a.extent)
        listed = isoread.isoinfo_files(self.path("game.iso"))
        self.assertEqual(listed[("/DATA/", "A.BIN;1")], (first_free, len(new)))
        done = subprocess.run(["udfinfo", self.path("game.iso")], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        self.assertIn(b"usedblocks=%d" % new_length, done.stdout)
        self.assertNotIn(b"overlap", done.stderr)
        # The old sectors keep the old bytes: the game's own tables may read them.
        self.assertEqual(actual[a.extent * SECTOR:a.extent * SECTOR + a.size],
                         self.TREE["DATA/A.BIN"])

    def test_a_check_shows_the_move_and_writes_nothing(self):
        files, first_free = self.make()
        a = files["DATA/A.BIN"]
        original = read(self.path("game.iso"))
        new = blob(3 * SECTOR + 5, 7)
        write_tree(self.path("patch"), {"DATA/A.BIN": new})
        out, status = self.run_program(["-n", "--relocate", "game.iso", "patch"])
        self.assertEqual(status, 0, out)
        self.assertIn(b"DATA\\A.BIN: address 0x%08X, ISO size 3000 B, host size %d B, room %d B: "
                      b"moves to LBA %d (0x%08X), 4 sectors (0x2000 B)\n"
                      % (a.extent * SECTOR, len(new), 4 * SECTOR, first_free,
                         first_free * SECTOR), out)
        self.assertIn(b"  " + self.move_line(a, len(new), first_free) + b"\n", out)
        self.assertTrue(read(self.path("game.iso")) == original, "the check wrote")
        self.assertEqual(sorted(os.listdir(self.dir)), ["game.iso", "patch", "tree"])

    def test_no_free_run_and_the_donor(self):
        # No free run takes 200 sectors; the donor's zero end does.
        self.TREE = dict(self.TREE, **{"DUMMY.BIN": bytes(300 * SECTOR)})
        files, _ = self.make("genisoimage -J")
        a, dummy = files["DATA/A.BIN"], files["DUMMY.BIN"]
        original = read(self.path("game.iso"))
        new = blob(200 * SECTOR, 8)
        write_tree(self.path("patch"), {"DATA/A.BIN": new})
        out, status = self.run_program(["--relocate", "game.iso", "patch"])
        self.assertIn(b"It cannot be moved: no run of 200 free, all-zero sectors (409600 B) lies "
                      b"in its volume; the longest has ", out)
        self.assertEqual(status, 1)
        self.assertTrue(read(self.path("game.iso")) == original, "the image changed")
        out, status = self.run_program(["--relocate", "--donor=dummy.bin", "game.iso", "patch"])
        self.assertEqual(status, 0, out)
        to = dummy.extent + 100
        self.assertIn(self.move_line(a, len(new), to, b"moved into the donor's end"), out)
        self.assertIn(b"DUMMY.BIN (donor): LBA %d (0x%08X), 300 sectors (0x96000 B) -> LBA %d "
                      b"(0x%08X), 100 sectors (0x32000 B), gave its end to moved files"
                      % (dummy.extent, dummy.extent * SECTOR, dummy.extent, dummy.extent * SECTOR),
                      read(self.path("relocations.txt")))
        actual = read(self.path("game.iso"))
        expected = self.expected_image(original, actual, [(a, new, to)])
        for place in record_places(original, dummy.extent, dummy.size):
            expected[place:place + 8] = both32(100 * SECTOR)
        self.assert_same_image(actual, expected)
        self.assert_readers(self.path("game.iso"), dict(self.TREE, **{
            "DATA/A.BIN": new, "DUMMY.BIN": bytes(100 * SECTOR)}), False)

    def test_options_that_name_nothing_are_refused(self):
        files, _ = self.make("genisoimage -J")
        original = read(self.path("game.iso"))
        write_tree(self.path("patch"), {"DATA/A.BIN": blob(100, 9), "EMPTY.BIN": b"e"})
        cases = [
            (["--relocate=DATA/NONE.BIN"],
             b"Error: --relocate=DATA/NONE.BIN names no file that a host file replaces."),
            (["--donor=NONE.BIN"],
             b"Error: The donor file NONE.BIN given with --donor is not in the ISO file."),
            (["--donor=DATA/A.BIN"], b"Error: The donor file DATA\\A.BIN is also replaced by a "
                                     b"host file: it cannot give its sectors too."),
            (["--map="], b"Error: The option --map= needs a value."),
            (["--relocate"], b"It cannot be moved: an empty file owns no sector to move from.\n"),
            (["--map", "tree/"], b" is a folder, not a file for the map."),
        ]
        for args, message in cases:
            with self.subTest(args):
                out, status = self.run_program(args + ["game.iso", "patch"])
                self.assertIn(message, out)
                self.assertEqual(status, 1)
                self.assert_no_log()
                self.assertTrue(read(self.path("game.iso")) == original, "the image changed")
                if args[0].startswith("--donor"):
                    # The check's verdict says why as the run's error does.
                    out, status = self.run_program(["-n"] + args + ["game.iso", "patch"])
                    self.assertIn(b"\n--donor: " + message[len(b"Error: "):] + b"\n", out)
                    self.assertEqual(status, 1)
                    self.assertEqual(len(read(self.path("game.iso"))), len(original))
                    self.assertTrue(read(self.path("game.iso")) == original, "the image changed")


if __name__ == "__main__":
    unittest.main()
