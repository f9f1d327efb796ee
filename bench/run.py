#!/usr/bin/python3
"""The benchmarks of discgraft, each side by side with what it is measured
against, in one run; the tables go to RESULTS.md.

1. Copy throughput: one 256 MiB and one 1 GiB host file into a genisoimage
   image, against dd writing the same bytes at the same offset and pycdlib's
   modify_file_in_place; discgraft as it runs (the kernel's in-file copy where
   its first chunks lead) and with it switched off (DISCGRAFT_NO_KERNEL_COPY=1:
   read and write). Targets: at
   most 0.85 times dd's time, and 1.02 times on the read and write path.
5. Raw image: the 256 MiB host file into a Mode 2 raw image (tests/rawimage.py
   of a genisoimage image), against dd writing as many raw bytes at the raw
   offset. Target: at most 1.5 times dd's time. Not pinned: the EDC and ECC
   are regenerated on several threads.
2. Many files: images of 10,000, 20,000 and 40,000 small files in folders,
   with host trees that replace every one. Target: 40,000 files take at most
   2.1 times as long as 20,000.
3. Catalogue scan: a 50,000-file image and an empty host tree, against
   `isoinfo -l` and pycdlib opening and walking the image. Target: at most
   0.75 times `isoinfo -l`. Beside it, the sector map of the same image:
   made (-u) and drawn (--map), no target.
4. Memory: peak resident memory of inserting a 1 GiB file against a 1 MiB
   file (GNU time), both on the read and write path. Target: within 1 MiB.
6. The Windows program under Wine (--windows-program, when Wine is there,
   timed as a stripped copy, as `make dist` ships it): the 256 MiB copy against the same dd and against a plain ReadFile and
   WriteFile copier (bench/wine_copier.c, built here with mingw-w64) under
   the same Wine, start-up included: target at most 1.2 times the copier;
   and the scan of an image whose 40,000 directories lie after the files'
   data (tests/isowriter.py), natively and under Wine. Target: Wine within 3
   times the native time. A wineserver is kept running across the timed
   runs, so its start is not timed.
7. The copy in two page-cache states: the 256 MiB host file written in one
   write (the page cache holds it in large folios) and in 4 KiB pieces,
   discgraft (which times its first chunks both ways and takes the kernel's
   copy only on a clear lead),
   its read and write path, and dd. Target: discgraft at most 1.0 times dd
   in each state.
   The copies of 1 and 7 run each command once a round, every other round
   in the reverse order, and are judged on the median of each run's ratio
   to dd's (or the copier's) run of the same round.

8. Patch and checksums: the 1 GiB copy of 1 with --patch (VCDIFF and PPF),
   against the plain run followed by `xdelta3 -e` over the original and the
   result (what users ran before). Target: the run with --patch at most that
   pair's time. Then --hash on a 4,700,000,000-byte sparse image (a small
   genisoimage image grown with a hole), whose run changes a file each time,
   against md5sum, sha1sum and crc32 over the image once each. Target: the
   run with --hash (three checksums of the image as it was and as it is) at
   most md5sum and sha1sum of one image. Not pinned: the checksums run on
   threads.

Timings come from hyperfine, all on one processor, in rounds that each run
every command in turn (a change of the machine's load falls on all of them):
warm runs (one warm-up run per command and round), and before every run the log.txt of the run before is removed
and `sync` writes back what it left, so that no run pays for the one before
it. Every command works on files in the page cache, the image included, so
all of them face the same conditions.

    run.py --program build/discgraft [--results bench/RESULTS.md]
           [--windows-program build-win32/discgraft.exe]
           [--work-base /tmp] [--keep] [--quick] [--only 1,2,3,4,5,6,7,8] [--cpu N]
"""

import argparse
import datetime
import filecmp
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests"))
PYTHON = "/usr/bin/python3"  # Debian's own, with python3-pycdlib
MIB = 1 << 20
SECTOR = 2048
FILES_PER_FOLDER = 100
FOLDERS_PER_GROUP = 20


# ---- helpers ---------------------------------------------------------------

def run(args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def output_of(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


# ---- Wine -------------------------------------------------------------------

# The Windows program and the environment of its runs, when Wine is there (set
# by main); WINE_NOTE says why not otherwise. COPIER: the ReadFile and
# WriteFile copier that its copy is measured against.
WINDOWS = None
WINDOWS_RUN = None
WINE_NOTE = ""
COPIER = None
COPIER_LABEL = "ReadFile/WriteFile copier under Wine"


def build_copier(work):
    """bench/wine_copier.c built with mingw-w64 into the work folder."""
    exe = os.path.join(work, "wine_copier.exe")
    run(["i686-w64-mingw32-gcc", "-O2", "-o", exe, os.path.join(HERE, "wine_copier.c")])
    return exe


def stripped_copy(program, work):
    """The Windows program as `make dist` ships it: a copy without its symbols
    and debugging sections, which Wine would otherwise load at every start."""
    exe = os.path.join(work, "discgraft.exe")
    run(["i686-w64-mingw32-strip", "--strip-all", "-o", exe, program])
    return exe


def wine_environment(prefix):
    """As cmake/WindowsTests.cmake runs the Windows tests."""
    env = dict(os.environ)
    env.update({"WINEPREFIX": prefix, "WINEARCH": "win32", "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml="})
    return env


def wine_prefix_of(program):
    return os.path.join(os.path.dirname(os.path.abspath(program)), "wineprefix")


def wine_session(program, action):
    """Starts (the prefix made once, its server kept alive) or stops the Wine
    session of tools/wine-session.sh."""
    run(["sh", os.path.join(ROOT, "tools", "wine-session.sh"), action],
        env=wine_environment(wine_prefix_of(program)), stdin=subprocess.DEVNULL)


def wine_command(program):
    """The shell command that runs a Windows program in the Windows program's
    prefix, whose session is kept running."""
    prefix = wine_prefix_of(WINDOWS)
    return ("WINEPREFIX=%s WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= "
            "wine %s" % (prefix, program))


def write_data(path, size, seed):
    """size bytes that differ from one MiB to the next and from seed to seed."""
    block = bytearray(os.urandom(MIB))
    with open(path, "wb") as out:
        done = 0
        while done < size:
            block[0:16] = (seed * 1000003 + done).to_bytes(16, "little")
            piece = min(MIB, size - done)
            out.write(block[:piece])
            done += piece


def make_image(source, image):
    run(["genisoimage", "-quiet", "-sysid", "PLAYSTATION", "-o", image, source])


def small_tree(root, count, seed):
    """count small files, 100 to a folder, 20 folders to a group folder:
    g00/d0000/f000000.bin. Sizes stay within one sector."""
    for i in range(count):
        folder = i // FILES_PER_FOLDER
        group = folder // FOLDERS_PER_GROUP
        path = os.path.join(root, "g%02d" % group, "d%04d" % folder)
        if i % FILES_PER_FOLDER == 0:
            os.makedirs(path)
        size = 200 + (i * 37) % 1800
        with open(os.path.join(path, "f%06d.bin" % i), "wb") as out:
            out.write(bytes([(i + seed) & 0xFF]) * size)


def extent_of(image, iso_path):
    """Byte offset and size of an image file, as pycdlib reads them."""
    code = ("import pycdlib,sys\n"
            "iso=pycdlib.PyCdlib(); iso.open(sys.argv[1])\n"
            "r=iso.get_record(iso_path=sys.argv[2])\n"
            "print(r.extent_location()*%d, r.get_data_length())\n"
            "iso.close()\n" % SECTOR)
    offset, size = output_of([PYTHON, "-c", code, image, iso_path]).split()
    return int(offset), int(size)


# The processor every timed command runs on (set by main).
CPU = None
# Before every run: no log.txt of an earlier run, whose truncation would wait
# for the discard of its blocks on file systems mounted with it, and no dirty
# page of an earlier run left to write back.
PREPARE = "rm -f log.txt; sync"


# Rounds of every benchmark: each round runs every command in turn, so that
# a change of the machine's load falls on all of them, not on the one whose
# turn it was. The copies against dd (1 and 7), whose rows differ by a few
# per cent while the machine's pace drifts by more from one minute to the
# next, take one run of each command a round.
ROUNDS = 3


def hyperfine(work, name, commands, runs, warmup=1, pinned=True, prepare=PREPARE,
              rounds=ROUNDS):
    """Times the (name, shell command) pairs with hyperfine in `work`, in
    `rounds` rounds that share the runs out (the warm-up runs in the first);
    returns a dict of statistics (seconds) per name, over the runs of all
    rounds. Where each round runs each command once, every other round runs
    them in the reverse order (no command always follows the same one), and
    "times" keeps each command's runs in the order of the rounds, for
    paired()."""
    times = {label: [] for label, _ in commands}
    rounds = min(rounds, runs)
    for round_number in range(rounds):
        export = os.path.join(work, "%s-%d.json" % (name, round_number))
        share = runs // rounds + (1 if round_number < runs % rounds else 0)
        turn = commands[::-1] if rounds == runs and round_number % 2 else commands
        args = ["taskset", "-c", str(CPU)] if CPU is not None and pinned else []
        args += ["hyperfine", "--style", "basic", "--runs", str(share),
                 "--warmup", str(warmup if round_number == 0 else 0),
                 "--prepare", prepare, "--export-json", export]
        for label, _ in turn:
            args += ["--command-name", label]
        args += [command for _, command in turn]
        run(args, cwd=work)
        with open(export) as f:
            results = json.load(f)["results"]
        for (label, _), result in zip(turn, results):
            times[label] += result["times"]
    stats = {}
    for label, values in times.items():
        stats[label] = {"mean": statistics.mean(values),
                        "stddev": statistics.stdev(values) if len(values) > 1 else 0.0,
                        "median": statistics.median(values), "min": min(values),
                        "max": max(values), "runs": len(values), "times": values}
    return stats


def paired(s, reference):
    """The median of a command's own ratios to the reference command's run of
    the same round: the drift of the machine's pace from one round to the
    next, larger than the few per cent that the copies differ by, falls out
    of each ratio."""
    return statistics.median(a / b for a, b in zip(s["times"], reference["times"]))


def replaced_count(work):
    with open(os.path.join(work, "log.txt"), "rb") as f:
        return f.read().count(b"\t(replaced)\r\n")


def check_replaced(work, expected):
    found = replaced_count(work)
    if found != expected:
        raise SystemExit("log.txt marks %d files replaced, expected %d" % (found, expected))


def seconds(value):
    if value >= 1:
        return "%.3f s" % value
    return "%.1f ms" % (value * 1000)


def timing_row(label, s, reference=None, pairs=False):
    cells = [label, seconds(s["median"]), "%s ± %s" % (seconds(s["mean"]), seconds(s["stddev"])),
             seconds(s["min"]), seconds(s["max"]), str(s["runs"])]
    if reference is not None:
        cells.append("%.2f" % (s["median"] / reference["median"]))
    if pairs:
        cells.append("%.3f" % paired(s, reference))
    return "| " + " | ".join(cells) + " |"


MISSED = []

PAIRED = ("Each round runs each command once, in turn, every other round in the reverse "
          "order. × dd is the ratio of the medians; × dd, paired, on which the targets are "
          "judged, the median of each run's ratio to dd's run of the same round, which the "
          "drift of the machine's pace from one round to the next does not move.")


def verdict(met, name=""):
    if not met:
        MISSED.append(name)
    return "**met**" if met else "**missed**"


# ---- the machine ---------------------------------------------------------

def machine(program, work):
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    memory = "unknown"
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                memory = "%.1f GiB" % (int(line.split()[1]) / (1 << 20))
                break
    build_type = "unknown"
    cache = os.path.join(os.path.dirname(os.path.abspath(program)), "CMakeCache.txt")
    if os.path.exists(cache):
        with open(cache) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    build_type = line.split("=", 1)[1].strip()
    filesystem = output_of(["df", "--output=fstype", work]).split()[-1]
    return [
        ("Date", datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")),
        ("CPU", cpu),
        ("nproc", output_of(["nproc"]).strip()),
        ("Memory", memory),
        ("Kernel", platform.release()),
        ("Work files", "%s (%s)" % (os.path.dirname(work), filesystem)),
        ("Program", "%s (%s build)" % (program, build_type)),
        ("hyperfine", output_of(["hyperfine", "--version"]).strip()),
        ("Compared with", "dd (%s), isoinfo and genisoimage (%s), pycdlib %s" % (
            output_of(["dd", "--version"]).splitlines()[0],
            output_of(["dpkg-query", "-W", "-f=${Version}", "genisoimage"]),
            output_of(["dpkg-query", "-W", "-f=${Version}", "python3-pycdlib"]))),
    ]


# ---- the benchmarks --------------------------------------------------------

def copy_throughput(program, work, size, runs):
    source = os.path.join(work, "source")
    os.makedirs(source)
    with open(os.path.join(source, "SYSTEM.CNF"), "wb") as f:
        f.write(b"BOOT2 = cdrom0:\\BIG.BIN;1\r\n")
    write_data(os.path.join(source, "BIG.BIN"), size, 1)
    make_image(source, os.path.join(work, "copy.iso"))
    shutil.rmtree(source)
    host = os.path.join(work, "host")
    os.makedirs(host)
    write_data(os.path.join(host, "big.bin"), size, 2)
    offset, recorded = extent_of(os.path.join(work, "copy.iso"), "/BIG.BIN;1")
    assert recorded == size

    # All of them write the host file's bytes over BIG.BIN, so each run
    # leaves the image as the one before found it.
    commands = [
        ("discgraft", "%s copy.iso host </dev/null >/dev/null" % program),
        ("discgraft, read and write", "DISCGRAFT_NO_KERNEL_COPY=1 %s copy.iso host "
                                      "</dev/null >/dev/null" % program),
        ("dd", "dd if=host/big.bin of=copy.iso bs=1M conv=notrunc oflag=seek_bytes "
               "seek=%d status=none" % offset),
        ("pycdlib", "%s %s/pycdlib_replace.py copy.iso /BIG.BIN\\;1 host/big.bin"
                    % (PYTHON, HERE)),
    ]
    if WINDOWS is not None and size == 256 * MIB:
        commands.append(("discgraft.exe under Wine", "%s copy.iso host </dev/null >/dev/null"
                         % wine_command(WINDOWS_RUN)))
        commands.append((COPIER_LABEL, "%s host/big.bin copy.iso %d </dev/null >/dev/null"
                         % (wine_command(COPIER), offset)))
    stats = hyperfine(work, "copy%d" % size, commands, runs, rounds=runs)
    run([program, "copy.iso", "host"], cwd=work, stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL)
    check_replaced(work, 1)
    with open(os.path.join(work, "copy.iso"), "rb") as image, \
            open(os.path.join(host, "big.bin"), "rb") as new:
        image.seek(offset)
        if image.read(size) != new.read():
            raise SystemExit("the image does not hold the host file after the runs")
    os.remove(os.path.join(work, "copy.iso"))
    shutil.rmtree(host)
    return {"size": size, "offset": offset, "stats": stats}


def patch_cost(program, work, size, runs):
    source = os.path.join(work, "source")
    os.makedirs(source)
    write_data(os.path.join(source, "BIG.BIN"), size, 5)
    make_image(source, os.path.join(work, "patch.iso"))
    shutil.rmtree(source)
    shutil.copyfile(os.path.join(work, "patch.iso"), os.path.join(work, "original.iso"))
    host = os.path.join(work, "host")
    os.makedirs(host)
    write_data(os.path.join(host, "big.bin"), size, 6)
    # Each run starts from a fresh copy of the original (not timed), so that
    # every patch is from the original to the same result.
    commands = [
        ("discgraft", "%s patch.iso host </dev/null >/dev/null" % program),
        ("discgraft --patch p.xdelta", "%s --patch p.xdelta patch.iso host </dev/null >/dev/null"
         % program),
        ("discgraft --patch p.ppf", "%s --patch p.ppf patch.iso host </dev/null >/dev/null"
         % program),
        ("discgraft, then xdelta3 -e", "%s patch.iso host </dev/null >/dev/null && xdelta3 -e -f "
         "-s original.iso patch.iso x.xdelta" % program),
    ]
    stats = hyperfine(work, "patch%d" % size, commands, runs, pinned=False,
                      prepare="cp original.iso patch.iso; " + PREPARE)
    applied = os.path.join(work, "applied.iso")
    run(["xdelta3", "-d", "-f", "-s", os.path.join(work, "original.iso"),
         os.path.join(work, "p.xdelta"), applied])
    if not filecmp.cmp(applied, os.path.join(work, "patch.iso"), shallow=False):
        raise SystemExit("the VCDIFF patch does not give the patched image")
    sizes = {name: os.path.getsize(os.path.join(work, name))
             for name in ("p.xdelta", "p.ppf", "x.xdelta")}
    for name in ("patch.iso", "original.iso", "applied.iso", "p.xdelta", "p.ppf", "x.xdelta"):
        os.remove(os.path.join(work, name))
    shutil.rmtree(host)
    return {"size": size, "stats": stats, "sizes": sizes}


def hash_cost(program, work, size, runs):
    source = os.path.join(work, "source")
    os.makedirs(source)
    with open(os.path.join(source, "SYSTEM.CNF"), "wb") as f:
        f.write(b"BOOT2 = cdrom0:\\A.BIN;1\r\n")
    write_data(os.path.join(source, "A.BIN"), 100000, 7)
    image = os.path.join(work, "sparse.iso")
    make_image(source, image)
    shutil.rmtree(source)
    with open(image, "r+b") as f:
        f.truncate(size)
    for name, seed in (("host1", 8), ("host2", 9)):
        os.makedirs(os.path.join(work, name))
        write_data(os.path.join(work, name, "a.bin"), 100000, seed)
    # The two host trees take turns, so that every run changes the image.
    turn = ("if [ -e turn ]; then rm turn; h=host1; else touch turn; h=host2; fi; %s %%s "
            "sparse.iso $h </dev/null >/dev/null" % program)
    commands = [
        ("discgraft", turn % ""),
        ("discgraft --hash", turn % "--hash"),
        ("md5sum", "md5sum sparse.iso >/dev/null"),
        ("sha1sum", "sha1sum sparse.iso >/dev/null"),
    ]
    if shutil.which("crc32"):
        commands.append(("crc32", "crc32 sparse.iso >/dev/null"))
    stats = hyperfine(work, "hash", commands, runs, pinned=False)
    os.remove(image)
    for name in ("host1", "host2"):
        shutil.rmtree(os.path.join(work, name))
    return {"size": size, "stats": stats}


def write_in_pieces(path, data, piece):
    """data written with one write() per `piece` bytes (all of it in one
    when piece is its length): the size of the writes decides the size of
    the folios that the page cache holds the file in."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        view = memoryview(data)
        done = 0
        while done < len(data):
            done += os.write(fd, view[done:done + piece])
    finally:
        os.close(fd)


CACHE_STATES = (("one write", None), ("4 KiB pieces", 4096))


def cache_states(program, work, size, runs):
    """The 256 MiB copy with the host file in each page-cache state."""
    source = os.path.join(work, "source")
    os.makedirs(source)
    write_data(os.path.join(source, "BIG.BIN"), size, 7)
    make_image(source, os.path.join(work, "states.iso"))
    shutil.rmtree(source)
    offset, recorded = extent_of(os.path.join(work, "states.iso"), "/BIG.BIN;1")
    assert recorded == size
    data = os.urandom(size)
    results = {}
    for state, piece in CACHE_STATES:
        host = os.path.join(work, "states-host")
        os.makedirs(host)
        write_in_pieces(os.path.join(host, "big.bin"), data, piece or size)
        commands = [
            ("discgraft", "%s states.iso states-host </dev/null >/dev/null" % program),
            ("discgraft, read and write", "DISCGRAFT_NO_KERNEL_COPY=1 %s states.iso states-host "
                                          "</dev/null >/dev/null" % program),
            ("dd", "dd if=states-host/big.bin of=states.iso bs=1M conv=notrunc "
                   "oflag=seek_bytes seek=%d status=none" % offset),
        ]
        results[state] = hyperfine(work, "states-%d" % (piece or 0), commands, runs,
                                   rounds=runs)
        run([program, "states.iso", "states-host"], cwd=work, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL)
        check_replaced(work, 1)
        with open(os.path.join(work, "states.iso"), "rb") as image:
            image.seek(offset)
            if image.read(size) != data:
                raise SystemExit("the image does not hold the host file after the runs")
        shutil.rmtree(host)
    os.remove(os.path.join(work, "states.iso"))
    return {"size": size, "offset": offset, "states": results}


RAW = 2352


def raw_copy(program, work, size, runs):
    source = os.path.join(work, "source")
    os.makedirs(source)
    write_data(os.path.join(source, "BIG.BIN"), size, 4)
    make_image(source, os.path.join(work, "raw.iso"))
    shutil.rmtree(source)
    offset, recorded = extent_of(os.path.join(work, "raw.iso"), "/BIG.BIN;1")
    assert recorded == size and offset % SECTOR == 0
    run([PYTHON, os.path.join(os.path.dirname(HERE), "tests", "rawimage.py"), "--mode", "2",
         os.path.join(work, "raw.iso"), os.path.join(work, "raw.bin")])
    os.remove(os.path.join(work, "raw.iso"))
    host = os.path.join(work, "rawhost")
    os.makedirs(host)
    write_data(os.path.join(host, "big.bin"), size, 5)
    sectors = (size + SECTOR - 1) // SECTOR
    raw_offset = offset // SECTOR * RAW
    write_data(os.path.join(work, "raw-bytes.bin"), sectors * RAW, 6)
    # dd writes noise over whole sectors, headers included: into a copy of
    # the image, of the same size, at the same offset.
    shutil.copyfile(os.path.join(work, "raw.bin"), os.path.join(work, "raw-dd.bin"))
    commands = [
        ("discgraft", "%s raw.bin rawhost </dev/null >/dev/null" % program),
        ("dd", "dd if=raw-bytes.bin of=raw-dd.bin bs=1M conv=notrunc oflag=seek_bytes "
               "seek=%d status=none" % raw_offset),
    ]
    stats = hyperfine(work, "raw", commands, runs, pinned=False, rounds=runs)
    run([program, "raw.bin", "rawhost"], cwd=work, stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL)
    check_replaced(work, 1)
    with open(os.path.join(work, "raw.bin"), "rb") as image, \
            open(os.path.join(host, "big.bin"), "rb") as new:
        for n in (0, sectors // 2, sectors - 1):
            image.seek(raw_offset + n * RAW + 24)
            new.seek(n * SECTOR)
            if image.read(SECTOR) != new.read(SECTOR):
                raise SystemExit("the raw image does not hold the host file after the runs")
    for name in ("raw.bin", "raw-dd.bin", "raw-bytes.bin"):
        os.remove(os.path.join(work, name))
    shutil.rmtree(host)
    return {"size": size, "offset": raw_offset, "bytes": sectors * RAW, "stats": stats}


def many_files(program, work, counts, runs):
    results = []
    for count in counts:
        source = os.path.join(work, "source%d" % count)
        host = os.path.join(work, "host%d" % count)
        small_tree(source, count, 0)
        small_tree(host, count, 1)
        image = "many%d.iso" % count
        make_image(source, os.path.join(work, image))
        shutil.rmtree(source)
        results.append((count, image, host))
    commands = [("%d files" % count, "%s %s host%d </dev/null >/dev/null" % (program, image, count))
                for count, image, _ in results]
    stats = hyperfine(work, "many", commands, runs)
    for count, image, _ in results:
        run([program, image, "host%d" % count], cwd=work, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL)
        check_replaced(work, count)
    for _, image, host in results:
        shutil.rmtree(host)
        os.remove(os.path.join(work, image))
    return {"counts": counts, "stats": stats}


def catalogue_scan(program, work, count, runs):
    source = os.path.join(work, "source")
    small_tree(source, count, 0)
    make_image(source, os.path.join(work, "scan.iso"))
    shutil.rmtree(source)
    os.makedirs(os.path.join(work, "empty"))
    commands = [
        ("discgraft", "%s scan.iso empty </dev/null >/dev/null" % program),
        # The sector map: made for -u (the Joliet trees too, every claim), and drawn.
        ("discgraft -u", "%s -u scan.iso empty </dev/null >/dev/null" % program),
        ("discgraft --map", "%s --map map.svg scan.iso empty </dev/null >/dev/null" % program),
        ("isoinfo -l", "isoinfo -l -i scan.iso >/dev/null"),
        ("pycdlib", "%s %s/pycdlib_walk.py scan.iso >/dev/null" % (PYTHON, HERE)),
    ]
    stats = hyperfine(work, "scan", commands, runs)
    run([program, "scan.iso", "empty"], cwd=work, stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "log.txt"), "rb") as f:
        listed = f.read().count(b"\r\n") - 2  # header and blank line
    if listed != count:
        raise SystemExit("log.txt lists %d files, expected %d" % (listed, count))
    files = int(output_of([PYTHON, os.path.join(HERE, "pycdlib_walk.py"),
                           os.path.join(work, "scan.iso")]))
    if files != count:
        raise SystemExit("pycdlib walks %d files, expected %d" % (files, count))
    os.remove(os.path.join(work, "scan.iso"))
    return {"count": count, "stats": stats}


def out_of_area(program, work, count, runs):
    """An image of `count` directories, each holding one small file, all of
    them placed after the files' data, and an empty host tree: discgraft
    natively and under Wine."""
    import isowriter
    groups = []
    per_group = 200
    for g in range((count + per_group - 1) // per_group):
        folders = [isowriter.Dir("D%05d" % (g * per_group + d),
                                 [isowriter.File("F.BIN", bytes([d & 0xFF]) * 100)],
                                 placement="after_data")
                   for d in range(min(per_group, count - g * per_group))]
        groups.append(isowriter.Dir("G%03d" % g, folders, placement="after_data"))
    image = isowriter.Image(isowriter.Dir("", groups))
    image.layout().write(os.path.join(work, "late.iso"))
    os.makedirs(os.path.join(work, "empty"), exist_ok=True)
    commands = [
        ("discgraft", "%s late.iso empty </dev/null >/dev/null" % program),
        ("discgraft.exe under Wine", "%s late.iso empty </dev/null >/dev/null"
         % wine_command(WINDOWS_RUN)),
    ]
    stats = hyperfine(work, "late", commands, runs)
    for args in ([program], ["wine", WINDOWS_RUN]):
        subprocess.run(args + ["late.iso", "empty"], cwd=work, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       env=wine_environment(wine_prefix_of(WINDOWS)))
        with open(os.path.join(work, "log.txt"), "rb") as f:
            listed = f.read().count(b"\r\n") - 2  # header and blank line
        if listed != count:
            raise SystemExit("log.txt lists %d files, expected %d" % (listed, count))
    os.remove(os.path.join(work, "late.iso"))
    return {"count": count, "stats": stats}


def peak_rss(program, work, image, host):
    # Both sizes on the read and write path, through the chunk buffer: by
    # default a long file has some chunks read and written (the copy times
    # both ways) and a short one none, and the buffer's 1 MiB would show as
    # a difference of the paths, not of the sizes.
    result = subprocess.run(["/usr/bin/time", "-v", program, image, host], cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True,
                            env=dict(os.environ, DISCGRAFT_NO_KERNEL_COPY="1"))
    for line in result.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    raise SystemExit("GNU time gave no peak resident set size")


def memory(program, work, big, small, runs):
    source = os.path.join(work, "source")
    os.makedirs(source)
    with open(os.path.join(source, "LARGE.BIN"), "wb") as f:
        f.truncate(big)  # the image's old contents do not matter
    with open(os.path.join(source, "SMALL.BIN"), "wb") as f:
        f.truncate(small)
    make_image(source, os.path.join(work, "memory.iso"))
    shutil.rmtree(source)
    trees = {"large": ("hostlarge", "large.bin", big), "small": ("hostsmall", "small.bin", small)}
    for tree, name, size in trees.values():
        os.makedirs(os.path.join(work, tree))
        write_data(os.path.join(work, tree, name), size, 3)
    samples = {"large": [], "small": []}
    for _ in range(runs):  # alternating, so that both see the same machine
        for key in ("small", "large"):
            samples[key].append(peak_rss(program, work, "memory.iso", trees[key][0]))
            check_replaced(work, 1)
    os.remove(os.path.join(work, "memory.iso"))
    for tree, _, _ in trees.values():
        shutil.rmtree(os.path.join(work, tree))
    return {"big": big, "small": small, "samples": samples}


# ---- the report ------------------------------------------------------------

def size_text(size):
    if size >= 1 << 30:
        return "%g GiB" % (size / (1 << 30))
    return "%g MiB" % (size / MIB)


def report(info, results, quick):
    lines = ["# Benchmark results", "",
             "Written by `make bench` (bench/run.py); every table comes from the same run.", ""]
    if quick:
        lines += ["**Quick run with reduced sizes: not the reference figures.**", ""]
    lines += ["| Machine | |", "|---|---|"]
    lines += ["| %s | %s |" % pair for pair in info]
    lines += ["",
              "Timings: hyperfine in %d rounds, each running every command in turn (one "
              "warm-up run per command in the first round, then each round its share of the "
              "timed runs; the copies of 1 and 7 one run per command and round), all on "
              "one processor (%s). Before every run `%s`: no run pays for the write-back "
              "of the one before, nor for replacing the log.txt of the one before (on a "
              "file system mounted with `discard`, truncating it waits for the discard of its "
              "blocks). Every command finds its files in the page cache (warm runs for all). "
              "Median, mean ± standard deviation, fastest and slowest run." % (
                  ROUNDS, "taskset -c %d" % CPU if CPU is not None else "not pinned", PREPARE), ""]
    header = "| Command | Median | Mean ± σ | Min | Max | Runs |"
    rule = "|---|---|---|---|---|---|"

    for key in ("copy256", "copy1024"):
        if key not in results:
            continue
        r = results[key]
        s = r["stats"]
        ratio = paired(s["discgraft"], s["dd"])
        plain = paired(s["discgraft, read and write"], s["dd"])
        lines += ["## 1. Copy throughput, %s" % size_text(r["size"]), "",
                  "One %s host file written over BIG.BIN of a genisoimage image "
                  "(-sysid PLAYSTATION; the data at byte %d), by discgraft (1 MiB chunks: "
                  "the kernel's in-file copy, `copy_file_range`, where its first chunks lead "
                  "pread and pwrite by a tenth, else pread and pwrite), by discgraft with "
                  "`DISCGRAFT_NO_KERNEL_COPY=1` (pread and pwrite through one 1 MiB buffer), by "
                  "`dd conv=notrunc bs=1M` at the same offset, and by pycdlib's "
                  "`modify_file_in_place`. %s" % (size_text(r["size"]), r["offset"], PAIRED),
                  "", header + " × dd | × dd, paired | MiB/s |", rule + "---|---|---|"]
        for label in ("discgraft", "discgraft, read and write", "dd", "pycdlib",
                      "discgraft.exe under Wine", COPIER_LABEL):
            if label not in s:
                continue
            row = timing_row(label, s[label], s["dd"], pairs=True)
            lines.append(row + " %.0f |" % (r["size"] / MIB / s[label]["median"]))
        lines += ["", "Targets: discgraft at most 0.85 × dd, on the read and write path at most "
                  "1.02 × dd. Measured (paired): %.3f × dd: %s; %.3f × dd: %s." % (
                      ratio, verdict(ratio <= 0.85, "1 (%s)" % size_text(r["size"])),
                      plain, verdict(plain <= 1.02, "1 read and write (%s)" %
                                     size_text(r["size"]))), ""]
        if "discgraft.exe under Wine" in s:
            wine = paired(s["discgraft.exe under Wine"], s[COPIER_LABEL])
            lines += ["The Windows program (%s, stripped as `make dist` ships it) under Wine copies through its 1 MiB buffer "
                      "(ReadFile and WriteFile): %.2f × dd. Against the plain copier of "
                      "bench/wine_copier.c (ReadFile and WriteFile of 1 MiB, built by the "
                      "bench with mingw-w64) under the same Wine, start-up included, target "
                      "at most 1.2 ×. Measured (paired): %.3f ×: %s." % (
                          WINDOWS, s["discgraft.exe under Wine"]["median"] / s["dd"]["median"],
                          wine, verdict(wine <= 1.2, "1 under Wine")), ""]

    if "states" in results:
        r = results["states"]
        lines += ["## 7. Copy in two page-cache states, %s" % size_text(r["size"]), "",
                  "The host file written over BIG.BIN of a genisoimage image (the data at byte "
                  "%d), once after it was written in one write (the page cache holds it in "
                  "large folios), once after it was written in 4 KiB pieces. discgraft times "
                  "its first chunk through the kernel's copy (in four pieces) and the next ten "
                  "through pread and pwrite, and copies the rest by the kernel's copy only where it led by a tenth; "
                  "`DISCGRAFT_NO_KERNEL_COPY=1` keeps it "
                  "to pread and pwrite; dd as in 1. %s" % (r["offset"], PAIRED), ""]
        for state, _ in CACHE_STATES:
            s = r["states"][state]
            ratio = paired(s["discgraft"], s["dd"])
            lines += ["Host file written in %s:" % state, "",
                      header + " × dd | × dd, paired |", rule + "---|---|"]
            for label in ("discgraft", "discgraft, read and write", "dd"):
                lines.append(timing_row(label, s[label], s["dd"], pairs=True))
            lines += ["", "Target: discgraft at most 1.0 × dd. Measured (paired): %.3f × dd: %s." % (
                ratio, verdict(ratio <= 1.0, "7 (%s)" % state)), ""]

    if "raw" in results:
        r = results["raw"]
        s = r["stats"]
        ratio = paired(s["discgraft"], s["dd"])
        lines += ["## 5. Raw image", "",
                  "One %s host file written over BIG.BIN of a Mode 2 raw image "
                  "(tests/rawimage.py of a genisoimage image): discgraft reads each run of "
                  "sectors, puts the user bytes in, regenerates EDC and ECC and writes the "
                  "sectors back; dd writes the same %d raw bytes at the same offset (%d) of a "
                  "copy of the image. Not pinned to one processor: discgraft regenerates the "
                  "sectors of a run on up to twelve threads. %s" % (
                      size_text(r["size"]), r["bytes"], r["offset"], PAIRED), "",
                  header + " × dd | × dd, paired |", rule + "---|---|"]
        for label in ("discgraft", "dd"):
            lines.append(timing_row(label, s[label], s["dd"], pairs=True))
        lines += ["", "Target: discgraft at most 1.5 × dd. Measured (paired): %.3f × dd: %s." % (
            ratio, verdict(ratio <= 1.5, "5")), ""]

    if "many" in results:
        r = results["many"]
        s = r["stats"]
        counts = r["counts"]
        lines += ["## 2. Many files", "",
                  "genisoimage images of small files (200 to 2000 bytes, %d to a folder, "
                  "%d folders to a group folder), each with a host tree that replaces every "
                  "file (names in lower case)." % (FILES_PER_FOLDER, FOLDERS_PER_GROUP), "",
                  header + " µs per file | × previous |", rule + "---|---|"]
        previous = None
        for count in counts:
            st = s["%d files" % count]
            growth = "" if previous is None else "%.2f" % (st["median"] / previous["median"])
            lines.append(timing_row("%d files" % count, st) +
                         " %.1f | %s |" % (st["median"] / count * 1e6, growth))
            previous = st
        ratio = s["%d files" % counts[2]]["median"] / s["%d files" % counts[1]]["median"]
        lines += ["", "Target: %d files at most 2.1 × %d files. Measured: %.2f ×: %s." % (
            counts[2], counts[1], ratio, verdict(ratio <= 2.1, "2")), ""]

    if "scan" in results:
        r = results["scan"]
        s = r["stats"]
        against = s["discgraft"]["median"] / s["isoinfo -l"]["median"]
        lines += ["## 3. Catalogue scan", "",
                  "A genisoimage image of %d small files (as above) and an empty host tree: "
                  "discgraft validates, catalogues and writes log.txt; `isoinfo -l` lists "
                  "every directory; pycdlib opens the image (reading every directory "
                  "record) and walks it." % r["count"], "",
                  header + " × discgraft |", rule + "---|"]
        for label in ("discgraft", "discgraft -u", "discgraft --map", "isoinfo -l", "pycdlib"):
            if label in s:
                lines.append(timing_row(label, s[label], s["discgraft"]))
        if "discgraft -u" in s:
            lines += ["", "The sector map: `-u` with the empty host tree walks the Joliet trees "
                      "too and makes the map of every claim (%.1f ms more than the plain scan); "
                      "`--map map.svg` makes it and draws it (%.1f ms more). No target." % (
                          (s["discgraft -u"]["median"] - s["discgraft"]["median"]) * 1e3,
                          (s["discgraft --map"]["median"] - s["discgraft"]["median"]) * 1e3)]
        lines += ["", "Target: discgraft at most 0.75 × `isoinfo -l`. Measured: %.2f ×: %s." % (
            against, verdict(against <= 0.75, "3")), ""]

    if "memory" in results:
        r = results["memory"]
        small = r["samples"]["small"]
        large = r["samples"]["large"]
        difference = statistics.median(large) - statistics.median(small)
        worst = max(large) - min(small)
        lines += ["## 4. Memory", "",
                  "Peak resident set size (GNU time, `/usr/bin/time -v`) of a run that inserts "
                  "one host file into a genisoimage image holding a %s and a %s file, both on "
                  "the read and write path (`DISCGRAFT_NO_KERNEL_COPY=1`: the chunk buffer in "
                  "use for both sizes); %d runs each, alternating." % (size_text(r["big"]), size_text(r["small"]), len(small)),
                  "", "| Host file | Median | Min | Max | Samples (KiB) |", "|---|---|---|---|---|"]
        for label, values in ((size_text(r["small"]), small), (size_text(r["big"]), large)):
            lines.append("| %s | %d KiB | %d KiB | %d KiB | %s |" % (
                label, statistics.median(values), min(values), max(values),
                " ".join(str(v) for v in values)))
        lines += ["", "Target: within 1 MiB (1024 KiB). Measured: %+d KiB between the medians, "
                  "%+d KiB between the largest and the smallest sample: %s." % (
                      difference, worst, verdict(abs(difference) <= 1024 and worst <= 1024, "4")), ""]
    if "late" in results:
        r = results["late"]
        s = r["stats"]
        ratio = s["discgraft.exe under Wine"]["median"] / s["discgraft"]["median"]
        lines += ["## 6. Directories outside the directory area, under Wine", "",
                  "An image (tests/isowriter.py) of %d directories of one 100-byte file each, "
                  "200 to a group directory, every one of them placed after the files' data, "
                  "and an empty host tree: discgraft and the Windows program (%s) under Wine "
                  "validate, catalogue and write log.txt. A wineserver runs through all the "
                  "runs (tools/wine-session.sh)." % (r["count"], WINDOWS), "",
                  header + " × native |", rule + "---|"]
        for label in ("discgraft", "discgraft.exe under Wine"):
            lines.append(timing_row(label, s[label], s["discgraft"]))
        lines += ["", "Target: under Wine at most 3 × the native time. Measured: %.2f ×: %s." % (
            ratio, verdict(ratio <= 3, "6")), ""]
    elif WINE_NOTE:
        lines += ["## 6. The Windows program under Wine", "", "Not run: %s." % WINE_NOTE, ""]
    if "patch" in results:
        r = results["patch"]
        s = r["stats"]
        pair = s["discgraft, then xdelta3 -e"]["median"]
        worst = max(s["discgraft --patch p.xdelta"]["median"], s["discgraft --patch p.ppf"]["median"])
        lines += ["## 8. Patch and checksums", "",
                  "The patch of a %s host file written over BIG.BIN of a genisoimage image: "
                  "discgraft alone, with `--patch` (VCDIFF, then PPF 3.0: the old bytes kept "
                  "aside as they are overwritten, one read of the image after the writes for the "
                  "patch and the original's checksums), and the plain run followed by "
                  "`xdelta3 -e -s original.iso patch.iso`. Patches: VCDIFF %d bytes, PPF %d "
                  "bytes, xdelta3's %d bytes (it compresses). Not pinned." % (
                      size_text(r["size"]), r["sizes"]["p.xdelta"], r["sizes"]["p.ppf"],
                      r["sizes"]["x.xdelta"]), "",
                  header + " × discgraft |", rule + "---|"]
        for label in ("discgraft", "discgraft --patch p.xdelta", "discgraft --patch p.ppf",
                      "discgraft, then xdelta3 -e"):
            lines.append(timing_row(label, s[label], s["discgraft"]))
        lines += ["", "Target: with `--patch` at most the plain run and xdelta3. Measured: %.2f × "
                  "that pair: %s." % (worst / pair, verdict(worst <= pair, "8 patch")), ""]
    if "hash" in results:
        r = results["hash"]
        s = r["stats"]
        both = s["md5sum"]["median"] + s["sha1sum"]["median"]
        ours = s["discgraft --hash"]["median"]
        lines += ["### Checksums of a %d-byte image" % r["size"], "",
                  "A sparse image (a small genisoimage image and a hole up to %d bytes); each "
                  "run replaces A.BIN with other bytes than the run before. `--hash` reads the "
                  "image once after the writes and works out CRC-32, MD5 and SHA-1 of the image "
                  "as it was and as it is, on threads, while the next 8 MiB are read. Not "
                  "pinned." % r["size"], "",
                  header + " × md5sum |", rule + "---|"]
        for label in ("discgraft", "discgraft --hash", "md5sum", "sha1sum", "crc32"):
            if label in s:
                lines.append(timing_row(label, s[label], s["md5sum"]))
        lines += ["", "Target: `--hash` at most md5sum and sha1sum of one image (%s). Measured: "
                  "%.2f × that: %s." % (seconds(both), ours / both,
                                        verdict(ours <= both, "8 hash")), ""]
    if MISSED:
        lines += ["## Missed targets", "",
                  "Missed here: %s. bench/ANALYSIS.md holds the profile of each missed target "
                  "(the measured cause, with the figures of a patched build)." % ", ".join(MISSED),
                  ""]
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"))
    parser.add_argument("--work-base", default="/tmp")
    parser.add_argument("--keep", action="store_true", help="keep the work files")
    parser.add_argument("--quick", action="store_true", help="small sizes, few runs")
    parser.add_argument("--only", default="1,2,3,4,5,6,7,8")
    parser.add_argument("--windows-program", default=None,
                        help="the Windows program, run under Wine")
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)),
                        help="the processor of the timed runs (-1: any)")
    args = parser.parse_args(argv)
    global CPU
    CPU = args.cpu if args.cpu >= 0 else None
    program = os.path.abspath(args.program)
    chosen = set(args.only.split(","))
    quick = args.quick
    global WINDOWS, WINDOWS_RUN, WINE_NOTE
    if args.windows_program is None:
        WINE_NOTE = "no Windows program given (--windows-program)"
    elif shutil.which("wine") is None:
        WINE_NOTE = "Wine is not installed"
    elif not os.path.exists(args.windows_program):
        WINE_NOTE = "%s is not built (make win32)" % args.windows_program
    else:
        WINDOWS = os.path.abspath(args.windows_program)
    work = tempfile.mkdtemp(prefix="discgraft-bench.", dir=args.work_base)
    results = {}
    global COPIER
    if WINDOWS is not None:
        COPIER = build_copier(work)
        WINDOWS_RUN = stripped_copy(WINDOWS, work)
        wine_session(WINDOWS, "start")
    try:
        info = machine(program, work)
        if "1" in chosen:
            for size in ((16, 32) if quick else (256, 1024)):
                print("== 1. copy throughput, %d MiB" % size, flush=True)
                results["copy%d" % (1024 if size == 32 else 256 if size == 16 else size)] = \
                    copy_throughput(program, work, size * MIB, 3 if quick else 15)
        if "7" in chosen:
            print("== 7. the copy in two page-cache states", flush=True)
            results["states"] = cache_states(program, work, (16 if quick else 256) * MIB,
                                             3 if quick else 30)
        if "2" in chosen:
            print("== 2. many files", flush=True)
            counts = [1000, 2000, 4000] if quick else [10000, 20000, 40000]
            results["many"] = many_files(program, work, counts, 3 if quick else 7)
        if "3" in chosen:
            print("== 3. catalogue scan", flush=True)
            results["scan"] = catalogue_scan(program, work, 5000 if quick else 50000,
                                             3 if quick else 15)
        if "4" in chosen:
            print("== 4. memory", flush=True)
            results["memory"] = memory(program, work, (64 if quick else 1024) * MIB, MIB,
                                       3 if quick else 5)
        if "5" in chosen:
            print("== 5. raw image", flush=True)
            results["raw"] = raw_copy(program, work, (16 if quick else 256) * MIB,
                                      3 if quick else 30)
        if "8" in chosen:
            print("== 8. patch and checksums", flush=True)
            results["patch"] = patch_cost(program, work, (32 if quick else 1024) * MIB,
                                          3 if quick else 5)
            results["hash"] = hash_cost(program, work, 200 * MIB if quick else 4700000000,
                                        3 if quick else 5)
        if "6" in chosen and WINDOWS is not None:
            print("== 6. directories outside the directory area, under Wine", flush=True)
            results["late"] = out_of_area(program, work, 4000 if quick else 40000,
                                          3 if quick else 10)
    finally:
        if WINDOWS is not None:
            wine_session(WINDOWS, "stop")
        if args.keep:
            print("work files kept in", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    text = report(info, results, quick)
    with open(args.results, "w") as f:
        f.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
