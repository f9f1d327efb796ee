"""Listings of an ISO 9660 image by independent readers (pycdlib, isoinfo),
for checking our writer and the program's log against them."""

import re
import subprocess

import pycdlib


def pycdlib_files(image):
    """[(directory identifiers, file identifier, extent, size)] of every file,
    depth first with each directory's records in the order pycdlib lists them
    (for images of mastering tools, the order they stand on the disc)."""
    iso = pycdlib.PyCdlib()
    iso.open(image)
    result = []

    def walk(path, dirs):
        for child in iso.list_children(iso_path=path):
            if child.is_dot() or child.is_dotdot():
                continue
            ident = child.file_identifier()
            if child.is_dir():
                walk(path.rstrip("/") + "/" + ident.decode(), dirs + (ident,))
            else:
                result.append((dirs, ident, child.extent_location(),
                               child.get_data_length()))

    try:
        walk("/", ())
    finally:
        iso.close()
    return result


def pycdlib_data(image, iso_path):
    iso = pycdlib.PyCdlib()
    iso.open(image)
    try:
        record = iso.get_record(iso_path=iso_path)
        with open(image, "rb") as f:
            f.seek(record.extent_location() * 2048)
            return f.read(record.get_data_length())
    finally:
        iso.close()


LISTING_HEADER = re.compile(r"^Directory listing of (/.*)$")
LISTING_ENTRY = re.compile(
    r"^(\S{10})\s+\d+\s+\d+\s+\d+\s+(\d+) \w{3}\s+\d+ \d{4} \[\s*(\d+) (\d\d)\]  (.*) $")


def isoinfo_files(image):
    """{(directory, file identifier): (extent, size)} from `isoinfo -l`."""
    out = subprocess.run(["isoinfo", "-l", "-i", image], check=True,
                         stdout=subprocess.PIPE).stdout.decode("latin-1")
    files = {}
    directory = None
    for line in out.splitlines():
        header = LISTING_HEADER.match(line)
        if header:
            directory = header.group(1)
            continue
        entry = LISTING_ENTRY.match(line)
        if entry and not entry.group(1).startswith("d"):
            files[(directory, entry.group(5))] = (int(entry.group(3)),
                                                  int(entry.group(2)))
    return files
