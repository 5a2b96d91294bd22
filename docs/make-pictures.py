#!/usr/bin/env python3
"""Makes the README's pictures by running kestrix itself on a sample terrain.

    python3 docs/make-pictures.py [--kestrix build/release/kestrix]
        [--samples build/release/samples] [--out docs/pictures]

For each mode, docs/pictures/mode-N.png shows the sample heightmap before and
after, side by side, the way a terrain editor shows a .bmp: bottom row of the
file at the bottom. Heights are drawn with a colour ramp and hill shading.
The PNG files are written with Python's own zlib, so the script needs
nothing beyond Python 3 and produces the same bytes on every run: CI runs it
again and compares, so that a picture can never disagree with the program.
"""

import argparse
import pathlib
import struct
import subprocess
import sys
import tempfile
import zlib

PANEL = 128  # pixels of a picture's side; the 256-pixel sample is halved
GAP = 12
BACKGROUND = (255, 255, 255)
SAMPLE = "terrain-256.bmp"

# Height (0 to 1) to colour: water, lowland, hills, rock, snow.
RAMP = [
    (0.00, (38, 84, 140)),
    (0.22, (74, 128, 176)),
    (0.25, (86, 140, 74)),
    (0.45, (140, 160, 84)),
    (0.62, (150, 120, 80)),
    (0.78, (130, 120, 115)),
    (0.90, (245, 245, 245)),
    (1.00, (255, 255, 255)),
]


def read_bmp(path):
    """The 16-bit heights of a bottom-up .bmp, as rows from the top of the picture."""
    data = path.read_bytes()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    if bits != 16 or height <= 0:
        sys.exit(f"{path}: expected a bottom-up 16-bit .bmp")
    rows = []
    for file_row in range(height):
        start = offset + file_row * width * 2
        rows.append(list(struct.unpack_from(f"<{width}H", data, start)))
    rows.reverse()  # the file's first row is the picture's bottom row
    return rows


def halve(rows):
    return [
        [(rows[y][x] + rows[y][x + 1] + rows[y + 1][x] + rows[y + 1][x + 1]) // 4
         for x in range(0, len(rows[0]) - 1, 2)]
        for y in range(0, len(rows) - 1, 2)
    ]


def colour(height):
    for (h0, c0), (h1, c1) in zip(RAMP, RAMP[1:]):
        if height <= h1:
            t = (height - h0) / (h1 - h0) if h1 > h0 else 0.0
            return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return RAMP[-1][1]


def render(rows):
    """RGB rows: the colour ramp, lit from the top left."""
    size_y, size_x = len(rows), len(rows[0])
    out = []
    for y in range(size_y):
        line = []
        for x in range(size_x):
            h = rows[y][x] / 65535
            left = rows[y][max(x - 1, 0)] / 65535
            up = rows[max(y - 1, 0)][x] / 65535
            shade = max(0.55, min(1.25, 1.0 + 6.0 * ((h - left) + (h - up))))
            line.append(tuple(max(0, min(255, round(c * shade))) for c in colour(h)))
        out.append(line)
    return out


def side_by_side(before, after):
    blank = [BACKGROUND] * GAP
    return [b + blank + a for b, a in zip(before, after)]


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestrix", default="build/release/kestrix")
    parser.add_argument("--samples", default="build/release/samples")
    parser.add_argument("--out", default="docs/pictures")
    args = parser.parse_args()
    sample = pathlib.Path(args.samples) / SAMPLE
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    before = render(halve(read_bmp(sample)))
    write_png(out / "original.png", before)
    with tempfile.TemporaryDirectory() as work:
        for mode in range(1, 8):
            result = pathlib.Path(work) / f"mode-{mode}.bmp"
            run = subprocess.run([args.kestrix, str(sample), str(result), str(mode)],
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True)
            if run.returncode != 0:
                sys.exit(f"kestrix mode {mode} failed:\n{run.stdout}{run.stderr}")
            after = render(halve(read_bmp(result)))
            write_png(out / f"mode-{mode}.png", side_by_side(before, after))
    print(f"wrote {out}/original.png and {out}/mode-1.png to mode-7.png")


if __name__ == "__main__":
    main()
