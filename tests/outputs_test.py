#!/usr/bin/python3
"""The files a run writes besides the image and log.txt: the LBA list and
header, the map, the patch and the report of moves. Each is made beside its
name before the first write of the image, so that a place that cannot take
it refuses the run, the image unchanged byte for byte and in size and
nothing left behind; a check refuses as the run would.

Natively and under Wine (tests/wine.md); the environment is that of
tests/e2e_test.py, whose helpers these tests use.
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e_test import (BASE_FILES, EXE, RUNNER, TIMEOUT, ProgramTest, blob,  # noqa: E402
                      console_bytes, read, write_tree)
from sizes_test import build_image  # noqa: E402

WINE = bool(RUNNER)
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
HOST = {"system.cnf": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n", "data/small.bin": blob(80, 9)}

# Each output option, asking for its file at a path.
OUTPUTS = {
    "--lba-list": lambda path: ["--lba-list", path],
    "--lba-header": lambda path: ["--lba-header=" + path + ".h"],
    "--map": lambda path: ["--map", path],
    "--patch (VCDIFF)": lambda path: ["--patch", path],
    "--patch (PPF)": lambda path: ["--patch", path + ".ppf"],
}
# What an option adds to the name it is given.
SUFFIXES = {"--lba-header": ".h", "--patch (PPF)": ".ppf"}


def cannot_open(name, reason):
    return b"Error: Impossible to open the file " + name + b".\nReason: " + reason


def listing(root):
    """Every name below root, links as links (a dangling one too)."""
    names = []
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            names.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(names)


class OutputPlaceTest(ProgramTest):
    base_files = BASE_FILES

    def assert_refused(self, args, sentence, prefix=()):
        """The run (and the check) ends with status 1 and the sentence,
        before anything is written: the image as it was, no log, no file
        of the run's left."""
        write_tree(self.path("patch"), HOST)
        original = read(self.path("game.iso"))
        names = listing(self.dir)
        for check in ([], ["-n"]):
            with self.subTest(check=bool(check)):
                done = subprocess.run(list(prefix) + RUNNER + [EXE] + check + args
                                      + ["game.iso", "patch"], cwd=self.dir, input=b"\n",
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=TIMEOUT)
                out, status = console_bytes(done.stdout), done.returncode
                self.assertEqual(status, 1, out)
                self.assertIn(sentence, out)
                actual = read(self.path("game.iso"))
                self.assertEqual(len(actual), len(original), "the image changed its size")
                self.assertTrue(actual == original, "the image was written")
                self.assertEqual(listing(self.dir), names, "files were left")

    def test_a_folder_in_the_way_or_a_dangling_link_for_its_folder(self):
        # The map and the patch name a folder in their own words.
        in_the_way = {
            "--map": b"Error: The map file out is a folder, not a file for the map.",
            "--patch (VCDIFF)": b"Error: The patch file names a folder.",
            "--patch (PPF)": b"Error: The patch file names a folder.",
        }
        for option, asked in OUTPUTS.items():
            name = "out" + SUFFIXES.get(option, "")
            with self.subTest(option, place="a folder in the way"):
                self.fresh()
                os.makedirs(self.path(name, "inside"))
                self.assert_refused(asked("out"), in_the_way.get(
                    option, cannot_open(name.encode(), b"access denied")))
            with self.subTest(option, place="a folder named with a separator at its end"):
                self.fresh()
                os.makedirs(self.path(name, "inside"))
                args = asked("out")
                args[-1] += "/"
                if option == "--patch (PPF)":  # the folder's own name ends in .ppf
                    args[-1] = "out.ppf/"
                self.assert_refused(args, in_the_way.get(
                    option, cannot_open(name.encode(), b"access denied")))
            if WINE:  # Windows renames no file over a read-only one; Linux does
                with self.subTest(option, place="a read-only file of the name"):
                    self.fresh()
                    write_tree(self.dir, {name: b"kept"})
                    os.chmod(self.path(name), 0o444)
                    self.assert_refused(asked("out"),
                                        cannot_open(name.encode(), b"the file is read-only"))
                    self.assertEqual(read(self.path(name)), b"kept")
            with self.subTest(option, place="a dangling link for its folder"):
                self.fresh()
                os.symlink(self.path("nowhere"), self.path("gone"))
                sentence = (b"Error: The map file out lies in a folder that does not exist."
                            if option == "--map" else cannot_open(name.encode(), b"not found"))
                self.assert_refused(asked(os.path.join("gone", "out")), sentence)

    def test_a_folder_the_user_may_not_write_in(self):
        if WINE:
            self.skipTest("Wine runs as the prefix's owner only")
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as an unprivileged user")
        for option, asked in OUTPUTS.items():
            name = "out" + SUFFIXES.get(option, "")
            with self.subTest(option):
                self.fresh()
                # The run's own folder and the image are the user's to write.
                os.chmod(self.dir, 0o777)
                os.chmod(self.path("game.iso"), 0o666)
                os.makedirs(self.path("kept"))
                os.chmod(self.path("kept"), 0o555)
                self.assert_refused(asked(os.path.join("kept", "out")),
                                    cannot_open(name.encode(), b"access denied"), prefix=NOBODY)

    def test_each_output_takes_its_name_at_the_end(self):
        # A dangling link of the name is replaced, not followed; an older
        # file of the name is replaced whole.
        for option, asked in OUTPUTS.items():
            name = "out" + SUFFIXES.get(option, "")
            with self.subTest(option):
                self.fresh()
                write_tree(self.path("patch"), HOST)
                os.makedirs(self.path("lists"))
                os.symlink(self.path("nowhere"), self.path("lists", name))
                out, status = self.run_program(asked(os.path.join("lists", "out"))
                                               + ["game.iso", "patch"])
                self.assertEqual(status, 0, out)
                self.assertFalse(os.path.islink(self.path("lists", name)))
                self.assertFalse(os.path.lexists(self.path("nowhere")))
                self.assertEqual(os.listdir(self.path("lists")), [name])
                self.assertGreater(os.path.getsize(self.path("lists", name)), 0)


class OutputNameTest(ProgramTest):
    """Every output takes its name by a rename at the end: two given one
    file, or one given the image or a place in the host tree, are refused
    before anything is made, as the system compares paths."""
    base_files = BASE_FILES
    assert_refused = OutputPlaceTest.assert_refused

    def test_outputs_that_would_replace_each_other_or_the_image(self):
        def shared(first, second):
            return (first + b" and " + second + b" name one file: each file the run writes "
                    b"needs a name of its own.")
        def image(option):
            return (option + b" names the image itself, which no output may replace.\nHint: give "
                    + option + b" the name of a new file.")
        in_host = b" names a file inside the host folder, whose files all go into the image"
        def new_file(option, name, other):
            return (option + b" names " + name + b", a name the new file of " + other + b" may "
                    b"hold until the run ends: each file the run writes needs a name of its own.")
        cases = [
            # Each output is written to a new file beside its name (NAME.tmp,
            # NAME.tmp1 ...), which takes the name at the end: another output
            # of that name would be replaced by it, or replace it.
            ("--lba-list names the log's new file", ["--lba-list", "log.txt.tmp"],
             new_file(b"--lba-list", b"log.txt.tmp", b"log.txt")),
            ("--map names the new file of --lba-list", ["--map", "x.tmp", "--lba-list", "x"],
             new_file(b"--map", b"x.tmp", b"--lba-list")),
            ("--patch names a later new file of --lba-header",
             ["--lba-header", "lists/h.h", "--patch", "alias/h.h.tmp12"],
             new_file(b"--patch", b"h.h.tmp12", b"--lba-header")),
            ("--report names the new file of relocations.txt",
             ["-u", "--report=relocations.txt.tmp", "--lba-list", "relocations.txt"],
             new_file(b"--report", b"relocations.txt.tmp", b"--lba-list")),
            ("--report names log.txt", ["-u", "--report=log.txt"],
             shared(b"log.txt", b"--report")),
            ("--lba-list and --map name one file", ["--lba-list", "x", "--map", "x"],
             shared(b"--map", b"--lba-list")),
            ("--patch names log.txt", ["--patch", "log.txt"], shared(b"log.txt", b"--patch")),
            ("--patch names relocations.txt", ["-u", "--patch", "relocations.txt"],
             shared(b"relocations.txt", b"--patch")),
            ("--lba-header names the list through a linked folder",
             ["--lba-list", "lists/x.h", "--lba-header", "alias/x.h"],
             shared(b"--lba-list", b"--lba-header")),
            ("--lba-list names the image", ["--lba-list", "game.iso"], image(b"--lba-list")),
            ("--map names the image through a link", ["--map", "link.iso"], image(b"--map")),
            ("--report names the image", ["-u", "--report", "game.iso"], image(b"--report")),
            ("--map names a host file", ["--map", "patch/system.cnf"], b"--map" + in_host),
            ("--lba-list names a new file in the host tree",
             ["--lba-list", "patch/data/new.txt"], b"--lba-list" + in_host),
        ]
        for what, options, sentence in cases:
            with self.subTest(what):
                self.fresh()
                os.makedirs(self.path("lists"))
                os.symlink(self.path("lists"), self.path("alias"))
                os.symlink(self.path("game.iso"), self.path("link.iso"))
                self.assert_refused(options, sentence)
        if WINE:
            with self.subTest("names that differ in letter case only"):
                self.fresh()
                self.assert_refused(["--lba-list", "x.txt", "--map", "X.TXT"],
                                    shared(b"--map", b"--lba-list"))

    def test_an_image_named_log_txt_is_refused_unchanged(self):
        write_tree(self.path("patch"), HOST)
        os.rename(self.path("game.iso"), self.path("log.txt"))
        original = read(self.path("log.txt"))
        for check in ([], ["-n"]):
            out, status = self.run_program(check + ["log.txt", "patch"])
            self.assertEqual(status, 1, out)
            self.assertIn(b"Error: log.txt names the image itself, which no output may replace.\n"
                          b"Hint: the run writes log.txt in the folder it starts in: start it in "
                          b"another folder, or give the image another name.", out)
            actual = read(self.path("log.txt"))
            self.assertEqual(len(actual), len(original), "the image changed its size")
            self.assertTrue(actual == original, "the image was written")
            self.assertEqual(sorted(os.listdir(self.dir)), ["log.txt", "patch"])

    def test_names_differing_in_case_are_two_files_on_linux(self):
        if WINE:
            self.skipTest("Windows names differing in case name one file")
        write_tree(self.path("patch"), HOST)
        out, status = self.run_program(["--lba-list", "x.txt", "--map", "X.TXT", "game.iso",
                                        "patch"])
        self.assertEqual(status, 0, out)
        self.assertTrue(read(self.path("x.txt")).startswith(b"LBA\tsectors"))
        self.assertIn(b"<svg", read(self.path("X.TXT")))


class OldBytesFileTest(ProgramTest):
    """The file that keeps the old bytes for --verify, --hash and --patch
    is made beside log.txt under discgraft-old.tmp (or the next free
    suffix) and never renamed: whatever holds the name discgraft-old, or a
    leftover of a killed run, leaves the run as it would be."""
    base_files = BASE_FILES

    def test_what_holds_its_names_does_not_refuse_the_run(self):
        def folder(test):
            os.makedirs(test.path("discgraft-old", "inside"))

        def read_only_file(test):
            write_tree(test.dir, {"discgraft-old": b"kept"})
            os.chmod(test.path("discgraft-old"), 0o444)

        def leftover(test):
            write_tree(test.dir, {"discgraft-old.tmp": b"kept"})
        cases = [("a folder discgraft-old", folder, "discgraft-old/inside"),
                 ("a read-only file discgraft-old", read_only_file, "discgraft-old"),
                 ("a leftover discgraft-old.tmp", leftover, "discgraft-old.tmp")]
        for what, make, kept in cases:
            for options in (["--verify"], ["--hash", "--patch", "p.xdelta"]):
                with self.subTest(what, options=options):
                    self.fresh()
                    write_tree(self.path("patch"), HOST)
                    make(self)
                    out, status = self.run_program(options + ["game.iso", "patch"])
                    self.assertEqual(status, 0, out)
                    self.assertTrue(os.path.lexists(self.path(kept)), kept)
                    made = set(listing(self.dir)) - {"discgraft-old", "discgraft-old/inside",
                                                     "discgraft-old.tmp"}
                    self.assertFalse([name for name in made if "discgraft-old" in name], made)
                    if os.path.isfile(self.path(kept)):
                        self.assertEqual(read(self.path(kept)), b"kept")
        for output in (["--patch", "discgraft-old.tmp"], ["--lba-list", "discgraft-old.tmp"]):
            with self.subTest("an output named discgraft-old.tmp", output=output[0]):
                # The run's file of old bytes takes that name first; the
                # output takes it at the end, and stays.
                self.fresh()
                write_tree(self.path("patch"), HOST)
                out, status = self.run_program(["--hash"] + output + ["game.iso", "patch"])
                self.assertEqual(status, 0, out)
                kept = read(self.path("discgraft-old.tmp"))
                self.assertTrue(kept.startswith(b"\xd6\xc3\xc4" if output[0] == "--patch"
                                                else b"LBA\t"), kept[:16])
                self.assertEqual(listing(self.dir), ["discgraft-old.tmp", "game.iso", "log.txt",
                                                     "patch", "patch/data", "patch/data/small.bin",
                                                     "patch/system.cnf"])


class ReportPlaceTest(ProgramTest):
    """The report of moves (relocations.txt, or --report's name) in the
    log's folder."""

    TREE = {"SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n", "DATA/A.BIN": blob(3000, 2),
            "DATA/B.BIN": blob(7000, 3)}

    def prepare(self):
        write_tree(self.path("tree"), self.TREE)
        build_image("genisoimage -J", self.path("game.iso"), self.path("tree"))
        shutil.rmtree(self.path("tree"))
        # A.BIN moves: it needs 4 sectors where it has 2.
        write_tree(self.path("patch"), {"DATA/A.BIN": blob(3 * 2048 + 5, 7)})

    def test_a_report_that_cannot_be_made_refuses_the_run(self):
        cases = [
            ("relocations.txt is a folder", [], "relocations.txt"),
            ("the name --report gives is a folder", ["--report=moves.txt"], "moves.txt"),
        ]
        for what, options, folder in cases:
            with self.subTest(what):
                self.fresh()
                os.makedirs(self.path(folder, "inside"))
                original = read(self.path("game.iso"))
                names = listing(self.dir)
                for check in ([], ["-n"]):
                    out, status = self.run_program(check + ["--relocate"] + options
                                                   + ["game.iso", "patch"])
                    self.assertEqual(status, 1, out)
                    self.assertIn(cannot_open(folder.encode(), b"access denied"), out)
                    actual = read(self.path("game.iso"))
                    self.assertEqual(len(actual), len(original), "the image changed its size")
                    self.assertTrue(actual == original, "the image was written")
                    self.assertEqual(listing(self.dir), names, "files were left")
        # The report goes to the log's folder: a name that holds a folder, or
        # names none, is refused before the first write.
        for name in ("sub/moves.txt", "patch/DATA/A.BIN", "end."):
            with self.subTest("--report=" + name):
                self.fresh()
                os.makedirs(self.path("sub"))
                original = read(self.path("game.iso"))
                names = listing(self.dir)
                for check in ([], ["-n"]):
                    out, status = self.run_program(check + ["--relocate", "--report=" + name,
                                                            "game.iso", "patch"])
                    self.assertEqual(status, 1, out)
                    self.assertIn(b"Error: --report=" + name.encode() + b" is not a file name: "
                                  b"the report is written in the folder the run starts in.", out)
                    actual = read(self.path("game.iso"))
                    self.assertEqual(len(actual), len(original), "the image changed its size")
                    self.assertTrue(actual == original, "the image was written")
                    self.assertEqual(listing(self.dir), names, "files were left")
        with self.subTest("a run whose read-back fails leaves none of its outputs"):
            # The image has been written by then; the report, the map and
            # the lists, like log.txt, are written only by a run that succeeds.
            self.fresh()
            outputs = ["--map", "m.svg", "--lba-list", "l.tsv", "--lba-header", "l.h"]
            out, status = self.run_program(["-n", "--relocate"] + outputs + ["game.iso", "patch"])
            self.assertEqual(status, 0, out)
            new_lba = int(re.search(rb"moves to LBA (\d+)", out).group(1))
            for name in ("m.svg", "l.tsv", "l.h"):  # the check's own
                os.remove(self.path(name))
            names = listing(self.dir)
            env = dict(os.environ, DISCGRAFT_FLIP_BYTE=str(new_lba * 2048 + 10),
                       DISCGRAFT_NO_KERNEL_COPY="1")
            done = subprocess.run(RUNNER + [EXE, "--verify", "--relocate"] + outputs
                                  + ["game.iso", "patch"], cwd=self.dir, input=b"\n",
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                  timeout=TIMEOUT)
            out = console_bytes(done.stdout)
            self.assertEqual(done.returncode, 1, out)
            self.assertIn(b"does not read back as its host file: they differ from byte 10 on.",
                          out)
            self.assertEqual(listing(self.dir), names, "outputs were left")
        with self.subTest("a dangling link of the name is replaced"):
            self.fresh()
            os.symlink(self.path("nowhere"), self.path("relocations.txt"))
            out, status = self.run_program(["--relocate", "game.iso", "patch"])
            self.assertEqual(status, 0, out)
            self.assertFalse(os.path.islink(self.path("relocations.txt")))
            self.assertIn(b"DATA\\A.BIN: LBA ", read(self.path("relocations.txt")))
            self.assertFalse(os.path.lexists(self.path("nowhere")))
            self.assertEqual(listing(self.dir), ["game.iso", "log.txt", "patch", "patch/DATA",
                                                 "patch/DATA/A.BIN", "relocations.txt"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
