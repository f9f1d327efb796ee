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

from e2e_test import blob, read, write_tree  # noqa: E402
from isowriter import SECTOR  # noqa: E402
from sizes_test import SizesTest, build_image, image_files  # noqa: E402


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
                self.assertEqual(rects[0][6] or None, stroke)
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


if __name__ == "__main__":
    unittest.main()
