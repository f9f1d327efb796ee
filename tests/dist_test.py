#!/usr/bin/python3
"""`make dist` on a clean clone of the repository's last commit: the Windows
zip as a Windows user unpacks it (its exe run alone under Wine), the Linux
tarball's program run, and `make dist` in a second clone giving the same
bytes."""

import io
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tools"))
import project  # noqa: E402

JOBS = os.environ.get("JOBS", "4")
WINDOWS_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "shell32.dll"}
WINE_ENVIRONMENT = {"WINEARCH": "win32", "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
                    "DISPLAY": "", "LC_ALL": "C.UTF-8"}


def pe_header(exe):
    """(machine, optional header magic, subsystem, COFF symbols) of a PE file."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    if exe[pe:pe + 4] != b"PE\0\0":
        return None
    machine, _, _, _, symbols = struct.unpack_from("<HHIII", exe, pe + 4)
    magic = struct.unpack_from("<H", exe, pe + 24)[0]
    subsystem = struct.unpack_from("<H", exe, pe + 24 + 68)[0]
    return machine, magic, subsystem, symbols


def imported_dlls(path):
    shown = subprocess.run(["i686-w64-mingw32-objdump", "-p", path], capture_output=True,
                           check=True, text=True).stdout
    return {line.split(":", 1)[1].strip().lower() for line in shown.splitlines()
            if line.strip().startswith("DLL Name:")}


def for_notepad(text):
    return b"\xef\xbb\xbf" + text.replace(b"\n", b"\r\n")


@unittest.skipUnless(os.path.exists(os.path.join(REPO, ".git")), "not a git checkout")
class DistTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="discgraft-dist-test-")
        cls.clone = cls.cloned("clone")
        cls.version = project.version(cls.clone)
        cls.zip_name = f"discgraft-{cls.version}-win32.zip"
        cls.top = f"discgraft-{cls.version}-linux-{os.uname().machine}"
        cls.tar_name = cls.top + ".tar.gz"
        cls.first = cls.make_dist(cls.clone)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    @classmethod
    def cloned(cls, name):
        clone = os.path.join(cls.scratch, name)
        subprocess.run(["git", "clone", "-q", REPO, clone], check=True)
        return clone

    @classmethod
    def make_dist(cls, clone):
        subprocess.run(["make", "-s", "-C", clone, "dist", "JOBS=" + JOBS], check=True,
                       stdout=subprocess.DEVNULL)
        return {name: cls.read(os.path.join(clone, "dist", name))
                for name in (cls.zip_name, cls.tar_name)}

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def source(self, name):
        return self.read(os.path.join(self.clone, name))

    def test_zip_holds_the_exe_and_the_texts_for_notepad(self):
        with zipfile.ZipFile(io.BytesIO(self.first[self.zip_name])) as archive:
            self.assertEqual(archive.namelist(),
                             ["discgraft.exe", "README.txt", "LICENSE.txt", "CHANGELOG.txt"])
            texts = {name: archive.read(name) for name in archive.namelist()}
        for name, source in (("README.txt", "README.md"), ("LICENSE.txt", "LICENSE"),
                             ("CHANGELOG.txt", "CHANGELOG.md")):
            with self.subTest(name):
                self.assertEqual(texts[name], for_notepad(self.source(source)))
                self.assertNotIn(b"\n", texts[name].replace(b"\r\n", b""))
        # i386, PE32, a console program, no symbols left.
        self.assertEqual(pe_header(texts["discgraft.exe"]), (0x14C, 0x10B, 3, 0))

    def test_zip_exe_runs_alone_under_wine(self):
        alone = os.path.join(self.scratch, "unpacked")
        os.makedirs(alone, exist_ok=True)
        with zipfile.ZipFile(io.BytesIO(self.first[self.zip_name])) as archive:
            archive.extract("discgraft.exe", alone)
        exe = os.path.join(alone, "discgraft.exe")
        self.assertLessEqual(imported_dlls(exe), WINDOWS_DLLS)
        env = dict(os.environ, WINEPREFIX=os.path.join(self.scratch, "wineprefix"),
                   **WINE_ENVIRONMENT)
        session = os.path.join(self.clone, "tools", "wine-session.sh")
        subprocess.run(["/bin/sh", session, "start"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            shown = subprocess.run(["wine", exe, "--version"], env=env, cwd=alone,
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        finally:
            subprocess.run(["/bin/sh", session, "stop"], env=env)
        self.assertEqual((shown.stdout.replace(b"\r\n", b"\n"), shown.returncode),
                         (f"Discgraft {self.version}\n".encode(), 0))

    def test_tarball_holds_a_program_that_runs(self):
        names = [self.top + "/" + name if name else self.top
                 for name in ("", "discgraft", "discgraft.1", "README.md", "LICENSE",
                              "CHANGELOG.md")]
        unpacked = os.path.join(self.scratch, "tarball")
        with tarfile.open(fileobj=io.BytesIO(self.first[self.tar_name])) as archive:
            self.assertEqual(archive.getnames(), names)
            self.assertEqual(archive.getmember(names[1]).mode, 0o755)
            self.assertEqual(archive.extractfile(names[2]).read(),
                             self.source(os.path.join("docs", "discgraft.1")))
            archive.extractall(unpacked)  # the names are the ones above
        shown = subprocess.run([os.path.join(unpacked, names[1]), "--version"],
                               capture_output=True, stdin=subprocess.DEVNULL)
        self.assertEqual((shown.stdout, shown.returncode),
                         (f"Discgraft {self.version}\n".encode(), 0))

    def test_second_run_gives_the_same_bytes(self):
        # Another clone, at another path, whose files bear other times, built
        # from nothing at another second of the clock.
        time.sleep(1.1)
        other = self.cloned("another-clone")
        later = time.time() + 86400
        for name in ("README.md", "LICENSE", "CHANGELOG.md", os.path.join("docs", "discgraft.1")):
            os.utime(os.path.join(other, name), (later, later))
        second = self.make_dist(other)
        for name in self.first:
            with self.subTest(name):
                self.assertEqual(second[name], self.first[name])

if __name__ == "__main__":
    unittest.main(verbosity=2)
