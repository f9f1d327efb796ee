#!/usr/bin/python3
"""Packs a release: `make dist` calls it with the two programs it built.

    dist.py --native PROGRAM --windows EXE --out DIR

DIR/discgraft-VERSION-win32.zip holds discgraft.exe, stripped, and README.txt,
LICENSE.txt and CHANGELOG.txt, as Notepad reads them (UTF-8 with a byte order
mark, CR LF line ends). DIR/discgraft-VERSION-linux-ARCH.tar.gz holds one
folder with the native program, stripped, its manual page, README.md, LICENSE
and CHANGELOG.md.

The archives are reproducible: the members come in a fixed order, with fixed
owners and modes, and all bear one time, SOURCE_DATE_EPOCH when it is set,
else midnight (UTC) of the changelog's top entry. The same programs and texts
give the same bytes.
"""

import argparse
import calendar
import gzip
import io
import os
import platform
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import project  # noqa: E402

REPO = project.REPO


def fail(sentence):
    print("Error: " + sentence, file=sys.stderr)
    sys.exit(1)


def release_time(date):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return int(epoch)
    return calendar.timegm(time.strptime(date, "%Y-%m-%d"))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def stripped(program, strip, when):
    """The program's bytes without its symbols and debugging sections. The
    PE writer stamps the header with SOURCE_DATE_EPOCH, else with the clock."""
    with tempfile.TemporaryDirectory(prefix="discgraft-dist-") as folder:
        copy = os.path.join(folder, os.path.basename(program))
        shutil.copyfile(program, copy)
        subprocess.run([strip, "--strip-all", copy], check=True,
                       env=dict(os.environ, SOURCE_DATE_EPOCH=str(when)))
        return read(copy)


def for_notepad(text):
    """UTF-8 with a byte order mark and CR LF line ends."""
    lines = text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    return b"\xef\xbb\xbf" + lines


def write_zip(members, when):
    """members: (name, bytes, executable) in their order."""
    date_time = time.gmtime(when)[:6]
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data, executable in members:
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # the mode below is a Unix one
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)
    return buffer.getvalue()


def write_tarball(top, members, when):
    """A gzipped tar of the folder `top`; members: (name, bytes, executable)."""
    def entry(name, kind, mode, size=0):
        info = tarfile.TarInfo(name)
        info.type = kind
        info.mode = mode
        info.size = size
        info.mtime = when
        info.uid = info.gid = 0
        info.uname = info.gname = "root"
        return info

    tar_bytes = io.BytesIO()
    with tarfile.open(fileobj=tar_bytes, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        archive.addfile(entry(top, tarfile.DIRTYPE, 0o755))
        for name, data, executable in members:
            info = entry(top + "/" + name, tarfile.REGTYPE, 0o755 if executable else 0o644,
                         len(data))
            archive.addfile(info, io.BytesIO(data))
    packed = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=packed, compresslevel=9,
                       mtime=when) as gz:
        gz.write(tar_bytes.getvalue())
    return packed.getvalue()


def save(path, data):
    """Writes the archive beside its place, then moves it in."""
    partial = path + ".part"
    with open(partial, "wb") as f:
        f.write(data)
    os.replace(partial, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", required=True, help="the Linux program")
    parser.add_argument("--windows", required=True, help="discgraft.exe")
    parser.add_argument("--out", required=True, help="the folder of the archives")
    parser.add_argument("--strip", default="strip")
    parser.add_argument("--strip-win32", default="i686-w64-mingw32-strip")
    args = parser.parse_args()

    version = project.version()
    top_version, date = project.changelog_top()
    if top_version != version:
        fail(f"CHANGELOG.md's newest entry is {top_version}, but the project's version "
             f"(CMakeLists.txt) is {version}: add the entry of {version} first.")
    if project.manual_version() != version:
        fail(f"docs/discgraft.1 names version {project.manual_version()}, but the project's "
             f"version (CMakeLists.txt) is {version}.")
    when = release_time(date)

    texts = {name: read(os.path.join(REPO, name))
             for name in ("README.md", "LICENSE", "CHANGELOG.md")}
    os.makedirs(args.out, exist_ok=True)

    zip_path = os.path.join(args.out, f"discgraft-{version}-win32.zip")
    save(zip_path, write_zip([
        ("discgraft.exe", stripped(args.windows, args.strip_win32, when), True),
        ("README.txt", for_notepad(texts["README.md"]), False),
        ("LICENSE.txt", for_notepad(texts["LICENSE"]), False),
        ("CHANGELOG.txt", for_notepad(texts["CHANGELOG.md"]), False),
    ], when))

    top = f"discgraft-{version}-linux-{platform.machine()}"
    tar_path = os.path.join(args.out, top + ".tar.gz")
    save(tar_path, write_tarball(top, [
        ("discgraft", stripped(args.native, args.strip, when), True),
        ("discgraft.1", read(os.path.join(REPO, "docs", "discgraft.1")), False),
        ("README.md", texts["README.md"], False),
        ("LICENSE", texts["LICENSE"], False),
        ("CHANGELOG.md", texts["CHANGELOG.md"], False),
    ], when))

    for path in (zip_path, tar_path):
        print(path)


if __name__ == "__main__":
    main()
