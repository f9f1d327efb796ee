#!/usr/bin/python3
"""One version everywhere: the program's --version, the manual page's title
line and the changelog's newest entry all give CMakeLists.txt's project
version."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tools"))
import project  # noqa: E402
from e2e_test import ProgramTest  # noqa: E402


class VersionTest(ProgramTest):
    def test_every_place_gives_the_project_version(self):
        version = project.version()
        out, status = self.run_program(["--version"])
        self.assertEqual((out, status), (f"Discgraft {version}\n".encode(), 0))
        self.assertEqual(project.manual_version(), version)
        self.assertEqual(project.changelog_top()[0], version)


if __name__ == "__main__":
    unittest.main(verbosity=2)
