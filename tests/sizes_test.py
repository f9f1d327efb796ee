#!/usr/bin/python3
"""End-to-end tests of --update-sizes (-u) and --check (-n): images of
genisoimage (UDF, Joliet, Rock Ridge) and xorriso (Joliet), raw images, our
writer's records out of name order and hard links. After a run, pycdlib,
7-Zip and udfinfo read the image back, and the whole image is compared with
the original: only the data, the zeros after it, the size fields and the UDF
tags may differ.
"""

import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import pycdlib  # noqa: E402
import rawimage  # noqa: E402
from e2e_test import (BANNER, EXE, MIB, REPO, RUNNER, TIMEOUT, ProgramTest, blob, closing,  # noqa: E402
                      console_bytes, file_line, log_text,
                      program_name, pycdlib_catalogue, read, shown_host_path, too_big,
                      usage_line, write_tree, writer_catalogue)
from isowriter import SECTOR, Dir, File, Image, Link, both32  # noqa: E402

sys.path.insert(0, os.path.join(REPO, "tools"))
import project  # noqa: E402

FIXTURES = os.path.join(REPO, "tests", "fixtures", "raw")

MAKERS = {
    "genisoimage -udf": ["genisoimage", "-quiet", "-udf", "-sysid", "PLAYSTATION"],
    "genisoimage -J": ["genisoimage", "-quiet", "-J", "-sysid", "PLAYSTATION"],
    "genisoimage -R": ["genisoimage", "-quiet", "-R", "-sysid", "PLAYSTATION"],
    "genisoimage -udf -J": ["genisoimage", "-quiet", "-udf", "-J", "-sysid", "PLAYSTATION"],
    "genisoimage -udf -J -R": ["genisoimage", "-quiet", "-udf", "-J", "-R", "-sysid",
                               "PLAYSTATION"],
    "xorriso -as mkisofs -J": ["xorriso", "-as", "mkisofs", "-quiet", "-J", "-sysid",
                               "PLAYSTATION"],
    "xorriso -joliet on": None,
}


def build_image(maker, path, tree):
    if maker == "xorriso -joliet on":
        command = ["xorriso", "-outdev", path, "-joliet", "on", "-system_id", "PLAYSTATION",
                   "-map", tree, "/"]
    else:
        command = MAKERS[maker] + ["-o", path, tree]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# What a -u run says of a file too big for the room after it.
RELOCATE_HINT = (b"Hint: --relocate moves it to free sectors of its volume (the game's own "
                 b"tables of sectors may then need the new place).\n")


# What ends the room after a file of TREE that is too big for it with -u:
# the line a -u run and a -u check both give, before RELOCATE_HINT.
SECTORS_AFTER = {
    b"SLUS_123.45": b"0 free and all-zero, up to LBA 32, which holds the file SYSTEM.CNF.",
    b"DATA\\ONE.BIN": b"0 free and all-zero, up to LBA 547, which holds the file DATA\\SMALL.BIN.",
    b"AAA.BIN": b"none, an empty file owns no sector.",
    b"DATA\\MOVIE.PSS": b"0 free and all-zero, up to LBA 546, which holds the file DATA\\ONE.BIN.",
}


def too_big_after(key):
    return b"The sectors after it: " + SECTORS_AFTER[key] + b"\n" + RELOCATE_HINT


def room_of(size):
    return (size + SECTOR - 1) // SECTOR * SECTOR


# UDF File Entry (261) and Extended File Entry (266): byte offsets.
FE_TAG_CHECKSUM = 4
FE_TAG_CRC = 8
FE_ICB_FLAGS = 16 + 18
FE_INFORMATION_LENGTH = 56
FE_EA_LENGTH = {261: 168, 266: 208}
FE_ALLOCATION = {261: 176, 266: 216}
AD_SIZE = {0: 8, 1: 16}


def fe_fields(sector):
    """(tag identifier, allocation type, [offsets of each descriptor's length])."""
    tag = struct.unpack_from("<H", sector, 0)[0]
    kind = struct.unpack_from("<H", sector, FE_ICB_FLAGS)[0] & 7
    ea, ad_length = struct.unpack_from("<II", sector, FE_EA_LENGTH[tag])
    start = FE_ALLOCATION[tag] + ea
    step = AD_SIZE.get(kind)
    lengths = [] if step is None else list(range(start, start + ad_length, step))
    return tag, kind, lengths


def udf_crc(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021 if crc & 0x8000 else crc << 1) & 0xFFFF
    return crc


class ImageFile:
    """One file of an image as pycdlib reads it: its paths in each tree,
    extent, recorded size and the sectors of its UDF File Entries."""

    def __init__(self, rel, extent, size, joliet, udf_entries):
        self.rel = rel
        self.extent = extent
        self.size = size
        self.joliet = joliet
        self.udf_entries = udf_entries


def image_files(image, rels):
    """{rel: ImageFile} for the tree's relative paths (all in capitals)."""
    iso = pycdlib.PyCdlib()
    iso.open(image)
    try:
        udf_by_extent = {}
        if iso.has_udf():
            start = iso.udf_main_descs.partitions[0].part_start_location
            for rel in rels:
                entry = iso.get_record(udf_path="/" + rel)
                if entry.info_len and entry.alloc_descs:
                    udf_by_extent.setdefault(start + entry.alloc_descs[0].log_block_num,
                                             set()).add(entry.orig_extent_loc)
        files = {}
        for rel in rels:
            record = iso.get_record(iso_path="/" + rel + ";1")
            extent, size = record.extent_location(), record.get_data_length()
            entries = sorted(udf_by_extent.get(extent, ())) if size else []
            files[rel] = ImageFile(rel, extent, size, iso.has_joliet(), entries)
        return files
    finally:
        iso.close()


def record_places(original, extent, size):
    """Where each directory record of the extent and size keeps its Data
    Length: the 16 bytes of extent and length, both-endian, found anywhere."""
    pattern = both32(extent) + both32(size)
    places = []
    at = original.find(pattern)
    while at >= 0:
        places.append(at - 2 + 10)
        at = original.find(pattern, at + 1)
    return places


def tree_files(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            full = os.path.join(folder, name)
            found[os.path.relpath(full, root)] = read(full)
    return found


class SizesTest(ProgramTest):

    def assert_same_image(self, actual, expected):
        self.assertEqual(len(actual), len(expected), "the image changed its size")
        if actual != bytes(expected):
            first = next(i for i in range(len(actual)) if actual[i] != expected[i])
            self.fail("image byte 0x%X (sector %d, byte %d) differs"
                      % (first, first // SECTOR, first % SECTOR))

    def expected_update(self, original, actual, files, host):
        """The image expected after -u: the data, zeros to the end of the old
        last sector, the new both-endian Data Length in every record of the
        file (each name of the extent and size in each tree), and the UDF File Entry's
        Information Length, descriptor length and tag, which are checked
        here and then taken from the image."""
        expected = bytearray(original)
        for rel, data in host.items():
            f = files[rel]
            start = f.extent * SECTOR
            expected[start:start + room_of(f.size)] = bytes(room_of(f.size))
            expected[start:start + len(data)] = data
            if f.size == 0 or len(data) == f.size:
                continue
            places = record_places(original, f.extent, f.size)
            links = sum(1 for g in files.values() if (g.extent, g.size) == (f.extent, f.size))
            self.assertEqual(len(places), links * (2 if f.joliet else 1), rel)
            for place in places:
                expected[place:place + 8] = both32(len(data))
            for sector in f.udf_entries:
                at = sector * SECTOR
                entry = actual[at:at + SECTOR]
                tag, _, lengths = fe_fields(original[at:at + SECTOR])
                self.assertEqual(struct.unpack_from("<Q", entry, FE_INFORMATION_LENGTH)[0],
                                 len(data), rel)
                self.assertEqual(len(lengths), 1, rel)
                self.assertEqual(struct.unpack_from("<I", entry, lengths[0])[0] & 0x3FFFFFFF,
                                 len(data), rel)
                crc_length = struct.unpack_from("<H", entry, 10)[0]
                self.assertEqual(struct.unpack_from("<H", entry, FE_TAG_CRC)[0],
                                 udf_crc(entry[16:16 + crc_length]), rel)
                self.assertEqual(entry[FE_TAG_CHECKSUM],
                                 sum(entry[0:4] + entry[5:16]) & 0xFF, rel)
                for offset, length in ((FE_TAG_CHECKSUM, 1), (FE_TAG_CRC, 2),
                                       (FE_INFORMATION_LENGTH, 8), (lengths[0], 4)):
                    expected[at + offset:at + offset + length] = \
                        entry[offset:offset + length]
        return expected

    def assert_readers(self, image, contents, udf):
        """pycdlib (every tree) and 7-Zip read each file's size and bytes;
        udfinfo accepts the UDF."""
        iso = pycdlib.PyCdlib()
        iso.open(image)
        try:
            kinds = [("iso_path", ";1")]
            if iso.has_joliet():
                kinds.append(("joliet_path", ""))
            if udf:
                self.assertTrue(iso.has_udf())
                kinds.append(("udf_path", ""))
            for rel, data in contents.items():
                for kind, suffix in kinds:
                    path = "/" + rel + suffix
                    record = iso.get_record(**{kind: path})
                    self.assertEqual(record.get_data_length(), len(data), (kind, rel))
                    out = io.BytesIO()
                    iso.get_file_from_iso_fp(out, **{kind: path})
                    self.assertTrue(out.getvalue() == data, (kind, rel))
        finally:
            iso.close()
        listing = subprocess.run(["7zz", "l", "-slt", image], check=True,
                                 stdout=subprocess.PIPE).stdout.decode("latin-1")
        if udf:
            self.assertIn("\nType = Udf\n", listing)
        sizes = {}
        for block in listing.split("\n\n"):
            fields = dict(line.split(" = ", 1) for line in block.splitlines() if " = " in line)
            if "Path" in fields and fields.get("Size"):
                sizes[fields["Path"]] = int(fields["Size"])
        out = tempfile.mkdtemp(dir=self.dir)
        subprocess.run(["7zz", "x", "-y", "-o" + out, image], check=True,
                       stdout=subprocess.DEVNULL)
        for rel, data in contents.items():
            self.assertEqual(sizes.get(rel), len(data), ("7-Zip", rel))
            self.assertTrue(read(os.path.join(out, rel)) == data, ("7-Zip", rel))
        shutil.rmtree(out)
        if udf:
            done = subprocess.run(["udfinfo", image], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
            self.assertEqual(done.returncode, 0, done.stderr)

    def run_updating(self, iso, host, catalogue, args=None):
        """Runs -u with host; checks console, status and log (the new sizes,
        hard links included)."""
        write_tree(self.path("patch"), host)
        console, _, replaced = self.expected_run(iso, host, catalogue)
        out, status = self.run_program(args or ["-u", iso, "patch"])
        self.assertEqual(out, console)
        self.assertEqual(status, 0)
        new = {}
        for rel, data in host.items():
            entry = next(e for e in catalogue if e[0] == rel.replace("/", "\\").upper().encode())
            if entry[2] != 0:
                new[(entry[1], entry[2])] = len(data)
        logged = [(p, o, new.get((o, s), s)) for p, o, s in catalogue]
        self.assertEqual(read(self.path("log.txt")), log_text(logged, replaced))


# ---- images of the mastering tools, read back ------------------------------

TREE = {
    "AAA.BIN": b"",  # genisoimage gives it the next file's extent
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n",
    "SLUS_123.45": blob(5000, 1),
    "DATA/MOVIE.PSS": blob(MIB + 100, 2),
    "DATA/ONE.BIN": blob(2048, 3),
    "DATA/SMALL.BIN": blob(100, 4),
    "DATA/ZZ.BIN": b"",
    "LINKA.BIN": blob(3000, 5),
    "README.TXT": blob(700, 6),
    "SAME.BIN": blob(300, 7),
}

PATCH = {
    "AAA.BIN": b"",                       # 0 bytes to 0: nothing written
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n",  # shrinks
    "SLUS_123.45": blob(6144, 11),        # grows to exactly its room
    "DATA/MOVIE.PSS": blob(MIB + 101, 12),  # grows by one byte into its room
    "DATA/ONE.BIN": blob(2048, 13),       # same size
    "DATA/SMALL.BIN": b"",                # shrinks to 0 bytes
    "LINKA.BIN": blob(2500, 14),          # shrinks; LINKB.BIN is a hard link
    "README.TXT": blob(10, 15),
}


class MasteringToolTest(SizesTest):
    def test_readers_see_the_new_sizes_and_bytes(self):
        for maker in MAKERS:
            with self.subTest(maker):
                self.fresh()
                tree = self.path("tree")
                write_tree(tree, TREE)
                os.link(os.path.join(tree, "LINKA.BIN"), os.path.join(tree, "LINKB.BIN"))
                build_image(maker, self.path("game.iso"), tree)
                rels = sorted(TREE) + ["LINKB.BIN"]
                files = image_files(self.path("game.iso"), rels)
                linked = files["LINKA.BIN"].extent == files["LINKB.BIN"].extent
                original = read(self.path("game.iso"))
                self.run_updating("game.iso", PATCH, pycdlib_catalogue(self.path("game.iso")))
                actual = read(self.path("game.iso"))
                expected = self.expected_update(original, actual, files, PATCH)
                if linked:  # both records of the link take the new size
                    self.assertEqual(files["LINKB.BIN"].udf_entries,
                                     files["LINKA.BIN"].udf_entries)
                self.assert_same_image(actual, expected)
                contents = dict(TREE, **PATCH)
                contents["LINKB.BIN"] = PATCH["LINKA.BIN"] if linked else TREE["LINKA.BIN"]
                self.assert_readers(self.path("game.iso"), contents, "-udf" in maker)

    def test_equal_sizes_change_only_the_data(self):
        tree = self.path("tree")
        write_tree(tree, TREE)
        build_image("genisoimage -udf -J", self.path("game.iso"), tree)
        original = read(self.path("game.iso"))
        catalogue = pycdlib_catalogue(self.path("game.iso"))
        host = {"SLUS_123.45": blob(5000, 21), "DATA/SMALL.BIN": blob(100, 22)}
        self.run_updating("game.iso", host, catalogue)
        self.assert_image(self.path("game.iso"), original,
                          [(e[1], host[r]) for r in host for e in catalogue
                           if e[0] == r.replace("/", "\\").encode()])


class RoomTest(SizesTest):
    """Host files past their room are refused and nothing is written."""

    base_files = TREE

    def test_growth_past_the_room_is_refused(self):
        cases = [
            # (host file, its size, the room shown)
            ("SLUS_123.45", 6145, 6144),
            ("data/one.bin", 2049, 2048),
            ("aaa.bin", 1, 0),
            ("data/movie.pss", room_of(MIB + 100) + 1, room_of(MIB + 100)),
        ]
        for rel, size, room in cases:
            with self.subTest(rel):
                self.fresh()
                write_tree(self.path("patch"), {rel: blob(size, 31)})
                original = read(self.path("game.iso"))
                out, status = self.run_program(["-u", "game.iso", "patch"])
                shown = rel.replace("/", "\\").encode()
                key = shown.upper()
                self.assertEqual(out, BANNER + too_big(shown_host_path(self.path("patch"), shown),
                                                       shown, b"game.iso", size, room)
                                 + too_big_after(key))
                self.assertEqual(status, 1)
                self.assert_no_log()
                self.assertTrue(read(self.path("game.iso")) == original)
                # The check tells the same after the file's verdict.
                checked, status = self.run_program(["-n", "-u", "game.iso", "patch"])
                address, recorded = next((e[1], e[2]) for e in self.catalogue if e[0] == key)
                self.assertIn(verdict(shown, address, recorded, size, room, b"too big")
                              + too_big_after(key) + b"\n", checked)
                self.assertEqual(status, 1)
                self.assertTrue(read(self.path("game.iso")) == original)


# ---- records that the usual tools never write ------------------------------

class CraftedRecordsTest(SizesTest):
    def test_records_out_of_name_order_and_a_hard_link(self):
        shared = blob(3000, 41)
        image = Image(Dir("", [
            File("ZZ.BIN", blob(3000, 42)),
            File("LINK2.BIN", shared, extent=120),
            Dir("SUB", [File("B.BIN", blob(10, 43)), File("A.BIN", blob(2047, 44))]),
            File("MM.BIN", blob(100, 45)),
            File("LINK1.BIN", shared, extent=120),
            File("AA.BIN", blob(5000, 46)),
        ]), tail_sectors=4).layout()
        image.write(self.path("game.iso"))
        host = {"zz.bin": blob(10, 51), "aa.bin": blob(6144, 52), "mm.bin": b"",
                "sub/a.bin": blob(2048, 53), "link2.bin": blob(3500, 54)}
        original = read(self.path("game.iso"))
        self.run_updating("game.iso", host, writer_catalogue(image))
        expected = bytearray(original)
        sizes = {}
        for rel, data in host.items():
            node = next(f for dirs, f in image.files()
                        if "/".join(dirs + (f.name,)).lower() == rel)
            start = node.sector * SECTOR
            expected[start:start + room_of(node.size)] = bytes(room_of(node.size))
            expected[start:start + len(data)] = data
            sizes[(node.sector, node.size)] = len(data)
        for d in image.directories():
            for node, position, _ in d.records:
                new = sizes.get((getattr(node, "sector", None), getattr(node, "size", None)))
                if isinstance(node, File) and new is not None:
                    at = d.sector * SECTOR + position + 10
                    expected[at:at + 8] = both32(new)
        self.assert_same_image(read(self.path("game.iso")), expected)
        contents = {"ZZ.BIN": host["zz.bin"], "AA.BIN": host["aa.bin"], "MM.BIN": b"",
                    "SUB/A.BIN": host["sub/a.bin"], "SUB/B.BIN": blob(10, 43),
                    "LINK1.BIN": host["link2.bin"], "LINK2.BIN": host["link2.bin"]}
        iso = pycdlib.PyCdlib()
        iso.open(self.path("game.iso"))
        for rel, data in contents.items():
            out = io.BytesIO()
            iso.get_file_from_iso_fp(out, iso_path="/" + rel + ";1")
            self.assertTrue(out.getvalue() == data, rel)
        iso.close()


def shares(rel, other, other_host, iso=b"game.iso"):
    return (b"Error: The file " + rel + b" of the ISO file " + iso + b" shares its data with "
            + other + b", replaced by " + other_host + b" already: only one host file can "
            b"write it.")


def recorded_sizes(image, root_sector):
    """{name: Data Length} of the root directory's file records, read from
    its bytes (pycdlib gives every record of one extent the same length)."""
    data = read(image)[root_sector * SECTOR:(root_sector + 1) * SECTOR]
    sizes = {}
    at = 0
    while at < SECTOR and data[at]:
        length, name_length = data[at], data[at + 32]
        name = data[at + 33:at + 33 + name_length].split(b";")[0].decode()
        if not data[at + 25] & 2:
            sizes[name] = struct.unpack_from("<I", data, at + 10)[0]
        at += length
    return sizes


class SharedDataTest(SizesTest):
    """Records whose data overlap are one piece of data: two names of one
    extent (hard links), a container and the member that starts it. A record
    of length 0 shares nothing."""

    def image(self):
        return Image(Dir("", [
            File("A.BIN", b"AAAA", extent=100),
            File("B.BIN", b"AAAA", extent=100),
            Link("CONT.BIN;1", extent=120, length=300000, flags=0),
            File("MEM.BIN", blob(3000, 71), extent=120),
            File("EMPTY.BIN", b"", extent=100),
            File("P.BIN", blob(2048, 78), extent=99),  # ends where A.BIN starts
            Link("R.BIN;1", extent=100, length=4, flags=0),  # a third name of A.BIN's data
        ]), tail_sectors=300).layout()

    def test_two_host_files_for_one_piece_of_data_are_refused(self):
        cases = [
            # (what, host files, options, the file refused, the one planned first)
            ("two names of one extent", {"a.bin": b"AAAA", "b.bin": b"BB"}, [],
             b"b.bin", b"a.bin"),
            ("the same with -u", {"a.bin": b"AAAA", "b.bin": b"BB"}, ["-u"], b"b.bin", b"a.bin"),
            ("a container and its member", {"cont.bin": blob(300000, 72),
                                            "mem.bin": blob(3000, 73)}, ["-u"],
             b"mem.bin", b"cont.bin"),
            ("the one that shares it named, not its neighbour's",
             {"a.bin": b"AAAA", "p.bin": blob(2048, 79), "r.bin": b"R"}, [], b"r.bin", b"a.bin"),
        ]
        for what, host, options, refused, first in cases:
            with self.subTest(what):
                self.fresh()
                self.image().write(self.path("game.iso"))
                write_tree(self.path("patch"), host)
                before = snapshot(self.dir)
                out, status = self.run_program(options + ["game.iso", "patch"])
                patch = self.path("patch")
                self.assertEqual(out, BANNER + file_line(shown_host_path(patch, refused))
                                 + shares(refused, first, shown_host_path(patch, first)))
                self.assertEqual(status, 1)
                self.assertEqual(snapshot(self.dir), before)

    def test_one_host_file_writes_the_piece_once(self):
        image = self.image()
        cases = [
            # (what, host files, options, sizes after, bytes at sector 100 and 120)
            ("two names, -u: both take the size", {"a.bin": b"BB"}, ["-u"],
             {"A.BIN": 2, "B.BIN": 2, "CONT.BIN": 300000, "MEM.BIN": 3000, "EMPTY.BIN": 0,
              "P.BIN": 2048, "R.BIN": 2},
             b"BB" + bytes(SECTOR - 2), blob(3000, 71)),
            ("the member, -u: the container keeps its size", {"mem.bin": blob(2000, 74)},
             ["-u"], {"A.BIN": 4, "B.BIN": 4, "CONT.BIN": 300000, "MEM.BIN": 2000,
                      "EMPTY.BIN": 0, "P.BIN": 2048, "R.BIN": 4}, b"AAAA",
             blob(2000, 74) + bytes(48)),
            ("an empty record on another file's sector", {"a.bin": b"CCCC", "empty.bin": b""},
             [], {"A.BIN": 4, "B.BIN": 4, "CONT.BIN": 300000, "MEM.BIN": 3000, "EMPTY.BIN": 0,
                  "P.BIN": 2048, "R.BIN": 4}, b"CCCC", blob(3000, 71)),
        ]
        for what, host, options, sizes, at100, at120 in cases:
            with self.subTest(what):
                self.fresh()
                image.write(self.path("game.iso"))
                write_tree(self.path("patch"), host)
                out, status = self.run_program(options + ["game.iso", "patch"])
                self.assertEqual(status, 0, out)
                self.assertEqual(recorded_sizes(self.path("game.iso"), image.root.sector), sizes)
                data = read(self.path("game.iso"))
                self.assertEqual(data[100 * SECTOR:100 * SECTOR + len(at100)], at100)
                self.assertEqual(data[120 * SECTOR:120 * SECTOR + len(at120)], at120)

    def test_hard_links_of_the_mastering_tools(self):
        for maker in ("genisoimage -udf -J", "xorriso -as mkisofs -J"):
            for host, options in (({"a.bin": b"AAAA", "b.bin": b"BB"}, []),
                                  ({"a.bin": b"AAAA", "b.bin": b"BB"}, ["-u"]),
                                  ({"a.bin": b"BB"}, ["-u"])):
                with self.subTest(maker, host=sorted(host), options=options):
                    self.fresh()
                    tree = self.path("tree")
                    write_tree(tree, {"A.BIN": b"AAAA", "SYSTEM.CNF": b"c"})
                    os.link(os.path.join(tree, "A.BIN"), os.path.join(tree, "B.BIN"))
                    build_image(maker, self.path("game.iso"), tree)
                    files = image_files(self.path("game.iso"), ["A.BIN", "B.BIN"])
                    self.assertEqual(files["A.BIN"].extent, files["B.BIN"].extent)
                    write_tree(self.path("patch"), host)
                    before = snapshot(self.dir)
                    out, status = self.run_program(options + ["game.iso", "patch"])
                    patch = self.path("patch")
                    if len(host) == 2:
                        self.assertEqual(out, BANNER + file_line(shown_host_path(patch, b"b.bin"))
                                         + shares(b"b.bin", b"a.bin",
                                                  shown_host_path(patch, b"a.bin")))
                        self.assertEqual(status, 1)
                        self.assertEqual(snapshot(self.dir), before)
                        continue
                    self.assertEqual(status, 0, out)
                    self.assert_readers(self.path("game.iso"),
                                        {"A.BIN": b"BB", "B.BIN": b"BB", "SYSTEM.CNF": b"c"},
                                        "-udf" in maker)

    def test_a_member_that_starts_its_container_in_iso_and_udf(self):
        # genisoimage -udf -J writes the two apart; the member's records (ISO,
        # Joliet, UDF) are then made to start at the container's sector.
        write_tree(self.path("tree"), {"CONT.BIN": blob(300000, 75), "MEM.BIN": blob(3000, 76)})
        build_image("genisoimage -udf -J", self.path("game.iso"), self.path("tree"))
        files = image_files(self.path("game.iso"), ["CONT.BIN", "MEM.BIN"])
        cont, mem = files["CONT.BIN"], files["MEM.BIN"]
        image = bytearray(read(self.path("game.iso")))
        for place in record_places(bytes(image), mem.extent, mem.size):
            image[place - 8:place] = both32(cont.extent)
        iso = pycdlib.PyCdlib()
        iso.open(self.path("game.iso"))
        partition = iso.udf_main_descs.partitions[0].part_start_location
        iso.close()
        for sector in mem.udf_entries:
            entry = image[sector * SECTOR:(sector + 1) * SECTOR]
            _, _, lengths = fe_fields(entry)
            struct.pack_into("<I", entry, lengths[0] + 4, cont.extent - partition)
            crc_length = struct.unpack_from("<H", entry, 10)[0]
            struct.pack_into("<H", entry, FE_TAG_CRC, udf_crc(entry[16:16 + crc_length]))
            entry[FE_TAG_CHECKSUM] = sum(entry[0:4] + entry[5:16]) & 0xFF
            image[sector * SECTOR:(sector + 1) * SECTOR] = entry
        with open(self.path("game.iso"), "wb") as f:
            f.write(image)
        write_tree(self.path("patch"), {"mem.bin": blob(2000, 77)})
        out, status = self.run_program(["-u", "game.iso", "patch"])
        self.assertEqual(status, 0, out)
        after = read(self.path("game.iso"))

        def information_length(sector):
            return struct.unpack_from("<Q", after, sector * SECTOR + FE_INFORMATION_LENGTH)[0]

        for sector in cont.udf_entries:
            self.assertEqual(information_length(sector), 300000)
        for sector in mem.udf_entries:
            self.assertEqual(information_length(sector), 2000)
        self.assertEqual(len(record_places(after, cont.extent, 300000)), 2)  # ISO and Joliet
        self.assertEqual(len(record_places(after, cont.extent, 2000)), 2)
        self.assertTrue(after[cont.extent * SECTOR:cont.extent * SECTOR + 2000]
                        == blob(2000, 77))


class StructureTest(SizesTest):
    """No host byte lands in a structure of the image: a record whose extent
    was set over the descriptors, a directory or the UDF anchor refuses the
    run, whatever its options."""

    def over(self, sentence, rel=b"x.bin"):
        return (file_line(shown_host_path(self.path("patch"), rel)) + b"Error: The file " + rel
                + b" of the ISO file game.iso would be written in sector " + sentence
                + b" (a damaged or crafted image).")

    def test_data_over_a_structure_is_refused(self):
        def crafted(extent, length=100):
            def make():
                Image(Dir("", [File("A.BIN", blob(3000, 85)),
                               Link("X.BIN;1", extent=extent, length=length, flags=0)]),
                      tail_sectors=4).layout().write(self.path("game.iso"))
            return make

        def root_sector():
            return Image(Dir("", [File("A.BIN", blob(3000, 85))])).layout().root.sector

        def over_the_udf_anchor():
            write_tree(self.path("tree"), {"X.BIN": blob(3000, 86), "SYSTEM.CNF": b"c"})
            build_image("genisoimage -udf", self.path("game.iso"), self.path("tree"))
            x = image_files(self.path("game.iso"), ["X.BIN"])["X.BIN"]
            image = bytearray(read(self.path("game.iso")))
            for place in record_places(bytes(image), x.extent, x.size):
                image[place - 8:place] = both32(256)
            with open(self.path("game.iso"), "wb") as f:
                f.write(image)

        cases = [
            ("the volume descriptors", crafted(16),
             b"16, which cannot be: it belongs to the volume descriptors", 100),
            # The system area may be written; the descriptors after it may not.
            ("from the system area on", crafted(15, 3000),
             b"16, which cannot be: it belongs to the volume descriptors", 3000),
            ("the root directory", crafted(root_sector()),
             b"%d, which cannot be: it belongs to the directory \\" % root_sector(), 100),
            ("the UDF anchor", over_the_udf_anchor,
             b"256, which cannot be: it belongs to the UDF anchor", 100),
        ]
        for what, make, sentence, size in cases:
            for options in ([], ["-u"], ["-n", "-u"]):
                with self.subTest(what, options=options):
                    self.fresh()
                    make()
                    write_tree(self.path("patch"), {"x.bin": b"x" * size})
                    before = snapshot(self.dir)
                    out, status = self.run_program(options + ["game.iso", "patch"])
                    self.assertEqual(status, 1)
                    if "-n" in options:
                        self.assertIn(b"x.bin: address 0x", out)
                        self.assertIn(b": over a structure of the image\n", out)
                    else:
                        self.assertEqual(out, BANNER + self.over(sentence))
                    self.assertEqual(snapshot(self.dir), before)


class MultiExtentSizesTest(SizesTest):
    """-u on a file of two extents: the first keeps its whole sectors."""

    def test_the_earlier_extents_keep_their_sectors(self):
        image = Image(Dir("", [Link("BIG.BIN;1", extent=40, length=4096, flags=0x80),
                               Link("BIG.BIN;1", extent=60, length=3000, flags=0),
                               File("Z.BIN", b"z")]), tail_sectors=40).layout()
        image.write(self.path("multi.iso"))
        original = read(self.path("multi.iso"))
        with self.subTest("shorter than the first extent: refused"):
            write_tree(self.path("patch"), {"big.bin": blob(4000, 81)})
            out, status = self.run_program(["-u", "multi.iso", "patch"])
            self.assertEqual(out, BANNER + file_line(shown_host_path(self.path("patch"),
                                                                     b"big.bin"))
                             + b"Error: The file big.bin of the ISO file multi.iso is recorded in"
                             b" 2 extents: with --update-sizes its host file must fill every "
                             b"extent but the last, which readers count whole.\n"
                             b"File size: 4000 B\nExtents before the last: 4096 B\n")
            self.assertEqual(status, 1)
            self.assertTrue(read(self.path("multi.iso")) == original)
        with self.subTest("shorter than the first extent: the check says as much"):
            out, status = self.run_program(["-n", "-u", "multi.iso", "patch"])
            self.assertIn(b": shorter than its extents before the last\n"
                          b"Extents before the last: 4096 B\n", out)
            self.assertEqual(status, 1)
            self.assertEqual(len(read(self.path("multi.iso"))), len(original))
            self.assertTrue(read(self.path("multi.iso")) == original)
        with self.subTest("into the last extent: read back whole"):
            data = blob(5000, 82)
            write_tree(self.path("patch"), {"big.bin": data})
            out, status = self.run_program(["-u", "multi.iso", "patch"])
            self.assertEqual(status, 0, out)
            iso = pycdlib.PyCdlib()
            iso.open(self.path("multi.iso"))
            back = io.BytesIO()
            iso.get_file_from_iso_fp(back, iso_path="/BIG.BIN;1")
            iso.close()
            self.assertTrue(back.getvalue() == data)
            listing = subprocess.run(["7zz", "l", "-slt", self.path("multi.iso")], check=True,
                                     stdout=subprocess.PIPE).stdout.decode("latin-1")
            self.assertIn("Path = BIG.BIN\nFolder = -\nSize = 5000\n", listing)
            self.assertEqual(read(self.path("log.txt")).split(b"\r\n")[2:4],
                             [b"0x00014000\t0x00001000\tBIG.BIN\t(replaced)",
                              b"0x0001E000\t0x00000388\tBIG.BIN\t(replaced)"])


class SizeEdgeTest(SizesTest):
    """A record's size has 32 bits: growth stops at 4294967295 bytes."""

    def test_a_size_that_would_wrap_is_too_big(self):
        top = 0xFFFFFFFF
        image = Image(Dir("", [Link("HUGE.BIN;1", extent=40, length=top, flags=0)])).layout()
        image.write(self.path("edge.iso"))
        with open(self.path("edge.iso"), "r+b") as f:
            f.truncate(40 * SECTOR + (1 << 32) + SECTOR)
        with open(self.path("huge"), "wb") as f:
            f.truncate(1 << 32)
        os.makedirs(self.path("patch"))
        os.rename(self.path("huge"), self.path("patch", "huge.bin"))
        size = os.path.getsize(self.path("edge.iso"))
        with self.subTest("the check"):
            out, status = self.run_program(["-n", "-u", "edge.iso", "patch"])
            self.assertIn(b"huge.bin: address 0x00014000, ISO size 4294967295 B, host size "
                          b"4294967296 B, room 4294967295 B: too big\n", out)
            self.assertEqual(status, 1)
        with self.subTest("the run"):
            out, status = self.run_program(["-u", "edge.iso", "patch"])
            self.assertEqual(out, BANNER + too_big(shown_host_path(self.path("patch"),
                                                                   b"huge.bin"),
                                                   b"huge.bin", b"edge.iso", 1 << 32, top)
                             + b"The sectors after it: not taken, its record cannot hold a size "
                             b"of 4 GiB or more.\n" + RELOCATE_HINT)
            self.assertEqual(status, 1)
            self.assertEqual(os.path.getsize(self.path("edge.iso")), size)
            self.assert_no_log()
            with open(self.path("edge.iso"), "rb") as f:
                f.seek(image.root.sector * SECTOR)
                self.assertIn(both32(top), f.read(SECTOR))


# ---- raw images --------------------------------------------------------------

def assert_sectors_sealed(test, raw, original):
    """Every Mode 2 Form 1 sector that the run changed keeps a valid EDC and
    ECC."""
    changed = 0
    for n in range(len(raw) // rawimage.RAW):
        sector = raw[n * rawimage.RAW:(n + 1) * rawimage.RAW]
        if sector == original[n * rawimage.RAW:(n + 1) * rawimage.RAW]:
            continue
        changed += 1
        test.assertEqual(sector[15], 2, n)
        test.assertEqual(sector[18] & 0x20, 0, n)
        test.assertEqual(rawimage.edc(sector[16:2072]).to_bytes(4, "little"),
                         sector[2072:2076], "EDC of sector %d" % n)
        test.assertTrue(rawimage.with_ecc(sector[:2076], True) == sector, "ECC of sector %d" % n)
    test.assertGreater(changed, 0)


class RawImageTest(SizesTest):
    def bchunk(self, stem):
        subprocess.run(["bchunk", self.path(stem + ".bin"), self.path(stem + ".cue"),
                        self.path(stem + "-back")], check=True, stdout=subprocess.DEVNULL)
        return read(self.path(stem + "-back01.iso"))

    def test_a_converted_image_matches_the_plain_run(self):
        tree = self.path("tree")
        write_tree(tree, TREE)
        build_image("genisoimage -udf -J", self.path("plain.iso"), tree)
        rawimage.write_image(self.path("plain.iso"), self.path("game.bin"), mode=2)
        original_raw = read(self.path("game.bin"))
        write_tree(self.path("patch"), PATCH)
        out, status = self.run_program(["-u", "game.cue", "patch"])
        self.assertEqual(status, 0, out)
        raw_log = read(self.path("log.txt"))
        out, status = self.run_program(["-u", "plain.iso", "patch"])
        self.assertEqual(status, 0, out)
        self.assertEqual(read(self.path("log.txt")), raw_log)
        plain = read(self.path("plain.iso"))
        self.assertTrue(self.bchunk("game") == plain, "bchunk's image differs")
        raw = read(self.path("game.bin"))
        self.assertTrue(raw == rawimage.convert(plain, 2), "a sector's EDC or ECC is stale")
        assert_sectors_sealed(self, raw, original_raw)

    def test_the_shared_raw_fixture(self):
        if not os.path.isdir(FIXTURES):
            self.skipTest("the raw fixtures are missing from tests/fixtures/raw")
        for name in ("game.iso", "game-mode2.bin", "game-mode2.cue"):
            shutil.copyfile(os.path.join(FIXTURES, name), self.path(name))
        shutil.copytree(os.path.join(FIXTURES, "patch"), self.path("patch"))
        for folder, dirs, names in os.walk(self.dir):
            for name in dirs + names:
                os.chmod(os.path.join(folder, name), 0o755)
        host = tree_files(self.path("patch"))
        original_raw = read(self.path("game-mode2.bin"))
        before = {e[0]: e for e in pycdlib_catalogue(self.path("game.iso"))}
        for name in ("game-mode2.cue", "game.iso"):
            out, status = self.run_program(["-u", name, "patch"])
            self.assertEqual(status, 0, out)
        plain = read(self.path("game.iso"))
        self.assertTrue(self.bchunk("game-mode2") == plain, "bchunk's image differs")
        assert_sectors_sealed(self, read(self.path("game-mode2.bin")), original_raw)
        after = {e[0]: e for e in pycdlib_catalogue(self.path("game.iso"))}
        for rel, data in host.items():
            key = rel.replace(os.sep, "\\").upper().encode()
            self.assertEqual(after[key][2], len(data), rel)
        for key, entry in before.items():  # the others keep theirs, DATA\ONE.BIN
            if key.lower() not in [r.replace(os.sep, "\\").encode() for r in host]:
                self.assertEqual(after[key], entry, key)
                start = entry[1]
                self.assertEqual(plain[start:start + entry[2]],
                                 read(os.path.join(FIXTURES, "game.iso"))[start:start + entry[2]])


# ---- --check -----------------------------------------------------------------

def verdict(shown, address, recorded, host, room, text):
    return b"%s: address 0x%08X, ISO size %d B, host size %d B, room %d B: %s\n" % (
        shown, address, recorded, host, room, text)


def summary(planned, problems):
    if problems == 0:
        return b"\nAll the files (%d) would be inserted into the game.iso file." % planned
    return b"\n%d file%s would be inserted, %d cannot be: the run would fail." % (
        planned, b"" if planned == 1 else b"s", problems)


def snapshot(root):
    found = {}
    for folder, dirs, names in os.walk(root):
        for name in dirs:
            found[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in names:
            full = os.path.join(folder, name)
            found[os.path.relpath(full, root)] = read(full)
    return found


class CheckTest(SizesTest):
    base_files = TREE

    def setUp(self):
        super().setUp()
        self.entries = {e[0]: e for e in self.catalogue}

    def line(self, shown, key, host, text, updating):
        _, address, recorded = self.entries[key]
        room = room_of(recorded) if updating else recorded
        hint = b""
        if text == b"shrinks" and not updating:
            text += b" (without -u the image keeps recording %d B)" % recorded
        if text == b"too big" and not updating and host <= room_of(recorded):
            hint = b"Hint: with -u (--update-sizes) this file may take up to %d B.\n" % room_of(
                recorded)
        if text == b"too big" and updating:
            hint = too_big_after(key)
        return verdict(shown, address, recorded, host, room, text) + hint

    def test_verdicts_and_status(self):
        S = b"SLUS_123.45"
        cases = [
            # (what, options, host files, [(shown, key, host size, verdict)], planned,
            #  problems)
            ("same size", ["-n"], {"SLUS_123.45": 5000}, [(S, S, 5000, b"same size")], 1, 0),
            ("shrinks", ["--check"], {"system.cnf": 3},
             [(b"system.cnf", b"SYSTEM.CNF", 3, b"shrinks")], 1, 0),
            ("grows with -u", ["-n", "-u"], {"SLUS_123.45": 6000}, [(S, S, 6000, b"grows")], 1,
             0),
            ("grows to the room with -u", ["--update-sizes", "--check"],
             {"SLUS_123.45": 6144}, [(S, S, 6144, b"grows")], 1, 0),
            ("too big without -u", ["-n"], {"SLUS_123.45": 6000}, [(S, S, 6000, b"too big")],
             0, 1),
            ("too big with -u", ["-u", "-n"], {"SLUS_123.45": 6145},
             [(S, S, 6145, b"too big")], 0, 1),
            ("a 0-byte file with -u", ["-n", "-u"], {"aaa.bin": 1},
             [(b"aaa.bin", b"AAA.BIN", 1, b"too big")], 0, 1),
            ("not in the image", ["-n"], {"none.bin": 1}, [(b"none.bin", None, 1, None)], 0, 1),
            ("several, in walk order", ["-n", "-u"],
             {"data/small.bin": 0, "none.bin": 1, "SLUS_123.45": 6000, "system.cnf": 10,
              "data/one.bin": 2049},
             [(b"data\\one.bin", b"DATA\\ONE.BIN", 2049, b"too big"),
              (b"data\\small.bin", b"DATA\\SMALL.BIN", 0, b"shrinks"),
              (b"none.bin", None, 1, None), (S, S, 6000, b"grows"),
              (b"system.cnf", b"SYSTEM.CNF", 10, b"shrinks")], 3, 2),
        ]
        for what, options, sizes, lines, planned, problems in cases:
            for place in ("first", "last"):
                with self.subTest(what, options=place):
                    self.fresh()
                    write_tree(self.path("patch"),
                               {rel: blob(n, 61) for rel, n in sizes.items()})
                    with open(self.path("log.txt"), "wb") as f:
                        f.write(b"an older log\r\n")
                    before = snapshot(self.dir)
                    args = (options + ["game.iso", "patch"] if place == "first"
                            else ["game.iso", "patch"] + options)
                    out, status = self.run_program(args)
                    updating = "-u" in options or "--update-sizes" in options
                    expected = BANNER + b"Check of the ISO file game.iso: nothing is written.\n\n"
                    for shown, key, host, text in lines:
                        expected += (shown + b": not in the image\n" if key is None
                                     else self.line(shown, key, host, text, updating))
                    self.assertEqual(out, expected + summary(planned, problems))
                    self.assertEqual(status, 1 if problems else 0)
                    self.assertEqual(snapshot(self.dir), before)

    def test_a_read_only_or_read_image_can_be_checked(self):
        # The check opens the image for reading only, sharing reads. Wine
        # gives a 0444 file the read-only attribute, which even its owner
        # cannot open for writing; natively an unprivileged user runs it.
        if not RUNNER and (os.geteuid() != 0 or shutil.which("setpriv") is None):
            self.skipTest("needs root and setpriv to run as an unprivileged user")
        nobody = [] if RUNNER else ["setpriv", "--reuid=65534", "--regid=65534",
                                    "--clear-groups"]
        reader = ("import fcntl, sys\n"
                  "with open(sys.argv[1], 'rb') as held:\n"
                  "    fcntl.flock(held, fcntl.LOCK_SH)\n"
                  "    sys.stdout.write('holding\\n'); sys.stdout.flush(); sys.stdin.read()\n")
        expected = (BANNER + b"Check of the ISO file game.iso: nothing is written.\n\n"
                    + self.line(b"system.cnf", b"SYSTEM.CNF", 3, b"shrinks", False)
                    + summary(1, 0))
        for what in ("a 0444 image, an unprivileged user", "an image another program reads"):
            if RUNNER and not what.startswith("a 0444"):
                continue  # the Windows holder shares nothing
            with self.subTest(what):
                self.fresh()
                write_tree(self.path("patch"), {"system.cnf": blob(3, 61)})
                os.chmod(self.dir, 0o777)
                holder = None
                prefix = []
                if what.startswith("a 0444"):
                    os.chmod(self.path("game.iso"), 0o444)
                    prefix = nobody
                else:
                    holder = subprocess.Popen([sys.executable, "-c", reader,
                                               self.path("game.iso")], stdin=subprocess.PIPE,
                                              stdout=subprocess.PIPE)
                    self.assertEqual(holder.stdout.readline(), b"holding\n")
                before = snapshot(self.dir)
                done = subprocess.run(prefix + RUNNER + [EXE, "-n", "game.iso", "patch"],
                                      cwd=self.dir,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      timeout=TIMEOUT)
                if holder is not None:
                    holder.stdin.close()
                    holder.wait(TIMEOUT)
                    holder.stdout.close()
                self.assertEqual(console_bytes(done.stdout), expected)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(snapshot(self.dir), before)


# ---- options -------------------------------------------------------------------

class OptionsTest(SizesTest):
    base_files = TREE

    def test_help_and_version(self):
        # /? is the help of a Windows program; on Linux it is a path.
        for option in ("--help", "-h") + (("/?",) if RUNNER else ()):
            with self.subTest(option):
                out, status = self.run_program(["game.iso", option, "patch"])
                self.assertEqual(status, 0)
                # The help names the program, whatever dots its name holds.
                name = os.path.basename(EXE).encode()
                self.assertTrue(out.startswith(b"Command line: " + name
                                               + b' [options] "ISO_to_modify" "ISO_files_path"\n'),
                                out)
                for name in (b"-u, --update-sizes", b"-n, --check", b"-h, --help",
                             b"--version", b"--"):
                    self.assertIn(name, out)
        out, status = self.run_program(["--version"])
        self.assertEqual((out, status), (f"Discgraft {project.version()}\n".encode(), 0))
        self.assert_no_log()

    def test_refused_and_incomplete_options(self):
        write_tree(self.path("patch"), {"SLUS_123.45": blob(6000, 71)})
        original = read(self.path("game.iso"))
        cases = [
            ("an unknown option", ["-x", "game.iso", "patch"],
             b"Error: The option -x is unknown.\n" + usage_line()),
            ("an unknown long option after the arguments", ["game.iso", "patch", "--sizes"],
             b"Error: The option --sizes is unknown.\n" + usage_line()),
            ("one argument besides the options", ["-u", "game.iso"], usage_line()),
            ("options only", ["-u", "-n"], usage_line()),
            ("an empty image path", ["", "patch"],
             b"Error: The argument ISO_to_modify is empty: give it a path.\n" + usage_line()),
            ("an empty host path", ["game.iso", ""],
             b"Error: The argument ISO_files_path is empty: give it a path.\n" + usage_line()),
            ("an option that took the image for its value", ["--report", "game.iso", "patch"],
             b"Hint: the option --report took game.iso as its value.\n" + usage_line()),
            ("--relocate and a PATH of its own", ["--relocate", "DATA/A.BIN", "game.iso", "patch"],
             b"Error: The option --relocate takes its PATH after an equals sign: "
             b"--relocate=DATA/A.BIN.\n" + usage_line()),
            ("a header without .h", ["--lba-header", "list.txt", "game.iso", "patch"],
             b"Error: The option --lba-header needs the name of a C header (FILE.h).\n"
             + usage_line()),
        ]
        # An option of one value given twice: which one was meant?
        for option, first, second in (("--map", "a.svg", "b.svg"), ("--patch", "a.ppf", "b.ppf"),
                                      ("--lba-list", "a.txt", "a.txt"),
                                      ("--lba-header", "a.h", "b.h"),
                                      ("--donor", "A.BIN", "B.BIN"),
                                      ("--report", "a.txt", "b.txt")):
            cases.append(("a repeated " + option,
                          [option, first, option + "=" + second, "game.iso", "patch"],
                          b"Error: The option " + option.encode()
                          + b" is given twice: give it once.\n" + usage_line()))
        if not RUNNER:
            cases.append(("/? on Linux, a path", ["/?"], usage_line()))
        for what, args, console in cases:
            for stdin in (b"\n", None):
                with self.subTest(what, stdin=stdin):
                    out, status = self.run_program(args, stdin)
                    self.assertEqual((out, status), (console, 1))
                    self.assert_no_log()
                    self.assertTrue(read(self.path("game.iso")) == original)
                    self.assertEqual(sorted(os.listdir(self.dir)), ["game.iso", "patch"])

    def test_double_dash_and_options_after_the_arguments(self):
        write_tree(self.path("patch"), {"SLUS_123.45": blob(6000, 72)})
        shutil.copyfile(self.path("game.iso"), self.path("-x.iso"))
        lines = b"-> SLUS_123.45 (0%)\r-> SLUS_123.45 (100%)\n"
        for args, iso in ((["-u", "--", "-x.iso", "patch"], b"-x.iso"),
                          (["game.iso", "patch", "--update-sizes"], b"game.iso")):
            with self.subTest(args):
                out, status = self.run_program(args)
                self.assertEqual(out, BANNER + lines + closing(iso))
                self.assertEqual(status, 0)
                self.assertEqual(image_files(self.path(iso.decode()),
                                             ["SLUS_123.45"])["SLUS_123.45"].size, 6000)


if __name__ == "__main__":
    unittest.main(verbosity=2)
