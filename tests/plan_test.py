#!/usr/bin/python3
"""End-to-end tests of the run that writes all or nothing: the whole host
tree is walked and checked before the first image byte is written, every
problem is shown in walk order before one wait, and a run that fails leaves
the image as it was, byte for byte and in size, and log.txt as it was (or
absent). Also the image held by one handle for the whole run, log.txt made
anew and renamed into place, the argument kinds, the start folder, a closed
output, sibling links in the host tree and directories far apart.

Natively and under Wine (tests/wine.md); the environment is that of
tests/e2e_test.py, whose helpers these tests use.
"""

import os
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e_test import (BANNER, BASE_FILES, EXE, MIB, RUNNER, TIMEOUT,  # noqa: E402
                      ProgramTest, absent, blob, cannot_open, closing, console_bytes, file_line,
                      backslashed, log_text, progress, read, shown, shown_host_path, too_big,
                      walk_order, write_tree, writer_catalogue)
from isowriter import SECTOR, Dir, File, Image  # noqa: E402

WINE = bool(RUNNER)
OLD_LOG = b"an older log\r\n"
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


# ---- what the program prints -----------------------------------------------

def sentence(path, text):
    """A problem of the plan: the "File" line, then one sentence."""
    return file_line(path) + b"Error: " + text


def bad_name(path, name):
    return sentence(path, b"The name " + name + b" cannot be one component of a path.")


def unreadable_folder(path, name, reason=b"access denied"):
    return sentence(path, b"Impossible to read the folder " + name + b".\nReason: " + reason)


def device(path, name):
    return sentence(path, b"The file " + name + b" is a device, not a file.")


def dangling(path, name):
    return sentence(path, b"The file " + name + b" is a link that leads to no file.")


def cannot_open_host(path, name, reason=b"access denied"):
    return sentence(path, b"Impossible to open the file " + name + b".\nReason: " + reason)


def past_the_end(path, rel, iso):
    return sentence(path, b"The data of the file " + rel + b" runs past the end of the ISO file "
                    + iso + b": the image is damaged or truncated.")


def damaged_root(iso):
    return sentence(iso, b"The ISO file " + iso
                    + b" is damaged or truncated: its directory \\ lies past its end.")


def replaced_already(path, rel, iso, first):
    return sentence(path, b"The file " + rel + b" of the ISO file " + iso
                    + b" is replaced by " + shown(first) + b" already.")


class Hole(File):
    """A file record of `length` bytes whose data the writer leaves a hole."""

    def __init__(self, name, length, extent=None):
        super().__init__(name, extent=extent)
        self.length = length

    @property
    def size(self):
        return self.length


def same_files(a, b, piece=16 * MIB):
    """Whether two files hold the same bytes, read a piece at a time."""
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x = fa.read(piece)
            if x != fb.read(piece):
                return False
            if not x:
                return True


# ---- the fixture -----------------------------------------------------------

# The base image's files; AUX and NUL.BIN are names that Windows keeps for
# devices.
PLAN_FILES = dict(BASE_FILES, **{"AUX": blob(10, 7), "NUL.BIN": blob(10, 8)})


class PlanTest(ProgramTest):
    base_files = PLAN_FILES

    def entry(self, key):
        return next(e for e in self.catalogue if e[0] == key)

    def start(self, args, cwd=None, prefix=(), stdin=subprocess.DEVNULL):
        return subprocess.Popen(list(prefix) + RUNNER + [EXE] + args, cwd=cwd or self.dir,
                                stdin=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)

    def run_in(self, args, cwd=None, prefix=()):
        """Runs the program with its input at its end; console bytes, status."""
        done = subprocess.run(list(prefix) + RUNNER + [EXE] + args, cwd=cwd or self.dir,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=TIMEOUT)
        return console_bytes(done.stdout), done.returncode

    def snapshot(self, image):
        """What a failing run must leave as it was: the image's bytes, the
        old log.txt and the names of the folder (no new log's file left)."""
        with open(self.path("log.txt"), "wb") as f:
            f.write(OLD_LOG)
        return read(image), sorted(os.listdir(os.path.dirname(image)))

    def assert_untouched(self, image, before):
        data, names = before
        actual = read(image)
        self.assertEqual(len(actual), len(data), "the image changed its size")
        self.assertTrue(actual == data, "the image was written")
        self.assertEqual(read(self.path("log.txt")), OLD_LOG)
        self.assertEqual(sorted(os.listdir(os.path.dirname(image))), names)

    def assert_refused(self, args, console, image="game.iso", cwd=None, prefix=()):
        """A run that ends with status 1 before the first write: its console
        bytes exactly, the image and log.txt as they were."""
        before = self.snapshot(os.path.join(cwd or self.dir, image))
        out, status = self.run_in(args, cwd, prefix)
        self.assertEqual(out, BANNER + console)
        self.assertEqual(status, 1)
        self.assert_untouched(os.path.join(cwd or self.dir, image), before)

    def assert_completed(self, out, status, host_files, iso="game.iso", image=None,
                         original=None):
        """A whole run: its console, status 0, log.txt and the host bytes in
        the image (which is otherwise as it was)."""
        console, writes, replaced = self.expected_run(iso, host_files, self.catalogue)
        self.assertEqual(out, console)
        self.assertEqual(status, 0)
        self.assertEqual(read(self.path("log.txt")), log_text(self.catalogue, replaced))
        self.assert_image(image or self.path(iso), original or read(self.base), writes)


# ---- the plan: every host file checked, every problem shown ----------------

def host_problem_cases():
    """(what, makes the tree in patch, the problems it shows, where it runs:
    "both", "native" or "wine"). Each tree also holds data/small.bin, which
    fits and comes first or early in walk order: it is not written."""
    def files(tree):
        def make(patch):
            write_tree(patch, tree)
        return make

    def link(rel, target, tree=None):
        def make(patch):
            write_tree(patch, tree or {})
            os.symlink(target, os.path.join(patch, rel))
        return make

    def fifo(patch):
        os.mkfifo(os.path.join(patch, "readme"))

    long = "L" * 100

    def too_long(patch):
        # Z:\tmp\discgraft-e2e-XXXXXXXX\patch and three names of 100: the
        # third folder lies past MAX_PATH.
        write_tree(patch, {"/".join([long] * 3) + "/deep.bin": b"d"})

    cases = [
        ("a name that ends with a dot", files({"end.": b"e"}),
         lambda p: bad_name(shown_host_path(p, b"end."), b"end."), "both"),
        ("a name that holds a backslash", files({"a\\b": b"a"}),
         lambda p: bad_name(shown_host_path(p, b"a\\b"), b"a\\b"), "both"),
        ("a name that holds a question mark", files({"q?.bin": b"q"}),
         lambda p: bad_name(shown_host_path(p, b"q?.bin"), b"q?.bin"), "both"),
        # Wine lists no dangling link at all: tests/wine.md.
        ("a dangling link", link("readme", "/nonexistent/readme"),
         lambda p: dangling(shown_host_path(p, b"readme"), b"readme"), "native"),
        # The Linux program opens no FIFO; Wine opens it as a device.
        ("a FIFO", fifo,
         lambda p: device(shown_host_path(p, b"readme"), b"readme"), "both"),
        ("a link to a device", link("readme", "/dev/null"),
         lambda p: device(shown_host_path(p, b"readme"), b"readme"), "both"),
        # Explorer's own files are left out with a line of their own, never
        # a problem; a stray file beside them is one.
        ("a stray file beside Thumbs.db", files({"Thumbs.db": b"t", "notes.txt": b"n"}),
         lambda p: absent(shown_host_path(p, b"notes.txt"), b"notes.txt", b"game.iso")
         + b"\n" + left_out(b"patch", "Thumbs.db"), "both"),
        ("a stray file after desktop.ini", files({"desktop.ini": b"d", "readme.txt": b"r"}),
         lambda p: left_out(b"patch", "desktop.ini")
         + absent(shown_host_path(p, b"readme.txt"), b"readme.txt", b"game.iso")
         + b"\nHint: did you mean README?", "both"),
        ("two host files for one image file", files({"SYSTEM.CNF": b"C", "system.cnf": b"c"}),
         lambda p: replaced_already(shown_host_path(p, b"system.cnf"), b"system.cnf",
                                    b"game.iso", shown_host_path(p, b"SYSTEM.CNF")), "both"),
        ("one byte too big", files({"ZERO.BIN": blob(3001, 9)}),
         lambda p: too_big(shown_host_path(p, b"ZERO.BIN"), b"ZERO.BIN", b"game.iso",
                           3001, 3000, 4096), "both"),
        # Folders past MAX_PATH are walked like any other: the file found
        # there is checked, and this one is not in the image.
        ("a file past MAX_PATH", too_long,
         lambda p: absent(shown_host_path(p, "\\".join([long] * 3 + ["deep.bin"]).encode()),
                          "\\".join([long] * 3 + ["deep.bin"]).encode(), b"game.iso"), "both"),
    ]
    return cases


class PlanProblemTest(PlanTest):
    def test_every_host_file_is_checked_before_the_first_write(self):
        here = "wine" if WINE else "native"
        for what, make, problems, where in host_problem_cases():
            if where not in ("both", here):
                continue
            with self.subTest(what):
                self.fresh()
                patch = self.path("patch")
                write_tree(patch, {"data/small.bin": blob(100, 9)})
                make(patch)
                self.assert_refused(["game.iso", "patch"], problems(patch))

    def test_device_names_are_plain_files(self):
        # On Windows the names reach the system in the \\?\ form, which
        # names no device.
        host = {"AUX": blob(10, 1), "NUL.BIN": b"nul"}
        self.assert_successful_run("game.iso", host, self.catalogue)

    def several_problems(self, patch):
        """A tree of several kinds of problem and the console bytes that
        show them: each problem in walk order, each ended by a line end
        (the size lines of a file too big end with theirs)."""
        write_tree(patch, {"a\\b": b"a", "data/small.bin": blob(101, 9),
                           "slus_123.45": blob(10, 9), "system.cnf": b"c", "Thumbs.db": b"t",
                           "notes.txt": b"n"})
        os.symlink("/dev/null", os.path.join(patch, "readme"))
        shown = lambda rel: shown_host_path(patch, rel)  # noqa: E731
        return (bad_name(shown(b"a\\b"), b"a\\b") + b"\n"
                + too_big(shown(b"data\\small.bin"), b"data\\small.bin", b"game.iso", 101, 100,
                          2048)
                + absent(shown(b"notes.txt"), b"notes.txt", b"game.iso") + b"\n"
                + device(shown(b"readme"), b"readme") + b"\n"
                + left_out(b"patch", "Thumbs.db"))

    def test_several_problems_then_one_wait(self):
        patch = self.path("patch")
        expected = BANNER + self.several_problems(patch)
        before = self.snapshot(self.path("game.iso"))
        process = self.start(["game.iso", "patch"], stdin=subprocess.PIPE)
        # Every problem is shown before the run waits.
        out = b""
        deadline = time.monotonic() + TIMEOUT
        while len(console_bytes(out)) < len(expected) and time.monotonic() < deadline:
            ready, _, _ = select.select([process.stdout], [], [], 1)
            if ready:
                chunk = os.read(process.stdout.fileno(), 65536)
                if not chunk:
                    break
                out += chunk
        self.assertEqual(console_bytes(out), expected)
        time.sleep(0.2)
        self.assertIsNone(process.poll(), "the run ended without waiting for a key")
        # One key ends it.
        process.stdin.write(b"\n")
        process.stdin.flush()
        status = process.wait(TIMEOUT)
        rest = process.stdout.read()
        process.stdin.close()
        process.stdout.close()
        self.assertEqual(rest, b"")
        self.assertEqual(status, 1)
        self.assert_untouched(self.path("game.iso"), before)

    def test_folders_that_cannot_be_read(self):
        if WINE:
            self.skipTest("root reads every folder, and Wine runs as the prefix's owner only")
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as an unprivileged user")
        host = {"readme": b"r", "data/small.bin": b"s", "data/movie2.pss": b"m",
                "system.cnf": b"c"}
        cases = [
            # (what, {path below patch: mode}, problems)
            ("a subfolder that cannot be entered", {"data": 0o000},
             lambda p: unreadable_folder(shown_host_path(p, b"data"), b"data")),
            ("a subfolder that can be entered but not listed", {"data": 0o311},
             lambda p: unreadable_folder(shown_host_path(p, b"data"), b"data")),
            ("a root that can be entered but not listed", {"": 0o311},
             lambda p: unreadable_folder(shown_host_path(p, b"")[:-1], b"patch")),
            ("a host file that cannot be read", {"readme": 0o000, "data": 0o000},
             lambda p: unreadable_folder(shown_host_path(p, b"data"), b"data") + b"\n"
             + cannot_open_host(shown_host_path(p, b"readme"), b"readme")),
        ]
        for what, modes, problems in cases:
            with self.subTest(what):
                self.fresh()
                patch = self.path("patch")
                write_tree(patch, host)
                # The user reaches the folder and may write the image.
                os.chmod(self.dir, 0o777)
                os.chmod(self.path("game.iso"), 0o666)
                for rel, mode in modes.items():
                    os.chmod(os.path.join(patch, rel), mode)
                self.assert_refused(["game.iso", "patch"], problems(patch), prefix=NOBODY)
        with self.subTest("nothing locked: the same user's run goes through"):
            self.fresh()
            os.chmod(self.dir, 0o777)
            os.chmod(self.path("game.iso"), 0o666)
            write_tree(self.path("patch"), host)
            out, status = self.run_in(["game.iso", "patch"], prefix=NOBODY)
            self.assert_completed(out, status, host)


# ---- damaged and far-flung images ------------------------------------------

class ImageExtentTest(PlanTest):
    base_files = None

    def test_data_past_the_end_of_the_image(self):
        def truncated():
            image = Image(Dir("", [File("A.BIN", blob(3000, 1)),
                                   File("B.BIN", blob(3000, 2))])).layout()
            image.truncate = image.root.children[1].sector * SECTOR + 100
            return image

        def far_extent():
            image = Image(Dir("", [File("A.BIN", blob(3000, 1)),
                                   File("B.BIN", blob(3000, 2), extent=0xFFFFFFFF)])).layout()
            image.truncate = (image.root.children[0].sector + 2) * SECTOR
            return image

        def root_cut():
            image = Image(Dir("", [File("A.BIN", blob(3000, 1)),
                                   File("B.BIN", blob(3000, 2))])).layout()
            image.truncate = image.root.sector * SECTOR
            return image

        past = lambda p: past_the_end(shown_host_path(p, b"b.bin"), b"b.bin",  # noqa: E731
                                      b"game.iso")
        cases = [
            ("a file's data past the end", truncated, past),
            ("an extent of 0xFFFFFFFF", far_extent, past),
            ("the root past the end", root_cut, lambda p: damaged_root(b"game.iso")),
        ]
        for what, make, problems in cases:
            with self.subTest(what):
                self.fresh()
                make().write(self.path("game.iso"))
                write_tree(self.path("patch"), {"a.bin": b"A", "b.bin": b"B"})
                self.assert_refused(["game.iso", "patch"], problems(self.path("patch")))

    def test_records_of_length_0_and_images_cut_short(self):
        def placeholder():
            # A relocated directory's placeholder: length 0, its extent past
            # any image (as genisoimage -R leaves deep directories).
            image = Image(Dir("", [File("A.BIN", blob(3000, 1)),
                                   Dir("D", [File("PLACE", b"", extent=0xFFFFFFF0)])])).layout()
            image.truncate = (image.root.children[0].sector + 2) * SECTOR
            return image

        def cut_last_sector():
            image = Image(Dir("", [File("A.BIN", blob(3000, 1)),
                                   File("B.BIN", blob(100, 2))])).layout()
            image.truncate = image.root.children[1].sector * SECTOR + 100
            return image

        cases = [
            # (what, image, host files, -u)
            ("a record of length 0 past the end", placeholder,
             {"a.bin": blob(3000, 5), "d/place": b""}, []),
            ("the same with -u", placeholder, {"a.bin": blob(3000, 5), "d/place": b""}, ["-u"]),
            ("data wholly inside a last sector cut short", cut_last_sector,
             {"b.bin": blob(100, 6)}, []),
        ]
        for what, make, host, options in cases:
            with self.subTest(what):
                self.fresh()
                image = make()
                image.write(self.path("game.iso"))
                original = read(self.path("game.iso"))
                self.catalogue = writer_catalogue(image)
                write_tree(self.path("patch"), host)
                out, status = self.run_in(options + ["game.iso", "patch"])
                self.assert_completed(out, status, host, original=original)
        with self.subTest("a record of length 0 takes no byte"):
            self.fresh()
            placeholder().write(self.path("game.iso"))
            write_tree(self.path("patch"), {"d/place": b"P"})
            self.assert_refused(["game.iso", "patch"], too_big(
                shown_host_path(self.path("patch"), b"d\\place"), b"d\\place", b"game.iso", 1, 0))
        with self.subTest("-u in a last sector cut short: the zero tail stops at the end"):
            self.fresh()
            image = cut_last_sector()
            image.write(self.path("game.iso"))
            original = read(self.path("game.iso"))
            write_tree(self.path("patch"), {"b.bin": blob(60, 8)})
            out, status = self.run_in(["-u", "game.iso", "patch"])
            self.assertEqual(status, 0, out)
            at = image.root.children[1].sector * SECTOR
            after = read(self.path("game.iso"))
            self.assertEqual(len(after), len(original))
            self.assertEqual(after[at:], blob(60, 8) + bytes(40))
            self.assertIn(b"\t0x0000003C\tB.BIN\t(replaced)\r\n", read(self.path("log.txt")))
        with self.subTest("-u growth past a last sector cut short"):
            self.fresh()
            cut_last_sector().write(self.path("game.iso"))
            write_tree(self.path("patch"), {"b.bin": blob(101, 7)})
            self.assert_refused(["-u", "game.iso", "patch"], past_the_end(
                shown_host_path(self.path("patch"), b"b.bin"), b"b.bin", b"game.iso"))
        with self.subTest("an image that ends inside its descriptor's sector"):
            self.fresh()
            image = Image(Dir("", [File("A.BIN", blob(3000, 1))])).layout()
            image.truncate = 16 * SECTOR + 190
            image.write(self.path("game.iso"))
            write_tree(self.path("patch"), {"a.bin": b"A"})
            self.assert_refused(["game.iso", "patch"], damaged_root(b"game.iso"))

    def test_directories_700_mib_apart(self):
        # FAR's directory lies 700 MiB past the others: a sparse image that
        # the 32-bit program reads as well as the native one.
        image = Image(Dir("", [Dir("NEAR", [File("A.BIN", blob(3000, 1))]),
                               Dir("FAR", [File("B.BIN", blob(5000, 2))],
                                   placement="after_data"),
                               File("Z.BIN", b"z")])).layout()
        far = image.root.children[1]
        far.sector += 700 * MIB // SECTOR
        image.total_sectors = far.sector + far.length // SECTOR
        image.write(self.path("far.iso"))
        size = os.path.getsize(self.path("far.iso"))
        self.assertGreater(size, 700 * MIB)
        host = {"far/b.bin": blob(4000, 3), "near/a.bin": blob(3000, 4)}
        write_tree(self.path("patch"), host)
        catalogue = writer_catalogue(image)
        self.catalogue = catalogue
        console, writes, replaced = self.expected_run("far.iso", host, catalogue)
        out, status = self.run_in(["far.iso", "patch"])
        self.assertEqual(out, console)
        self.assertEqual(status, 0)
        self.assertEqual(read(self.path("log.txt")), log_text(catalogue, replaced))
        self.assertEqual(os.path.getsize(self.path("far.iso")), size)
        with open(self.path("far.iso"), "rb") as f:
            for offset, data in writes:
                f.seek(offset)
                self.assertEqual(f.read(len(data)), data)
            f.seek(far.sector * SECTOR)
            self.assertEqual(f.read(far.length), image.directory_bytes(far))


# ---- log.txt, the arguments, the start folder --------------------------------

class RunSurroundingsTest(PlanTest):
    def test_a_log_txt_link_is_replaced_not_followed(self):
        host = {"system.cnf": b"cnf"}
        cases = [
            # (what, link target, target's bytes or None for none)
            ("a link to a file", "kept.txt", b"not a log\r\n"),
            ("a link to a file elsewhere", "other/kept.txt", b"not a log either\r\n"),
            ("a dangling link", "made.txt", None),
        ]
        for what, target, data in cases:
            with self.subTest(what):
                self.fresh()
                if data is not None:
                    write_tree(self.dir, {target: data})
                os.symlink(target, self.path("log.txt"))
                write_tree(self.path("patch"), host)
                out, status = self.run_in(["game.iso", "patch"])
                self.assertFalse(os.path.islink(self.path("log.txt")))
                self.assert_completed(out, status, host)
                if data is None:
                    self.assertFalse(os.path.lexists(self.path(target)))
                else:
                    self.assertEqual(read(self.path(target)), data)

    def test_the_logs_place_is_made_ready_before_the_first_write(self):
        host = {"system.cnf": b"cnf"}
        with self.subTest("names of the new log's file taken by a dangling link and a file"):
            os.symlink("nowhere.txt", self.path("log.txt.tmp"))
            write_tree(self.dir, {"log.txt.tmp1": b"left by an earlier run"})
            write_tree(self.path("patch"), host)
            out, status = self.run_in(["game.iso", "patch"])
            self.assert_completed(out, status, host)
            self.assertEqual(os.readlink(self.path("log.txt.tmp")), "nowhere.txt")
            self.assertFalse(os.path.lexists(self.path("nowhere.txt")))
            self.assertEqual(read(self.path("log.txt.tmp1")), b"left by an earlier run")
            self.assertEqual(sorted(os.listdir(self.dir)),
                             ["game.iso", "log.txt", "log.txt.tmp", "log.txt.tmp1", "patch"])
        if WINE:
            self.skipTest("Wine runs as the prefix's owner only")
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as an unprivileged user")
        # The folder cannot take the new file, or cannot be held open to
        # give it its name: the system's reason either way.
        for what, mode in (("a current folder the user may not write in", 0o555),
                           ("a current folder the user may not list", 0o333)):
            with self.subTest(what):
                self.fresh()
                write_tree(self.path("patch"), host)
                os.chmod(self.path("game.iso"), 0o666)
                before = self.snapshot(self.path("game.iso"))
                names = sorted(os.listdir(self.dir))
                os.chmod(self.dir, mode)
                try:
                    out, status = self.run_in(["game.iso", "patch"], prefix=NOBODY)
                finally:
                    os.chmod(self.dir, 0o755)
                self.assertEqual(out, BANNER + cannot_open(shown_host_path(self.dir, b"log.txt"),
                                                           b"log.txt", b"access denied")
                                 + b"\nThe log is written in the folder the program starts in: "
                                 b"start it from a folder you may write in.")
                self.assertEqual(status, 1)
                self.assert_untouched(self.path("game.iso"), before)
                self.assertEqual(sorted(os.listdir(self.dir)), names)
        with self.subTest("a current folder whose parent cannot be entered again"):
            self.fresh()
            write_tree(self.path("patch"), host)
            os.chmod(self.dir, 0o755)
            os.chmod(self.path("game.iso"), 0o666)
            os.makedirs(self.path("a", "b"))
            os.chown(self.path("a"), 65534, 65534)
            os.chown(self.path("a", "b"), 65534, 65534)
            original = read(self.path("game.iso"))
            command = ("cd a/b && chmod 0 .. && exec \"$@\"")
            done = subprocess.run(NOBODY + ["sh", "-c", command, "sh"] + RUNNER
                                  + [EXE, self.path("game.iso"), self.path("patch")],
                                  cwd=self.dir, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  timeout=TIMEOUT)
            os.chmod(self.path("a"), 0o755)
            out = console_bytes(done.stdout)
            self.assertEqual(done.returncode, 0, out)
            self.assertTrue(out.endswith(closing(b"game.iso")), out)
            self.assertEqual(os.listdir(self.path("a", "b")), ["log.txt"])
            self.assertNotEqual(read(self.path("game.iso")), original)

    def test_argument_kinds_do_not_follow_dots(self):
        host = {"system.cnf": b"cnf", "data/small.bin": blob(100, 3)}
        with self.subTest("an image without a dot"):
            os.rename(self.path("game.iso"), self.path("game"))
            write_tree(self.path("patch"), host)
            out, status = self.run_in(["game", "patch"])
            self.assert_completed(out, status, host, iso="game")
        with self.subTest("a host folder with a dot"):
            self.fresh()
            write_tree(self.path("patch.v2"), host)
            out, status = self.run_in(["game.iso", "patch.v2"])
            self.assert_completed(out, status, host)
        with self.subTest("an image argument naming a folder with a dot"):
            self.fresh()
            os.makedirs(self.path("old.iso"))
            write_tree(self.path("patch"), host)
            self.assert_refused(["old.iso", "patch"], file_line(b"old.iso")
                                + b"Error: old.iso is a folder, not an ISO file.")
        with self.subTest("a host argument naming a file with a dot"):
            self.fresh()
            write_tree(self.dir, {"patch.zip": b"PK"})
            self.assert_refused(["game.iso", "patch.zip"], file_line(b"patch.zip")
                                + b"Error: patch.zip is a file, not a folder of files to insert.")

    def test_a_folder_and_a_file_in_either_order(self):
        """Dropped on the exe, the two arrive in the order Explorer chooses:
        the file is the image, the folder the host tree. Two folders or two
        files are still refused (their cases are above)."""
        host = {"system.cnf": b"cnf", "data/small.bin": blob(100, 3)}
        cases = [
            ["patch", "game.iso"],
            ["patch\\", "game.iso"],
            ["sub\\..\\patch", ".\\game.iso"],
        ]
        for args in cases:
            with self.subTest(args=args):
                self.fresh()
                os.makedirs(self.path("sub"))
                write_tree(self.path("patch"), host)
                out, status = self.run_in(args)
                self.assert_completed(out, status, host)

    def test_a_current_folder_whose_path_holds_a_backslash(self):
        folder = self.path("back\\slash")
        os.makedirs(folder)
        os.rename(self.path("game.iso"), os.path.join(folder, "game.iso"))
        write_tree(os.path.join(folder, "patch"), {"system.cnf": b"cnf"})
        before = read(os.path.join(folder, "game.iso"))
        out, status = self.run_in(["game.iso", "patch"], cwd=folder)
        if WINE:
            # Wine starts the program in its Windows folder instead
            # (tests/wine.md), where game.iso is not.
            self.assertEqual(out, BANNER + cannot_open(b"game.iso", b"game.iso"))
        else:
            self.assertEqual(out, BANNER + b"Error: The current folder cannot be named by a path"
                             b" of this system (on Linux, a name in its path may hold a \\).")
        self.assertEqual(status, 1)
        self.assertEqual(read(os.path.join(folder, "game.iso")), before)
        self.assertEqual(sorted(os.listdir(folder)), ["game.iso", "patch"])
        self.assertEqual(os.listdir(os.path.join(folder, "patch")), ["system.cnf"])


# ---- the host tree's links -------------------------------------------------

class SiblingLinksTest(PlanTest):
    base_files = None

    def test_twelve_levels_of_two_links_each(self):
        # real/L0 .. real/L11; each but the last holds f<level>.bin and the
        # links a and b to the next level. The host root is L0: each real
        # folder is walked once, through a, and each file written once.
        levels = 12
        real = self.path("real")
        for level in range(levels):
            write_tree(os.path.join(real, "L%d" % level), {"f%d.bin" % level: b"%d" % level})
            if level + 1 < levels:
                for name in ("a", "b"):
                    os.symlink(os.path.join(real, "L%d" % (level + 1)),
                               os.path.join(real, "L%d" % level, name))
        root = Dir("")
        at = root
        for level in range(levels):
            at.add(File("F%d.BIN" % level, blob(10, level)))
            if level + 1 < levels:
                deeper = Dir("A")
                at.children.insert(0, deeper)
                at = deeper
        image = Image(root).layout()
        image.write(self.path("game.iso"))
        self.catalogue = writer_catalogue(image)
        original = read(self.path("game.iso"))
        host = {"a/" * level + "f%d.bin" % level: b"%d" % level for level in range(levels)}
        os.symlink(os.path.join(real, "L0"), self.path("patch"))
        console, writes, replaced = self.expected_run("game.iso", host, self.catalogue)
        out, status = self.run_in(["game.iso", "patch"])
        self.assertEqual(out, console)
        self.assertEqual(out.count(b"(100%)"), levels)
        self.assertEqual(status, 0)
        self.assertEqual(read(self.path("log.txt")), log_text(self.catalogue, replaced))
        self.assert_image(self.path("game.iso"), original, writes)


# ---- the files that Explorer and macOS leave behind ----------------------------

SYSTEM_FILE = b"a file Windows or macOS makes for its own use"


def left_out(root, rel, reason=SYSTEM_FILE):
    return (b"Left out: " + shown(root + b"\\" + rel.replace("/", "\\").encode())
            + b" (" + reason + b")\n")


class SystemFileTest(PlanTest):
    base_files = dict(BASE_FILES, **{"DESKTOP.INI": blob(40, 9)})

    def test_explorer_and_macos_files(self):
        """Thumbs.db, desktop.ini and .DS_Store in any case: left out with a
        line when the image has no such file, written when it has."""
        real = {"system.cnf": b"cnf", "data/movie.pss": blob(300, 3)}
        cases = [
            # (what, the system's own files in the host tree, those written)
            ("one in each folder", {"Thumbs.db": b"t", "data/desktop.ini": b"d",
                                    "data/.DS_Store": b"s"}, {}),
            ("in capitals and small letters", {"THUMBS.DB": b"t", "data/.ds_store": b"s"}, {}),
            ("one that names an image file", {"desktop.ini": blob(30, 4), "Thumbs.db": b"t"},
             {"desktop.ini": blob(30, 4)}),
        ]
        for what, system, written in cases:
            with self.subTest(what):
                self.fresh()
                host = dict(real, **system)
                write_tree(self.path("patch"), host)
                kept = dict(real, **written)
                console, writes, replaced = self.expected_run("game.iso", kept, self.catalogue)
                lines = b"".join(left_out(b"patch", rel) for rel in walk_order(system)
                                 if rel not in written)
                out, status = self.run_in(["game.iso", "patch"])
                self.assertEqual(out, BANNER + lines + console[len(BANNER):])
                self.assertEqual(status, 0)
                self.assertEqual(read(self.path("log.txt")), log_text(self.catalogue, replaced))
                self.assert_image(self.path("game.iso"), read(self.base), writes)

    def test_left_out_after_a_problem_and_in_a_check(self):
        write_tree(self.path("patch"), {"0.bin": b"x", "z/Thumbs.db": b"t"})
        self.assert_refused(["game.iso", "patch"],
                            file_line(shown_host_path(self.path("patch"), b"0.bin"))
                            + b"Error: The file 0.bin doesn't exist in the ISO file game.iso.\n"
                            + left_out(b"patch", "z/Thumbs.db"))
        out, status = self.run_in(["-n", "game.iso", "patch"])
        self.assertIn(b"\nz\\Thumbs.db: left out: a file Windows or macOS makes for its own use\n",
                      out)
        self.assertEqual(status, 1)


# ---- a run started inside its host folder ------------------------------------

THE_LOG = b"the log this run writes"
THE_REPORT = b"the report of moves this run writes"
INSIDE = ["..\\game.iso", "."]  # the run's arguments from inside patch


class OwnFilesTest(PlanTest):
    """Started inside its host folder, a run meets its own files in the
    walk: the new log's file it holds is passed over, and the log (or the
    report of moves) an earlier run left where this one writes its own is
    left out with a line. Files that only look like them are host files."""
    # Of their image files' sizes: -u changes no size.
    host = {"system.cnf": blob(len(BASE_FILES["SYSTEM.CNF"]), 5), "data/small.bin": blob(100, 3)}

    def inside(self, *parts):
        return self.path("patch", *parts)

    def assert_refused_inside(self, args, console):
        """Status 1 and the console exactly; the image, and the host folder
        with every byte of it, as they were."""
        original = read(self.path("game.iso"))
        names = sorted(os.listdir(self.inside()))
        files = {name: read(self.inside(name)) for name in names
                 if os.path.isfile(self.inside(name))}
        out, status = self.run_in(args, cwd=self.inside())
        self.assertEqual(out, BANNER + console)
        self.assertEqual(status, 1)
        actual = read(self.path("game.iso"))
        self.assertEqual(len(actual), len(original), "the image changed its size")
        self.assertTrue(actual == original, "the image was written")
        self.assertEqual(sorted(os.listdir(self.inside())), names)
        for name, data in files.items():
            self.assertEqual(read(self.inside(name)), data, name)

    def test_runs_that_leave_their_own_files_out(self):
        cases = [
            # (what, options, files there before the run, the lines left out)
            ("a first run", [], {}, []),
            ("a log an earlier run left", [], {"log.txt": OLD_LOG}, [("log.txt", THE_LOG)]),
            ("the log in capitals", [], {"LOG.TXT": OLD_LOG}, [("LOG.TXT", THE_LOG)]),
            ("-u, with a report of moves left", ["-u"],
             {"log.txt": OLD_LOG, "relocations.txt": b"#old\r\n"},
             [("log.txt", THE_LOG), ("relocations.txt", THE_REPORT)]),
            ("--report names it", ["--report=moves.txt"], {"moves.txt": b"#old\r\n"},
             [("moves.txt", THE_REPORT)]),
        ]
        for what, options, left, lines in cases:
            if not WINE and what == "the log in capitals":
                continue  # on Linux LOG.TXT and log.txt are two files
            with self.subTest(what):
                self.fresh()
                write_tree(self.inside(), dict(self.host, **left))
                console, writes, replaced = self.expected_run("game.iso", self.host,
                                                              self.catalogue)
                out, status = self.run_in(options + INSIDE, cwd=self.inside())
                shown_lines = b"".join(left_out(b".", rel, why) for rel, why in lines)
                self.assertEqual(out, BANNER + shown_lines + console[len(BANNER):])
                self.assertEqual(status, 0)
                log = [name for name in os.listdir(self.inside()) if name.lower() == "log.txt"]
                self.assertEqual(len(log), 1)
                self.assertEqual(read(self.inside(log[0])), log_text(self.catalogue, replaced))
                self.assert_image(self.path("game.iso"), read(self.base), writes)
                # Nothing of the run's is left beside the host files.
                kept = set(name for name in left if name.lower() != "log.txt")
                self.assertEqual(sorted(os.listdir(self.inside())),
                                 sorted(kept | set(["data", "system.cnf", log[0]])))

    def test_a_second_run_meets_the_first_ones_log(self):
        write_tree(self.inside(), self.host)
        first, status = self.run_in(INSIDE, cwd=self.inside())
        self.assertEqual(status, 0, first)
        once = read(self.path("game.iso"))
        second, status = self.run_in(INSIDE, cwd=self.inside())
        self.assertEqual(second, BANNER + left_out(b".", "log.txt", THE_LOG) + first[len(BANNER):])
        self.assertEqual(status, 0)
        self.assertTrue(read(self.path("game.iso")) == once, "the second run wrote otherwise")
        self.assertEqual(sorted(os.listdir(self.inside())), ["data", "log.txt", "system.cnf"])

    def test_a_check_tells_the_log_is_left_out(self):
        write_tree(self.inside(), dict(self.host, **{"log.txt": OLD_LOG}))
        original = read(self.path("game.iso"))
        out, status = self.run_in(["-n"] + INSIDE, cwd=self.inside())
        self.assertIn(b"\nlog.txt: left out: the log this run writes\n", out)
        self.assertEqual(status, 0)
        self.assertEqual(read(self.inside("log.txt")), OLD_LOG)
        self.assertTrue(read(self.path("game.iso")) == original, "the check wrote the image")
        self.assertEqual(sorted(os.listdir(self.inside())), ["data", "log.txt", "system.cnf"])

    def test_files_that_only_look_like_the_runs_own(self):
        cases = [
            # (what, options, the file that is no file of this run's)
            ("a new log's file left by a killed run", [], "log.txt.tmp"),
            ("a log.txt below the host root", [], "data/log.txt"),
            ("relocations.txt of a run without -u", [], "relocations.txt"),
        ]
        for what, options, rel in cases:
            with self.subTest(what):
                self.fresh()
                write_tree(self.inside(), dict(self.host, **{rel: b"left"}))
                self.assert_refused_inside(
                    options + INSIDE,
                    absent(shown_host_path(self.inside(), backslashed(rel)), backslashed(rel),
                           b"game.iso"))


class OwnFileInImageTest(PlanTest):
    """A log.txt (or a report's file) that names an image file is a host
    file; started inside the host folder, the run would replace it with its
    log at its end, so such a run is refused before the first write."""
    base_files = dict(BASE_FILES, **{"LOG.TXT": blob(40, 7), "MOVES.TXT": blob(40, 8)})
    host = {"system.cnf": b"cnf"}
    inside = OwnFilesTest.inside
    assert_refused_inside = OwnFilesTest.assert_refused_inside

    def test_a_host_file_the_log_or_report_would_replace(self):
        cases = [
            # (what, options, the host file, the output)
            ("log.txt", [], "log.txt", THE_LOG),
            ("the --report file", ["--report", "moves.txt"], "moves.txt", THE_REPORT),
        ]
        for what, options, rel, output in cases:
            with self.subTest(what):
                self.fresh()
                write_tree(self.inside(), dict(self.host, **{rel: b"the user's"}))
                self.assert_refused_inside(
                    options + INSIDE,
                    file_line(shown_host_path(self.inside(), rel.encode()))
                    + b"Error: The host file " + rel.encode()
                    + b" would be replaced at the end of the run by " + output
                    + b": start the program from another folder.")
        with self.subTest("a check"):
            self.fresh()
            write_tree(self.inside(), dict(self.host, **{"log.txt": b"the user's"}))
            original = read(self.path("game.iso"))
            out, status = self.run_in(["-n"] + INSIDE, cwd=self.inside())
            self.assertIn(b"\nlog.txt: the log this run writes would replace it at the end of "
                          b"the run\n", out)
            self.assertEqual(status, 1)
            actual = read(self.path("game.iso"))
            self.assertEqual(len(actual), len(original), "the image changed its size")
            self.assertTrue(actual == original, "the image was written")
            self.assertEqual(read(self.inside("log.txt")), b"the user's")

    def test_written_like_any_host_file_from_another_folder(self):
        host = dict(self.host, **{"log.txt": blob(40, 9)})
        write_tree(self.inside(), host)
        out, status = self.run_in(["game.iso", "patch"])
        self.assert_completed(out, status, host)
        self.assertEqual(read(self.inside("log.txt")), blob(40, 9))


# ---- what happens around a running copy --------------------------------------

class RunningCopyTest(PlanTest):
    base_files = None

    def big_image(self, length, data=None):
        """game.iso with SYSTEM.CNF and BIG.BIN of `length` bytes, its data
        the given bytes or a hole."""
        big = File("BIG.BIN", data) if data is not None else Hole("BIG.BIN", length)
        image = Image(Dir("", [big, File("SYSTEM.CNF", b"cnf")])).layout()
        image.write(self.path("game.iso"))
        self.catalogue = writer_catalogue(image)
        return image

    def stopped_at_first_progress(self, process):
        """Reads until the first progress line, then stops the run."""
        out = b""
        while b"(0%)" not in out:
            chunk = os.read(process.stdout.fileno(), 65536)
            self.assertTrue(chunk, "the run ended before its first progress line")
            out += chunk
        process.send_signal(signal.SIGSTOP)
        return out

    def finish(self, process, out):
        process.send_signal(signal.SIGCONT)
        out += process.stdout.read()
        status = process.wait(TIMEOUT)
        process.stdout.close()
        return console_bytes(out), status

    def test_an_output_closed_early_ends_no_run(self):
        self.big_image(8 * MIB, blob(8 * MIB, 1))
        original = read(self.path("game.iso"))
        host = {"big.bin": blob(8 * MIB, 2), "system.cnf": b"CNF"}
        write_tree(self.path("patch"), host)
        process = self.start(["game.iso", "patch"])
        # As `| head -c 10` does: ten bytes read, then the pipe closed.
        head = os.read(process.stdout.fileno(), 10)
        process.stdout.close()
        status = process.wait(TIMEOUT)
        self.assertTrue(BANNER.replace(b"\n", b"\r\n" if WINE else b"\n").startswith(head))
        self.assertEqual(status, 0)
        _, writes, replaced = self.expected_run("game.iso", host, self.catalogue)
        self.assertEqual(read(self.path("log.txt")), log_text(self.catalogue, replaced))
        self.assert_image(self.path("game.iso"), original, writes)

    def test_an_image_moved_during_the_run(self):
        length = 64 * MIB
        self.big_image(length)
        original = read(self.path("game.iso"))
        host = {"big.bin": blob(length, 3)}
        write_tree(self.path("patch"), host)
        os.makedirs(self.path("elsewhere"))
        process = self.start(["game.iso", "patch"])
        out = self.stopped_at_first_progress(process)
        os.rename(self.path("game.iso"), self.path("elsewhere", "game.iso"))
        out, status = self.finish(process, out)
        # Every write went through the handle held from the start.
        self.assertFalse(os.path.lexists(self.path("game.iso")), "a new image was made")
        self.assert_completed(out, status, host, image=self.path("elsewhere", "game.iso"),
                              original=original)

    def test_a_host_file_that_changes_size_after_the_check(self):
        # An editor may write a host file that the run shares with it: the
        # copy finds another length than the plan and leaves its file alone.
        length = 64 * MIB
        self.big_image(length)
        original = read(self.path("game.iso"))
        host = {"big.bin": blob(length, 3), "system.cnf": b"CNF"}
        write_tree(self.path("patch"), host)
        process = self.start(["game.iso", "patch"])
        out = self.stopped_at_first_progress(process)
        with open(self.path("patch", "system.cnf"), "ab") as f:
            f.write(b"++")
        out, status = self.finish(process, out)
        big, _ = progress(b"big.bin", length, 0)
        self.assertEqual(out, BANNER + big + b"-> system.cnf (0%)\n"
                         + file_line(shown_host_path(self.path("patch"), b"system.cnf"))
                         + b"Error: The file system.cnf changed its size since it was checked"
                         b" (3 B, now 5 B): it was not written.")
        self.assertEqual(status, 1)
        _, writes, _ = self.expected_run("game.iso", {"big.bin": host["big.bin"]},
                                         self.catalogue)
        self.assert_image(self.path("game.iso"), original, writes)

    def test_a_read_failure_mid_copy_is_reported_on_a_line_of_its_own(self):
        # A host file cut after the plan: the copy's next read fails. Its
        # 256 MiB are a hole, read fast but not before the run is stopped.
        length = 256 * MIB
        self.big_image(length)
        shutil.copyfile(self.path("game.iso"), self.path("original.iso"))
        os.makedirs(self.path("patch"))
        with open(self.path("patch", "big.bin"), "wb") as f:
            f.truncate(length)
        process = self.start(["game.iso", "patch"])
        out = self.stopped_at_first_progress(process)
        os.truncate(self.path("patch", "big.bin"), MIB // 2)
        out, status = self.finish(process, out)
        # Stopped before the copy opened the file, the copy finds its new
        # length first.
        reports = [b"Error: Impossible to read the file big.bin.\n"
                   b"Reason: the file ends before the bytes to read",
                   b"Error: The file big.bin changed its size since it was checked"
                   b" (268435456 B, now 524288 B): it was not written."]
        report = re.escape(file_line(shown_host_path(self.path("patch"), b"big.bin"))) \
            + b"(" + b"|".join(re.escape(r) for r in reports) + b")"
        self.assertRegex(out, re.escape(BANNER + b"-> big.bin (0%)")
                         + rb"(\r-> big\.bin \(\d+%\))*\n" + report + b"$")
        self.assertEqual(status, 1)
        self.assert_no_log()
        # The hole's zeros went over zeros: the image is as it was.
        self.assertTrue(same_files(self.path("game.iso"), self.path("original.iso")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
