#!/usr/bin/env python3
"""Makes the demo: DIR/sample.iso, a small PlayStation 2 image, and DIR/patch,
a host tree that replaces some of its files (some names in lower case, as
they often are on a PC)."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

from isowriter import Dir, File, Image  # noqa: E402

MIB = 1 << 20


def filled(size, text):
    """size bytes made of a repeated text, so that a hex dump shows it."""
    text = text.encode()
    return (text * (size // len(text) + 1))[:size]


def executable(size, text):
    return (b"\x7fELF\x01\x01\x01" + bytes(9) + filled(size - 16, text))


def main(argv):
    out = argv[1] if len(argv) > 1 else "demo"
    os.makedirs(out, exist_ok=True)
    cnf = b"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"
    image = Image(Dir("", [
        Dir("DATA", [
            File("MOVIE.PSS", filled(3 * MIB, "original movie ")),
            File("SOUND.BIN", filled(200000, "original sound ")),
            File("TEXT.BIN", filled(4000, "original text ")),
        ]),
        File("SLUS_123.45", executable(300000, "original program ")),
        File("SYSTEM.CNF", cnf),
    ]), volume_id="DISCGRAFT_DEMO", tail_sectors=150)
    image.layout().write(os.path.join(out, "sample.iso"))

    patch = os.path.join(out, "patch")
    replacements = {
        "system.cnf": cnf.replace(b"VER = 1.00", b"VER = 1.01"),
        "SLUS_123.45": executable(280000, "patched program "),
        "data/movie.pss": filled(3 * MIB, "patched movie "),
        "data/TEXT.BIN": filled(3000, "patched text "),
    }
    for name, data in replacements.items():
        path = os.path.join(patch, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
