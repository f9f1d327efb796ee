#!/usr/bin/python3
"""The pycdlib side of the catalogue benchmark: opens the image (which reads
every directory record) and walks the tree, counting the files.
    pycdlib_walk.py IMAGE
"""

import sys

import pycdlib


def main(image_path):
    iso = pycdlib.PyCdlib()
    iso.open(image_path)
    count = sum(len(files) for _, _, files in iso.walk(iso_path="/"))
    iso.close()
    print(count)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
