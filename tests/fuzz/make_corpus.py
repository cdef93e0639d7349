#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_datafile: a few tiny datafiles, sound and broken."""
import os
import re
import struct
import sys

# The signature as src/formats/datafile_format.h defines it.
HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "formats", "datafile_format.h")
with open(HEADER) as f:
    SIGNATURE = re.search(r'kDatafileSignature\[\] = "([^"]*)"', f.read()).group(1).encode()
assert len(SIGNATURE) == 40


def datafile(chunks, count=None, signature=SIGNATURE):
    n = len(chunks) if count is None else count
    head = signature + bytes([n]) + b"".join(struct.pack("<H", len(c)) for c in chunks)
    return head + b"".join(chunks)


def runs(pixels, colour):
    out = bytearray()
    while pixels:
        n = min(pixels, 63)
        out += bytes([0xC0 | n, colour])
        pixels -= n
    return bytes(out)


def palette():
    return bytes((i * 7) & 0xFF for i in range(767))


def picture():
    # Bands of runs, the last run covering the last two pixels.
    stream = b"".join(runs(320 * 20, 0x10 + band * 9) for band in range(10))
    return b"\x00" + stream + palette()


def frame():
    rows = b"".join(runs(150, 0xC0 + r % 64) + runs(10, 0) for r in range(150))
    return rows + palette()


def voice():
    samples = bytes(128 + (i % 16) for i in range(64))
    return bytes([1]) + struct.pack("<I", len(samples) + 2)[:3] + bytes([156, 0]) + samples + b"\x00"


def main(out):
    os.makedirs(out, exist_ok=True)
    seeds = {
        "empty.dat": datafile([]),
        "three-kinds.dat": datafile([picture(), frame(), voice()]),
        "singles.dat": datafile([b"\x00" + bytes([5, 0xC3, 7, 0xBF, 0xC0, 0x2A, 0xC1, 0]) + palette()]),
        "short-chunks.dat": datafile([b"", b"\xC5", bytes(766), bytes(767), bytes(768)]),
        "cut-short.dat": datafile([voice(), frame()])[:-100],
        "count-201.dat": datafile([], count=201) + bytes(402),
        "bad-signature.dat": datafile([voice()], signature=SIGNATURE.lower()),
        "fortieth-byte.dat": datafile([voice()], signature=SIGNATURE[:39] + b"!"),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "fuzz_datafile"))
