#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz targets into fuzz/corpus/.

The files there named by a hash are what fuzzing grew from them, merged
with `-merge=1` so that each adds coverage.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(width, height, bits, extra=b""):
    pixels = bytes((i * 37 + 11) & 255 for i in range(width * height * bits // 8))
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(pixels), 0, 0, 54, 40, width, height, 1, bits,
                         0, len(pixels), 0, 0, 0, 0)
    return header + pixels + extra


def tga(width, height, bits):
    pixels = bytes((i * 13 + 5) & 255 for i in range(width * height * bits // 8))
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, bits, 0)
    return header + pixels + b"\0" * 8 + b"TRUEVISION-XFILE.\0"


def driver_case(arguments, file_bytes):
    return bytes([len(arguments)]) + b"".join(a.encode() + b"\0" for a in arguments) + file_bytes


def main():
    driver = {
        "bmp-mode-6": driver_case(["TERRAIN.BMP", "out.bmp", "6"], bmp(8, 8, 16)),
        "bmp-mode-2": driver_case(["t.bmp", "o.bmp", "2"], bmp(5, 3, 8)),
        "tga-mode-3": driver_case(["a.tga", "b.tga", "3"], tga(6, 7, 24)),
        "tga-mode-4": driver_case(["a.tga", "b.tga", "4"], tga(3, 5, 32)),
        "raw-mode-1": driver_case(["in.raw", "out.raw", "1", "0", "0", "24", "5", "3"], bytes(range(100))),
        "raw-mode-5": driver_case(["in.raw", "out.raw", "5", "4", "4", "16", "2", "1"], bytes(range(35))),
        "raw-mode-7": driver_case(["in.raw", "out.raw", "7", "3", "2", "8", "0", "0"], bytes(range(6))),
        "refused-size": driver_case(["in.raw", "out.raw", "2", "9999", "1", "8"], b"x" * 10),
        "help": driver_case(["only"], b""),
        "same-name": driver_case(["a.bmp", "A.BMP", "1"], bmp(2, 2, 8)),
        "both-names": driver_case(["x.bmp.tga", "y", "2", "4", "4", "8", "54", "0"], bmp(4, 4, 8)),
    }
    arguments = {
        "digits": b"3x\0" + bmp(4, 4, 8),
        "blank": b" 7\0" + tga(2, 2, 16),
        "sign": b"+2\0",
        "long": b"999999999999999999999999999999\0" + bmp(1, 1, 32)[:30],
        "negative": b"-2147483649\0",
    }
    # The same runs with a fault: a failure or a short transfer at a few
    # operations of each.
    faults = {}
    for name, data in driver.items():
        for fault in (1, 2, 3, 0x80 | 2, 0x80 | 4, 7):
            faults["%s-fault-%02x" % (name, fault)] = bytes([fault]) + data
    for folder, cases in (("driver", driver), ("arguments", arguments), ("faults", faults)):
        os.makedirs(os.path.join(HERE, "corpus", folder), exist_ok=True)
        for name, data in cases.items():
            with open(os.path.join(HERE, "corpus", folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
