#!/usr/bin/python3
"""The comparison of the copy benchmark: pycdlib's in-place replacement of
one image file.
    pycdlib_replace.py IMAGE ISO_PATH HOST_FILE
"""

import os
import sys

import pycdlib


def main(image_path, iso_path, host_path):
    iso = pycdlib.PyCdlib()
    with open(image_path, "r+b") as image, open(host_path, "rb") as host:
        iso.open_fp(image)
        iso.modify_file_in_place(host, os.path.getsize(host_path), iso_path)
        iso.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
