#!/usr/bin/python3
"""End-to-end tests: the program runs as a process on images made by
genisoimage, xorriso and our own writer; its console bytes, exit status,
log.txt and the image bytes after the run are checked exactly.

Environment:
  DISCGRAFT_EXE          the program (default build/discgraft, relative to the
                         repository root)
  DISCGRAFT_RUNNER       a command put in front of it, such as "wine"
  DISCGRAFT_REQUIRE_EXE  when set, a missing program fails the tests instead
                         of skipping them
"""

import os
import pty
import re
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import isoread  # noqa: E402
from isowriter import (SECTOR, Dir, File, Image, Link, dir_chain,  # noqa: E402
                       nm_entry, tree_to_dir)

EXE = os.path.join(REPO, os.environ.get("DISCGRAFT_EXE") or "build/discgraft")
RUNNER = shlex.split(os.environ.get("DISCGRAFT_RUNNER", ""))
REQUIRE_EXE = bool(os.environ.get("DISCGRAFT_REQUIRE_EXE"))
MIB = 1 << 20
CHUNK = MIB
TIMEOUT = 300


# ---- what the program prints ---------------------------------------------

BANNER = b"\n**** Discgraft ****\n\n\n"
LOG_HEADER = b"#File addr\t#File size\t#File name\r\n\r\n"


def program_name():
    """The usage line shows the last component of the program path, and
    nothing when it has no dot (a name without a dot is taken as a
    directory): so "discgraft" shows nothing, "discgraft.exe" itself."""
    name = os.path.basename(EXE).encode()
    return name if b"." in name else b""


def console_bytes(out):
    """What the program printed, in its own bytes. The Windows program's
    standard output is in the C runtime's text mode, which writes each "\n"
    as "\r\n"; that is the one way its console differs by nature, and the
    native console never prints "\r\n", so it is undone here."""
    return out.replace(b"\r\n", b"\n") if RUNNER else out


def strip_terminal(out):
    """The text of a terminal's bytes: Wine's console writes its cells with
    cursor sequences around them, and a blank as a cursor move; a terminal
    ends its lines with CR LF (Wine's CR LF with CR CR LF)."""
    out = out.replace(b"\x1b[1C", b" ")
    out = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", out)
    return out.replace(b"\r\r\n", b"\n").replace(b"\r\n", b"\n")


def usage_line():
    return b"Command line: " + program_name() + b' "ISO_to_modify" "ISO_files_path"'


def shown_host_path(root, rel):
    """A host file's absolute path as the program shows it: the current
    directory as a Windows path, the Linux root being drive Z: (as Wine
    shows it too), then the path below the host root."""
    return (b"Z:" + os.path.realpath(root).encode().replace(b"/", b"\\")
            + b"\\" + rel)


def shown(path):
    """A path as a message shows it: the Windows program shows its own
    paths; the Linux program shows Linux paths, Z:\\tmp\\a as /tmp/a and
    a\\b as a/b."""
    if RUNNER:
        return path
    if path.startswith(b"Z:\\"):
        path = path[2:]
    return path.replace(b"\\", b"/")


def file_line(path):
    return b"File      " + shown(path) + b"\n"


def cannot_open(path, name, reason=b"not found"):
    """The report of a file that the system would not open, and its reason."""
    return (file_line(path) + b"Error: Impossible to open the file " + name + b".\nReason: "
            + reason)


def damaged_directory(path, name, directory):
    return (file_line(path) + b"Error: The ISO file " + name
            + b" is damaged or truncated: its directory " + directory + b" lies past its end.")


def not_ps2(path, name, found):
    return (file_line(path) + b"Error: The file " + name + b" is not a valid PS2 ISO file.\n"
            + b"Found: " + found + b".")


def dir_missing(path):
    return file_line(path) + b"Error: Dir " + shown(path) + b" doesn't exist."


def absent(host_path, rel, iso):
    return (file_line(host_path) + b"Error: The file " + rel
            + b" doesn't exist in the ISO file " + iso + b".")


def too_big(host_path, rel, iso, host_size, iso_size, room_with_u=None):
    """room_with_u: the room -u would give, when the file would fit there."""
    hint = (b"" if room_with_u is None
            else b"Hint: with -u (--update-sizes) this file may take up to %d B.\n" % room_with_u)
    return (file_line(host_path) + b"Error: The size of the file " + rel
            + b" is too big to fit in the ISO file " + iso + b".\n"
            + b"File size: %d B\n" % host_size + b"ISO space: %d B\n" % iso_size + hint)


def closing(iso):
    return b"\nAll the files have been inserted into the " + iso + b" file!"


def progress(rel, size, last):
    """The progress lines of one host file and the last percentage computed
    (it carries over to the next file)."""
    out = b"-> " + rel + b" (0%)"
    position = 0
    while position + CHUNK <= size:
        percent = int(position / size * 100)
        if percent != last:
            out += b"\r-> " + rel + b" (%d%%)" % percent
        last = percent
        position += CHUNK
    return out + b"\r-> " + rel + b" (100%)\n", last


def catalogue_name(identifier):
    """A file record's name in the catalogue: the identifier without its
    version suffix (from the last ';') and without a '.' left at the end."""
    if b";" in identifier:
        identifier = identifier[:identifier.rindex(b";")]
    if identifier.endswith(b"."):
        identifier = identifier[:-1]
    return identifier


def log_text(entries, replaced_paths):
    """log.txt for catalogue entries [(path, offset, size)]; the first entry
    of each replaced path carries the mark."""
    text = LOG_HEADER
    marked = set()
    for path, offset, size in entries:
        mark = b""
        if path in replaced_paths and path not in marked:
            marked.add(path)
            mark = b"\t(replaced)"
        text += b"0x%08X\t0x%08X\t%s%s\r\n" % (offset, size, path, mark)
    return text


def pycdlib_catalogue(image):
    return [(b"\\".join(dirs + (catalogue_name(ident),)), extent * SECTOR, size)
            for dirs, ident, extent, size in isoread.pycdlib_files(image)]


def writer_catalogue(image):
    return [(b"\\".join(tuple(d.encode() for d in dirs)
                        + (catalogue_name(image.identifier(f)),)),
             f.sector * SECTOR, f.size)
            for dirs, f in image.files()]


# ---- host trees and images -----------------------------------------------

def blob(size, seed):
    """size bytes of a pattern that differs by seed and by position."""
    unit = bytes((i * 31 + seed * 101) & 0xFF for i in range(251))
    return (unit * (size // len(unit) + 1))[:size]


def walk_order(files):
    """Host relative paths in the order the program meets them: depth first,
    each directory listed by name with a to z folded to capitals, names that
    fold alike in byte order."""
    def key(rel):
        return [(part.upper(), part) for part in rel.split("/")]
    # Sorting by folded components visits a directory's files and
    # subdirectories in one listing order, each subdirectory where it stands.
    return sorted(files, key=key)


def backslashed(rel):
    return rel.replace("/", "\\").encode()


def write_tree(root, files):
    os.makedirs(root, exist_ok=True)
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


MAKERS = {
    "genisoimage": ["genisoimage", "-quiet", "-sysid", "PLAYSTATION"],
    "genisoimage -R": ["genisoimage", "-quiet", "-R", "-sysid", "PLAYSTATION"],
    "xorriso": ["xorriso", "-as", "mkisofs", "-quiet", "-sysid", "PLAYSTATION"],
}


def make_image(maker, path, tree, system_id="PLAYSTATION"):
    if maker == "writer":
        Image(tree_to_dir(tree), system_id=system_id).layout().write(path)
        return
    command = [system_id if arg == "PLAYSTATION" else arg for arg in MAKERS[maker]]
    subprocess.run(command + ["-o", path, tree], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---- the fixture ---------------------------------------------------------

class ProgramTest(unittest.TestCase):
    """Each test runs the program in a fresh directory of its own. A class
    that names base_files starts every directory with game.iso, a copy of
    one genisoimage-made image of those files (made once for the class);
    its catalogue, from pycdlib, is in catalogue."""

    base_files = None
    base_dir = None

    @classmethod
    def setUpClass(cls):
        if cls.base_files is None:
            return
        cls.base_dir = tempfile.TemporaryDirectory(prefix="discgraft-base-")
        tree = os.path.join(cls.base_dir.name, "tree")
        write_tree(tree, cls.base_files)
        cls.base = os.path.join(cls.base_dir.name, "base.iso")
        make_image("genisoimage", cls.base, tree)
        cls.catalogue = pycdlib_catalogue(cls.base)

    @classmethod
    def tearDownClass(cls):
        if cls.base_dir is not None:
            cls.base_dir.cleanup()

    def setUp(self):
        if not os.path.isfile(EXE):
            if REQUIRE_EXE:
                self.fail("the program %s is missing" % EXE)
            self.skipTest("the program %s is not built" % EXE)
        self.fresh()

    def fresh(self):
        """Starts over in a new directory (for each case of a table)."""
        tmp = tempfile.TemporaryDirectory(prefix="discgraft-e2e-")
        self.addCleanup(tmp.cleanup)
        self.dir = os.path.realpath(tmp.name)
        self.prepare()

    def prepare(self):
        if self.base_files is not None:
            shutil.copyfile(self.base, self.path("game.iso"))

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def run_program(self, args, stdin=b"\n"):
        """Runs the program with args in the test directory; stdin is the
        bytes fed to it, or None for an input that is at its end."""
        command = RUNNER + [EXE] + args
        if stdin is None:
            done = subprocess.run(command, cwd=self.dir, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=TIMEOUT)
        else:
            done = subprocess.run(command, cwd=self.dir, input=stdin,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=TIMEOUT)
        return console_bytes(done.stdout), done.returncode

    def expected_run(self, iso, host_files, catalogue):
        """Console output, image writes [(offset, data)] and replaced paths
        for host files that all fit: the progress lines in walk order."""
        console = BANNER
        writes = []
        replaced = set()
        last = 0
        for rel in walk_order(host_files):
            key = rel.replace("/", "\\").upper().encode()
            entry = next(e for e in catalogue if e[0] == key)
            lines, last = progress(backslashed(rel), len(host_files[rel]), last)
            console += lines
            writes.append((entry[1], host_files[rel]))
            replaced.add(key)
        return console + closing(iso.encode()), writes, replaced

    def assert_image(self, image, original, writes):
        """The image holds the host bytes at their offsets and is otherwise
        unchanged, old tails included."""
        expected = bytearray(original)
        for offset, data in writes:
            expected[offset:offset + len(data)] = data
        actual = read(image)
        self.assertEqual(len(actual), len(expected), "the image changed its size")
        if actual != bytes(expected):
            first = next(i for i in range(len(actual)) if actual[i] != expected[i])
            self.fail("image byte 0x%X differs" % first)

    def assert_no_log(self):
        self.assertFalse(os.path.exists(self.path("log.txt")), "log.txt was written")

    def assert_successful_run(self, iso, host_files, catalogue, stdin=b"\n"):
        """Inserts host_files (relative path: bytes) into iso, whose
        catalogue is given, and checks console, status, log and image."""
        write_tree(self.path("patch"), host_files)
        original = read(self.path(iso))
        console, writes, replaced = self.expected_run(iso, host_files, catalogue)
        out, status = self.run_program([iso, "patch"], stdin)
        self.assertEqual(out, console)
        self.assertEqual(status, 0)
        self.assertEqual(read(self.path("log.txt")), log_text(catalogue, replaced))
        self.assert_image(self.path(iso), original, writes)


# ---- the outcomes of a run -----------------------------------------------

BASE_FILES = {
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n",
    "SLUS_123.45": blob(5000, 1),
    "README": blob(700, 2),
    "ZERO.BIN": blob(3000, 3),
    "DATA/MOVIE.PSS": blob(4 * MIB, 4),
    "DATA/MOVIE2.PSS": blob(2 * MIB + 5, 5),
    "DATA/SMALL.BIN": blob(100, 6),
}


class OutcomeTest(ProgramTest):
    """Every outcome of a run, on one genisoimage-made image."""

    base_files = BASE_FILES

    def entry(self, key):
        return next(e for e in self.catalogue if e[0] == key)

    def test_the_catalogue_of_the_base_image(self):
        names = [e[0] for e in self.catalogue]
        self.assertEqual(names, [b"DATA\\MOVIE.PSS", b"DATA\\MOVIE2.PSS",
                                 b"DATA\\SMALL.BIN", b"README", b"SLUS_123.45",
                                 b"SYSTEM.CNF", b"ZERO.BIN"])

    def test_host_files_that_fit(self):
        cases = [
            # (what, host files, console between the banner and the closing)
            ("equal size", {"SLUS_123.45": blob(5000, 9)},
             b"-> SLUS_123.45 (0%)\r-> SLUS_123.45 (100%)\n"),
            ("smaller, lower case, old tail kept", {"system.cnf": b"BOOT2 = cdrom0:\\X;1\r\n"},
             b"-> system.cnf (0%)\r-> system.cnf (100%)\n"),
            ("zero bytes", {"ZERO.BIN": b""},
             b"-> ZERO.BIN (0%)\r-> ZERO.BIN (100%)\n"),
            ("2 MiB", {"data/movie.pss": blob(2 * MIB, 9)},
             b"-> data\\movie.pss (0%)\r-> data\\movie.pss (50%)"
             b"\r-> data\\movie.pss (100%)\n"),
            ("3.5 MiB", {"data/movie.pss": blob(3 * MIB + MIB // 2, 9)},
             b"-> data\\movie.pss (0%)\r-> data\\movie.pss (28%)"
             b"\r-> data\\movie.pss (57%)\r-> data\\movie.pss (100%)\n"),
            ("0% shown again after 57%", {"data/movie.pss": blob(3 * MIB + MIB // 2, 9),
                                          "data/MOVIE2.PSS": blob(2 * MIB, 8)},
             b"-> data\\movie.pss (0%)\r-> data\\movie.pss (28%)"
             b"\r-> data\\movie.pss (57%)\r-> data\\movie.pss (100%)\n"
             b"-> data\\MOVIE2.PSS (0%)\r-> data\\MOVIE2.PSS (0%)"
             b"\r-> data\\MOVIE2.PSS (50%)\r-> data\\MOVIE2.PSS (100%)\n"),
            ("a name without extension", {"readme": blob(10, 9)},
             b"-> readme (0%)\r-> readme (100%)\n"),
            ("several files in walk order",
             {"system.cnf": b"x", "data/small.bin": blob(100, 9), "Readme": b"r",
              "SLUS_123.45": blob(4000, 9)},
             b"-> data\\small.bin (0%)\r-> data\\small.bin (100%)\n"
             b"-> Readme (0%)\r-> Readme (100%)\n"
             b"-> SLUS_123.45 (0%)\r-> SLUS_123.45 (100%)\n"
             b"-> system.cnf (0%)\r-> system.cnf (100%)\n"),
            ("an empty host tree", {}, b""),
        ]
        for what, host_files, lines in cases:
            with self.subTest(what):
                self.fresh()
                console, _, _ = self.expected_run("game.iso", host_files, self.catalogue)
                self.assertEqual(console, BANNER + lines + closing(b"game.iso"))
                self.assert_successful_run("game.iso", host_files, self.catalogue)

    def test_refused_host_files(self):
        cases = [
            # (what, host files, console after the banner, files written first)
            ("one byte too big", {"SLUS_123.45": blob(5001, 9)},
             lambda patch: too_big(shown_host_path(patch, b"SLUS_123.45"), b"SLUS_123.45",
                             b"game.iso", 5001, 5000, 6144), []),
            ("absent from the image", {"data/none.bin": b"n"},
             lambda patch: absent(shown_host_path(patch, b"data\\none.bin"), b"data\\none.bin",
                            b"game.iso"), []),
            # Every host file is checked before the first write: files that
            # fit are not written when another one is refused.
            ("absent after present ones",
             {"SLUS_123.45": blob(5000, 9), "system.cnf": b"cnf", "zz.bin": b"z"},
             lambda patch: absent(shown_host_path(patch, b"zz.bin"), b"zz.bin", b"game.iso"),
             []),
            ("too big after a present one",
             {"data/small.bin": blob(50, 9), "ZERO.BIN": blob(3001, 9)},
             lambda patch: too_big(shown_host_path(patch, b"ZERO.BIN"), b"ZERO.BIN",
                                   b"game.iso", 3001, 3000, 4096),
             []),
            # Several problems: each in walk order, one wait at the end.
            ("several problems",
             {"a.bin": b"a", "data/small.bin": blob(101, 9), "readme": b"r",
              "notes.txt": b"t"},
             lambda patch: absent(shown_host_path(patch, b"a.bin"), b"a.bin", b"game.iso")
             + b"\n" + too_big(shown_host_path(patch, b"data\\small.bin"), b"data\\small.bin",
                               b"game.iso", 101, 100, 2048)
             + absent(shown_host_path(patch, b"notes.txt"), b"notes.txt", b"game.iso"),
             []),
            ("two host files for one image file",
             {"readme": b"r", "README": b"R"},
             lambda patch: file_line(shown_host_path(patch, b"readme"))
             + b"Error: The file readme of the ISO file game.iso is replaced by "
             + shown(shown_host_path(patch, b"README")) + b" already.", []),
        ]
        for what, host_files, console, written in cases:
            for stdin in (b"\n", None):
                with self.subTest(what, stdin=stdin):
                    self.fresh()
                    patch = self.path("patch")
                    write_tree(patch, host_files)
                    original = read(self.path("game.iso"))
                    out, status = self.run_program(["game.iso", "patch"], stdin)
                    self.assertEqual(out, BANNER + console(patch))
                    self.assertEqual(status, 1)
                    self.assert_no_log()
                    key = lambda rel: rel.replace("/", "\\").upper().encode()
                    self.assert_image(self.path("game.iso"), original,
                                      [(self.entry(key(rel))[1], host_files[rel])
                                       for rel in written])

    def test_host_file_of_4_gib_or_more_is_too_big(self):
        os.makedirs(self.path("patch", "data"))
        with open(self.path("patch", "data", "small.bin"), "wb") as f:
            f.truncate((1 << 32) + 50)  # sparse; its low 32 bits would fit
        original = read(self.path("game.iso"))
        out, status = self.run_program(["game.iso", "patch"])
        self.assertEqual(out, BANNER + too_big(
            shown_host_path(self.path("patch"), b"data\\small.bin"), b"data\\small.bin",
            b"game.iso", (1 << 32) + 50, 100))
        self.assertEqual(status, 1)
        self.assert_no_log()
        self.assert_image(self.path("game.iso"), original, [])

    def test_runs_that_end_before_any_write(self):
        NO_DESCRIPTOR = b"no volume descriptor at sector 16"
        with open(self.path("short.iso"), "wb") as f:
            f.write(read(self.base)[:32768 + 189])
        open(self.path("empty.iso"), "wb").close()
        shutil.copyfile(self.base, self.path("image"))
        os.makedirs(self.path("images"))
        tree = self.path("tree")
        write_tree(tree, {"SYSTEM.CNF": b"x"})
        for maker, name in (("genisoimage", "linux.iso"), ("writer", "images/other.iso")):
            make_image(maker, self.path(name), tree, system_id="LINUX")
        Image(Dir("", [File("SYSTEM.CNF", b"x")]),
              system_id="playstation").layout().write(self.path("lower.iso"))
        Image(Dir("", [File("SYSTEM.CNF", b"x")]),
              system_id=b"PLAYSTATIO").layout().write(self.path("ten.iso"))
        write_tree(self.path("patch"), {"SYSTEM.CNF": b"new"})
        cases = [
            # (what, arguments, console, stdin)
            ("no argument", [], usage_line(), b"\n"),
            ("one argument", ["game.iso"], usage_line(), b"\n"),
            ("one argument, input at its end", ["game.iso"], usage_line(), None),
            ("image not made for the PlayStation 2", ["linux.iso", "patch"],
             BANNER + not_ps2(b"linux.iso", b"linux.iso", b'the system identifier is "LINUX"'), b"\n"),
            ("system identifier in small letters", ["lower.iso", "patch"],
             BANNER + not_ps2(b"lower.iso", b"lower.iso", b'the system identifier is "playstation"'), b"\n"),
            ("system identifier one letter short", ["ten.iso", "patch"],
             BANNER + not_ps2(b"ten.iso", b"ten.iso", b'the system identifier is "PLAYSTATIO"'), None),
            ("image in a folder", ["images/other.iso", "patch"],
             BANNER + not_ps2(b"images\\other.iso", b"other.iso", b'the system identifier is "LINUX"'), b"\n"),
            ("missing image", ["missing.iso", "patch"],
             BANNER + cannot_open(b"missing.iso", b"missing.iso"), b"\n"),
            ("image shorter than its descriptor", ["short.iso", "patch"],
             BANNER + not_ps2(b"short.iso", b"short.iso", NO_DESCRIPTOR), b"\n"),
            ("empty image", ["empty.iso", "patch"],
             BANNER + not_ps2(b"empty.iso", b"empty.iso", NO_DESCRIPTOR), b"\n"),
            ("missing host folder", ["game.iso", "nopatch"],
             BANNER + dir_missing(b"nopatch\\"), b"\n"),
            ("image argument naming a folder", ["images", "patch"],
             BANNER + file_line(b"images") + b"Error: images is a folder, not an ISO file.",
             b"\n"),
            ("host argument naming a file", ["game.iso", "image"],
             BANNER + file_line(b"image")
             + b"Error: image is a file, not a folder of files to insert.", b"\n"),
        ]
        images = ["game.iso", "short.iso", "image", "linux.iso", "images/other.iso",
                  "lower.iso", "ten.iso"]
        before = {name: read(self.path(name)) for name in images}
        for what, args, console, stdin in cases:
            with self.subTest(what):
                out, status = self.run_program(args, stdin)
                self.assertEqual(out, console)
                self.assertEqual(status, 1)
                self.assert_no_log()
                for name in images:
                    self.assertEqual(read(self.path(name)), before[name], name)

    def test_extra_arguments_are_ignored(self):
        write_tree(self.path("patch"), {"system.cnf": b"cnf"})
        out, status = self.run_program(["game.iso", "patch", "more", "args"])
        self.assertEqual(out, BANNER + b"-> system.cnf (0%)\r-> system.cnf (100%)\n"
                         + closing(b"game.iso"))
        self.assertEqual(status, 0)

    def test_log_that_cannot_be_written(self):
        # log.txt is a folder: found before the first write, the image untouched.
        write_tree(self.path("patch"), {"SLUS_123.45": blob(4000, 9)})
        os.makedirs(self.path("log.txt"))  # root may write anywhere, not here
        original = read(self.path("game.iso"))
        out, status = self.run_program(["game.iso", "patch"])
        self.assertEqual(out, BANNER + file_line(shown_host_path(self.dir, b"log.txt"))
                         + b"Error: log.txt is a folder, not a file: the run could not write "
                         b"its log.")
        self.assertEqual(status, 1)
        self.assertEqual(os.listdir(self.path("log.txt")), [])
        self.assertEqual(sorted(os.listdir(self.dir)), ["game.iso", "log.txt", "patch"],
                         "the new log's file is removed")
        self.assert_image(self.path("game.iso"), original, [])

    def test_an_older_longer_log_is_replaced(self):
        with open(self.path("log.txt"), "wb") as f:
            f.write(b"old\r\n" * 10000)
        self.assert_successful_run("game.iso", {"system.cnf": b"cnf"}, self.catalogue)

    def test_image_given_with_its_folder(self):
        os.makedirs(self.path("discs"))
        os.rename(self.path("game.iso"), self.path("discs", "game.iso"))
        write_tree(self.path("patch"), {"system.cnf": b"cnf"})
        out, status = self.run_program(["discs/game.iso", "patch"])
        self.assertEqual(out, BANNER + b"-> system.cnf (0%)\r-> system.cnf (100%)\n"
                         + closing(b"game.iso"))
        self.assertEqual(status, 0)


# ---- images of the usual mastering tools ---------------------------------

TOOL_TREE = {
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n",
    "SLUS_123.45": blob(300000, 11),
    "README": blob(1000, 12),
    "EMPTY.BIN": b"",
    "DATA/MOVIE.PSS": blob(3 * MIB + MIB // 2, 13),
    "DATA/SUB/X.BIN": blob(5000, 14),
    "DATA/SUB/DEEPER/Y.BIN": blob(2049, 15),
    **{"MANY/F%03d.BIN" % i: blob(i * 13, i) for i in range(200)},
}

TOOL_PATCH = {
    "system.cnf": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.01\r\n",
    "SLUS_123.45": blob(299999, 21),
    "readme": blob(1000, 22),
    "empty.bin": b"",
    "data/movie.pss": blob(3 * MIB + MIB // 2, 23),
    "data/sub/deeper/y.bin": blob(2049, 24),
    "many/f000.bin": b"",
    "many/F150.bin": blob(1000, 25),
    "MANY/f199.BIN": blob(199 * 13, 26),
}


class PauseTest(ProgramTest):
    """The wait for a key after a failure says what it waits for, on a
    terminal (under Wine, the console Wine makes of it); with the output
    sent to a file or a pipe there is none, nobody would see it."""

    def test_the_pause(self):
        cases = [
            # (what, output to the terminal, whether the run waits)
            ("a terminal", True, True),
            ("the output redirected to a file", False, False),
        ]
        for what, on_terminal, waits in cases:
            with self.subTest(what):
                master, slave = pty.openpty()
                self.addCleanup(os.close, master)
                log = open(self.path("out.txt"), "wb")
                self.addCleanup(log.close)
                process = subprocess.Popen(RUNNER + [EXE, "game.iso"], cwd=self.dir, stdin=slave,
                                           stdout=slave if on_terminal else log, stderr=slave)
                os.close(slave)
                out = b""
                deadline = time.monotonic() + TIMEOUT
                while waits and b"Press Enter to close." not in strip_terminal(out) \
                        and time.monotonic() < deadline:
                    if select.select([master], [], [], 1)[0]:
                        out += os.read(master, 4096)
                if waits:
                    time.sleep(0.5)
                    self.assertIsNone(process.poll(), "the run ended without waiting")
                    os.write(master, b"\r")
                    self.assertTrue(strip_terminal(out).endswith(
                        usage_line() + b"\nPress Enter to close."), out)
                self.assertEqual(process.wait(TIMEOUT), 1)
                log.close()
                self.assertEqual(console_bytes(read(self.path("out.txt"))),
                                 b"" if on_terminal else usage_line())

    def test_pipes_keep_their_bytes(self):
        # As a program that drives this one sees it: the wait reads its key
        # and prints nothing.
        out, status = self.run_program(["game.iso"], b"\n")
        self.assertEqual((out, status), (usage_line(), 1))


class MasteringToolTest(ProgramTest):
    """Images made by genisoimage (plain and with Rock Ridge), xorriso and
    our writer from one tree: nested folders, a folder of 200 files, names
    of odd length, a name without extension; host names in lower case."""

    def test_every_file_catalogued_and_replaced(self):
        for maker in ("genisoimage", "genisoimage -R", "xorriso", "writer"):
            with self.subTest(maker):
                self.fresh()
                write_tree(self.path("tree"), TOOL_TREE)
                make_image(maker, self.path("game.iso"), self.path("tree"))
                catalogue = pycdlib_catalogue(self.path("game.iso"))
                self.assertEqual(len(catalogue), len(TOOL_TREE))
                listed = isoread.isoinfo_files(self.path("game.iso"))
                self.assertEqual(sorted(listed.values()),
                                 sorted((o // SECTOR, n) for _, o, n in catalogue))
                self.assertIn(b"README", [e[0] for e in catalogue])
                self.assert_successful_run("game.iso", TOOL_PATCH, catalogue)


# ---- images that the usual tools never write ------------------------------

def crafted_cases():
    """(what, image, host files); the catalogue is the writer's model."""
    def tree():
        return Dir("", [
            Dir("DATA", [File("A.BIN", blob(3000, 31)), File("B.BIN", blob(100, 32))]),
            File("SLUS_123.45", blob(5000, 33)),
            File("SYSTEM.CNF", b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n"),
        ])

    host = {"data/b.bin": blob(99, 41), "SLUS_123.45": blob(5000, 42),
            "system.cnf": b"cnf"}
    cases = [
        ("no optional path table", Image(tree()), host),
        ("an optional path table copy", Image(tree(), optional_l_table=True,
                                              optional_m_table=True), host),
        ("depth-first directories", Image(Dir("", [
            Dir("A", [Dir("B", [Dir("C", [File("X.BIN", b"x")])])]),
            Dir("D", [File("Y.BIN", b"y")]),
            Dir("E", [File("Z.BIN", blob(3000, 34))]),
            File("TOP.BIN", b"t")]), layout="dfs"),
         {"a/b/c/x.bin": b"X", "d/y.bin": b"Y", "e/z.bin": blob(2999, 43)}),
        ("a directory over three sectors", Image(Dir("", [
            Dir("MANY", [File("LONG_NAME_%03d.BIN" % i, blob(i, i)) for i in range(150)]),
            File("Z.BIN", b"z")])),
         {"many/long_name_000.bin": b"", "many/long_name_149.bin": blob(149, 44),
          "z.bin": b"Z"}),
        ("records that fill their sectors exactly", Image(Dir("", [
            Dir("FULL", [File("F%02d.BIN" % i, blob(10, i)) for i in range(70)],
                exact_fill=True),
            Dir("ONE", [File("O%02d.BIN" % i, blob(10, i)) for i in range(10)],
                exact_fill=True),
            Dir("NEXT", [File("N.BIN", b"n")]),
            File("Z.BIN", b"z")])),
         {"full/f69.bin": blob(10, 45), "one/o09.bin": b"o", "next/n.bin": b"N"}),
        ("names of odd length with system use", Image(Dir("", [
            Dir("DATA", [File("ODD.NAM", b"o", system_use=nm_entry("odd.nam"))],
                system_use=nm_entry("data")),
            File("SLUS_123.45", blob(5000, 35), system_use=nm_entry("SLUS_123.45")),
            File("SYSTEM.CNF", b"cnf", system_use=nm_entry("SYSTEM.CNF"))],
        ), sp_marker=True),
         {"data/odd.nam": b"O", "slus_123.45": blob(10, 46)}),
        ("names without version", Image(Dir("", [
            File("README", b"r"), File("README.", b"s", identifier=b"NOTES."),
            File("SYSTEM.CNF", b"cnf")]), versions=False),
         {"readme": b"R", "notes": b"S", "system.cnf": b"C"}),
        ("directories outside the directory area", Image(Dir("", [
            Dir("EARLY", [File("E.BIN", blob(100, 36))], placement="before_root"),
            Dir("LATE", [File("L.BIN", blob(100, 37))], placement="after_data",
                in_path_table=False),
            File("Z.BIN", b"z")])),
         {"early/e.bin": b"E", "late/l.bin": b"L"}),
        ("repeated names", Image(Dir("", [
            File("SAME.BIN", blob(10, 38)), File("SAME.BIN", blob(10, 39))])),
         {"same.bin": b"twice"}),
        ("forty levels", Image(Dir("", [
            dir_chain(["D%d" % (i % 10) for i in range(40)],
                      [File("DEEP.BIN", b"deep")])[0]])),
         {"/".join("d%d" % (i % 10) for i in range(40)) + "/deep.bin": b"DEEP"}),
        ("no file at all", Image(Dir("", [Dir("EMPTY")])), {}),
    ]
    loops = Dir("LOOP")
    loops.add(File("A.BIN", blob(100, 40)), Link("AGAIN", target=loops),
              Dir("INNER", [File("B.BIN", b"b")]))
    inner = loops.children[2]
    root = Dir("", [loops, File("Z.BIN", b"z")])
    inner.add(Link("ROOT", target=root), Link("UP", target=loops))
    cases.append(("records that loop back", Image(root),
                  {"loop/a.bin": b"A", "loop/inner/b.bin": b"B", "z.bin": b"Z"}))
    return cases


class CraftedImageTest(ProgramTest):
    def test_crafted_images(self):
        for what, image, host_files in crafted_cases():
            with self.subTest(what):
                self.fresh()
                image.layout().write(self.path("game.iso"))
                self.assert_successful_run("game.iso", host_files,
                                           writer_catalogue(image))

    def assert_refused(self, iso, host_files):
        """A malformed image is refused cleanly: the image path on the
        "File      " line, then one sentence; status 1; nothing written."""
        write_tree(self.path("patch"), host_files)
        original = read(self.path(iso))
        out, status = self.run_program([iso, "patch"])
        head = BANNER + file_line(iso.encode())
        self.assertTrue(out.startswith(head), out[:200])
        sentence = out[len(head):]
        self.assertTrue(sentence.startswith(b"Error: "), sentence)
        self.assertNotIn(b"\r", sentence)
        self.assertNotIn(b"\n", sentence.rstrip(b"\n"))
        self.assertEqual(status, 1)
        self.assert_no_log()
        self.assertEqual(read(self.path(iso)), original)
        return sentence

    def test_nesting_too_deep_is_refused(self):
        top, _ = dir_chain(["D%d" % (i % 10) for i in range(300)],
                           [File("DEEP.BIN", b"deep")])
        Image(Dir("", [top, File("Z.BIN", b"z")])).layout().write(self.path("deep.iso"))
        self.assert_refused("deep.iso", {"z.bin": b"Z"})

    def test_directory_beyond_the_end_of_the_image(self):
        image = Image(Dir("", [Link("GONE", extent=100000),
                               File("Z.BIN", b"z")])).layout()
        image.write(self.path("gone.iso"))
        write_tree(self.path("patch"), {"z.bin": b"Z"})
        original = read(self.path("gone.iso"))
        out, status = self.run_program(["gone.iso", "patch"])
        self.assertEqual(out, BANNER + damaged_directory(b"gone.iso", b"gone.iso", b"GONE"))
        self.assertEqual(status, 1)
        self.assert_no_log()
        self.assertEqual(read(self.path("gone.iso")), original)

    def test_image_cut_inside_its_directories(self):
        image = Image(Dir("", [Dir("A", [File("X.BIN", b"x")]),
                               Dir("B", [File("Y.BIN", b"y")])])).layout()
        image.truncate = image.root.children[1].sector * SECTOR + 100
        image.write(self.path("cut.iso"))
        write_tree(self.path("patch"), {"a/x.bin": b"X"})
        original = read(self.path("cut.iso"))
        out, status = self.run_program(["cut.iso", "patch"])
        self.assertEqual(out, BANNER + damaged_directory(b"cut.iso", b"cut.iso", b"B"))
        self.assertEqual(status, 1)
        self.assert_no_log()
        self.assertEqual(read(self.path("cut.iso")), original)

    def test_file_beyond_4_gib_in_a_sparse_image(self):
        extent = (1 << 32) // SECTOR + 8
        far = File("FAR.BIN", blob(10000, 47), extent=extent)
        image = Image(Dir("", [File("A.BIN", blob(100, 48)), far]), tail_sectors=2)
        image.layout().write(self.path("big.iso"))
        size = os.path.getsize(self.path("big.iso"))
        with open(self.path("big.iso"), "rb") as f:
            head = f.read(64 * SECTOR)
        host = blob(9000, 49)
        write_tree(self.path("patch"), {"far.bin": host})
        out, status = self.run_program(["big.iso", "patch"])
        self.assertEqual(out, BANNER + b"-> far.bin (0%)\r-> far.bin (100%)\n"
                         + closing(b"big.iso"))
        self.assertEqual(status, 0)
        self.assertEqual(read(self.path("log.txt")), LOG_HEADER
                         + b"0x%08X\t0x00000064\tA.BIN\r\n" % (image.root.children[0].sector
                                                             * SECTOR)
                         + b"0x100004000\t0x00002710\tFAR.BIN\t(replaced)\r\n")
        self.assertEqual(os.path.getsize(self.path("big.iso")), size)
        with open(self.path("big.iso"), "rb") as f:
            self.assertEqual(f.read(64 * SECTOR), head)
            f.seek(extent * SECTOR - SECTOR)
            self.assertEqual(f.read(), bytes(SECTOR) + host + far.data[9000:]
                             + bytes(size - extent * SECTOR - 10000))


if __name__ == "__main__":
    unittest.main(verbosity=2)
