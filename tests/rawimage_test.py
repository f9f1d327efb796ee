#!/usr/bin/python3
"""Self-tests of the raw image converter: it encodes the reference disc
exactly as the raw fixtures hold it, and Debian's bchunk takes its images
back to the 2048-byte ones."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import rawimage  # noqa: E402

CONVERTER = os.path.join(HERE, "rawimage.py")
FIXTURES = os.path.join(HERE, "fixtures", "raw")

# The sectors whose Mode 2 subheader the fixtures give the submode 0x89.
END_OF_RECORD = [17, 19, 21, 23, 24, 25, 40, 41, 76, 77, 79, 82]


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def sectors(data):
    return [data[i:i + rawimage.RAW] for i in range(0, len(data), rawimage.RAW)]


class ConverterTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="rawimage-")

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def test_encodes_the_fixtures_byte_for_byte(self):
        for iso, suffix in (("game.iso", ""), ("game-patched.iso", "-patched")):
            for mode in (1, 2):
                with self.subTest(iso=iso, mode=mode):
                    raw = rawimage.convert(fixture(iso), mode, END_OF_RECORD)
                    self.assertTrue(raw == fixture("game-mode%d%s.bin" % (mode, suffix)))

    def test_plain_subheaders_change_only_the_subheader_and_what_covers_it(self):
        ours = sectors(rawimage.convert(fixture("game.iso"), 2))
        theirs = sectors(fixture("game-mode2.bin"))
        self.assertEqual(len(theirs), len(ours))
        for n, (a, b) in enumerate(zip(ours, theirs)):
            with self.subTest(sector=n):
                if n not in END_OF_RECORD:
                    self.assertTrue(a == b)
                    continue
                self.assertEqual(b[:16], a[:16])
                self.assertEqual(bytes([0, 0, 8, 0]) * 2, a[16:24])
                self.assertEqual(b[24:2072], a[24:2072])
                self.assertNotEqual(b[2072:], a[2072:])

    def test_addresses_count_from_the_lead_in(self):
        cases = [(0, b"\x00\x02\x00"), (16, b"\x00\x02\x16"), (75, b"\x00\x03\x00"),
                 (4350, b"\x01\x00\x00"), (449849, b"\x99\x59\x74")]
        for sector, expected in cases:
            with self.subTest(sector=sector):
                self.assertEqual(expected, rawimage.address(sector))

    def test_a_partial_last_sector_is_padded(self):
        raw = rawimage.convert(b"\x01" * 3000, 1)
        self.assertEqual(2 * rawimage.RAW, len(raw))
        self.assertEqual(b"\x01" * 952 + bytes(1096), raw[rawimage.RAW + 16:rawimage.RAW + 2064])

    def test_command_writes_the_image_and_its_cue_sheet_that_bchunk_reads_back(self):
        self.assertIsNotNone(shutil.which("bchunk"),
                             "bchunk is missing (tools/install-deps.sh installs it)")
        iso = os.path.join(FIXTURES, "game.iso")
        for mode in (1, 2):
            with self.subTest(mode=mode):
                name = "game-mode%d" % mode
                ends = ",".join(str(n) for n in END_OF_RECORD) if mode == 2 else ""
                subprocess.run([sys.executable, CONVERTER, "--mode", str(mode),
                                "--end-of-record", ends, iso, self.path(name + ".bin")],
                               check=True)
                for extension in (".bin", ".cue"):
                    with open(self.path(name + extension), "rb") as f:
                        self.assertTrue(f.read() == fixture(name + extension), extension)
                subprocess.run(["bchunk", self.path(name + ".bin"), self.path(name + ".cue"),
                                self.path("back%d-" % mode)],
                               check=True, stdout=subprocess.DEVNULL)
                with open(self.path("back%d-01.iso" % mode), "rb") as f:
                    self.assertTrue(f.read() == fixture("game.iso"))


if __name__ == "__main__":
    unittest.main()
