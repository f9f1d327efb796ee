#!/usr/bin/python3
"""End-to-end tests of the image forms: raw CD images (BIN and cue sheet,
Mode 1 and Mode 2), the second volume of a dual-layer disc's image, files
recorded in several extents. The program runs as a process; the images come
from the raw fixtures of tests/fixtures (made outside the project), from genisoimage and
xorriso through tests/rawimage.py, and from our own writer.
"""

import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import rawimage  # noqa: E402
from e2e_test import (BANNER, LOG_HEADER, MIB, REPO, ProgramTest, blob,  # noqa: E402
                      closing, file_line, make_image, progress, read, shown_host_path,
                      too_big, walk_order, write_tree)
from isowriter import SECTOR, Dir, File, Image, Link  # noqa: E402

FIXTURES = os.path.join(REPO, "tests", "fixtures", "raw")
FORM_NAMES = ["game.iso", "game-mode1.bin", "game-mode1.cue", "game-mode2.bin",
              "game-mode2.cue"]
FIXTURE_LOG = (LOG_HEADER
               + b"0x00015000\t0x00011170\tDATA\\BGM.BIN\t(replaced)\r\n"
               b"0x00026800\t0x00000000\tDATA\\EMPTY.BIN\t(replaced)\r\n"
               b"0x00026800\t0x00000800\tDATA\\ONE.BIN\r\n"
               b"0x00028000\t0x00001388\tDATA\\SOUND\\SE.BIN\r\n"
               b"0x00027000\t0x00000BB8\tDATA\\TEXT.TXT\t(replaced)\r\n"
               b"0x0000D000\t0x00007530\tSLUS_123.45\t(replaced)\r\n"
               b"0x00014800\t0x00000039\tSYSTEM.CNF\t(replaced)\r\n")
RAW = rawimage.RAW
SUBMODE = 18  # the first copy of a Mode 2 subheader's submode; the second is at 22


def patched_name(name):
    stem, extension = os.path.splitext(name)
    return stem + "-patched" + (".bin" if extension == ".cue" else extension)


def host_tree(root):
    """The host files under root: {relative path with '/': bytes}."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                files[os.path.relpath(full, root).replace(os.sep, "/")] = f.read()
    return files


class RawFixtureTest(ProgramTest):
    """The shared disc in its three forms: each run gives the patched image
    that was made outside the project, and the same log."""

    def copy_fixtures(self):
        for name in os.listdir(FIXTURES):
            source = os.path.join(FIXTURES, name)
            if os.path.isdir(source):
                shutil.copytree(source, self.path(name))
            else:
                shutil.copyfile(source, self.path(name))
        for folder, dirs, names in os.walk(self.dir):
            for name in dirs + names:
                os.chmod(os.path.join(folder, name), 0o755)

    def test_every_form_gives_its_patched_image(self):
        if not os.path.isdir(FIXTURES):
            self.skipTest("the raw fixtures are missing from tests/fixtures/raw")
        for name in FORM_NAMES:
            with self.subTest(name):
                self.fresh()
                self.copy_fixtures()
                files = host_tree(self.path("patch"))
                console = BANNER
                last = 0
                for rel in walk_order(files):
                    lines, last = progress(rel.replace("/", "\\").encode(), len(files[rel]), last)
                    console += lines
                out, status = self.run_program([name, "patch"])
                self.assertEqual(out, console + closing(name.encode()))
                self.assertEqual(status, 0)
                self.assertEqual(read(self.path("log.txt")), FIXTURE_LOG)
                image = name.replace(".cue", ".bin")
                self.assertTrue(read(self.path(image)) == read(self.path(patched_name(name))),
                                "%s is not the patched image" % image)

    def test_a_file_in_form_2_sectors_is_refused(self):
        if not os.path.isdir(FIXTURES):
            self.skipTest("the raw fixtures are missing from tests/fixtures/raw")
        self.copy_fixtures()
        # DATA\TEXT.TXT lies in sectors 78 and 79: make 79 an XA audio sector.
        raw = bytearray(read(self.path("game-mode2.bin")))
        for at in (SUBMODE, SUBMODE + 4):
            raw[79 * RAW + at] |= 0x20
        with open(self.path("game-mode2.bin"), "wb") as f:
            f.write(raw)
        write_tree(self.path("tpatch"), {"data/text.txt": b"t" * 3000})
        out, status = self.run_program(["game-mode2.cue", "tpatch"])
        self.assertEqual(out, BANNER + file_line(shown_host_path(self.path("tpatch"),
                                                                 b"data\\text.txt"))
                         + b"Error: The file data\\text.txt of the ISO file game-mode2.cue lies"
                         b" in Mode 2 Form 2 sectors (XA audio or video), which cannot be"
                         b" written.")
        self.assertEqual(status, 1)
        self.assert_no_log()
        self.assertTrue(read(self.path("game-mode2.bin")) == bytes(raw))

    def test_every_sector_written_is_a_data_sector_of_the_track(self):
        if not os.path.isdir(FIXTURES):
            self.skipTest("the raw fixtures are missing from tests/fixtures/raw")

        def submode(n, bits):
            def change(raw):
                for at in (SUBMODE, SUBMODE + 4):
                    raw[n * RAW + at] |= bits
            return change

        def mode(n, value):
            def change(raw):
                raw[n * RAW + 15] = value
            return change

        def no_sync(n):
            def change(raw):
                raw[n * RAW:n * RAW + 12] = bytes(12)
            return change

        def cannot_be(sector, why):
            return (b"Error: The file data\\text.txt of the ISO file game-mode2.cue would be "
                    b"written in sector %d, which cannot be: %s." % (sector, why))

        form2 = (b"Error: The file data\\text.txt of the ISO file game-mode2.cue lies in Mode 2 "
                 b"Form 2 sectors (XA audio or video), which cannot be written.")
        short = blob(1000, 61)
        # DATA\TEXT.TXT lies in sectors 78 and 79; the directory DATA in sector 24.
        cases = [
            # (what, change of the image, options, host text.txt, refusal or None)
            ("-u: a last sector of Form 2 behind a shrunk file", submode(79, 0x20), ["-u"],
             short, form2),
            ("without -u the same bytes stay in Form 1", submode(79, 0x20), [], short, None),
            ("-u: the record in a Form 2 directory sector", submode(24, 0x20), ["-u"], short,
             b"Error: The size of the file data\\text.txt of the ISO file game-mode2.cue is "
             b"recorded in sector 24, which cannot be written: it is a Mode 2 Form 2 sector (XA "
             b"audio or video), whose user data is not 2048 bytes."),
            ("a Mode 1 sector in a Mode 2 image", mode(78, 1), [], short,
             cannot_be(78, b"its mode is not the data track's")),
            ("a sector of mode 0", mode(78, 0), [], short,
             cannot_be(78, b"its mode is not the data track's")),
            ("a sector without its sync pattern", no_sync(79), [], blob(3000, 62),
             cannot_be(79, b"it has no sync pattern: it is no data sector")),
        ]
        for what, change, options, text, refusal in cases:
            with self.subTest(what):
                self.fresh()
                self.copy_fixtures()
                raw = bytearray(read(self.path("game-mode2.bin")))
                change(raw)
                with open(self.path("game-mode2.bin"), "wb") as f:
                    f.write(raw)
                write_tree(self.path("tpatch"), {"data/text.txt": text})
                out, status = self.run_program(options + ["game-mode2.cue", "tpatch"])
                if refusal is None:
                    self.assertEqual(status, 0, out)
                    continue
                self.assertEqual(out, BANNER + file_line(shown_host_path(self.path("tpatch"),
                                                                         b"data\\text.txt"))
                                 + refusal)
                self.assertEqual(status, 1)
                self.assert_no_log()
                self.assertTrue(read(self.path("game-mode2.bin")) == bytes(raw))

    def test_an_audio_tracks_pregap_is_not_the_data_tracks(self):
        if not os.path.isdir(FIXTURES):
            self.skipTest("the raw fixtures are missing from tests/fixtures/raw")
        self.copy_fixtures()
        # The audio track's pregap starts at sector 78 (00:01:03), where
        # DATA\TEXT.TXT lies: it is not the data track's.
        with open(self.path("game-mode2.cue"), "wb") as f:
            f.write(b'FILE "game-mode2.bin" BINARY\r\n  TRACK 01 MODE2/2352\r\n'
                    b"    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:01:03\r\n"
                    b"    INDEX 01 00:01:05\r\n")
        original = read(self.path("game-mode2.bin"))
        write_tree(self.path("tpatch"), {"data/text.txt": blob(3000, 63)})
        out, status = self.run_program(["game-mode2.cue", "tpatch"])
        self.assertEqual(out, BANNER + file_line(shown_host_path(self.path("tpatch"),
                                                                 b"data\\text.txt"))
                         + b"Error: The data of the file data\\text.txt runs past the end of the "
                         b"ISO file game-mode2.cue: the image is damaged or truncated.")
        self.assertEqual(status, 1)
        self.assert_no_log()
        self.assertTrue(read(self.path("game-mode2.bin")) == original)


CONVERTED_TREE = {
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n",
    "SLUS_123.45": blob(300000, 31),
    "DATA/MOVIE.PSS": blob(2 * MIB + 5000, 32),
    "DATA/SUB/X.BIN": blob(5000, 33),
}
CONVERTED_PATCH = {
    "system.cnf": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.01\r\n",
    "data/movie.pss": blob(2 * MIB + 4000, 34),
    "data/sub/x.bin": blob(4999, 35),
}


class ConvertedImageTest(ProgramTest):
    """Images of genisoimage and xorriso made raw: the run on the raw image,
    read back by bchunk, equals the same run on the 2048-byte image."""

    def test_raw_runs_match_the_plain_run(self):
        self.assertIsNotNone(shutil.which("bchunk"), "bchunk is missing")
        for maker in ("genisoimage", "xorriso"):
            tree = self.path(maker + "-tree")
            write_tree(tree, CONVERTED_TREE)
            plain = self.path(maker + ".iso")
            make_image(maker, plain, tree)
            write_tree(self.path("patch"), CONVERTED_PATCH)
            for mode in (1, 2):
                with self.subTest(maker=maker, mode=mode):
                    stem = "%s-mode%d" % (maker, mode)
                    rawimage.write_image(plain, self.path(stem + ".bin"), mode=mode)
                    out, status = self.run_program([stem + ".cue", "patch"])
                    self.assertEqual(status, 0, out)
                    raw_log = read(self.path("log.txt"))
                    subprocess.run(["bchunk", self.path(stem + ".bin"), self.path(stem + ".cue"),
                                    self.path(stem + "-back")], check=True,
                                   stdout=subprocess.DEVNULL)
                    back = read(self.path(stem + "-back01.iso"))
                    copy = self.path(stem + "-plain.iso")
                    shutil.copyfile(plain, copy)
                    out, status = self.run_program([os.path.basename(copy), "patch"])
                    self.assertEqual(status, 0, out)
                    self.assertEqual(read(self.path("log.txt")), raw_log,
                                     "raw and plain images give the same log")
                    self.assertTrue(back == read(copy), "bchunk's image differs")

    def test_raw_images_of_no_data_mode_are_refused_as_such(self):
        write_tree(self.path("patch"), {"system.cnf": b"x"})
        with open(os.path.join(FIXTURES, "game-mode2.bin"), "rb") as f:
            raw = f.read()
        for mode in (0, 3, 0xFF):
            with self.subTest(mode=mode):
                image = raw[:15] + bytes([mode]) + raw[16:]
                with open(self.path("img.bin"), "wb") as f:
                    f.write(image)
                out, status = self.run_program(["img.bin", "patch"])
                self.assertEqual(status, 1)
                self.assertEqual(out, BANNER + file_line(b"img.bin")
                                 + b"Error: The file img.bin is not a valid PS2 ISO file.\n"
                                 b"Found: a raw image whose sectors are not Mode 1 or Mode 2.")
                self.assertEqual(read(self.path("img.bin")), image)

    def test_cue_sheets_as_tools_write_them(self):
        """Names in the ANSI code pages of Windows tools (1252, Shift-JIS),
        unquoted names with blanks, remarks that hold anything."""
        tree = self.path("tree")
        write_tree(tree, CONVERTED_TREE)
        make_image("genisoimage", self.path("plain.iso"), tree)
        write_tree(self.path("patch"), CONVERTED_PATCH)
        track = b"\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
        cases = [
            # (the BIN's name on disk, the cue's FILE line)
            ("Jeu \u00e9.bin", b'FILE "Jeu \xe9.bin" BINARY'),
            ("\u30bd\u30d5\u30c8.bin", b'FILE "\x83\x5c\x83\x74\x83\x67.bin" BINARY'),
            ("My Game (Disc 1).bin", b"FILE My Game (Disc 1).bin BINARY"),
            ("game.bin", b'REM COMMENT "open\r\nFILE "game.bin" BINARY'),
        ]
        for name, line, in cases:
            with self.subTest(name):
                rawimage.write_image(self.path("plain.iso"), self.path(name),
                                     self.path("unused.cue"), mode=2)
                with open(self.path("disc.cue"), "wb") as f:
                    f.write(line + track)
                out, status = self.run_program(["disc.cue", "patch"])
                self.assertEqual(status, 0, out)
                self.assertTrue(out.endswith(b"inserted into the disc.cue file!"), out)
                os.remove(self.path(name))

    def test_cue_sheets_that_name_no_usable_track(self):
        write_tree(self.path("patch"), {"system.cnf": b"x"})
        cases = [
            ("audio.cue", b'FILE "audio.bin" BINARY\r\n  TRACK 01 AUDIO\r\n'
             b'    INDEX 01 00:00:00\r\n',
             b"Error: The cue sheet audio.cue names no data track."),
            ("missing.cue", b'FILE "missing.bin" BINARY\r\n  TRACK 01 MODE2/2352\r\n'
             b'    INDEX 01 00:00:00\r\n',
             b"Error: Impossible to open the file missing.bin.\nReason: not found\n"
             b"Hint: the cue sheet missing.cue names this file."),
        ]
        with open(self.path("audio.bin"), "wb") as f:
            f.write(bytes(RAW * 20))
        for name, text, sentence in cases:
            with self.subTest(name):
                with open(self.path(name), "wb") as f:
                    f.write(text)
                out, status = self.run_program([name, "patch"])
                self.assertEqual(status, 1)
                self.assertTrue(out.endswith(sentence), out)
                self.assert_no_log()
        self.assertEqual(read(self.path("audio.bin")), bytes(RAW * 20))


def log_line(offset, size, path, replaced):
    return (b"0x%08X\t0x%08X\t" % (offset, size) + path
            + (b"\t(replaced)" if replaced else b"") + b"\r\n")


def write_at(path, sector, data):
    with open(path, "r+b") as f:
        f.seek(sector * SECTOR)
        f.write(data)


class DualLayerTest(ProgramTest):
    """A dual-layer disc's image made by our writer: layer 0's volume ends
    past 4 GiB, and layer 1's volume stands after it, its descriptor at layer
    0's end and its sector numbers counted from 16 sectors before."""

    def build(self):
        far = (1 << 32) // SECTOR + 64
        layer0 = Image(Dir("", [File("SYSTEM.CNF", b"C" * 100),
                                File("DATA0.BIN", blob(5000, 41), extent=far)]),
                       tail_sectors=16).layout()
        self.base = layer0.total_sectors - 16  # where layer 1's sectors count from
        layer0.write(self.path("dl.iso"))
        layer1 = Image(Dir("", [File("SYSTEM.CNF", b"D" * 200),
                                Dir("DATA1", [File("L1.BIN", blob(7000, 42))])])).layout()
        layer1.write(self.path("l1.iso"))
        body = read(self.path("l1.iso"))[16 * SECTOR:]
        write_at(self.path("dl.iso"), self.base + 16, body)
        return layer0, layer1

    def test_both_volumes_are_catalogued_and_written(self):
        layer0, layer1 = self.build()
        size = os.path.getsize(self.path("dl.iso"))
        cnf1 = layer1.root.children[0]
        l1 = layer1.root.children[1].children[0]
        host = {"system.cnf": b"new cnf", "data1/l1.bin": blob(6000, 43)}
        write_tree(self.path("patch"), host)
        out, status = self.run_program(["dl.iso", "patch"])
        self.assertEqual(out, BANNER + b"-> data1\\l1.bin (0%)\r-> data1\\l1.bin (100%)\n"
                         b"-> system.cnf (0%)\r-> system.cnf (100%)\n" + closing(b"dl.iso"))
        self.assertEqual(status, 0)
        cnf0 = layer0.root.children[0]
        data0 = layer0.root.children[1]
        self.assertEqual(read(self.path("log.txt")), LOG_HEADER
                         + log_line(cnf0.sector * SECTOR, 100, b"SYSTEM.CNF", True)
                         + log_line(data0.sector * SECTOR, 5000, b"DATA0.BIN", False)
                         + log_line((self.base + cnf1.sector) * SECTOR, 200, b"SYSTEM.CNF", True)
                         + log_line((self.base + l1.sector) * SECTOR, 7000, b"DATA1\\L1.BIN",
                                    True))
        self.assertEqual(os.path.getsize(self.path("dl.iso")), size)
        with open(self.path("dl.iso"), "rb") as f:
            # A path that both volumes hold is written in both.
            f.seek(cnf0.sector * SECTOR)
            self.assertEqual(f.read(100), b"new cnf" + b"C" * 93)
            f.seek((self.base + cnf1.sector) * SECTOR)
            self.assertEqual(f.read(200), b"new cnf" + b"D" * 193)
            f.seek((self.base + l1.sector) * SECTOR)
            self.assertEqual(f.read(7000), host["data1/l1.bin"] + l1.data[6000:])

    def test_a_file_too_big_for_one_volume_is_refused(self):
        self.build()
        original_size = os.path.getsize(self.path("dl.iso"))
        write_tree(self.path("patch"), {"system.cnf": b"x" * 150})
        out, status = self.run_program(["dl.iso", "patch"])
        self.assertEqual(out, BANNER + too_big(shown_host_path(self.path("patch"), b"system.cnf"),
                                               b"system.cnf", b"dl.iso", 150, 100, 2048))
        self.assertEqual(status, 1)
        self.assert_no_log()
        self.assertEqual(os.path.getsize(self.path("dl.iso")), original_size)


class MultiExtentTest(ProgramTest):
    """A file recorded in several extents: consecutive records of one name
    whose flags carry the multi-extent bit, ended by one without it."""

    def test_a_host_file_fills_the_extents_in_order(self):
        image = Image(Dir("", [Link("BIG.BIN;1", extent=40, length=4096, flags=0x80),
                               Link("BIG.BIN;1", extent=60, length=3000, flags=0),
                               File("Z.BIN", b"z")]), tail_sectors=40).layout()
        image.write(self.path("multi.iso"))
        original = read(self.path("multi.iso"))
        cases = [
            ("across both extents", blob(5000, 51), 0, [(40, 4096), (60, 5000 - 4096)]),
            ("the first extent only", blob(4000, 52), 0, [(40, 4000)]),
            ("one byte past the total", blob(7097, 53), 1, []),
        ]
        for what, data, expected_status, pieces in cases:
            with self.subTest(what):
                with open(self.path("multi.iso"), "wb") as f:
                    f.write(original)
                if os.path.exists(self.path("log.txt")):
                    os.remove(self.path("log.txt"))
                shutil.rmtree(self.path("patch"), ignore_errors=True)
                write_tree(self.path("patch"), {"big.bin": data})
                out, status = self.run_program(["multi.iso", "patch"])
                self.assertEqual(status, expected_status, out)
                expected = bytearray(original)
                done = 0
                for sector, length in pieces:
                    expected[sector * SECTOR:sector * SECTOR + length] = data[done:done + length]
                    done += length
                self.assertTrue(read(self.path("multi.iso")) == bytes(expected))
                if expected_status == 0:
                    self.assertEqual(read(self.path("log.txt")), LOG_HEADER
                                     + b"0x00014000\t0x00001000\tBIG.BIN\t(replaced)\r\n"
                                     b"0x0001E000\t0x00000BB8\tBIG.BIN\t(replaced)\r\n"
                                     + b"0x%08X\t0x00000001\tZ.BIN\r\n"
                                     % (image.root.children[2].sector * SECTOR))
                else:
                    self.assertEqual(out, BANNER + too_big(
                        shown_host_path(self.path("patch"), b"big.bin"), b"big.bin",
                        b"multi.iso", 7097, 7096, 8192))
                    self.assert_no_log()

    def test_xorriso_file_over_4_gib(self):
        if not shutil.which("xorriso"):
            self.skipTest("xorriso is missing")
        tree = self.path("tree")
        os.makedirs(tree)
        with open(os.path.join(tree, "HUGE.BIN"), "wb") as f:
            f.truncate((1 << 32) + 3000)
            f.seek((1 << 32) + 1000)
            f.write(b"tail")
        with open(os.path.join(tree, "SYSTEM.CNF"), "wb") as f:
            f.write(b"cnf")
        subprocess.run(["xorriso", "-as", "mkisofs", "-iso-level", "3", "-sysid", "PLAYSTATION",
                        "-quiet", "-o", self.path("huge.iso"), tree], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The records of the file, from the log of a run that replaces nothing:
        # their sizes add up to the file's.
        os.makedirs(self.path("none"))
        out, status = self.run_program(["huge.iso", "none"])
        self.assertEqual(status, 0, out)
        records = []
        for line in read(self.path("log.txt")).split(b"\r\n")[2:]:
            fields = line.split(b"\t")
            if len(fields) >= 3 and fields[2] == b"HUGE.BIN":
                records.append((fields[2], int(fields[0], 16), int(fields[1], 16)))
        self.assertGreater(len(records), 1, "xorriso wrote one extent")
        self.assertEqual(sum(r[2] for r in records), (1 << 32) + 3000)
        # A host file longer than the first extent reaches into the second.
        # The host file is sparse but for its last 15 bytes, so that the test
        # holds no 4 GiB in memory.
        first_length = records[0][2]
        tail = blob(15, 54)
        os.makedirs(self.path("patch"))
        with open(self.path("patch/huge.bin"), "wb") as f:
            f.truncate(first_length + 10)
            f.seek(first_length - 5)
            f.write(tail)
        out, status = self.run_program(["huge.iso", "patch"])
        self.assertEqual(status, 0, out)
        with open(self.path("huge.iso"), "rb") as f:
            f.seek(records[0][1] + first_length - 5)
            self.assertEqual(f.read(5), tail[:5])
            f.seek(records[1][1])
            self.assertEqual(f.read(10), tail[5:])
        log = read(self.path("log.txt"))
        self.assertEqual(log.count(b"HUGE.BIN\t(replaced)"), len(records))
        os.remove(self.path("huge.iso"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
