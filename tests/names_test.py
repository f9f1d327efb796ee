#!/usr/bin/python3
"""Host trees as the user's extractor gives them: 7-Zip extracts a DVD image
through its UDF side and xorriso (as Windows tools) through its Joliet side,
with the long names that the ISO 9660 names cut. Each tree goes back into
the image, unchanged and changed; a host path that would name two different
files is refused, naming both; a check tells which name matched."""

import io
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import pycdlib  # noqa: E402
from e2e_test import (BANNER, ProgramTest, blob, file_line, read,  # noqa: E402
                      shown_host_path, write_tree)

LONG_TREE = {
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n",
    "SLUS_123.45": blob(30000, 1),
    "DATA/EVENT_SCRIPT_01.BIN": blob(3500, 2),
    "DATA/EVENT_SCRIPT_02.BIN": blob(5000, 3),
    "DATA/MESSAGES_FOLDER/MENU_TEXT_ENGLISH.TXT": blob(2100, 4),
    "DATA/MESSAGES_FOLDER/été.txt": blob(700, 5),
}


def seven_zip():
    return shutil.which("7zz") or shutil.which("7z")


def extracted(path, image, member):
    """A file of the image as 7-Zip reads it (UDF first)."""
    done = subprocess.run([seven_zip(), "x", "-so", image, member], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.stdout


class ExtractedTreeTest(ProgramTest):
    """A genisoimage -udf -J image with long names, extracted by 7-Zip and
    by xorriso."""

    def setUp(self):
        super().setUp()
        for tool in ("genisoimage", "xorriso"):
            if not shutil.which(tool):
                self.skipTest(tool + " is missing")
        if not seven_zip():
            self.skipTest("7-Zip is missing")
        write_tree(self.path("src"), LONG_TREE)
        subprocess.run(["genisoimage", "-quiet", "-udf", "-J", "-input-charset", "utf-8",
                        "-sysid", "PLAYSTATION", "-o", self.path("game.iso"), self.path("src")],
                       check=True, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.path("src"))
        self.original = read(self.path("game.iso"))

    def extract(self, extractor, folder):
        if extractor == "7-Zip":
            subprocess.run([seven_zip(), "x", "-o" + self.path(folder), self.path("game.iso")],
                           check=True, stdout=subprocess.DEVNULL)
        else:
            subprocess.run(["xorriso", "-osirrox", "on", "-indev", self.path("game.iso"),
                            "-extract", "/", self.path(folder)], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for folder_path, _, names in os.walk(self.path(folder)):
            os.chmod(folder_path, 0o755)
            for name in names:
                os.chmod(os.path.join(folder_path, name), 0o644)

    def test_an_extracted_tree_goes_back(self):
        for extractor in ("7-Zip", "xorriso"):
            with self.subTest(extractor):
                with open(self.path("game.iso"), "wb") as f:
                    f.write(self.original)
                self.extract(extractor, extractor)
                tree = self.path(extractor)
                self.assertTrue(os.path.isfile(os.path.join(tree, "DATA",
                                                            "EVENT_SCRIPT_01.BIN")))
                # Unchanged: every file found, the image the same.
                out, status = self.run_program(["game.iso", extractor])
                self.assertEqual(status, 0, out)
                self.assertTrue(read(self.path("game.iso")) == self.original)
                check, status = self.run_program(["--check", "game.iso", extractor])
                self.assertEqual(status, 0, check)
                self.assertRegex(check, rb"DATA\\EVENT_SCRIPT_01\.BIN \((Joliet|UDF) name of "
                                 rb"DATA\\EVENT\w*\.BIN\): address")
                self.assertIn(b"SLUS_123.45: address", check)
                # Changed, same size and shrunk with -u: 7-Zip reads the new
                # files back.
                new_event = blob(3500, 20)
                new_menu = blob(1500, 21)
                new_ete = blob(700, 22)
                messages = os.path.join(tree, "DATA", "MESSAGES_FOLDER")
                with open(os.path.join(tree, "DATA", "EVENT_SCRIPT_01.BIN"), "wb") as f:
                    f.write(new_event)
                with open(os.path.join(messages, "MENU_TEXT_ENGLISH.TXT"), "wb") as f:
                    f.write(new_menu)
                ete = next(n for n in os.listdir(messages) if n.lower().endswith(".txt")
                           and not n.startswith("MENU"))
                with open(os.path.join(messages, ete), "wb") as f:
                    f.write(new_ete)
                out, status = self.run_program(["-u", "game.iso", extractor])
                self.assertEqual(status, 0, out)
                image = self.path("game.iso")
                self.assertEqual(extracted(self.dir, image, "DATA/EVENT_SCRIPT_01.BIN"),
                                 new_event)
                self.assertEqual(extracted(self.dir, image,
                                           "DATA/MESSAGES_FOLDER/MENU_TEXT_ENGLISH.TXT"),
                                 new_menu)
                self.assertEqual(extracted(self.dir, image, "DATA/EVENT_SCRIPT_02.BIN"),
                                 LONG_TREE["DATA/EVENT_SCRIPT_02.BIN"])
                iso = pycdlib.PyCdlib()
                iso.open(image)
                out_file = io.BytesIO()
                iso.get_file_from_iso_fp(out_file, joliet_path="/DATA/MESSAGES_FOLDER/"
                                         "MENU_TEXT_ENGLISH.TXT")
                iso.close()
                self.assertEqual(out_file.getvalue(), new_menu)
                self.assertEqual(os.path.getsize(image), len(self.original))


def crafted_image(path, files, joliet=True, udf=False):
    """A PlayStation image made by pycdlib whose files carry the ISO 9660,
    Joliet and UDF names given: [(iso name, joliet name, udf name, data)]."""
    iso = pycdlib.PyCdlib()
    iso.new(sys_ident="PLAYSTATION", joliet=3 if joliet else None,
            udf="2.60" if udf else None)
    for iso_name, joliet_name, udf_name, data in files:
        names = {"iso_path": "/" + iso_name + ";1"}
        if joliet:
            names["joliet_path"] = "/" + joliet_name
        if udf:
            names["udf_path"] = "/" + udf_name
        iso.add_fp(io.BytesIO(data), len(data), **names)
    iso.write(path)
    iso.close()


class OtherNameTest(ProgramTest):
    """Names that only a crafted image gives."""

    def test_a_host_path_that_names_two_files(self):
        crafted_image(self.path("game.iso"), [
            ("A.BIN", "B.BIN", None, blob(100, 1)),
            ("B.BIN", "C.BIN", None, blob(200, 2)),
        ])
        write_tree(self.path("patch"), {"b.bin": b"x"})
        original = read(self.path("game.iso"))
        out, status = self.run_program(["game.iso", "patch"])
        self.assertEqual(status, 1)
        self.assertEqual(out, BANNER + file_line(shown_host_path(self.path("patch"), b"b.bin"))
                         + b"Error: The file b.bin names two files of the ISO file game.iso: "
                         b"B.BIN by its ISO 9660 name and A.BIN by its Joliet name.")
        check, status = self.run_program(["-n", "game.iso", "patch"])
        self.assertEqual(status, 1)
        self.assertIn(b"\nb.bin: names two image files\n", check)
        self.assertTrue(read(self.path("game.iso")) == original)
        self.assertFalse(os.path.exists(self.path("log.txt")))
        # Its other names alone name one file each.
        write_tree(self.path("other"), {"C.BIN": blob(200, 9)})
        check, status = self.run_program(["-n", "game.iso", "other"])
        self.assertEqual(status, 0, check)
        self.assertIn(b"C.BIN (Joliet name of B.BIN): address", check)

    def test_a_udf_name(self):
        crafted_image(self.path("game.iso"), [
            ("SCRIPT.BIN", None, "Script_Of_The_Opening.bin", blob(3000, 1)),
            ("OTHER.BIN", None, "Other.bin", blob(100, 2)),
        ], joliet=False, udf=True)
        write_tree(self.path("patch"), {"Script_Of_The_Opening.bin": blob(3000, 7),
                                        "Other.bin": blob(100, 8)})
        check, status = self.run_program(["-n", "game.iso", "patch"])
        self.assertEqual(status, 0, check)
        self.assertIn(b"Script_Of_The_Opening.bin (UDF name of SCRIPT.BIN): address", check)
        self.assertIn(b"Other.bin: address", check)  # its ISO 9660 name, in other letters
        out, status = self.run_program(["game.iso", "patch"])
        self.assertEqual(status, 0, out)
        iso = pycdlib.PyCdlib()
        iso.open(self.path("game.iso"))
        data = io.BytesIO()
        iso.get_file_from_iso_fp(data, iso_path="/SCRIPT.BIN;1")
        iso.close()
        self.assertEqual(data.getvalue(), blob(3000, 7))


if __name__ == "__main__":
    unittest.main(verbosity=2)
