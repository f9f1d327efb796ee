#!/usr/bin/python3
"""Self-tests of the image writer: what it writes reads back the same through
isoinfo and pycdlib, and its crafting hooks produce the bytes they promise."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import isoread  # noqa: E402
from isowriter import (SECTOR, Dir, File, Image, Link, dir_chain,  # noqa: E402
                       nm_entry, PVD_L_TABLE, PVD_L_TABLE_OPTIONAL, PVD_M_TABLE,
                       PVD_M_TABLE_OPTIONAL, PVD_PATH_TABLE_SIZE, PVD_SYSTEM_ID)

WRITER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "isowriter.py")


def pattern(size, seed):
    return bytes((i * 7 + seed) & 0xFF for i in range(size))


def sample_tree():
    return Dir("", [
        Dir("DATA", [File("A.BIN", pattern(3000, 1)), File("EMPTY.BIN")]),
        File("README.", b"hello\n"),
        File("SLUS_123.45", pattern(5000, 2)),
        File("SYSTEM.CNF", b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n"),
    ])


def read_records(data, sector, length):
    """[(position, record bytes)] of a directory, zero filler skipped."""
    start = sector * SECTOR
    result = []
    position = 0
    while position < length:
        size = data[start + position]
        if size == 0:
            position = (position // SECTOR + 1) * SECTOR
            continue
        result.append((position, data[start + position:start + position + size]))
        position += size
    return result


def extent_of(record):
    low = struct.unpack_from("<I", record, 2)[0]
    high = struct.unpack_from(">I", record, 6)[0]
    assert low == high
    return low


def identifier_of(record):
    return record[33:33 + record[32]]


class WriterTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="isowriter-")
        self.path = os.path.join(self.tmp.name, "out.iso")

    def tearDown(self):
        self.tmp.cleanup()

    def expected_files(self, image):
        return [(tuple(n.encode() for n in dirs), image.identifier(f), f.sector, f.size)
                for dirs, f in image.files()]

    def assert_readers_agree(self, image):
        """pycdlib and isoinfo list exactly the files of the model, with
        their extents and sizes, and pycdlib reads back their data."""
        expected = self.expected_files(image)
        self.assertEqual(sorted(isoread.pycdlib_files(self.path)), sorted(expected))
        listed = isoread.isoinfo_files(self.path)
        self.assertEqual(listed, {
            ("/" + "".join(d.decode() + "/" for d in dirs), ident.decode()): (extent, size)
            for dirs, ident, extent, size in expected})
        for dirs, f in image.files():
            iso_path = "/" + "".join(d + "/" for d in dirs) + image.identifier(f).decode()
            self.assertEqual(isoread.pycdlib_data(self.path, iso_path), f.data, iso_path)

    def test_images_read_back_by_isoinfo_and_pycdlib(self):
        cases = [
            ("plain", {}),
            ("depth first", {"layout": "dfs"}),
            ("no version suffix", {"versions": False}),
            ("optional path tables", {"optional_l_table": True, "optional_m_table": True}),
            ("system use", {"sp_marker": True}),
            ("padding after the data", {"tail_sectors": 150}),
        ]
        for name, options in cases:
            with self.subTest(name):
                root = sample_tree()
                if options.get("sp_marker"):
                    for node in root.children + root.children[0].children:
                        node.system_use = nm_entry(node.name.lower())
                image = Image(root, **options).layout().write(self.path)
                self.assert_readers_agree(image)
                self.assertEqual(os.path.getsize(self.path),
                                 image.total_sectors * SECTOR)

    def test_directory_longer_than_one_sector(self):
        files = [File("FILE%03d.BIN" % i, pattern(i, i)) for i in range(200)]
        image = Image(Dir("", [Dir("MANY", files), File("Z.BIN", b"z")]))
        image.layout().write(self.path)
        many = image.root.children[0]
        self.assertGreater(many.length, 2 * SECTOR)
        self.assert_readers_agree(image)
        with open(self.path, "rb") as f:
            data = f.read()
        records = read_records(data, many.sector, many.length)
        self.assertEqual(len(records), 202)
        for position, record in records:  # no record crosses a sector boundary
            self.assertEqual(position // SECTOR, (position + len(record) - 1) // SECTOR)
        second = [position for position, _ in records if position == SECTOR]
        self.assertEqual(second, [SECTOR])  # records go on in the next sector
        self.assertEqual(data[many.sector * SECTOR + SECTOR - 1], 0)  # after filler

    def test_exact_fill_ends_records_at_each_sector_end(self):
        files = [File("F%02d.BIN" % i, b"x") for i in range(80)]
        image = Image(Dir("", [Dir("FULL", files, exact_fill=True), File("A.BIN", b"a")]))
        image.layout().write(self.path)
        full = image.root.children[0]
        self.assertEqual(full.length, 2 * SECTOR)
        with open(self.path, "rb") as f:
            data = f.read()
        records = read_records(data, full.sector, full.length)
        self.assertEqual(len(records), 82)
        ends = [position + len(record) for position, record in records]
        self.assertIn(SECTOR, ends)
        self.assertEqual(ends[-1], 2 * SECTOR)
        self.assert_readers_agree(image)

    def test_layout_orders_directories(self):
        def tree():
            return Dir("", [Dir("A", [Dir("B", [File("X.BIN", b"x")])]),
                            Dir("C", [File("Y.BIN", b"y")])])
        for order, expected in (("bfs", "ACB"), ("dfs", "ABC")):
            with self.subTest(order):
                image = Image(tree(), layout=order).layout().write(self.path)
                a = image.root.children[0]
                sectors = {"A": a.sector, "B": a.children[0].sector,
                           "C": image.root.children[1].sector}
                self.assertEqual("".join(sorted(sectors, key=sectors.get)), expected)
                self.assert_readers_agree(image)
                # Either way the path table ends with the deepest directory.
                with open(self.path, "rb") as f:
                    data = f.read()
                table = self.path_table(data, PVD_L_TABLE, "<")
                self.assertEqual(table[-1], (b"B", sectors["B"], 2))

    def path_table(self, data, field, endian):
        pvd = data[16 * SECTOR:17 * SECTOR]
        size = struct.unpack_from("<I", pvd, PVD_PATH_TABLE_SIZE)[0]
        start = struct.unpack_from(endian + "I", pvd, field)[0] * SECTOR
        records = []
        position = 0
        while position < size:
            length = data[start + position]
            extent, parent = struct.unpack_from(endian + "IH", data, start + position + 2)
            records.append((data[start + position + 8:start + position + 8 + length],
                            extent, parent))
            position += 8 + length + length % 2
        return records

    def test_path_tables_and_optional_copies(self):
        for optional in (False, True):
            with self.subTest(optional=optional):
                Image(sample_tree(), optional_l_table=optional,
                      optional_m_table=optional).layout().write(self.path)
                with open(self.path, "rb") as f:
                    data = f.read()
                pvd = data[16 * SECTOR:17 * SECTOR]
                l_table = self.path_table(data, PVD_L_TABLE, "<")
                self.assertEqual([r[0] for r in l_table], [b"\x00", b"DATA"])
                self.assertEqual(self.path_table(data, PVD_M_TABLE, ">"), l_table)
                optional_l = struct.unpack_from("<I", pvd, PVD_L_TABLE_OPTIONAL)[0]
                optional_m = struct.unpack_from(">I", pvd, PVD_M_TABLE_OPTIONAL)[0]
                if optional:
                    self.assertEqual(self.path_table(data, PVD_L_TABLE_OPTIONAL, "<"), l_table)
                    self.assertEqual(self.path_table(data, PVD_M_TABLE_OPTIONAL, ">"), l_table)
                else:
                    self.assertEqual((optional_l, optional_m), (0, 0))

    def test_system_identifier(self):
        for system_id, expected in (("PLAYSTATION", b"PLAYSTATION" + b" " * 21),
                                    ("LINUX", b"LINUX" + b" " * 27),
                                    (b"PLAYSTATIO\x00N", b"PLAYSTATIO\x00N" + b" " * 20)):
            with self.subTest(system_id=system_id):
                Image(sample_tree(), system_id=system_id).layout().write(self.path)
                with open(self.path, "rb") as f:
                    f.seek(16 * SECTOR + PVD_SYSTEM_ID)
                    self.assertEqual(f.read(32), expected)

    def test_identifiers_and_system_use(self):
        image = Image(Dir("", [File("ODD.NAM", b"1", system_use=b"NMxyz"),
                               File("X", b"2", identifier=b"README"),
                               File("EVEN.NAME", b"3")]))
        image.layout().write(self.path)
        with open(self.path, "rb") as f:
            data = f.read()
        records = [r for _, r in read_records(data, image.root.sector, image.root.length)][2:]
        self.assertEqual([identifier_of(r) for r in records],
                         [b"ODD.NAM;1", b"README", b"EVEN.NAME;1"])
        # 33 + 9 bytes of name, no pad byte, then the system use.
        self.assertEqual(records[0][0], 33 + 9 + 5)
        self.assertEqual(records[0][42:], b"NMxyz")
        self.assertEqual(records[1][0], 33 + 6 + 1)

    def test_directories_outside_the_area_and_links(self):
        early = Dir("EARLY", [File("E.BIN", b"e")], placement="before_root")
        late = Dir("LATE", [File("L.BIN", b"l")], placement="after_data",
                   in_path_table=False)
        inner = Dir("INNER")
        outer = Dir("OUTER", [inner])
        inner.add(Link("UP", target=outer), Link("SELF", target=inner),
                  Link("GONE", extent=10 ** 6))
        image = Image(Dir("", [early, late, outer, File("A.BIN", b"a")]))
        image.layout().write(self.path)
        self.assertLess(early.sector, image.root.sector)
        self.assertGreater(late.sector, max(f.sector for _, f in image.files()
                                            if f is not late.children[0]))
        with open(self.path, "rb") as f:
            data = f.read()
        names = [r[0] for r in self.path_table(data, PVD_L_TABLE, "<")]
        self.assertEqual(names, [b"\x00", b"EARLY", b"OUTER", b"INNER"])
        links = [r for _, r in read_records(data, inner.sector, inner.length)][2:]
        self.assertEqual([(identifier_of(r), extent_of(r), r[25]) for r in links],
                         [(b"UP", outer.sector, 2), (b"SELF", inner.sector, 2),
                          (b"GONE", 10 ** 6, 2)])
        self.assertLess(os.path.getsize(self.path), 10 ** 6 * SECTOR)

    def test_deep_nesting(self):
        names = ["D%d" % (i % 10) for i in range(300)]
        top, bottom = dir_chain(names, [File("DEEP.BIN", b"deep")])
        image = Image(Dir("", [top])).layout().write(self.path)
        with open(self.path, "rb") as f:
            data = f.read()
        table = self.path_table(data, PVD_L_TABLE, "<")
        self.assertEqual(len(table), 301)
        self.assertEqual([parent for _, _, parent in table[1:]], list(range(1, 301)))
        self.assertEqual(table[-1][1], bottom.sector)
        dirs, leaf = image.files()[0]
        self.assertEqual(len(dirs), 300)
        self.assertEqual(data[leaf.sector * SECTOR:leaf.sector * SECTOR + 4], b"deep")

    def test_sparse_file_beyond_4_gib(self):
        extent = (1 << 32) // SECTOR + 5
        big = File("FAR.BIN", pattern(10000, 3), extent=extent)
        image = Image(Dir("", [File("A.BIN", b"a"), big])).layout().write(self.path)
        stat = os.stat(self.path)
        self.assertEqual(stat.st_size, (extent + 5) * SECTOR)
        self.assertLess(stat.st_blocks * 512, 16 << 20)  # written sparse
        with open(self.path, "rb") as f:
            f.seek(extent * SECTOR)
            self.assertEqual(f.read(10000), big.data)
            f.seek(0)
            head = f.read(64 * SECTOR)
        records = [r for _, r in read_records(head, image.root.sector, image.root.length)]
        self.assertEqual(extent_of(records[3]), extent)

    def test_truncated_image(self):
        Image(sample_tree(), truncate=32768 + 100).layout().write(self.path)
        self.assertEqual(os.path.getsize(self.path), 32768 + 100)
        with open(self.path, "rb") as f:
            f.seek(32768 + 1)
            self.assertEqual(f.read(5), b"CD001")

    def test_command_line_makes_an_image_of_a_tree(self):
        tree = os.path.join(self.tmp.name, "tree")
        os.makedirs(os.path.join(tree, "data"))
        for name, data in (("system.cnf", b"cnf"), ("README", b"readme"),
                           ("data/movie.pss", pattern(70000, 4))):
            with open(os.path.join(tree, name), "wb") as f:
                f.write(data)
        for options in ([], ["--layout", "dfs", "--no-version", "--nm"]):
            with self.subTest(options=options):
                subprocess.run([sys.executable, WRITER, *options, self.path, tree],
                               check=True)
                version = b"" if "--no-version" in options else b";1"
                files = isoread.pycdlib_files(self.path)
                self.assertEqual([(d, i, s) for d, i, _, s in files],
                                 [((b"DATA",), b"MOVIE.PSS" + version, 70000),
                                  ((), b"README." + version, 6),
                                  ((), b"SYSTEM.CNF" + version, 3)])
                self.assertEqual(isoread.pycdlib_data(
                    self.path, "/DATA/MOVIE.PSS" + version.decode()),
                    pattern(70000, 4))


if __name__ == "__main__":
    unittest.main(verbosity=2)
