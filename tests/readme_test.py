#!/usr/bin/python3
"""README is a manual that works: it starts with the job, whose commands,
read from README itself, are run literally on an ISO job and a BIN/CUE job;
and a clean clone builds the program alone, without GoogleTest, with the
command README gives."""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import rawimage  # noqa: E402
from e2e_test import (EXE, REPO, RUNNER, ProgramTest, blob, make_image, read,  # noqa: E402
                      write_tree)

README = os.path.join(REPO, "README.md")
TREE = {
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n",
    "SLUS_123.45": blob(30000, 1),
    "DATA/TEXT.TXT": blob(3500, 2),
}
TOOLS = ("cp", "7z", "bchunk", "discgraft")


def readme_text():
    with open(README, encoding="utf-8") as f:
        return f.read()


def job_commands():
    """The commands of README's job section, in their order."""
    text = readme_text()
    section = text[text.index("\n## The job\n"):]
    section = section[:section.index("\n## ", 1)]
    commands = [span for span in re.findall(r"`([^`\n]+)`", section)
                if span.split()[0] in TOOLS and len(span.split()) > 1]
    return commands


def seven_zip():
    return shutil.which("7z") or shutil.which("7zz")


class ReadmeJobTest(ProgramTest):
    def setUp(self):
        super().setUp()
        for tool in ("genisoimage", "bchunk"):
            if not shutil.which(tool):
                self.skipTest(tool + " is missing")
        if not seven_zip():
            self.skipTest("7-Zip is missing")
        self.commands = job_commands()

    def command(self, text):
        """The command of README run in the test's folder; its status."""
        words = shlex.split(text)
        if words[0] == "discgraft":
            words = RUNNER + [EXE] + words[1:]
        elif words[0] == "7z":
            words[0] = seven_zip()
        done = subprocess.run(words, cwd=self.dir, input=b"\n", stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=300)
        return done.returncode, done.stdout

    def run_all(self, commands, edit):
        """Runs the commands in order, `edit` before the first discgraft
        command and again (a larger file) before the one with -u, after a
        fresh copy of the original: every status 0."""
        for text in commands:
            if text.startswith("discgraft --check"):
                edit(3400)
            if text.startswith("discgraft -u"):
                self.assertEqual(self.command(self.commands[0])[0], 0)  # a fresh copy
                edit(3900)
            if text.startswith("discgraft --patch"):
                self.assertEqual(self.command(self.commands[0])[0], 0)  # a fresh copy
                edit(3400)
            status, out = self.command(text)
            self.assertEqual(status, 0, (text, out))

    def test_the_job_section_comes_first_and_gives_every_step(self):
        headings = re.findall(r"^## (.+)$", readme_text(), re.M)
        self.assertEqual(headings[0], "The job")
        self.assertEqual(self.commands, [
            "cp original.iso game.iso", "7z x game.iso -opatch",
            "bchunk game.bin game.cue track", "7z x track01.iso -opatch",
            "discgraft --check game.iso patch", "discgraft game.iso patch",
            "discgraft -u game.iso patch",
            "discgraft --patch game.xdelta --hash --verify game.iso patch"])

    def edit_text(self, size):
        with open(self.path("patch", "DATA", "TEXT.TXT"), "wb") as f:
            f.write(blob(size, size))

    def test_an_iso_job(self):
        write_tree(self.path("tree"), TREE)
        make_image("genisoimage", self.path("original.iso"), self.path("tree"))
        iso_job = [c for c in self.commands if "bchunk" not in c and "track01" not in c]
        self.run_all(iso_job, self.edit_text)
        back = subprocess.run([seven_zip(), "x", "-so", self.path("game.iso"), "DATA/TEXT.TXT"],
                              check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.assertEqual(back.stdout[:3400], blob(3400, 3400))
        self.assertTrue(os.path.getsize(self.path("game.xdelta")) > 0)

    def test_a_bin_cue_job(self):
        write_tree(self.path("tree"), TREE)
        make_image("genisoimage", self.path("plain.iso"), self.path("tree"))
        rawimage.write_image(self.path("plain.iso"), self.path("game.bin"),
                             self.path("game.cue"), mode=2)
        # The original pair is kept aside; each round copies it afresh.
        shutil.copyfile(self.path("game.bin"), self.path("original.bin"))
        commands = [c for c in self.commands if c.startswith(("bchunk", "7z x track01"))]
        commands += [c.replace("game.iso", "game.cue") for c in self.commands
                     if c.startswith("discgraft")]
        for text in commands:
            if text.startswith("discgraft --check"):
                self.edit_text(3400)
            if text.startswith("discgraft -u"):
                shutil.copyfile(self.path("original.bin"), self.path("game.bin"))
                self.edit_text(3900)
            if text.startswith("discgraft --patch"):
                self.assertIn(b"0x00000F3C\tDATA\\TEXT.TXT", read(self.path("log.txt")))
                shutil.copyfile(self.path("original.bin"), self.path("game.bin"))
                self.edit_text(3400)
            status, out = self.command(text)
            self.assertEqual(status, 0, (text, out))
        self.assertIn(b"DATA\\TEXT.TXT\t(replaced)", read(self.path("log.txt")))
        self.assertTrue(os.path.getsize(self.path("game.xdelta")) > 0)


class CleanCloneTest(unittest.TestCase):
    def test_a_clean_clone_builds_the_program_alone(self):
        if RUNNER:
            self.skipTest("the native build's test")
        if not shutil.which("git") or not os.path.isdir(os.path.join(REPO, ".git")) and \
                not os.path.isfile(os.path.join(REPO, ".git")):
            self.skipTest("not a git checkout")
        self.assertIn("| `make program` | `build/discgraft`", readme_text())
        with tempfile.TemporaryDirectory(prefix="discgraft-clone-") as tmp:
            clone = os.path.join(tmp, "clone")
            subprocess.run(["git", "clone", "--quiet", REPO, clone], check=True)
            # As on a machine without GoogleTest.
            subprocess.run(["make", "-s", "-C", clone, "program", "JOBS=4",
                            "CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            program = os.path.join(clone, "build", "discgraft")
            version = subprocess.run([program, "--version"], capture_output=True, check=True)
            self.assertTrue(version.stdout.startswith(b"Discgraft "))
            self.assertFalse(os.path.exists(os.path.join(clone, "build", "app_tests")))


# ---- the messages README quotes ----------------------------------------------

def c_literals(text):
    """The C string literals of a text, their escapes read."""
    return [bytes(m, "utf-8").decode("unicode_escape")
            for m in re.findall(r'"((?:[^"\\]|\\.)*)"', text)]


def source(relative):
    with open(os.path.join(REPO, relative), encoding="utf-8") as f:
        return f.read()


def program_texts():
    """(where, text) of every sentence the program keeps: the messages'
    table, and the few that the text core prints itself."""
    table = source(os.path.join("error", "messages.cpp"))
    texts = [(m.group(1), "".join(c_literals(m.group(2)))) for m in re.finditer(
        r'\{Message::(\w+), \d+,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}', table)]
    for relative in ("core/buffer.cpp", "core/console.cpp"):
        texts += [(relative, t) for t in c_literals(source(relative))]
    return texts


def reason_words():
    """The words of the platform's reasons, and the system's own that README
    quotes."""
    words = [("platform", t) for relative in ("platform/platform-posix.cpp",
                                              "platform/platform-win32.cpp")
             for t in c_literals(source(relative))]
    return words + [("system", "disk full"), ("system", "no space left on device")]


SENTENCE_STARTS = ("Error: ", "Hint: ", "Reason: ", "Warning: ", "Found: ", "Left out: ",
                   "Press Enter")


def readme_sentences():
    """The sentences README's Messages section quotes: (as quoted, whether it
    is the end of one ("... "), the text with each <placeholder> made \x01)."""
    text = readme_text()
    section = text[text.index("\n## Messages\n"):]
    section = section[:section.index("\n## ", 1)]
    sentences = []
    for span in re.findall(r"`([^`\n]+)`", section):
        elided = span.startswith("... ")
        body = span[4:] if elided else span
        if elided or body.startswith(SENTENCE_STARTS) or (
                body.startswith("The ") and body.endswith(".") and len(body) > 30):
            sentences.append((span, elided, re.sub(r"<[^<>]+>", "\x01", body)))
    return sentences


def pattern_of(text):
    """A program's text as a pattern: each {n} stands for any text."""
    return "(?s)" + ".+".join(re.escape(p) for p in re.split(r"\{\d\}", text.strip("\n")))


def giving(sentence, elided, texts):
    """Where the text lives that gives the sentence (or its end), or None."""
    for name, text in texts:
        text = text.strip("\n")
        starts = [k for k in range(len(text)) if k == 0 or elided and
                  text.startswith(sentence[:6], k)]
        if any(re.fullmatch(pattern_of(text[k:]), sentence) for k in starts):
            return name
    return None


def literal_length(text):
    return len(re.sub(r"\{\d\}", "", text.strip("\n")))


def source_of(sentence, elided, texts):
    """Where README's sentence comes from. A text of a few letters around a
    placeholder ("Error: {1}") gives any sentence: a sentence that wraps
    another ("Error: ", "Found: ", "Reason: ") matches when what it wraps is
    one of the program's texts, or the platform's words of a reason."""
    found = giving(sentence, elided, [t for t in texts if literal_length(t[1]) >= 12])
    if found:
        return found
    if elided:  # the end of a sentence made of two: the end of the inner one
        return next(filter(None, (giving(inner, True, texts)
                                  for inner in (sentence.rstrip("."),
                                                sentence.strip("(). ")))), None)
    for prefix, end in (("Reason: ", ""), ("Found: ", "."), ("Error: ", "")):
        if sentence.startswith(prefix) and sentence.endswith(end):
            inner = sentence[len(prefix):len(sentence) - len(end)]
            return giving(inner, False, texts + reason_words())
    return None


class ReadmeMessagesTest(unittest.TestCase):
    def test_every_sentence_readme_quotes_is_one_the_program_prints(self):
        texts = program_texts()
        self.assertGreater(len(texts), 200)
        sentences = readme_sentences()
        self.assertGreater(len(sentences), 50)
        for quoted, elided, sentence in sentences:
            with self.subTest(quoted):
                self.assertIsNotNone(source_of(sentence, elided, texts),
                                     "README quotes a sentence the program does not print")

    def test_a_changed_word_is_found(self):
        texts = program_texts()
        quoted = "Error: The file \x01 does not exist in the ISO file \x01."
        self.assertIsNone(source_of(quoted, False, texts))
        self.assertEqual(source_of(quoted.replace("does not", "doesn't"), False, texts),
                         "fileNotInImage")


if __name__ == "__main__":
    unittest.main(verbosity=2)
