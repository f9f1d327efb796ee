#!/usr/bin/python3
"""`make install` puts the Linux program and its manual page under PREFIX,
and the manual page reads without a warning."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
BUILD = os.environ.get("DISCGRAFT_BUILD", os.path.join(REPO, "build"))
sys.path.insert(0, os.path.join(REPO, "tools"))
import project  # noqa: E402


class InstallTest(unittest.TestCase):
    def test_program_and_manual_page_land_under_the_prefix(self):
        with tempfile.TemporaryDirectory(prefix="discgraft-install-") as prefix:
            subprocess.run(["make", "-s", "-C", REPO, "install", "PREFIX=" + prefix,
                            "BUILD=" + BUILD], check=True, stdout=subprocess.DEVNULL)
            program = os.path.join(prefix, "bin", "discgraft")
            page = os.path.join(prefix, "share", "man", "man1", "discgraft.1")
            self.assertTrue(os.access(program, os.X_OK))
            version = subprocess.run([program, "--version"], capture_output=True, check=True)
            self.assertEqual(version.stdout, f"Discgraft {project.version()}\n".encode())
            with open(page, "rb") as f:
                text = f.read()
            for option in (b"update\\-sizes", b"check", b"help", b"version"):
                self.assertIn(option, text)
            if shutil.which("man"):
                shown = subprocess.run(["man", "--warnings", "-l", page], capture_output=True,
                                       env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
                self.assertEqual(shown.returncode, 0)
                self.assertEqual(shown.stderr, b"")
                self.assertIn(b"--update-sizes", shown.stdout.replace(b"\xe2\x80\x90", b"-"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
