#!/usr/bin/python3
"""The Windows program under Wine with paths as Windows users have them:
names in any script under the code pages 1252 and 932, long paths, network
paths, the batch file's trailing backslash, the console's characters.
tests/wine.md tells how Wine shows these to the program.

Environment: as tests/e2e_test.py (DISCGRAFT_EXE, DISCGRAFT_RUNNER=wine,
WINEPREFIX); without a runner the tests are skipped, they are of the
Windows program only.
"""

import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import e2e_test as e2e  # noqa: E402
import rawimage  # noqa: E402

TIMEOUT = 120
SYSTEM_CNF = b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"
PATCH = {"system.cnf": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\n", "data/a.bin": e2e.blob(3000, 7)}

NAMES = [
    "機能",  # its last byte in code page 932 is 0x5C, a backslash
    "表",
    "ソフト",
    "Tłumaczenie",
    "Перевод",
    "Café à l'été",
]

# The locales that give Wine its code pages: 1252 (the default of the
# session) and 932, from a ja_JP locale made for the tests by localedef.
locales = {}


def setUpModule():
    if not e2e.RUNNER:
        raise unittest.SkipTest("the Windows program's tests need DISCGRAFT_RUNNER=wine")
    locales["1252"] = {}
    folder = tempfile.mkdtemp(prefix="discgraft-locale-")
    locales["folder"] = folder
    subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", os.path.join(folder, "ja_JP.UTF-8")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    locales["932"] = {"LOCPATH": folder, "LC_ALL": "ja_JP.UTF-8"}
    # Wine takes its code pages from the locale's name: cmd answers in
    # Japanese once the locale is there.
    done = subprocess.run(e2e.RUNNER + ["cmd", "/c", "chcp"], env=wine_environment("932"),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=TIMEOUT)
    if b"Active code page" in done.stdout:
        raise RuntimeError("the ja_JP locale did not reach Wine")


def tearDownModule():
    if "folder" in locales:
        shutil.rmtree(locales["folder"], ignore_errors=True)


def system_form(path):
    """A Linux path as the program's own paths write it (drive Z:)."""
    return "Z:" + path.replace("/", "\\")


def wine_environment(code_page):
    env = dict(os.environ)
    env.update(locales[code_page])
    return env


class WineTest(e2e.ProgramTest):
    """Each test in a folder of its own with game.iso, as in e2e_test."""

    base_files = {"SYSTEM.CNF": SYSTEM_CNF, "DATA/A.BIN": e2e.blob(4000, 1)}

    def run_in(self, cwd, args, code_page="1252", stdin=b"\n", command=None):
        done = subprocess.run(command or e2e.RUNNER + [e2e.EXE] + args, cwd=cwd, input=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=wine_environment(code_page), timeout=TIMEOUT)
        return e2e.console_bytes(done.stdout), done.returncode

    def place(self, folder, iso_name, patch_name):
        """game.iso copied to folder/iso_name and PATCH to folder/patch_name."""
        os.makedirs(folder, exist_ok=True)
        image = os.path.join(folder, iso_name)
        shutil.copyfile(self.path("game.iso"), image)
        e2e.write_tree(os.path.join(folder, patch_name), PATCH)
        return image

    def assert_inserted(self, out, status, image, original, log_folder, shown_iso=None):
        """A successful run of PATCH into image: console, status, log, bytes."""
        shown_iso = shown_iso or os.path.basename(image)
        console, writes, replaced = self.expected_run(shown_iso, PATCH, self.catalogue)
        self.assertEqual(out, console)
        self.assertEqual(status, 0)
        self.assertEqual(e2e.read(os.path.join(log_folder, "log.txt")),
                         e2e.log_text(self.catalogue, replaced))
        self.assert_image(image, original, writes)


class PathTest(WineTest):
    def test_names_in_any_script(self):
        """Image, host folder and current folder named in each script, under
        both code pages, given relative and absolute."""
        for code_page in ("1252", "932"):
            for name in NAMES:
                for form in ("relative", "absolute"):
                    with self.subTest(name, code_page=code_page, form=form):
                        self.fresh()
                        folder = self.path(name)
                        image = self.place(folder, name + ".iso", name)
                        original = e2e.read(image)
                        args = [name + ".iso", name]
                        if form == "absolute":
                            args = [system_form(image), system_form(os.path.join(folder, name))]
                        out, status = self.run_in(folder, args, code_page)
                        self.assert_inserted(out, status, image, original, folder)

    def test_long_image_path(self):
        folder = self.path(*["a-folder-of-forty-characters-in-its-name"] * 8)
        os.makedirs(folder)
        image = os.path.join(folder, "game.iso")
        os.rename(self.path("game.iso"), image)
        self.assertGreater(len(system_form(image)), 300)
        original = e2e.read(image)
        e2e.write_tree(self.path("patch"), PATCH)
        out, status = self.run_in(self.dir, [system_form(image), "patch"])
        self.assert_inserted(out, status, image, original, self.dir)

    def test_host_folder_of_300_characters(self):
        # Longer than a current folder can be (tests/wine.md): the walker
        # lists each level by its absolute path.
        folder = self.path(*["a-folder-of-forty-characters-in-its-name"] * 8)
        e2e.write_tree(folder, PATCH)
        self.assertGreater(len(system_form(folder)), 300)
        original = e2e.read(self.path("game.iso"))
        out, status = self.run_in(self.dir, ["game.iso", system_form(folder)])
        self.assert_inserted(out, status, self.path("game.iso"), original, self.dir)

    def share(self):
        """The test folder as the share \\\\discgraft\\<name>: Wine maps a
        network path through the prefix's dosdevices/unc/SERVER/SHARE."""
        server = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "unc", "discgraft")
        os.makedirs(server, exist_ok=True)
        name = os.path.basename(self.dir)
        link = os.path.join(server, name)
        os.symlink(self.dir, link)
        self.addCleanup(os.remove, link)
        return "\\\\discgraft\\" + name

    def test_other_path_forms(self):
        """Network paths, the \\\\?\\ form and a drive-relative image."""
        cases = [
            # (what, arguments from the test's folder)
            ("network paths", lambda share: [share + "\\game.iso", share + "\\patch"]),
            ("network paths with slashes",
             lambda share: [share.replace("\\", "/") + "/game.iso", share + "\\patch\\"]),
            ("the \\\\?\\ form", lambda share: ["\\\\?\\" + system_form(self.path("game.iso")),
                                              "\\\\?\\" + system_form(self.path("patch"))]),
            ("a drive-relative image", lambda share: ["Z:game.iso", "patch"]),
        ]
        for what, args in cases:
            with self.subTest(what):
                self.fresh()
                e2e.write_tree(self.path("patch"), PATCH)
                original = e2e.read(self.path("game.iso"))
                out, status = self.run_in(self.dir, args(self.share()))
                self.assert_inserted(out, status, self.path("game.iso"), original, self.dir)

    def test_the_trailing_backslash_of_a_batch_file(self):
        """"%~dp0patch\\" reaches the program as ...\\patch" (the runtime reads
        \\" as a quote)."""
        e2e.write_tree(self.path("patch"), PATCH)
        batch = self.path("insert.bat")
        with open(batch, "w", newline="\r\n") as f:
            f.write('@"%s" "%%~dp0game.iso" "%%~dp0patch\\"\n' % system_form(e2e.EXE))
        original = e2e.read(self.path("game.iso"))
        out, status = self.run_in(self.dir, [], command=e2e.RUNNER + ["cmd", "/c",
                                                                      system_form(batch)])
        self.assert_inserted(out, status, self.path("game.iso"), original, self.dir)

    def test_trailing_spaces_and_dots(self):
        """Windows drops them from each name: a batch file's `set` keeps the
        blank before its line end, and the program is handed "game.iso "."""
        cases = [
            # (the batch file's lines that set ISO and HOST, the image shown)
            ("@set ISO=..\\iso\\game.iso \n@set HOST=patch.\n", "game.iso"),
            ("@set ISO=..\\iso. \\game.iso.\n@set HOST=.\\patch \\\n", "game.iso"),
        ]
        for lines, shown in cases:
            with self.subTest(lines):
                self.fresh()
                image = self.place(self.path("iso"), "game.iso", os.path.join("..", "work",
                                                                                 "patch"))
                original = e2e.read(image)
                batch = self.path("work", "insert.bat")
                with open(batch, "w", newline="\r\n") as f:
                    f.write(lines + '@"%s" "%%ISO%%" "%%HOST%%"\n' % system_form(e2e.EXE))
                out, status = self.run_in(self.path("work"), [], command=e2e.RUNNER + [
                    "cmd", "/c", system_form(batch)])
                self.assert_inserted(out, status, image, original, self.path("work"), shown)

    def test_a_cue_sheet_in_the_ansi_code_page(self):
        """A Windows tool writes its cue sheet in the system's ANSI code page:
        the BIN's name in Shift-JIS under 932, in 1252 under 1252."""
        cases = [("932", "\u6a5f\u80fd.bin", b"\x8b\x40\x94\x5c.bin"),  # 機能
                 ("1252", "\u00c9t\u00e9.bin", b"\xc9t\xe9.bin")]
        for code_page, name, in_cue in cases:
            with self.subTest(code_page=code_page):
                self.fresh()
                rawimage.write_image(self.path("game.iso"), self.path(name),
                                     self.path("unused.cue"))
                with open(self.path("disc.cue"), "wb") as f:
                    f.write(b'FILE "' + in_cue + b'" BINARY\r\n  TRACK 01 MODE2/2352\r\n'
                            b"    INDEX 01 00:00:00\r\n")
                e2e.write_tree(self.path("patch"), PATCH)
                out, status = self.run_in(self.dir, ["disc.cue", "patch"], code_page)
                self.assertEqual(status, 0, out)
                self.assertTrue(out.endswith(b"inserted into the disc.cue file!"), out)

    def drive_d(self):
        """The test's folder as the drive D: (the prefix's dosdevices/d:)."""
        link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "d:")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(self.dir, link)
        self.addCleanup(lambda: os.path.lexists(link) and os.remove(link))

    def test_drive_relative_paths_in_a_batch_file(self):
        """cmd keeps each drive's current folder: paths relative to D:'s
        while the current drive is Z:, one folder down or at D:'s root.
        Every run ends cleanly, in its time, with status 0."""
        cases = [
            # (D:'s current folder, the program's arguments)
            ("games", "D:game.iso D:\\games\\patch\\"),
            ("games", "D:game.iso D:patch"),
            ("games", "D:\\games\\game.iso D:patch\\"),
            ("", "D:games\\game.iso D:games\\patch"),
            ("games\\patch\\data", "D:..\\..\\game.iso D:..\\..\\patch"),
        ]
        for folder, args in cases:
            with self.subTest(folder=folder, args=args):
                self.fresh()
                self.drive_d()
                image = self.place(self.path("games"), "game.iso", "patch")
                original = e2e.read(image)
                batch = self.path("insert.bat")
                with open(batch, "w", newline="\r\n") as f:
                    f.write("@cd /d D:\\%s\n@cd /d %s\n@\"%s\" %s\n@echo status %%ERRORLEVEL%%\n"
                            % (folder, system_form(self.dir), system_form(e2e.EXE), args))
                done = subprocess.run(e2e.RUNNER + ["cmd", "/c", system_form(batch)], cwd=self.dir,
                                      input=b"", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      env=wine_environment("1252"), timeout=TIMEOUT)
                self.assertNotIn(b"Unhandled", done.stderr)
                out = e2e.console_bytes(done.stdout)
                self.assertTrue(out.endswith(b"status 0\n"), out[-200:])
                self.assert_inserted(out[:-len(b"status 0\n")], done.returncode, image,
                                     original, self.dir)


strip_terminal = e2e.strip_terminal


class ConsoleTest(WineTest):
    """The program on a console: Wine gives a program run on a terminal a
    console of its own, so its output goes through WriteConsoleW."""

    def start_on_terminal(self, command, code_page="1252"):
        master, slave = pty.openpty()
        process = subprocess.Popen(command, cwd=self.dir, stdin=slave, stdout=slave,
                                   stderr=slave, env=wine_environment(code_page))
        os.close(slave)
        self.addCleanup(os.close, master)
        return process, master

    def read_until(self, master, wanted):
        out = b""
        deadline = time.monotonic() + TIMEOUT
        while wanted not in strip_terminal(out) and time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 1)
            if ready:
                try:
                    out += os.read(master, 4096)
                except OSError:
                    break
        return strip_terminal(out)

    def test_characters_on_the_console(self):
        """Every character shows, not '?', and alone on its console (as from
        Explorer) a successful run waits for a key before the window goes."""
        name = "Tłumaczenie 機能"
        image = self.place(self.dir, name + ".iso", "patch")
        process, master = self.start_on_terminal(e2e.RUNNER + [e2e.EXE, name + ".iso", "patch"])
        closing = ("All the files have been inserted into the %s.iso file!" % name).encode()
        out = self.read_until(master, closing)
        self.assertIn(closing, out)
        self.assertNotIn(b"?", out)
        time.sleep(1)
        self.assertIsNone(process.poll(), "the run ended without waiting for a key")
        os.write(master, b"\r")
        self.assertEqual(process.wait(timeout=TIMEOUT), 0)
        self.assertNotEqual(e2e.read(image), e2e.read(self.path("game.iso")))

    def test_failures_name_their_files_in_any_script(self):
        """A failure's sentences show the names as they are, not '?', on the
        console under both code pages, the reason included; then the wait,
        status 1 and the image as it was."""
        name, other, host = "機能", "ソフト", "表.bin"
        cases = [
            # (what, arguments, host files besides PATCH's, the sentences)
            ("an image that is not there", [other + ".iso", "patch"], {},
             "Error: Impossible to open the file %s.iso.\nReason: not found" % other),
            ("a host file not in the image", [name + ".iso", "patch"], {"data/" + host: b"new"},
             "Error: The file data\\%s doesn't exist in the ISO file %s.iso." % (host, name)),
            ("a patch into a folder that is not there",
             ["--patch", other + "\\x.ppf", name + ".iso", "patch"], {},
             "File      %s\\x.ppf\nError: Impossible to open the file x.ppf.\nReason: not found"
             % other),
            ("a host folder that is not there", [name + ".iso", other], {},
             "Error: Dir %s\\ doesn't exist." % other),
            ("an empty host path", [name + ".iso", ""], {},
             "Error: The argument ISO_files_path is empty: give it a path."),
        ]
        for code_page in ("1252", "932"):
            for what, args, files, sentences in cases:
                with self.subTest(what, code_page=code_page):
                    self.fresh()
                    image = self.place(self.dir, name + ".iso", "patch")
                    e2e.write_tree(self.path("patch"), files)
                    original = e2e.read(image)
                    process, master = self.start_on_terminal(e2e.RUNNER + [e2e.EXE] + args,
                                                             code_page)
                    out = self.read_until(master, b"Press Enter to close.")
                    self.assertIn(sentences.encode(), out, out.decode(errors="replace"))
                    self.assertNotIn(b"?", out, out.decode(errors="replace"))
                    time.sleep(1)  # the key is read once the wait has begun
                    os.write(master, b"\r")
                    self.assertEqual(process.wait(timeout=TIMEOUT), 1)
                    self.assertEqual(e2e.read(image), original)
                    self.assertFalse(os.path.exists(self.path("log.txt")))

    def test_no_wait_when_started_from_cmd(self):
        self.place(self.dir, "game2.iso", "patch")
        process, master = self.start_on_terminal(
            e2e.RUNNER + ["cmd", "/c", system_form(e2e.EXE), "game2.iso", "patch"])
        out = self.read_until(master, b"game2.iso file!")
        self.assertIn(b"game2.iso file!", out)
        self.assertEqual(process.wait(timeout=TIMEOUT), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
