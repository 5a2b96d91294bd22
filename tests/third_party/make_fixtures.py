#!/usr/bin/python3
"""Remakes the third-party fixtures in files/ and their manifest.

Each fixture is a small raster written by an ordinary image tool, exactly as
a user of that tool gets it; manifest.tsv gives, for each, its writer, the
command that made it, its true layout as its format defines it, what
kestrix does with it given no geometry, and kestrix-inspect's verdict.

Needs Debian's imagemagick, graphicsmagick, netpbm, gdal-bin and python3-pil:

    /usr/bin/python3 tests/third_party/make_fixtures.py

The expectations below were read off each file's header by hand; the table
test holds the program to them, and tests/third_party/check_with_pil.py
holds the outputs to what a real reader sees.
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
FILES = os.path.join(HERE, "files")
W, H = 16, 12

# name, writer, command (run in files/, with src.ppm and src.pgm there),
# true geometry "x y bpp header trailer" or "-", kestrix's result with no
# geometry ("turns", "turns-not-mode-2", "size", "bits",
# "top-down"), kestrix-inspect's status, and the numbers it gives or "-".
FIXTURES = [
    # TGA
    ("pil-rgb24.tga", "PIL 9.4", "rgb.save('pil-rgb24.tga')", "16 12 24 18 26", "turns", 0, "-"),
    ("pil-rgb24-topleft.tga", "PIL 9.4", "rgb.save('pil-rgb24-topleft.tga', orientation=1)", "16 12 24 18 26", "turns", 0, "-"),
    ("pil-rgb24-id.tga", "PIL 9.4", "rgb.save('pil-rgb24-id.tga', id_section=b'kestrix fixture')", "16 12 24 33 26", "size", 0, "16 12 24 33 26"),
    ("pil-rgb24-rle.tga", "PIL 9.4", "rgb.save('pil-rgb24-rle.tga', compression='tga_rle')", "-", "size", 1, "-"),
    ("pil-rgba32.tga", "PIL 9.4", "rgb.convert('RGBA').save('pil-rgba32.tga')", "16 12 32 18 26", "turns", 0, "-"),
    ("pil-la16.tga", "PIL 9.4", "grey.convert('LA').save('pil-la16.tga')", "16 12 16 18 26", "turns", 0, "-"),
    ("pil-grey8.tga", "PIL 9.4", "grey.save('pil-grey8.tga')", "16 12 8 18 26", "turns", 0, "-"),
    ("im-rgb24.tga", "ImageMagick 6.9", "convert src.ppm im-rgb24.tga", "16 12 24 18 0", "size", 0, "16 12 24 18 0"),
    ("im-rgb24-rle.tga", "ImageMagick 6.9", "convert src.ppm -compress RLE im-rgb24-rle.tga", "-", "size", 1, "-"),
    ("im-palette8.tga", "ImageMagick 6.9", "convert src.ppm -colors 16 -type Palette im-palette8.tga", "16 12 8 66 0", "size", 0, "16 12 8 66 0"),
    ("im-grey8.tga", "ImageMagick 6.9", "convert src.pgm im-grey8.tga", "16 12 8 18 0", "size", 0, "16 12 8 18 0"),
    ("gm-rgb24.tga", "GraphicsMagick 1.3", "gm convert src.ppm gm-rgb24.tga", "16 12 24 18 0", "size", 0, "16 12 24 18 0"),
    ("netpbm-cmap-id.tga", "netpbm 11.1", "pamtotga -norle src.ppm > netpbm-cmap-id.tga", "16 12 8 597 0", "size", 0, "16 12 8 597 0"),
    ("netpbm-rgb24.tga", "netpbm 11.1", "pamtotga -rgb -norle src.ppm > netpbm-rgb24.tga", "16 12 24 21 0", "size", 0, "16 12 24 21 0"),
    ("netpbm-rle.tga", "netpbm 11.1", "pamtotga -rgb src.ppm > netpbm-rle.tga", "-", "size", 1, "-"),
    # BMP
    ("pil-rgb24.bmp", "PIL 9.4", "rgb.save('pil-rgb24.bmp')", "16 12 24 54 0", "turns", 0, "-"),
    ("pil-grey8.bmp", "PIL 9.4", "grey.save('pil-grey8.bmp')", "16 12 8 1078 0", "turns", 0, "-"),
    ("pil-rgba32.bmp", "PIL 9.4", "rgb.convert('RGBA').save('pil-rgba32.bmp')", "16 12 32 54 0", "turns", 0, "-"),
    ("pil-grey8-height11.bmp", "PIL 9.4", "grey.crop((0, 0, 16, 11)).save('pil-grey8-height11.bmp')", "16 11 8 1078 0", "turns-not-mode-2", 0, "-"),
    ("pil-rgb24-width13.bmp", "PIL 9.4", "rgb.crop((0, 0, 13, 12)).save('pil-rgb24-width13.bmp')", "-", "size", 1, "-"),
    ("pil-rgb24-topdown.bmp", "this script, from PIL 9.4's BMP", "top_down('pil-rgb24.bmp', 'pil-rgb24-topdown.bmp')", "16 12 24 54 0", "top-down", 0, "16 12 24 54 0"),
    ("im-rgb24-v3.bmp", "ImageMagick 6.9", "convert src.ppm BMP3:im-rgb24-v3.bmp", "16 12 24 54 0", "turns", 0, "-"),
    ("im-rgb24-v5.bmp", "ImageMagick 6.9", "convert src.ppm im-rgb24-v5.bmp", "16 12 24 138 0", "turns", 0, "-"),
    ("im-rgba32-v5.bmp", "ImageMagick 6.9", "convert src.ppm -alpha on im-rgba32-v5.bmp", "16 12 32 138 0", "turns", 0, "-"),
    ("im-rgb565-16.bmp", "ImageMagick 6.9", "convert src.ppm -define bmp:subtype=RGB565 im-rgb565-16.bmp", "16 12 16 138 0", "turns", 0, "-"),
    ("im-palette8-rle.bmp", "ImageMagick 6.9", "convert src.ppm -colors 16 -type Palette -compress RLE BMP3:im-palette8-rle.bmp", "-", "size", 1, "-"),
    ("gm-rgb24.bmp", "GraphicsMagick 1.3", "gm convert src.ppm gm-rgb24.bmp", "16 12 24 54 0", "turns", 0, "-"),
    ("gm-rgba32-v4.bmp", "GraphicsMagick 1.3", "gm convert src.ppm -matte gm-rgba32-v4.bmp", "16 12 32 122 0", "turns", 0, "-"),
    ("netpbm-rgb24.bmp", "netpbm 11.1", "ppmtobmp -bpp 24 src.ppm > netpbm-rgb24.bmp", "16 12 24 54 0", "turns", 0, "-"),
    ("netpbm-os2.bmp", "netpbm 11.1", "ppmtobmp -os2 src.ppm > netpbm-os2.bmp", "-", "bits", 1, "-"),
    ("netpbm-palette4.bmp", "netpbm 11.1", "pnmquant 16 src.ppm | ppmtobmp -bpp 4 > netpbm-palette4.bmp", "-", "bits", 1, "-"),
    ("gdal-grey8.bmp", "GDAL 3.6", "gdal_translate -q -of BMP src.pgm gdal-grey8.bmp", "16 12 8 1078 0", "turns", 0, "-"),
    # raw
    ("gdal-grey16.raw", "GDAL 3.6", "gdal_translate -q -of ENVI -ot UInt16 -scale 0 255 0 65535 square.pgm gdal-grey16.raw", "16 16 16 0 0", "bits", 3, "-"),
]


def top_down(source, target):
    """The same BMP with its rows stored top row first, as some programs
    write them: no common tool here writes one."""
    data = bytearray(open(source, "rb").read())
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    row = width * int.from_bytes(data[28:30], "little") // 8
    rows = [data[offset + r * row:offset + (r + 1) * row] for r in range(height)]
    data[offset:offset + row * height] = b"".join(reversed(rows))
    data[22:26] = (-height).to_bytes(4, "little", signed=True)
    open(target, "wb").write(bytes(data))


def main():
    for tool in ("convert", "gm", "pamtotga", "ppmtobmp", "pnmquant", "gdal_translate"):
        if shutil.which(tool) is None:
            sys.exit("missing %s: apt-get install imagemagick graphicsmagick netpbm gdal-bin python3-pil" % tool)
    shutil.rmtree(FILES, ignore_errors=True)
    os.makedirs(FILES)
    os.chdir(FILES)
    # The picture: every pixel of a different colour and grey, so that a
    # misplaced one shows.
    rgb = Image.new("RGB", (W, H))
    grey = Image.new("L", (W, H))
    square = Image.new("L", (16, 16))
    for y in range(H):
        for x in range(W):
            rgb.putpixel((x, y), (x * 16, y * 20, (x * 7 + y * 13) % 256))
            grey.putpixel((x, y), y * 16 + x)
    for y in range(16):
        for x in range(16):
            square.putpixel((x, y), y * 16 + x)
    rgb.save("src.ppm")
    grey.save("src.pgm")
    square.save("square.pgm")
    for name, _, command, *_ in FIXTURES:
        if command.startswith(("rgb.", "grey.", "top_down(")):
            eval(command)  # the PIL call as the manifest gives it
        else:
            subprocess.run(command, shell=True, check=True, stderr=subprocess.DEVNULL)
        if not os.path.exists(name):
            sys.exit("%s was not written" % name)
    for leftover in os.listdir("."):
        if leftover not in {f[0] for f in FIXTURES}:
            os.remove(leftover)
    with open(os.path.join(HERE, "manifest.tsv"), "w") as manifest:
        manifest.write("# file\twriter\tcommand\tgeometry\tkestrix\tinspect\targuments\n")
        for name, writer, command, geometry, verdict, status, numbers in FIXTURES:
            manifest.write("\t".join([name, writer, command, geometry, verdict, str(status), numbers]) + "\n")


if __name__ == "__main__":
    main()
