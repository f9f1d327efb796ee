#!/usr/bin/python3
"""End-to-end tests of --patch, --hash and --verify. The program runs as a
process on every image form (a 2048-byte image with Joliet and UDF, raw
Mode 1 and Mode 2 images, a cue sheet, a file in several extents, a
dual-layer disc's image); each patch is applied to a pristine copy of the
image, VCDIFF by xdelta3 and PPF 3.0 by the small reader below, and must
give the patched image byte for byte. Raw images are checked sector by
sector with the EDC and ECC of tests/rawimage.py.
"""

import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import pycdlib  # noqa: E402
import rawimage  # noqa: E402
from e2e_test import (EXE, MIB, RUNNER, ProgramTest, blob, closing, make_image,  # noqa: E402
                      read, write_tree)
from isowriter import SECTOR, Dir, File, Image, Link  # noqa: E402

RAW = rawimage.RAW
TREE = {
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n",
    "SLUS_123.45": blob(300000, 61),
    "DATA/TEXT.BIN": blob(70000, 62),
    "DATA/MOVIE.PSS": blob(MIB + 5000, 63),
}
# A translation's host files: same sizes, smaller ones, a byte changed.
HOST = {
    "system.cnf": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.01\r\n",
    "data/text.bin": blob(69000, 64),
    "data/movie.pss": TREE["DATA/MOVIE.PSS"][:700000] + b"!" + TREE["DATA/MOVIE.PSS"][700001:],
}


def parse_ppf(ppf):
    """(check block or None, undo flag, [(offset, new, old or None)], DIZ text),
    read as PPF 3.0's readers do; the record area must parse exactly."""
    assert ppf[:5] == b"PPF30" and ppf[5] == 2, "not a PPF 3.0 file"
    image_type, check, undo = ppf[56], ppf[57], ppf[58]
    assert image_type == 0
    at = 60 + (1024 if check else 0)
    end = len(ppf)
    diz = None
    if ppf[end - 6:end - 2] == b".DIZ":
        length = struct.unpack_from("<H", ppf, end - 2)[0]
        start = end - 2 - 16 - length - 18
        assert ppf[start:start + 18] == b"@BEGIN_FILE_ID.DIZ"
        diz = ppf[start + 18:start + 18 + length]
        end = start
    records = []
    while at < end:
        offset, n = struct.unpack_from("<QB", ppf, at)
        at += 9
        assert n > 0, "a record of no byte"
        new = ppf[at:at + n]
        at += n
        old = None
        if undo:
            old = ppf[at:at + n]
            at += n
        records.append((offset, new, old))
    assert at == end, "the records overrun their area"
    assert records, "no record"
    return (ppf[60:1084] if check else None), bool(undo), records, diz


def apply_ppf(image, ppf, undo=False):
    block, _, records, _ = parse_ppf(ppf)
    out = bytearray(image)
    if block is not None and not undo:
        assert bytes(out[0x9320:0x9320 + 1024]) == block, "the block check fails"
    for offset, new, old in records:
        out[offset:offset + len(new)] = old if undo else new
    return bytes(out)


def sound_sector(sector):
    """Whether a raw sector's EDC and ECC are those of its other bytes."""
    if sector[15] == 1:
        head = sector[:2064]
        rebuilt = rawimage.with_ecc(head + rawimage.edc(head).to_bytes(4, "little") + bytes(8),
                                    False)
    else:
        if sector[18] & 0x20:
            return True  # Form 2: no ECC to check
        head = sector[:2072]
        rebuilt = rawimage.with_ecc(head + rawimage.edc(head[16:]).to_bytes(4, "little"), True)
    return rebuilt == sector


def digests(data):
    return ("%08X" % zlib.crc32(data), hashlib.md5(data).hexdigest(),
            hashlib.sha1(data).hexdigest())


def digest_line(what, data):
    return b"%s CRC-32 %s, MD5 %s, SHA-1 %s\n" % ((what,) + tuple(d.encode()
                                                               for d in digests(data)))


class PatchTest(ProgramTest):
    def build_forms(self):
        """{image argument: image file} for every form, made once per test."""
        tree = self.path("tree")
        write_tree(tree, TREE)
        make_image("genisoimage", self.path("plain.iso"), tree)
        subprocess.run(["genisoimage", "-quiet", "-udf", "-J", "-sysid", "PLAYSTATION", "-o",
                        self.path("udf.iso"), tree], check=True)
        rawimage.write_image(self.path("plain.iso"), self.path("mode1.bin"), mode=1)
        rawimage.write_image(self.path("plain.iso"), self.path("mode2.bin"), mode=2)
        return {"plain.iso": "plain.iso", "udf.iso": "udf.iso", "mode1.bin": "mode1.bin",
                "mode2.cue": "mode2.bin"}

    def assert_no_leftovers(self):
        names = [n for n in os.listdir(self.dir) if ".tmp" in n]
        self.assertEqual(names, [], "temporary files were left")

    def applied(self, pristine, patch_name):
        patch = self.path(patch_name)
        if patch_name.lower().endswith(".ppf"):
            return apply_ppf(read(pristine), read(patch))
        out = self.path("applied.out")
        if os.path.exists(out):
            os.remove(out)
        done = subprocess.run(["xdelta3", "-d", "-s", pristine, patch, out],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, done.stderr)
        return read(out)

    def test_every_form_gives_a_patch_that_makes_the_image(self):
        self.assertIsNotNone(shutil.which("xdelta3"), "xdelta3 is missing")
        forms = self.build_forms()
        write_tree(self.path("patch"), HOST)
        for argument, image in forms.items():
            for patch_name, form in (("out.xdelta", b"VCDIFF"), ("OUT.PPF", b"PPF 3.0")):
                for sizes in ([], ["-u"]):
                    with self.subTest(image=argument, patch=patch_name, sizes=sizes):
                        shutil.copyfile(self.path(image), self.path("work-" + image))
                        pristine = read(self.path(image))
                        name = argument.replace(image, "work-" + image)
                        if argument.endswith(".cue"):
                            with open(self.path(name), "wb") as f:
                                f.write(rawimage.cue_sheet("work-" + image, 2).encode())
                        out, status = self.run_program(
                            sizes + ["--patch", patch_name, name, "patch"])
                        self.assertEqual(status, 0, out)
                        self.assertTrue(out.endswith(closing(name.encode())), out)
                        self.assertIn(b"\nPatch %s (%s) written, for the image of CRC-32 %s.\n"
                                      % (patch_name.encode(), form,
                                         digests(pristine)[0].encode()), out)
                        patched = read(self.path("work-" + image))
                        self.assertNotEqual(patched, pristine)
                        self.assertTrue(self.applied(self.path(image), patch_name) == patched,
                                        "the patch does not give the patched image")
                        if image.endswith(".bin"):
                            bad = [n for n in range(len(patched) // RAW)
                                   if not sound_sector(patched[n * RAW:(n + 1) * RAW])]
                            self.assertEqual(bad, [], "sectors with a wrong EDC or ECC")
                        self.assert_no_leftovers()
                        os.remove(self.path(patch_name))

    def test_a_file_in_several_extents_and_the_patch_checksums(self):
        image = Image(Dir("", [Link("BIG.BIN;1", extent=40, length=4096, flags=0x80),
                               Link("BIG.BIN;1", extent=60, length=3000, flags=0),
                               File("Z.BIN", b"z")]), tail_sectors=40).layout()
        image.write(self.path("multi.iso"))
        pristine = read(self.path("multi.iso"))
        write_tree(self.path("patch"), {"big.bin": blob(6000, 65)})
        # Two patches asked for: neither is taken for the other.
        out, status = self.run_program(["-u", "--patch", "big.vcdiff", "--patch", "big.ppf",
                                        "multi.iso", "patch"])
        self.assertEqual(status, 1, out)
        self.assertTrue(out.startswith(b"Error: The option --patch is given twice"), out)
        self.assertEqual(read(self.path("multi.iso")), pristine)
        self.assertFalse(os.path.exists(self.path("big.vcdiff")))
        self.assertFalse(os.path.exists(self.path("big.ppf")))
        out, status = self.run_program(["-u", "--patch", "big.ppf", "multi.iso", "patch"])
        self.assertEqual(status, 0, out)
        patched = read(self.path("multi.iso"))
        self.assertEqual(patched[60 * SECTOR:60 * SECTOR + 6000 - 4096], blob(6000, 65)[4096:])
        self.assertTrue(apply_ppf(pristine, read(self.path("big.ppf"))) == patched)
        block, undo, records, diz = parse_ppf(read(self.path("big.ppf")))
        self.assertEqual(block, pristine[0x9320:0x9320 + 1024])
        self.assertFalse(undo)
        self.assertEqual([r for r in records if len(r[1]) > 255], [])
        crc, md5, sha1 = digests(pristine)
        self.assertIn(("Original image: CRC-32 %s, MD5 %s, SHA-1 %s" % (crc, md5, sha1)).encode(),
                      diz)
        self.assertEqual(read(self.path("big.ppf"))[6:56],
                         ("Discgraft patch, original CRC-32 " + crc).encode().ljust(50))
        # The same run as VCDIFF keeps the checksums in its header.
        with open(self.path("multi.iso"), "wb") as f:
            f.write(pristine)
        out, status = self.run_program(["-u", "--patch", "big.vcdiff", "multi.iso", "patch"])
        self.assertEqual(status, 0, out)
        with open(self.path("pristine.iso"), "wb") as f:
            f.write(pristine)
        self.assertTrue(self.applied(self.path("pristine.iso"), "big.vcdiff") == patched)
        header = subprocess.run(["xdelta3", "printhdr", self.path("big.vcdiff")],
                                stdout=subprocess.PIPE).stdout
        self.assertIn(("Original image: CRC-32 %s, MD5 %s, SHA-1 %s" % (crc, md5, sha1)).encode(),
                      header)

    def test_undo_data_gives_the_original_back(self):
        forms = self.build_forms()
        write_tree(self.path("patch"), HOST)
        pristine = read(self.path(forms["mode2.cue"]))
        with open(self.path("mode2.cue"), "wb") as f:
            f.write(rawimage.cue_sheet("mode2.bin", 2).encode())
        out, status = self.run_program(["--patch", "undo.ppf", "--patch-undo", "mode2.cue",
                                        "patch"])
        self.assertEqual(status, 0, out)
        patched = read(self.path("mode2.bin"))
        ppf = read(self.path("undo.ppf"))
        self.assertTrue(parse_ppf(ppf)[1])
        self.assertTrue(apply_ppf(pristine, ppf) == patched)
        self.assertTrue(apply_ppf(patched, ppf, undo=True) == pristine)

    def test_runs_that_refuse_leave_no_patch_and_the_image_unchanged(self):
        self.build_forms()
        os.makedirs(self.path("afolder.xdelta"))
        cases = [
            ("a host file not in the image", {"nothere.bin": b"x"}, ["--patch", "p.xdelta"],
             b"Error: The file nothere.bin doesn't exist in the ISO file plain.iso."),
            ("a host file too big", {"system.cnf": b"x" * 5000}, ["--patch", "p.ppf"],
             b"ISO space: %d B\n" % len(TREE["SYSTEM.CNF"])),
            ("the patch names a folder", HOST, ["--patch", "afolder.xdelta"],
             b"Error: The patch file names a folder."),
            ("the patch names the image", HOST, ["--patch", "plain.iso"],
             b"Error: --patch names the image itself, which no output may replace."),
            ("the patch's folder is missing", HOST, ["--patch", "no/such/p.xdelta"],
             b"Error: Impossible to open the file p.xdelta."),
            ("log.txt cannot be written", HOST, ["--patch", "p.ppf", "--hash", "--verify"],
             b"Error: log.txt is a folder, not a file: the run could not write its log."),
        ]
        original = read(self.path("plain.iso"))
        for what, host, options, sentence in cases:
            with self.subTest(what):
                shutil.rmtree(self.path("patch"), ignore_errors=True)
                write_tree(self.path("patch"), host)
                if what.startswith("log.txt"):
                    os.makedirs(self.path("log.txt"))
                    self.addCleanup(os.rmdir, self.path("log.txt"))
                out, status = self.run_program(options + ["plain.iso", "patch"])
                self.assertEqual(status, 1, out)
                self.assertIn(sentence, out)  # a system's reason may follow
                self.assertTrue(read(self.path("plain.iso")) == original)
                if not what.startswith("log.txt"):
                    self.assert_no_log()
                self.assertFalse(os.path.exists(self.path("p.xdelta")))
                self.assertFalse(os.path.exists(self.path("p.ppf")))
                self.assert_no_leftovers()

    def test_options_that_are_refused(self):
        self.build_forms()
        original = read(self.path("plain.iso"))
        write_tree(self.path("patch"), HOST)
        cases = [
            (["plain.iso", "patch", "--patch"],
             b"Error: The option --patch needs the name of the patch file.\n"),
            (["--patch-undo", "--patch", "p.xdelta", "plain.iso", "patch"],
             b"Error: The option --patch-undo needs a PPF patch (--patch FILE.ppf).\n"),
        ]
        for args, sentence in cases:
            with self.subTest(args=args):
                out, status = self.run_program(args)
                self.assertEqual(status, 1)
                self.assertTrue(out.startswith(sentence), out)
                self.assertTrue(read(self.path("plain.iso")) == original)
                self.assert_no_log()
                self.assertFalse(os.path.exists(self.path("p.xdelta")))

    def test_a_check_writes_no_patch_and_shows_the_checksums(self):
        self.build_forms()
        original = read(self.path("plain.iso"))
        write_tree(self.path("patch"), HOST)
        out, status = self.run_program(["-n", "--hash", "--patch", "p.xdelta", "plain.iso",
                                        "patch"])
        self.assertEqual(status, 0, out)
        self.assertTrue(out.endswith(b"\n" + digest_line(b"Image:", original)), out)
        self.assertTrue(read(self.path("plain.iso")) == original)
        self.assertFalse(os.path.exists(self.path("p.xdelta")))
        self.assert_no_log()
        self.assert_no_leftovers()
        # The check tells that the run could not make its patch.
        os.makedirs(self.path("folder.ppf"))
        out, status = self.run_program(["-n", "--patch", "folder.ppf", "plain.iso", "patch"])
        self.assertEqual(status, 1, out)
        self.assertTrue(out.endswith(b"Error: The patch file names a folder."), out)
        self.assertTrue(read(self.path("plain.iso")) == original)
        self.assert_no_leftovers()

    def test_hash_agrees_with_md5sum_sha1sum_and_crc32(self):
        forms = self.build_forms()
        write_tree(self.path("patch"), HOST)
        for argument, image in forms.items():
            with self.subTest(argument):
                original = read(self.path(image))
                out, status = self.run_program(["--hash", argument, "patch"])
                self.assertEqual(status, 0, out)
                after = read(self.path(image))
                self.assertIn(b"\n" + digest_line(b"Image before the run:", original)
                              + digest_line(b"Image after the run: ", after), out)
                shown = re.search(rb"Image after the run:  CRC-32 (\w+), MD5 (\w+), SHA-1 (\w+)",
                                  out).groups()
                tools = []
                for tool in ("crc32", "md5sum", "sha1sum"):
                    if shutil.which(tool) is None:
                        self.fail("%s is missing (tools/install-deps.sh)" % tool)
                    done = subprocess.run([tool, self.path(image)], stdout=subprocess.PIPE,
                                          check=True)
                    tools.append(done.stdout.split()[0])
                self.assertEqual([tools[0].upper(), tools[1], tools[2]], list(shown))

    def test_verify_of_a_sound_run(self):
        forms = self.build_forms()
        write_tree(self.path("patch"), HOST)
        for argument, image in forms.items():
            for sizes in ([], ["-u"]):
                with self.subTest(image=argument, sizes=sizes):
                    shutil.copyfile(self.path(image), self.path("v-" + image))
                    name = "v-" + argument
                    if argument.endswith(".cue"):
                        with open(self.path(name), "wb") as f:
                            f.write(rawimage.cue_sheet("v-" + image, 2).encode())
                    out, status = self.run_program(sizes + ["--verify", name, "patch"])
                    self.assertEqual(status, 0, out)
                    line = b"\nVerified: 3 files read back as their host files"
                    if image.endswith(".bin"):
                        # At least the sectors of the host files' data.
                        least = sum((len(d) + SECTOR - 1) // SECTOR for d in HOST.values())
                        found = re.search(re.escape(line) + rb"; (\d+) written sectors match their EDC and"
                                          rb" ECC\.\n", out)
                        self.assertIsNotNone(found, out)
                        self.assertGreaterEqual(int(found.group(1)), least)
                    else:
                        self.assertIn(line + b".\n", out)

    def test_verify_finds_a_byte_the_disk_changed(self):
        self.build_forms()
        write_tree(self.path("patch"), {"data/text.bin": blob(69000, 66)})
        for argument, image, expected in (
                ("plain.iso", "plain.iso", rb"Error: The file data\\text.bin of the ISO file "
                 rb"plain.iso does not read back as its host file: they differ from byte 4321"
                 rb" on\."),
                ("mode1.bin", "mode1.bin", rb"Error: The sector (\d+) of the ISO file mode1.bin"
                 rb" does not match its EDC and ECC after the run \(byte 0x[0-9a-f]{8} of the"
                 rb" file\)\.")):
            with self.subTest(argument):
                extent = self.extent_of(self.path("plain.iso"), "/DATA/TEXT.BIN;1")
                at = extent * SECTOR + 4321
                if image.endswith(".bin"):
                    at = (at // SECTOR) * RAW + 16 + at % SECTOR
                env = dict(os.environ, DISCGRAFT_FLIP_BYTE=str(at), DISCGRAFT_NO_KERNEL_COPY="1")
                done = subprocess.run(self.command(["--verify", "--patch", "p.xdelta", argument,
                                                    "patch"]),
                                      cwd=self.dir, input=b"\n", stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, env=env, timeout=300)
                out = done.stdout.replace(b"\r\n", b"\n")
                self.assertEqual(done.returncode, 1, out)
                self.assertIsNotNone(re.search(expected + rb"$", out), out)
                self.assert_no_log()
                self.assertFalse(os.path.exists(self.path("p.xdelta")))
                self.assert_no_leftovers()

    def test_verify_tells_a_sector_damaged_before_the_run(self):
        self.build_forms()
        extent = self.extent_of(self.path("plain.iso"), "/DATA/TEXT.BIN;1")
        raw = bytearray(read(self.path("mode1.bin")))
        # The sector's last data byte, which the shorter host file does not
        # reach, damaged without its EDC being made anew.
        damaged = extent + 69000 // SECTOR
        raw[damaged * RAW + 16 + SECTOR - 1] ^= 0x55
        with open(self.path("mode1.bin"), "wb") as f:
            f.write(raw)
        write_tree(self.path("patch"), {"data/text.bin": blob(69000, 67)})
        out, status = self.run_program(["--verify", "mode1.bin", "patch"])
        self.assertEqual(status, 0, out)
        self.assertIn(b"Warning: The sector %d of the ISO file mode1.bin did not match its EDC"
                      b" and ECC before the run: its bytes that the run did not replace may be"
                      b" damaged.\n" % damaged, out)
        self.assertIn(b" written sectors match their EDC and ECC (1 damaged before the run).\n",
                      out)

    def command(self, args):
        return RUNNER + [EXE] + args

    def extent_of(self, image, path):
        iso = pycdlib.PyCdlib()
        iso.open(image)
        try:
            return iso.get_record(iso_path=path).extent_location()
        finally:
            iso.close()


class MovedFilePatchTest(ProgramTest):
    """A file moved to free sectors (--relocate): the patch carries the new
    sectors, the records and the UDF side, and the read-back finds the file
    where its records now say."""

    def test_patch_and_read_back_of_a_moved_file(self):
        from grow_test import zero_trailing_anchors
        from sizes_test import build_image
        tree = {"SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n", "DATA/A.BIN": blob(3000, 2),
                "DATA/B.BIN": blob(7000, 3)}
        write_tree(self.path("tree"), tree)
        build_image("genisoimage -udf -J", self.path("game.iso"), self.path("tree"))
        zero_trailing_anchors(self.path("game.iso"))
        pristine = read(self.path("game.iso"))
        write_tree(self.path("patch"), {"DATA/A.BIN": blob(3 * SECTOR + 5, 7)})
        for patch_name in ("moved.xdelta", "moved.ppf"):
            with self.subTest(patch_name):
                with open(self.path("game.iso"), "wb") as f:
                    f.write(pristine)
                out, status = self.run_program(["--relocate=data/a.bin", "--verify", "--patch",
                                                patch_name, "game.iso", "patch"])
                self.assertEqual(status, 0, out)
                self.assertIn(b"\nMoved and grown files", out)
                self.assertIn(b"\nVerified: 1 file reads back as its host file.\n", out)
                patched = read(self.path("game.iso"))
                if patch_name.endswith(".ppf"):
                    applied = apply_ppf(pristine, read(self.path(patch_name)))
                else:
                    with open(self.path("pristine.iso"), "wb") as f:
                        f.write(pristine)
                    subprocess.run(["xdelta3", "-d", "-f", "-s", self.path("pristine.iso"),
                                    self.path(patch_name), self.path("applied.iso")], check=True)
                    applied = read(self.path("applied.iso"))
                self.assertTrue(applied == patched, "the patch does not give the moved file")


class DualLayerPatchTest(ProgramTest):
    """A dual-layer disc's image past 4 GiB (sparse): the VCDIFF patch of a
    change in both volumes, windowed over the whole image."""

    def test_patch_of_both_volumes(self):
        far = (1 << 32) // SECTOR + 64
        layer0 = Image(Dir("", [File("SYSTEM.CNF", b"C" * 100),
                                File("DATA0.BIN", blob(5000, 41), extent=far)]),
                       tail_sectors=16).layout()
        base = layer0.total_sectors - 16
        layer0.write(self.path("dl.iso"))
        layer1 = Image(Dir("", [File("SYSTEM.CNF", b"D" * 200),
                                Dir("DATA1", [File("L1.BIN", blob(7000, 42))])])).layout()
        layer1.write(self.path("l1.iso"))
        with open(self.path("dl.iso"), "r+b") as f:
            f.seek((base + 16) * SECTOR)
            f.write(read(self.path("l1.iso"))[16 * SECTOR:])
        subprocess.run(["cp", "--sparse=always", self.path("dl.iso"), self.path("pristine.iso")],
                       check=True)
        write_tree(self.path("patch"), {"system.cnf": b"new cnf", "data0.bin": blob(4000, 43),
                                        "data1/l1.bin": blob(6000, 44)})
        out, status = self.run_program(["--patch", "dl.xdelta", "dl.iso", "patch"])
        self.assertEqual(status, 0, out)
        self.assertLess(os.path.getsize(self.path("dl.xdelta")), 64 * 1024)
        decoded = subprocess.Popen(["xdelta3", "-d", "-c", "-s", self.path("pristine.iso"),
                                    self.path("dl.xdelta")], stdout=subprocess.PIPE)
        ours, theirs = hashlib.md5(), hashlib.md5()
        for chunk in iter(lambda: decoded.stdout.read(MIB), b""):
            theirs.update(chunk)
        self.assertEqual(decoded.wait(), 0)
        with open(self.path("dl.iso"), "rb") as f:
            for chunk in iter(lambda: f.read(MIB), b""):
                ours.update(chunk)
        self.assertEqual(theirs.hexdigest(), ours.hexdigest())


if __name__ == "__main__":
    unittest.main()
