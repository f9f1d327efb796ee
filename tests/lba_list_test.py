#!/usr/bin/python3
"""--lba-list and --lba-header: every image file by its sector, checked
against the catalogue that pycdlib reads; the header compiled by a C
compiler; statuses and sizes before the run; nothing left behind by a run
that fails."""

import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e_test import (SECTOR, ProgramTest, blob, pycdlib_catalogue, read,  # noqa: E402
                      usage_line, write_tree)

TREE = {
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n",
    "SLUS_123.45": blob(5000, 1),
    "1ST.BIN": blob(10, 2),
    "DATA/TEXT.TXT": blob(3500, 3),
    "DATA/A/B.BIN": blob(9000, 4),
    "DATA/A_B.BIN": blob(100, 5),
    "DATA/EMPTY.BIN": b"",
}
HEADER = "LBA\tsectors\tsize\tsize before\tstatus\tpath"


def parse_list(path):
    with open(path, "rb") as f:
        text = f.read()
    assert text.endswith(b"\r\n")
    lines = text.decode().split("\r\n")[:-1]
    return lines[0], [line.split("\t") for line in lines[1:]]


class LbaListTest(ProgramTest):
    base_files = TREE

    def expected_rows(self, changed):
        """[(lba, sectors, size, size before, status, path)] from the
        catalogue, sorted by LBA (ties in the catalogue's order); changed:
        {path: new size or None for the same}."""
        rows = []
        for path, offset, size in self.catalogue:
            name = path.decode()
            status, before = "kept", size
            if name in changed:
                new = changed[name]
                status = "replaced" if new is None or new == size else "resized"
                size = size if new is None else new
            rows.append([str(offset // SECTOR), str((size + SECTOR - 1) // SECTOR), str(size),
                         str(before), status, name])
        return sorted(rows, key=lambda row: int(row[0]))

    def test_the_list_and_the_header_of_a_run(self):
        write_tree(self.path("patch"), {"data/text.txt": blob(3000, 9),
                                        "SLUS_123.45": blob(5000, 8)})
        os.makedirs(self.path("out"))
        out, status = self.run_program(["-u", "--lba-list", "lba.tsv", "--lba-header=out/lba.h",
                                        "game.iso", "patch"])
        self.assertEqual(status, 0, out)
        header, rows = parse_list(self.path("lba.tsv"))
        self.assertEqual(header, HEADER)
        expected = self.expected_rows({"DATA\\TEXT.TXT": 3000, "SLUS_123.45": None})
        self.assertEqual(rows, expected)
        self.assertEqual(sorted(os.listdir(self.dir)), ["game.iso", "lba.tsv", "log.txt", "out",
                                                        "patch"])
        self.assertEqual(os.listdir(self.path("out")), ["lba.h"])
        # The header compiles, and each name gives the row's numbers.
        compiler = shutil.which("cc") or shutil.which("gcc")
        if compiler is None:
            self.skipTest("no C compiler")
        names = {"SYSTEM.CNF": "SYSTEM_CNF", "1ST.BIN": "F_1ST_BIN",
                 "DATA\\TEXT.TXT": "DATA_TEXT_TXT"}
        # Two paths of one C name: the later one by LBA gets _2.
        pair = [row[5] for row in expected if row[5] in ("DATA\\A\\B.BIN", "DATA\\A_B.BIN")]
        names[pair[0]] = "DATA_A_B_BIN"
        names[pair[1]] = "DATA_A_B_BIN_2"
        program = '#include <stdio.h>\n#include "lba.h"\n#include "lba.h"\nint main(void) {\n'
        for path, name in names.items():
            program += ('printf("%%s %%d %%d %%d\\n", "%s", %s_LBA, %s_SECTORS, %s_SIZE);\n'
                        % (path.replace("\\", "\\\\"), name, name, name))
        program += "return 0;\n}\n"
        with open(self.path("out", "main.c"), "w") as f:
            f.write(program)
        subprocess.run([compiler, "-Wall", "-Werror", "-o", self.path("out", "main"),
                        self.path("out", "main.c")], check=True)
        shown = subprocess.run([self.path("out", "main")], check=True,
                               stdout=subprocess.PIPE).stdout.decode().splitlines()
        by_path = {row[5]: row for row in expected}
        for line in shown:
            path, lba, sectors, size = line.split(" ")
            self.assertEqual([lba, sectors, size], by_path[path][:3], path)
        self.assertEqual(len(shown), len(names))

    def test_a_check_lists_the_image_as_it_stands(self):
        write_tree(self.path("patch"), {"data/text.txt": blob(3000, 9)})
        original = read(self.path("game.iso"))
        out, status = self.run_program(["-n", "game.iso", "patch", "--lba-list", "lba.tsv"])
        self.assertEqual(status, 0, out)
        header, rows = parse_list(self.path("lba.tsv"))
        self.assertEqual(rows, self.expected_rows({}))
        self.assertTrue(read(self.path("game.iso")) == original)
        self.assertFalse(os.path.exists(self.path("log.txt")))

    def test_nothing_is_left_by_a_run_that_fails(self):
        original = read(self.path("game.iso"))
        os.makedirs(self.path("folder"))
        cases = [
            # (what, host files, options)
            ("a host file not in the image", {"NONE.BIN": b"n"},
             ["--lba-list", "lba.tsv", "--lba-header", "lba.h"]),
            ("a list in a folder that does not exist", {"SYSTEM.CNF": b"c"},
             ["--lba-list", "nowhere/lba.tsv"]),
            ("a header named as a folder", {"SYSTEM.CNF": b"c"},
             ["--lba-list", "lba.tsv", "--lba-header", "folder"]),
        ]
        for what, files, options in cases:
            with self.subTest(what):
                shutil.rmtree(self.path("patch"), ignore_errors=True)
                write_tree(self.path("patch"), files)
                out, status = self.run_program(options + ["game.iso", "patch"])
                self.assertEqual(status, 1, out)
                self.assertTrue(read(self.path("game.iso")) == original, "the image changed")
                self.assertEqual(sorted(os.listdir(self.dir)), ["folder", "game.iso", "patch"])
                self.assertEqual(os.listdir(self.path("folder")), [])

    def test_an_option_without_its_file(self):
        for option in ("--lba-list", "--lba-header", "--lba-list="):
            with self.subTest(option):
                out, status = self.run_program(["game.iso", "patch", option])
                self.assertEqual(status, 1)
                self.assertEqual(out, b"Error: The option " + option.encode()
                                 + b" needs a file name.\n" + usage_line())


if __name__ == "__main__":
    unittest.main(verbosity=2)
