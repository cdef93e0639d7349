#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/TARGET): a few
small inputs of each format, sound and broken. Inputs a long run found that
crashed a target are kept there too, under their own names; this script leaves
them alone. Run it again when a format changes."""
import base64
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")

# The signature as src/formats/datafile_format.h defines it.
with open(os.path.join(ROOT, "src", "formats", "datafile_format.h")) as f:
    SIGNATURE = re.search(r'kDatafileSignature\[\] = "([^"]*)"', f.read()).group(1).encode()
assert len(SIGNATURE) == 40


def datafile(chunks, count=None, signature=SIGNATURE):
    n = len(chunks) if count is None else count
    head = signature + bytes([n]) + b"".join(struct.pack("<H", len(c)) for c in chunks)
    return head + b"".join(chunks)


def with_work(data, byte):
    """The 40th byte, which the show does not compare, tells fuzz_datafile what
    to do with which chunk (see fuzz_datafile.cpp)."""
    return data[:39] + bytes([byte]) + data[40:]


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


def block(kind, body):
    return bytes([kind]) + struct.pack("<I", len(body))[:3] + body


def voice():
    samples = bytes(128 + (i % 16) for i in range(64))
    return block(1, bytes([156, 0]) + samples) + b"\x00"


def voice_kinds():
    """Every block type the driver plays: silence, marker, text, a repeat,
    extended parameters, sound data of the newer kind, continuation."""
    pcm = bytes(128 + (i % 32) for i in range(200))
    return (block(3, struct.pack("<HB", 99, 156)) + block(4, struct.pack("<H", 7)) + block(5, b"hi\x00")
            + block(6, struct.pack("<H", 2)) + block(1, bytes([156, 0]) + pcm) + block(7, b"")
            + block(8, struct.pack("<HBB", 65536 - 256000000 // (2 * 11025), 0, 1)) + block(1, bytes([0, 0]) + pcm)
            + block(9, struct.pack("<IBBH", 22050, 16, 1, 4) + bytes(4) + pcm) + block(2, pcm) + b"\x00")


def texts():
    """A texts chunk (src/formats/texts_format.h): eight captions (effect, line
    count, then row, length and characters of each line), then the credits
    (a 16-bit count, then length and characters of each line)."""
    out = bytearray()
    for scene in range(1, 9):
        effect = 3 if scene in (1, 4, 7) else 1 + scene % 2
        lines = [(0, b"HELLO" + b" " * 15)] if effect == 3 else [(2, b"SCENE %d" % scene), (1, b"    ")]
        out += bytes([effect, len(lines)])
        for row, text in lines:
            out += bytes([row, len(text)]) + text
    credits = [b"THE END", b"", b" " * 15]
    out += struct.pack("<H", len(credits))
    for text in credits:
        out += bytes([len(text)]) + text
    return bytes(out)


def driver():
    return bytes([0xEB, 0x09, 0x00]) + b"CT-VOICE" + bytes([0xFE, 0x38, 0x56, 0x0C])


def png(width, height, colour_type, rows, plte=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if plte:
        out += chunk(b"PLTE", plte)
    return out + chunk(b"IDAT", zlib.compress(b"".join(b"\x00" + r for r in rows))) + chunk(b"IEND", b"")


def wav(rate, channels, bits, frames):
    width = bits // 8
    data = bytes((i * 37) & 0xFF for i in range(frames * channels * width))
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * width, channels * width, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def midi(tracks, division=96, format=None):
    def vlq(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)
    fmt = (0 if len(tracks) == 1 else 1) if format is None else format
    out = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division)
    for events in tracks:
        body = b"".join(vlq(delta) + data for delta, data in events)
        out += b"MTrk" + struct.pack(">I", len(body)) + body
    return out


def read(*path):
    with open(os.path.join(ROOT, *path), "rb") as f:
        return f.read()


def seeds():
    big = bytes([0xC1, 0x20]) * 32000  # a 64000-byte chunk: the next one starts above 64 KB
    main = [picture(), picture(), picture(), picture(), voice(), voice(), voice(), bytes(588), bytes(768),
            picture(), voice(), texts()]
    return {
        "fuzz_datafile": {
            "empty.dat": datafile([]),
            "three-kinds.dat": with_work(datafile([picture(), frame(), voice()]), 0x10),
            "singles.dat": datafile([b"\x00" + bytes([5, 0xC3, 7, 0xBF, 0xC0, 0x2A, 0xC1, 0]) + palette()]),
            "short-chunks.dat": datafile([b"", b"\xC5", bytes(766), bytes(767), bytes(768)]),
            "cut-short.dat": datafile([voice(), frame()])[:-100],
            "count-201.dat": datafile([], count=201) + bytes(402),
            "bad-signature.dat": datafile([voice()], signature=SIGNATURE.lower()),
            "fortieth-byte.dat": datafile([voice()], signature=SIGNATURE[:39] + b"!"),
            "above-64k.dat": with_work(datafile([big, frame(), voice_kinds()]), 0x02 | (1 << 3)),
            "voice-kinds.dat": with_work(datafile([voice_kinds()]), 0x04),
            "main.dat": with_work(datafile(main), 0x04 | (4 << 3)),
            "texts.dat": with_work(datafile(main), 0x06),
            "animation.dat": with_work(datafile([frame()] * 30 + [voice()]), 0x02 | (29 << 3)),
        },
        "fuzz_datafile_check": {
            "main.dat": datafile(main),
            "animation.dat": with_work(datafile([frame()] * 30 + [voice()]), 2),
            "three-kinds.dat": datafile([picture(), frame(), voice()]),
            "cut-short.dat": datafile([voice(), frame()])[:-100],
        },
        "fuzz_voice_stream": {
            # The first byte picks calls made while the stream plays.
            "sound.voc": b"\x00" + voice(),
            "kinds.voc": b"\x05" + voice_kinds(),
            "endless-repeat.voc": b"\xff" + block(6, struct.pack("<H", 0xFFFF)) + block(1, bytes([156, 0]) + bytes(50))
            + block(7, b"") + b"\x00",
        },
        "fuzz_driver_file": {
            "CT-VOICE.DRV": driver(),
            "no-signature.drv": b"\xeb\x09\x00CT-VOICX" + bytes(4),
            "short.drv": driver()[:6],
            "foreign.drv": bytes([0xEB, 0x09, 0x00]) + b"CT-VOICE" + bytes([0x90] * 20),
        },
        "fuzz_config": {
            "defaults.cfg": bytes([0x0A, 0x00, 0x01, 0x20, 0x02, 0x07, 0x00]),
            "music-two.cfg": bytes([0x05, 0x00, 0x02, 0x40, 0x02, 0x0A, 0x00, 0x99]),
            "short.cfg": bytes([0x0A, 0x00, 0x01]),
        },
        "fuzz_blaster": {
            "published": b"A220 I5 D1 H5 P330 T6",
            "irq-10": b"A240 I10 D3",
            "bad-port": b"A200 I5",
            "short": b"A2",
        },
        "fuzz_number_entry": {
            "ten": b"10", "negative": b"-1", "hex": b"$7FFFFFFF", "words": b"  +20 and more", "not": b"abc",
            "min": b"-$80000000",
        },
        "fuzz_key_script": {
            "typed": b"Enter,Down,Down,Enter",
            "timed": b"@0.5:Esc,@10:Space,text:Hello 1,CtrlBreak",
            "keys": b"Up,Down,Left,Right,Backspace,Tab,KpEnter,Esc, ,a,Z,?",
        },
        "fuzz_options": {
            "headless": b"--headless\0--keys\0Enter,Up\0--cpu=286",
            "machine": b"--xms-kb\x0065535\0--sb\x00220,7,2.01\0--display=mono\0--vga-bus-mbps\x000.5",
            "outputs": b"--wav\0out.wav\0--frame-log=f.log\0--capture\0cap\0--max-seconds\x0012.5",
        },
        "fuzz_png": {
            "palette.png": png(4, 2, 3, [bytes([0, 1, 2, 3]), bytes([3, 2, 1, 0])], plte=bytes(range(12))),
            "rgb.png": png(2, 2, 2, [bytes(6), bytes([255] * 6)]),
            "grey-alpha.png": png(2, 1, 4, [bytes([10, 255, 200, 0])]),
            # 74 bytes whose sPLT chunk claims 1.9 GB (libpng allocated it).
            "splt-1.9-gb.png": base64.b64decode(
                "iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAMAAABIdo1RAAAADHNzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3NQTFRFAAECA2AADYI="),
        },
        "fuzz_midi": {
            "notes.mid": midi([[(0, b"\x90\x3c\x64"), (96, b"\x80\x3c\x00"), (0, b"\xff\x2f\x00")]]),
            # Tempo, running status, a program change, a system exclusive
            # message and a text event, in two tracks.
            "tracks.mid": midi([[(0, b"\xff\x51\x03\x07\xa1\x20"), (192, b"\xff\x51\x03\x03\xd0\x90"),
                                 (0, b"\xff\x2f\x00")],
                                [(0, b"\xc1\x21"), (0, b"\x91\x28\x64"), (48, b"\x2d\x64"),
                                 (0, b"\xf0\x03\x7e\x7f\xf7"), (0, b"\xff\x01\x02hi"), (48, b"\x81\x28\x00"),
                                 (96, b"\xff\x2f\x00")]]),
            "smpte.mid": midi([[(1000, b"\x99\x2a\x50"), (0, b"\xff\x2f\x00")]], division=0xE728),
            # The files that once aborted libsmf or read past its buffer.
            "empty-track.mid": b"MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\0\x64",
            "short-track.mid": b"MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x40\0\x90\x3c",
        },
        "fuzz_score": {name: read("content", "music", name) for name in ("loading.score", "scene2.score")},
        "fuzz_font_settings": {
            "font.txt": read("content", "font", "font.txt"),
            "short.txt": b"font DejaVuSans.ttf\ncapheight 20\nstop 1 0 0 40\nstop 31 63 63 63\nshadow 1\n",
        },
        "fuzz_sound_file": {
            "mono8.wav": wav(8000, 1, 8, 100),
            "stereo16.wav": wav(22050, 2, 16, 64),
        },
    }


def main(out):
    for target, files in seeds().items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus"))
