#!/usr/bin/python3
"""The hints: the line after a problem that leads a user to the fix (the
room -u would give, the size a shrunk file keeps recording, the folder the
image's files seem to be under, a near name of the image), in a run and in a
check. A hint never changes a verdict: every run here fails as it did
without it and leaves the image as it was."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e_test import (BANNER, ProgramTest, absent, blob, file_line, read,  # noqa: E402
                      shown, shown_host_path, too_big, write_tree)

TREE = {
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n",
    "SLUS_123.45": blob(5000, 1),
    "DATA/TEXT.TXT": blob(3500, 2),
    "DATA/FONT.TM2": blob(9000, 3),
    "DATA/EVENT.BIN": blob(100, 4),
    "DATA/INTRO.PSS": blob(20000, 5),
}


def hint(text):
    return b"Hint: " + text


class HintTest(ProgramTest):
    base_files = TREE

    def run_refused(self, args):
        """Runs the program, which must fail and leave the image as it was."""
        original = read(self.path("game.iso"))
        out, status = self.run_program(args)
        self.assertEqual(status, 1, out)
        self.assert_no_log()
        self.assertTrue(read(self.path("game.iso")) == original, "the image changed")
        return out

    def test_too_big_tells_the_room_of_update_sizes(self):
        cases = [
            # (host size, the hint's room or None)
            (3600, 4096),
            (4096, 4096),
            (4097, None),  # past the last sector: -u may find more room, or not
        ]
        further = hint(b"--check -u tells whether the free sectors after it, or --relocate, "
                       b"give it room.\n")
        for size, room in cases:
            with self.subTest(size=size):
                self.fresh()
                write_tree(self.path("patch"), {"DATA/TEXT.TXT": blob(size, 9)})
                out = self.run_refused(["game.iso", "patch"])
                self.assertEqual(out, BANNER + too_big(
                    shown_host_path(self.path("patch"), b"DATA\\TEXT.TXT"), b"DATA\\TEXT.TXT",
                    b"game.iso", size, 3500, room) + (further if room is None else b""))
                check = self.run_refused(["-n", "game.iso", "patch"])
                self.assertIn(b": too big\n", check)
                self.assertEqual(room is not None, hint(b"with -u (--update-sizes) this file "
                                                        b"may take up to 4096 B.\n") in check)
                self.assertEqual(room is None, further in check)

    def test_a_shrink_in_a_check_tells_the_size_kept_without_u(self):
        write_tree(self.path("patch"), {"DATA/TEXT.TXT": blob(3400, 9)})
        out, status = self.run_program(["--check", "game.iso", "patch"])
        self.assertEqual(status, 0)
        self.assertIn(b"host size 3400 B, room 3500 B: shrinks "
                      b"(without -u the image keeps recording 3500 B)\n", out)
        out, status = self.run_program(["--check", "-u", "game.iso", "patch"])
        self.assertEqual(status, 0)
        self.assertIn(b": shrinks\n", out)

    def test_a_near_name_of_the_same_image_folder(self):
        cases = [
            # (host path, the image file the hint names or None)
            ("DATA/TEXTE.TXT", b"DATA\\TEXT.TXT"),  # one letter more
            ("data/txet.txt", b"DATA\\TEXT.TXT"),  # two letters swapped
            ("DATA/FONT.TM3", b"DATA\\FONT.TM2"),  # one letter changed
            ("DATA/INTRO.BIN", b"DATA\\INTRO.PSS"),  # the extension only
            ("DATA/EVENT", b"DATA\\EVENT.BIN"),  # no extension
            ("SLUS_123.46", b"SLUS_123.45"),  # in the root
            ("DATA/CREDITS.TXT", None),  # nothing near
            ("TEXT.TXT", None),  # near, but in another folder
        ]
        for rel, near in cases:
            with self.subTest(rel):
                self.fresh()
                # Files that are found keep most host paths present: no
                # folder hint.
                write_tree(self.path("patch"), {rel: b"x", "SYSTEM.CNF": TREE["SYSTEM.CNF"],
                                                "SLUS_123.45": TREE["SLUS_123.45"]})
                shown_rel = rel.replace("/", "\\").encode()
                out = self.run_refused(["game.iso", "patch"])
                expected = absent(shown_host_path(self.path("patch"), shown_rel), shown_rel,
                                  b"game.iso")
                if near is not None:
                    expected += b"\n" + hint(b"did you mean " + near + b"?")
                self.assertEqual(out, BANNER + expected)
                check = self.run_refused(["-n", "game.iso", "patch"])
                line = shown_rel + b": not in the image\n"
                if near is not None:
                    line += hint(b"did you mean " + near + b"?\n")
                self.assertIn(line, check)

    def test_a_host_folder_one_level_off(self):
        extracted = {"DATA/TEXT.TXT": blob(3500, 9), "DATA/FONT.TM2": blob(9000, 8),
                     "SYSTEM.CNF": TREE["SYSTEM.CNF"]}
        cases = [
            # (what, where the extracted tree lies, host argument, the hint's folder)
            ("one level too high", "patch", ".", b"patch"),
            ("one level too high, the folder named", "job/patch", "job", b"job\\patch"),
            ("one level too low", "patch", "patch/DATA", b"patch"),
            ("two levels below the start folder, too low", "work/patch", "work/patch/DATA",
             b"work\\patch"),
        ]
        for what, where, argument, folder in cases:
            with self.subTest(what):
                self.fresh()
                write_tree(self.path(where), extracted)
                line = hint(b"the image's files seem to be under " + shown(folder)
                            + b": run with that folder.")
                out = self.run_refused(["game.iso", argument])
                self.assertTrue(out.endswith(b"\n" + line), out)
                self.assertEqual(out.count(b"Hint: "), 1, out)
                check = self.run_refused(["--check", "game.iso", argument])
                self.assertTrue(check.endswith(b"the run would fail.\n" + line), check)
                # Run as the hint says, it succeeds.
                out, status = self.run_program(["game.iso", folder.decode().replace("\\", "/")])
                self.assertEqual(status, 0, out)

    def test_the_image_inside_the_host_tree(self):
        # The image and two copies of a tree beside it: no one folder holds
        # most host files.
        for copy in ("a", "b"):
            write_tree(self.path(copy), {"DATA/TEXT.TXT": b"t", "SYSTEM.CNF": b"c"})
        out = self.run_refused(["game.iso", "."])
        self.assertIn(file_line(shown_host_path(self.dir, b"game.iso")), out)
        self.assertTrue(out.endswith(b"\n" + hint(
            b"the host folder holds the image game.iso itself: run with the folder of its "
            b"extracted files.")), out)

    def test_no_folder_hint_while_most_host_files_are_found(self):
        write_tree(self.path("patch"), {"SYSTEM.CNF": TREE["SYSTEM.CNF"], "DATA/TEXT.TXT": b"t",
                                        "DATA/FONT.TM2": b"f", "patch/SYSTEM.CNF": b"c"})
        out = self.run_refused(["game.iso", "patch"])
        self.assertNotIn(b"Hint", out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
