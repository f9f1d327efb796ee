#!/usr/bin/python3
"""Turns a 2048-byte ISO 9660 image into a raw CD image of 2352-byte sectors,
Mode 1 or Mode 2 Form 1, with its cue sheet, for the tests.

Each sector n gets the sync pattern, the address of n + 150 (the two-second
lead-in) as minutes, seconds and frames in BCD, the mode byte, in Mode 2 the
subheader twice, the 2048 user bytes, the EDC (CRC-32, reflected polynomial
0xD8018001, from 0) and the ECC: the P and Q parity of ECMA-130 Annex A, a
Reed-Solomon product code over GF(2^8) with the polynomial 0x11D.

Standard library only. As a command:
    rawimage.py [--mode 1|2] [--end-of-record N,N,...] INPUT.iso OUTPUT.bin [OUTPUT.cue]
The cue sheet defaults to OUTPUT.bin with the extension .cue. In Mode 2 the
subheader's submode is 0x08 (data), or 0x89 (end of record, data, end of
file) on the sectors given to --end-of-record.
"""

import argparse
import os
import sys

USER = 2048
RAW = 2352
LEAD_IN = 150
SYNC = b"\x00" + b"\xff" * 10 + b"\x00"

SUBMODE_DATA = 0x08
SUBMODE_END_OF_RECORD = 0x89

# GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1: powers of alpha (2) and logarithms.
EXP = [0] * 512
LOG = [0] * 256
_x = 1
for _i in range(255):
    EXP[_i] = _x
    LOG[_x] = _i
    _x <<= 1
    if _x & 0x100:
        _x ^= 0x11D
for _i in range(255, 512):
    EXP[_i] = EXP[_i - 255]


def gf_mul(a, b):
    if a == 0 or b == 0:
        return 0
    return EXP[LOG[a] + LOG[b]]


def gf_div(a, b):
    if a == 0:
        return 0
    return EXP[(LOG[a] - LOG[b]) % 255]


# bytes.translate tables: every byte multiplied by alpha^k, and divided by
# 1 + alpha.
TIMES_ALPHA = [bytes(gf_mul(v, EXP[k]) for v in range(256)) for k in range(45)]
OVER_1_PLUS_ALPHA = bytes(gf_div(v, 3) for v in range(256))


def xor_bytes(a, b):
    return (int.from_bytes(a, "little") ^ int.from_bytes(b, "little")).to_bytes(len(a), "little")


def parity(vectors):
    """The two parity vectors of codewords laid side by side: vectors[i]
    holds symbol i of every codeword. A codeword of n symbols, its last two
    the parity p0 and p1, has sum s(i) = 0 and sum alpha^(n-1-i) s(i) = 0."""
    n = len(vectors) + 2
    width = len(vectors[0])
    total = bytes(width)
    weighted = bytes(width)
    for i, v in enumerate(vectors):
        total = xor_bytes(total, v)
        weighted = xor_bytes(weighted, v.translate(TIMES_ALPHA[n - 1 - i]))
    # total + p0 + p1 = 0 and weighted + alpha p0 + p1 = 0.
    p0 = xor_bytes(total, weighted).translate(OVER_1_PLUS_ALPHA)
    p1 = xor_bytes(total, p0)
    return p0, p1


def ecc_p(body):
    """P parity (172 bytes) of bytes 12-2075 of a sector (body: 2064 bytes).
    Byte column c (0-85) of row r (0-23) is body[86 r + c]."""
    rows = [body[86 * r:86 * (r + 1)] for r in range(24)]
    p0, p1 = parity(rows)
    return p0 + p1


def ecc_q(body):
    """Q parity (104 bytes) of bytes 12-2247 (body: 2236 bytes, 1118 words).
    Diagonal d (0-25) takes the words 43 d + 44 k mod 1118, k = 0-42; each
    byte of a word is its own codeword, so 52 codewords."""
    words = memoryview(body).cast("H") if sys.byteorder == "little" else None
    vectors = []
    for k in range(43):
        if words is not None:
            column = words[k::43].tobytes()  # the words of column k, rows 0-25
        else:
            column = b"".join(body[2 * w:2 * w + 2] for w in range(k, 1118, 43))
        turn = 2 * (k % 26)  # diagonal d meets column k in row d + k
        vectors.append(column[turn:] + column[:turn])
    q0, q1 = parity(vectors)
    return q0 + q1


EDC_TABLE = []
for _i in range(256):
    _c = _i
    for _ in range(8):
        _c = (_c >> 1) ^ 0xD8018001 if _c & 1 else _c >> 1
    EDC_TABLE.append(_c)


def edc(data):
    crc = 0
    for b in data:
        crc = EDC_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc


def bcd(value):
    return (value // 10) << 4 | value % 10


def address(sector):
    n = sector + LEAD_IN
    return bytes([bcd(n // (75 * 60)), bcd(n // 75 % 60), bcd(n % 75)])


def with_ecc(sector, zero_header):
    """The sector (2076 bytes up to the ECC) completed by its P and Q parity,
    computed with the header as zeros when zero_header."""
    body = bytearray(sector[12:2076])
    if zero_header:
        body[0:4] = bytes(4)
    body += ecc_p(bytes(body))
    body += ecc_q(bytes(body))
    return bytes(sector[:16]) + bytes(body[4:])


def mode1_sector(sector, user):
    head = SYNC + address(sector) + b"\x01" + user
    return with_ecc(head + edc(head).to_bytes(4, "little") + bytes(8), False)


def mode2_sector(sector, user, submode):
    subheader = bytes([0, 0, submode, 0]) * 2
    head = SYNC + address(sector) + b"\x02" + subheader + user
    return with_ecc(head + edc(head[16:]).to_bytes(4, "little"), True)


def convert(iso, mode, end_of_record=()):
    """The raw image of the 2048-byte sectors of iso (bytes; a partial last
    sector is padded with zeros)."""
    if mode not in (1, 2):
        raise ValueError("mode must be 1 or 2")
    ends = set(end_of_record)
    out = []
    for n in range((len(iso) + USER - 1) // USER):
        user = iso[n * USER:(n + 1) * USER].ljust(USER, b"\x00")
        if mode == 1:
            out.append(mode1_sector(n, user))
        else:
            submode = SUBMODE_END_OF_RECORD if n in ends else SUBMODE_DATA
            out.append(mode2_sector(n, user, submode))
    return b"".join(out)


def cue_sheet(bin_name, mode):
    return ('FILE "%s" BINARY\r\n  TRACK 01 MODE%d/2352\r\n    INDEX 01 00:00:00\r\n'
            % (bin_name, mode))


def write_image(iso_path, bin_path, cue_path=None, mode=2, end_of_record=()):
    with open(iso_path, "rb") as f:
        iso = f.read()
    if cue_path is None:
        cue_path = os.path.splitext(bin_path)[0] + ".cue"
    with open(bin_path, "wb") as f:
        f.write(convert(iso, mode, end_of_record))
    with open(cue_path, "wb") as f:
        f.write(cue_sheet(os.path.basename(bin_path), mode).encode())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mode", type=int, choices=(1, 2), default=2)
    parser.add_argument("--end-of-record", default="",
                        help="Mode 2: the sectors whose submode is 0x89, comma-separated")
    parser.add_argument("iso")
    parser.add_argument("bin")
    parser.add_argument("cue", nargs="?")
    args = parser.parse_args()
    ends = [int(n) for n in args.end_of_record.split(",") if n.strip()]
    write_image(args.iso, args.bin, args.cue, args.mode, ends)


if __name__ == "__main__":
    main()
