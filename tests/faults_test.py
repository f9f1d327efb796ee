#!/usr/bin/python3
"""Fault tests: the program runs as a process while the system lets it
down: killed in the middle of a copy, its files held by another process, a
full disk. The console bytes, exit status, log.txt and image bytes are
checked exactly, as in tests/e2e_test.py, whose helpers these tests use.

Environment: that of tests/e2e_test.py, and
  DISCGRAFT_HOLDER     under Wine, the program that holds a file with share
                       mode 0 (tests/hold_file.cpp); natively a Python child
                       takes the lock of the Linux platform layer instead
  DISCGRAFT_KILL_SEED  the seed of the kill moments, to replay a failure
"""

import contextlib
import errno
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e_test import (BANNER, EXE, MIB, REPO, RUNNER, TIMEOUT,  # noqa: E402
                      ProgramTest, blob, cannot_open, closing, console_bytes,
                      file_line, make_image, progress, pycdlib_catalogue,
                      read, shown_host_path, write_tree)
from isowriter import SECTOR, Dir, File, Image  # noqa: E402

HOLDER = os.environ.get("DISCGRAFT_HOLDER")
HOLDER = os.path.join(REPO, HOLDER) if HOLDER else None

# LeakSanitizer cannot run in a program that strace follows or that may
# start no thread (prlimit --nproc=1): a sanitized build runs these tests
# without it (the unit and end-to-end tests keep it).
os.environ.setdefault("ASAN_OPTIONS", "detect_leaks=0")

# Natively another process holds a file as the Linux platform layer's
# exclusive open does, with an exclusive flock; it speaks as hold_file.exe.
# With "shared" first it takes a shared flock, as the layer's shared read
# does; with "editor", none, as a Linux editor holds its file.
HOLD_SCRIPT = r"""
import fcntl, sys
lock = {"shared": fcntl.LOCK_SH, "editor": 0}.get(sys.argv[1], fcntl.LOCK_EX)
with open(sys.argv[-1], "r+b") as held:
    if lock:
        fcntl.flock(held, lock)
    sys.stdout.write("holding\n")
    sys.stdout.flush()
    sys.stdin.read()
"""


IN_USE = b"in use by another program"
# The system's own words for a full disk.
NO_ROOM = b"disk full" if RUNNER else b"no space left on device"


LOG_KEPT_HINT = (b"\nThe old log.txt is read-only or held by another program: clear its "
                 b"read-only attribute, or close that program.")


def without_leak_check():
    """The environment for a run under strace or without threads, where an
    AddressSanitizer build's leak check cannot work (it needs ptrace and a
    thread of its own)."""
    options = os.environ.get("ASAN_OPTIONS", "")
    return dict(os.environ, ASAN_OPTIONS=(options + ":" if options else "") + "detect_leaks=0")


def entry(catalogue, key):
    return next(e for e in catalogue if e[0] == key)


def cannot_write(path, name, reason=None):
    """The report of a failed write; its "Reason:" line when the system gave one."""
    report = file_line(path) + b"Error: Impossible to write on the file " + name + b"."
    return report + (b"\nReason: " + reason if reason else b"")


def no_zero(data):
    """data without a zero byte, so that it differs from a hole everywhere."""
    return data.replace(b"\0", b"\1")


def matching_prefix(a, b):
    """The length of the longest common prefix of a and b."""
    low, high = 0, min(len(a), len(b))
    while low < high:
        middle = (low + high + 1) // 2
        if a[:middle] == b[:middle]:
            low = middle
        else:
            high = middle - 1
    return low


class FaultTest(ProgramTest):
    def assert_same_bytes(self, actual, expected, what):
        """One clear line instead of a dump of megabytes."""
        if actual == expected:
            return
        self.assertEqual(len(actual), len(expected), what + ": the size changed")
        self.fail("%s: byte 0x%X differs" % (what, matching_prefix(actual, expected)))

    def assert_partly_written(self, image, original, offset, host, at_least, at_most):
        """The image holds a prefix of host at offset, of at_least to
        at_most bytes, and is otherwise unchanged."""
        self.assertEqual(len(image), len(original), "the image changed its size")
        self.assert_same_bytes(image[:offset], original[:offset], "before the file")
        written = matching_prefix(image[offset:offset + len(host)], host)
        self.assertGreaterEqual(written, at_least)
        self.assertLessEqual(written, at_most)
        self.assert_same_bytes(image[offset + written:], original[offset + written:],
                               "after the %d bytes written" % written)


# ---- a run killed during the copy ----------------------------------------

KILL_TREE = {
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n",
    "DATA/MOVIE.PSS": blob(64 * MIB + 5000, 2),
    "ZZZ.BIN": blob(3000, 3),
}

# The large file is copied first and killed there; zzz.bin, met after it,
# is written by the run that completes only. Each byte of the large host
# file differs from the image file's old byte at the same position.
KILL_PATCH = {
    "data/movie.pss": blob(64 * MIB + 5, 1),
    "zzz.bin": blob(2000, 4),
}

PERCENT = re.compile(rb"\((\d+)%\)")


def shown_percent(out):
    """The highest percentage that the progress lines show so far."""
    return max((int(p) for p in PERCENT.findall(out)), default=-1)


class KilledRunTest(FaultTest):
    """The replacement writes the same bytes at the same places however
    often it runs: a run killed (SIGKILL) at any moment of the copy and then
    run again to its end leaves the image that one uninterrupted run leaves.
    Under Wine the process killed is the wine process, which is the Windows
    program itself (the wine script execs the loader)."""

    base_files = KILL_TREE

    def prepare(self):
        super().prepare()
        write_tree(self.path("patch"), KILL_PATCH)

    def start(self):
        return subprocess.Popen(RUNNER + [EXE, "game.iso", "patch"], cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)

    @staticmethod
    def read_until(process, stop):
        """Reads the run's output until its end or until stop(out, started)
        is true, started being the time of the first progress line (None
        before it); gives the output and that time."""
        out = b""
        started = None
        while True:
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            out += chunk
            if started is None and b"(0%)" in out:
                started = time.monotonic()
            if stop(out, started):
                break
        return out, started

    def run_to_the_end(self):
        """Console bytes, status and the seconds from the first progress
        line to the last one of the large file (the copy itself: the end of
        the process, under Wine above all, can take longer than the copy)."""
        process = self.start()
        copied = []

        def note_end_of_copy(out, started):
            if not copied and b"(100%)" in out:
                copied.append(time.monotonic())
            return False

        out, started = self.read_until(process, note_end_of_copy)
        status = process.wait(TIMEOUT)
        process.stdout.close()
        end = copied[0] if copied else time.monotonic()
        return console_bytes(out), status, end - (started or end)

    def run_killed(self, moment):
        """Starts a run and kills it once the copy of the large file has
        reached the moment: ("percent", p) once a progress line shows p or
        more, ("delay", seconds) that long after the first progress line.
        The copy's speed varies from run to run (it chooses its way as it
        goes), and on a loaded machine the run may end before this process
        has read the line it waits for: a run that ends by itself first is
        run again, a delay halved, a few times."""
        before = read(self.path("game.iso"))
        for _ in range(6):
            if self.run_killed_once(moment):
                return
            # Back to the image the killed run should have met.
            with open(self.path("game.iso"), "r+b") as f:
                f.write(before)
            if os.path.exists(self.path("log.txt")):
                os.remove(self.path("log.txt"))
            if moment[0] == "delay":
                moment = ("delay", moment[1] / 2)
        self.fail("every run ended by itself before it was killed")

    def run_killed_once(self, moment):
        """True when the run was killed inside the large file; False when it
        ended by itself first, with its whole output and status 0, or was
        killed only once the large file was copied (nothing else is
        allowed)."""
        kind, value = moment

        def reached(out, started):
            if kind == "percent":
                return shown_percent(out) >= value
            if started is None:
                return False
            time.sleep(max(0.0, started + value - time.monotonic()))
            return True

        process = self.start()
        # A run that ends by itself first: the status below tells it.
        out, _ = self.read_until(process, reached)
        process.send_signal(signal.SIGKILL)
        status = process.wait(TIMEOUT)
        out += process.stdout.read()  # what it printed before it ended
        process.stdout.close()
        if status == 0 and b"All the files" in out:
            return False
        if status == -signal.SIGKILL and b"(100%)" in out:
            # The kill came once the large file was copied (this process, on
            # a loaded machine, slept past the moment): the next file may be
            # written too, which is no longer a kill inside the large file.
            return False
        if status == -signal.SIGKILL and os.path.exists(self.path("log.txt")):
            # The kill came after the last write, as the run was ending (a
            # loaded machine or a sanitized build): nothing was cut short.
            return False
        self.assertEqual(status, -signal.SIGKILL,
                         "the run ended by itself before it was killed: %r" % out[-200:])
        self.assertNotIn(b"All the files", out)
        return True

    def test_a_killed_run_run_again_gives_the_image_of_one_run(self):
        console, status, copy_time = self.run_to_the_end()
        self.assertEqual(status, 0, console[-300:])
        reference_image = read(self.path("game.iso"))
        reference_log = read(self.path("log.txt"))
        movie = entry(self.catalogue, b"DATA\\MOVIE.PSS")
        host = KILL_PATCH["data/movie.pss"]
        # The uninterrupted run is the plain one: the host bytes, nothing else.
        lines, _ = progress(b"data\\movie.pss", len(host), 0)
        self.assertTrue(console.startswith(BANNER + lines), console[:300])
        self.assert_image(self.path("game.iso"), read(self.base),
                          [(movie[1], host),
                           (entry(self.catalogue, b"ZZZ.BIN")[1], KILL_PATCH["zzz.bin"])])
        self.assertGreater(copy_time, 0)

        seed = int(os.environ.get("DISCGRAFT_KILL_SEED") or random.randrange(1 << 32))
        rng = random.Random(seed)
        # Moments well inside the copy, so that the kill lands before its end;
        # the last round is killed twice before the run that completes.
        rounds = ([[("percent", p)] for p in rng.sample(range(1, 61), 3)]
                  + [[("delay", rng.uniform(0, 0.4 * copy_time))] for _ in range(3)]
                  + [[("percent", rng.randrange(1, 61)),
                      ("delay", rng.uniform(0, 0.4 * copy_time))]])
        for moments in rounds:
            with self.subTest(moments=moments, seed=seed):
                self.fresh()
                for moment in moments:
                    before = read(self.path("game.iso"))
                    self.run_killed(moment)
                    self.assert_no_log()
                    # Killed inside the large file: a prefix of it is written
                    # over what was there, the rest of the image is as before.
                    self.assert_partly_written(read(self.path("game.iso")), before,
                                               movie[1], host, 0, len(host))
                out, status, _ = self.run_to_the_end()
                self.assertEqual(out, console)
                self.assertEqual(status, 0)
                self.assertEqual(read(self.path("log.txt")), reference_log)
                self.assert_same_bytes(read(self.path("game.iso")), reference_image,
                                       "the image after the run again")


# ---- a -u run killed before each of its writes ------------------------------

class KilledSizesRunTest(ProgramTest):
    """-u killed before each write in turn (strace's fault injection), then
    run again: every time the image of one clean run."""

    base_files = None
    # The system calls that write the image: records, zeros, UDF entries and
    # raw sectors; the data of a plain image.
    WRITES = ("pwrite64", "copy_file_range")

    def iso_with_joliet_and_udf(self):
        write_tree(self.path("tree"), {"A.BIN": blob(5000, 91), "DATA/B.BIN": blob(3000, 92),
                                       "SYSTEM.CNF": b"cnf"})
        subprocess.run(["genisoimage", "-quiet", "-J", "-udf", "-sysid", "PLAYSTATION", "-o",
                        self.path("game.iso"), self.path("tree")], check=True)
        shutil.rmtree(self.path("tree"))
        return ["game.iso"], "game.iso"

    def raw_bin(self):
        self.iso_with_joliet_and_udf()
        subprocess.run([sys.executable, os.path.join(REPO, "tests", "rawimage.py"), "--mode",
                        "2", self.path("game.iso"), self.path("game.bin"),
                        self.path("game.cue")], check=True)
        os.remove(self.path("game.iso"))
        return ["game.bin", "game.cue"], "game.cue"

    def dual_layer(self):
        layer0 = Image(Dir("", [File("A.BIN", blob(5000, 93))]), tail_sectors=16).layout()
        base = layer0.total_sectors - 16
        layer0.write(self.path("dl.iso"))
        Image(Dir("", [File("A.BIN", blob(6000, 94)),
                       File("SYSTEM.CNF", b"cnf")])).layout().write(self.path("l1.iso"))
        with open(self.path("dl.iso"), "r+b") as f:
            f.seek((base + 16) * SECTOR)
            f.write(read(self.path("l1.iso"))[16 * SECTOR:])
        os.remove(self.path("l1.iso"))
        return ["dl.iso"], "dl.iso"

    def traced(self, args, syscall, nth=None):
        command = ["strace", "-f", "-qq", "-o", self.path("trace.txt"), "-e", "trace=" + syscall]
        if nth is not None:
            command += ["-e", "inject=%s:signal=SIGKILL:when=%d" % (syscall, nth)]
        done = subprocess.run(command + [EXE] + args, cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=TIMEOUT, env=without_leak_check())
        calls = sum(1 for line in read(self.path("trace.txt")).splitlines()
                    if (" " + syscall + "(").encode() in line)
        os.remove(self.path("trace.txt"))
        return done.returncode, calls

    def test_a_rerun_gives_the_image_of_one_run(self):
        if RUNNER:
            self.skipTest("strace follows the native program only")
        if shutil.which("strace") is None:
            self.skipTest("strace is missing (tools/install-deps.sh installs it)")
        host = {"a.bin": blob(3000, 95), "data/b.bin": blob(2500, 96), "system.cnf": b"c"}
        for what, make in (("ISO with Joliet and UDF", self.iso_with_joliet_and_udf),
                           ("raw BIN through a cue", self.raw_bin),
                           ("dual-layer image", self.dual_layer)):
            with self.subTest(what):
                self.fresh()
                names, image = make()
                pristine = {n: read(self.path(n)) for n in names}
                tree = {rel: data for rel, data in host.items()
                        if what != "dual-layer image" or not rel.startswith("data/")}
                write_tree(self.path("patch"), tree)
                args = ["-u", image, "patch"]
                counts = {}
                for syscall in self.WRITES:
                    status, counts[syscall] = self.traced(args, syscall)
                    self.assertEqual(status, 0)
                reference = {n: read(self.path(n)) for n in names}
                log = read(self.path("log.txt"))
                self.assertNotEqual(reference, pristine)
                self.assertGreater(counts["pwrite64"], 3)
                for syscall in self.WRITES:
                    for nth in range(1, counts[syscall] + 1):
                        for name, data in pristine.items():
                            with open(self.path(name), "wb") as f:
                                f.write(data)
                        os.remove(self.path("log.txt"))
                        status, _ = self.traced(args, syscall, nth)
                        self.assertEqual(status, -signal.SIGKILL, (syscall, nth))
                        self.assert_no_log()
                        out, status = self.run_program(args)
                        self.assertEqual(status, 0, (syscall, nth, out))
                        self.assertEqual(read(self.path("log.txt")), log, (syscall, nth))
                        for name in names:
                            self.assertTrue(read(self.path(name)) == reference[name],
                                            "%s after a kill before %s %d" % (name, syscall, nth))


# ---- no thread can start -------------------------------------------------------

class NoThreadTest(ProgramTest):
    base_files = None

    def test_a_raw_image_is_written_on_the_calling_thread(self):
        # An unprivileged user whose processes may not grow (root's may).
        if RUNNER:
            self.skipTest("Wine starts threads of its own before the program runs")
        if os.geteuid() != 0 or not (shutil.which("setpriv") and shutil.which("prlimit")):
            self.skipTest("needs root, setpriv and prlimit to run as a limited user")
        write_tree(self.path("tree"), {"MOVIE.PSS": blob(3 * MIB, 97), "SYSTEM.CNF": b"c"})
        make_image("genisoimage", self.path("game.iso"), self.path("tree"))
        subprocess.run([sys.executable, os.path.join(REPO, "tests", "rawimage.py"), "--mode",
                        "2", self.path("game.iso"), self.path("game.bin"),
                        self.path("game.cue")], check=True)
        host = {"movie.pss": no_zero(blob(3 * MIB, 98))}
        write_tree(self.path("patch"), host)
        for name in ("game.bin", "game.cue", "patch", "patch/movie.pss", ""):
            os.chmod(self.path(name), 0o777 if name in ("", "patch") else 0o666)
        command = (["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "prlimit",
                    "--nproc=1", EXE, "game.cue", "patch"])
        done = subprocess.run(command, cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT,
                              env=without_leak_check())
        self.assertEqual(done.stderr, b"")
        self.assertEqual(done.returncode, 0, console_bytes(done.stdout)[-300:])
        self.assertTrue(console_bytes(done.stdout).endswith(closing(b"game.cue")))
        back = self.path("back")
        subprocess.run(["bchunk", self.path("game.bin"), self.path("game.cue"), back],
                       check=True, stdout=subprocess.DEVNULL)
        offset = entry(pycdlib_catalogue(self.path("game.iso")), b"MOVIE.PSS")[1]
        data = read(back + "01.iso")
        self.assertTrue(data[offset:offset + 3 * MIB] == host["movie.pss"])


# ---- a file held by another process --------------------------------------

HELD_TREE = {
    "SYSTEM.CNF": b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n",
    "SLUS_123.45": blob(5000, 5),
}


class HeldFileTest(FaultTest):
    """Every open is exclusive: while another process holds a file that the
    run needs, the open fails and the run ends with its report."""

    def prepare(self):
        write_tree(self.path("tree"), HELD_TREE)
        make_image("genisoimage", self.path("game.iso"), self.path("tree"))
        write_tree(self.path("patch"), {"system.cnf": b"cnf"})

    @contextlib.contextmanager
    def held(self, rel, how=()):
        """Another process holds the file rel of the test directory, as the
        holder's options (or HOLD_SCRIPT's) in `how` say."""
        if RUNNER:
            if not HOLDER:
                self.skipTest("DISCGRAFT_HOLDER names no program to hold a file with")
            command = RUNNER + [HOLDER] + list(how) + [rel]
        else:
            command = [sys.executable, "-c", HOLD_SCRIPT] + list(how) + [rel]
        holder = subprocess.Popen(command, cwd=self.dir, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline(), b"holding\n")
            yield
        finally:
            holder.stdin.close()
            status = holder.wait(TIMEOUT)
            holder.stdout.close()
        self.assertEqual(status, 0)

    def test_held_image(self):
        original = read(self.path("game.iso"))
        with self.held("game.iso"):
            # The scan's first read is the open that is refused.
            out, status = self.run_program(["game.iso", "patch"])
        self.assertEqual(out, BANNER + cannot_open(b"game.iso", b"game.iso", IN_USE))
        self.assertEqual(status, 1)
        self.assert_no_log()
        self.assertEqual(read(self.path("game.iso")), original)

    def test_held_host_file(self):
        original = read(self.path("game.iso"))
        with self.held("patch/system.cnf"):
            out, status = self.run_program(["game.iso", "patch"])
        self.assertEqual(out, BANNER + cannot_open(
            shown_host_path(self.path("patch"), b"system.cnf"), b"system.cnf", IN_USE))
        self.assertEqual(status, 1)
        self.assert_no_log()
        self.assertEqual(read(self.path("game.iso")), original)

    def test_host_file_shared_with_its_holder(self):
        """The host file is read with every sharing: a viewer or an editor
        that holds it (for writing too) does not stop the run; only a
        holder that shares no reading does."""
        if RUNNER:
            cases = [
                # (the holder's options, whether the run goes through)
                (["--access", "rw", "--share", "rw"], True),
                (["--access", "rw", "--share", "r"], True),
                (["--access", "w", "--share", "rwd"], True),
                (["--share-read"], True),
                (["--access", "r", "--share", "none"], False),
                (["--access", "rw", "--share", "w"], False),
                (["--access", "rw", "--share", "wd"], False),
            ]
        else:
            cases = [(["editor"], True), (["shared"], True), (["exclusive"], False)]
        for how, goes in cases:
            with self.subTest(how=how):
                self.fresh()
                original = read(self.path("game.iso"))
                with self.held("patch/system.cnf", how):
                    out, status = self.run_program(["game.iso", "patch"])
                if goes:
                    self.assertEqual(out, BANNER + b"-> system.cnf (0%)\r-> system.cnf (100%)\n"
                                     + closing(b"game.iso"))
                    self.assertEqual(status, 0)
                    continue
                self.assertEqual(out, BANNER + cannot_open(
                    shown_host_path(self.path("patch"), b"system.cnf"), b"system.cnf", IN_USE))
                self.assertEqual(status, 1)
                self.assert_no_log()
                self.assertEqual(read(self.path("game.iso")), original)

    def test_a_read_only_log(self):
        # Windows renames no file over a read-only one; Linux does.
        with open(self.path("log.txt"), "wb") as f:
            f.write(b"an older log\r\n")
        os.chmod(self.path("log.txt"), 0o444)
        original = read(self.path("game.iso"))
        out, status = self.run_program(["game.iso", "patch"])
        if RUNNER:
            self.assertEqual(out, BANNER + cannot_write(shown_host_path(self.dir, b"log.txt"),
                                                        b"log.txt") + LOG_KEPT_HINT)
            self.assertEqual(status, 1)
            self.assertEqual(read(self.path("log.txt")), b"an older log\r\n")
            self.assertEqual(read(self.path("game.iso")), original)
        else:
            self.assertEqual(status, 0, out)
            self.assertTrue(read(self.path("log.txt")).startswith(b"#File addr"))
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith("log.txt.")], [])

    def test_held_log(self):
        with open(self.path("log.txt"), "wb") as f:
            f.write(b"an older log\r\n")
        original = read(self.path("game.iso"))
        with self.held("log.txt"):
            out, status = self.run_program(["game.iso", "patch"])
        lines = BANNER + b"-> system.cnf (0%)\r-> system.cnf (100%)\n"
        if RUNNER:
            # Windows gives no file a new name over a file that is held: found
            # before the first write, the image untouched.
            self.assertEqual(out, BANNER + cannot_write(shown_host_path(self.dir, b"log.txt"),
                                                        b"log.txt") + LOG_KEPT_HINT)
            self.assertEqual(status, 1)
            # The holder's file is as it was, and the new log's file is gone.
            self.assertEqual(read(self.path("log.txt")), b"an older log\r\n")
            self.assertEqual([n for n in os.listdir(self.dir) if n.startswith("log.txt.")], [])
            self.assertEqual(read(self.path("game.iso")), original)
            return
        else:
            # Linux does: the holder keeps the old file, log.txt is the new one.
            self.assertEqual(out, lines + closing(b"game.iso"))
            self.assertEqual(status, 0)
            self.assertTrue(read(self.path("log.txt")).startswith(b"#File addr"))
        offset = entry(pycdlib_catalogue(self.path("game.iso")), b"SYSTEM.CNF")[1]
        self.assert_partly_written(read(self.path("game.iso")), original, offset, b"cnf", 3, 3)

    def test_released_file(self):
        # Once the holder has let go, the same run goes through.
        with self.held("game.iso"):
            pass
        out, status = self.run_program(["game.iso", "patch"])
        self.assertEqual(out, BANNER + b"-> system.cnf (0%)\r-> system.cnf (100%)\n"
                         + closing(b"game.iso"))
        self.assertEqual(status, 0)


# ---- a full disk -----------------------------------------------------------

PAGE = 4096


def copy_sparse(source, target):
    """Copies source leaving a hole wherever a page of it is all zeros, so
    that writing there needs space on the disk."""
    with open(source, "rb") as f, open(target, "wb") as t:
        while True:
            page = f.read(PAGE)
            if not page:
                break
            if page.count(0) == len(page):
                t.seek(len(page), os.SEEK_CUR)
            else:
                t.write(page)
        t.truncate()


class FullDiskTest(FaultTest):
    """The test directory is a small tmpfs of its own, filled up before the
    run: a write that needs space fails (ENOSPC; under Wine the same, as
    Wine writes through Linux)."""

    def mount(self, options):
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", self.dir],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            self.skipTest("a tmpfs cannot be mounted here (the tests need root): "
                          + done.stdout.decode(errors="replace").strip())
        # Cleanups run last first: this one before the directory's removal.
        self.addCleanup(subprocess.run, ["umount", self.dir], check=True)

    def fill(self, leave):
        """Fills the disk up to the last `leave` bytes."""
        def free():
            st = os.statvfs(self.dir)
            return st.f_bavail * st.f_frsize

        with open(self.path("filler"), "wb") as f:
            f.write(bytes(free() - leave))
        self.assertEqual(free(), leave)

    def fill_inodes(self):
        """Takes every free inode of the disk."""
        for n in range(100000):
            try:
                open(self.path("inode%d" % n), "wb").close()
            except OSError as e:
                self.assertEqual(e.errno, errno.ENOSPC)
                return
        self.fail("the disk does not run out of inodes")

    def test_image_on_a_full_disk(self):
        host = no_zero(blob(6 * MIB, 7))
        cases = [
            # (what, bytes left free, progress lines before the report,
            #  least and most bytes of the host file written)
            # The log's page is left: the plan holds it before the first write.
            ("no space but the log's", 4096, b"-> data\\movie.pss (0%)", 0, 0),
            # Two chunks fit, and half of the third: that one's write fails.
            ("space for two and a half chunks", 5 * MIB // 2,
             b"-> data\\movie.pss (0%)\r-> data\\movie.pss (16%)", 2 * MIB, 5 * MIB // 2),
        ]
        for what, leave, lines, at_least, at_most in cases:
            with self.subTest(what):
                self.fresh()
                self.mount("size=32m")
                # Made elsewhere: genisoimage writes its image whole.
                base = tempfile.TemporaryDirectory(prefix="discgraft-base-")
                self.addCleanup(base.cleanup)
                write_tree(os.path.join(base.name, "tree"),
                           {"SYSTEM.CNF": b"cnf", "DATA/MOVIE.PSS": bytes(len(host))})
                make_image("genisoimage", os.path.join(base.name, "base.iso"),
                           os.path.join(base.name, "tree"))
                copy_sparse(os.path.join(base.name, "base.iso"), self.path("game.iso"))
                original = read(self.path("game.iso"))
                write_tree(self.path("patch"), {"data/movie.pss": host})
                self.fill(leave)
                out, status = self.run_program(["game.iso", "patch"])
                # The report starts on a line of its own, after the progress line.
                self.assertEqual(out, BANNER + lines + b"\n"
                                 + cannot_write(b"game.iso", b"game.iso", NO_ROOM))
                self.assertEqual(status, 1)
                self.assert_no_log()
                offset = entry(pycdlib_catalogue(self.path("game.iso")), b"DATA\\MOVIE.PSS")[1]
                self.assert_partly_written(read(self.path("game.iso")), original, offset,
                                           host, at_least, at_most)

    def test_log_on_a_full_disk(self):
        # The plan makes the new log's file and writes its room before the
        # image is touched: a disk too full for it refuses the run.
        hint_full = b"\nThe disk of the current folder is full: make room for the log."
        hint_folder = (b"\nThe log is written in the folder the program starts in: start it "
                       b"from a folder you may write in.")
        cases = [
            # (what, mount options, how the disk is filled, report, hint)
            ("no block left", "size=4m", lambda: self.fill(0),
             lambda path, name: cannot_write(path, name, NO_ROOM), hint_full),
            ("no inode left", "size=4m,nr_inodes=64", self.fill_inodes,
             lambda path, name: cannot_open(path, name, NO_ROOM), hint_folder),
        ]
        for what, options, fill, report_of, hint in cases:
            with self.subTest(what):
                self.fresh()
                self.mount(options)
                write_tree(self.path("tree"), HELD_TREE)
                make_image("genisoimage", self.path("game.iso"), self.path("tree"))
                write_tree(self.path("patch"), {"system.cnf": b"cnf"})
                original = read(self.path("game.iso"))
                fill()
                names = sorted(os.listdir(self.dir))
                out, status = self.run_program(["game.iso", "patch"])
                report = report_of(shown_host_path(self.dir, b"log.txt"), b"log.txt")
                self.assertEqual(out, BANNER + report + hint)
                self.assertEqual(status, 1)
                self.assert_no_log()
                self.assertEqual(sorted(os.listdir(self.dir)), names)
                self.assertEqual(read(self.path("game.iso")), original)


# ---- why a file cannot be opened ---------------------------------------------

NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class ReasonTest(FaultTest):
    """Every "Impossible to open" report gives the system's reason on the
    next line (a held file's is in HeldFileTest, a full disk's above)."""

    mount = FullDiskTest.mount

    def prepare(self):
        write_tree(self.path("patch"), {"system.cnf": b"cnf"})

    def image(self, mode=0o644):
        write_tree(self.path("tree"), HELD_TREE)
        make_image("genisoimage", self.path("game.iso"), self.path("tree"))
        os.chmod(self.path("game.iso"), mode)
        return read(self.path("game.iso"))

    def refused(self, reason, prefix=()):
        done = subprocess.run(list(prefix) + RUNNER + [EXE, "game.iso", "patch"], cwd=self.dir,
                              input=b"\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=TIMEOUT)
        self.assertEqual(console_bytes(done.stdout),
                         BANNER + cannot_open(b"game.iso", b"game.iso", reason))
        self.assertEqual(done.returncode, 1)
        self.assert_no_log()

    def test_not_found(self):
        self.refused(b"not found")

    def test_a_read_only_disk(self):
        self.mount("size=4m")
        self.prepare()
        original = self.image()
        subprocess.run(["mount", "-o", "remount,ro", self.dir], check=True)
        self.refused(b"the file is read-only")
        self.assertEqual(read(self.path("game.iso")), original)

    def test_read_only_and_denied_to_a_user(self):
        if RUNNER:
            self.skipTest("Wine runs as the prefix's owner only, who may write every file")
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as an unprivileged user")
        os.chmod(self.dir, 0o777)
        for mode, reason in [(0o444, b"the file is read-only"), (0o000, b"access denied")]:
            with self.subTest(mode=oct(mode)):
                original = self.image(mode)
                self.refused(reason, prefix=NOBODY)
                self.assertEqual(read(self.path("game.iso")), original)


if __name__ == "__main__":
    unittest.main(verbosity=2)
