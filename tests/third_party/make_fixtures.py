#!/usr/bin/python3
"""Remakes the third-party fixtures in files/ and their manifest.

Each fixture is a small raster written by an ordinary image tool, exactly as
a user of that tool gets it; manifest.tsv gives, for each, its writer, the
command that made it, its true layout as its format defines it, what
kestrix does with it given no geometry, and kestrix-inspect's verdict.

Needs Debian's imagemagick, graphicsmagick, netpbm, gdal-bin, ffmpeg,
python3-opencv, python3-pil and libfreeimage3:

    /usr/bin/python3 tests/third_party/make_fixtures.py

The expectations below were read off each file's header by hand; the table
test holds the program to them, and tests/third_party/check_with_pil.py
holds the outputs to what a real reader sees.
"""
import ctypes
import os
import random
import shutil
import subprocess
import sys

import cv2
import numpy
from PIL import Image, ImageCms

HERE = os.path.dirname(os.path.abspath(__file__))
FILES = os.path.join(HERE, "files")
W, H = 16, 12

# name, writer, command (run in files/, with src.ppm and src.pgm there, and
# the pictures that picture() makes), true geometry "x y bpp header
# trailer" or "-" (a PNG's comes from the file), kestrix's result with no
# geometry ("turns", "size",
# "bits", "top-down", "compressed", "tga-lengths"), kestrix-inspect's
# status, and the numbers it gives or "-".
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
    ("im-palette8-rle.tga", "ImageMagick 6.9", "convert src.ppm -colors 16 -type Palette -compress RLE im-palette8-rle.tga", "-", "size", 1, "-"),
    ("im-grey8.tga", "ImageMagick 6.9", "convert src.pgm im-grey8.tga", "16 12 8 18 0", "size", 0, "16 12 8 18 0"),
    ("gm-rgb24.tga", "GraphicsMagick 1.3", "gm convert src.ppm gm-rgb24.tga", "16 12 24 18 0", "size", 0, "16 12 24 18 0"),
    ("netpbm-cmap-id.tga", "netpbm 11.1", "pamtotga -norle src.ppm > netpbm-cmap-id.tga", "16 12 8 597 0", "size", 0, "16 12 8 597 0"),
    ("netpbm-rgb24.tga", "netpbm 11.1", "pamtotga -rgb -norle src.ppm > netpbm-rgb24.tga", "16 12 24 21 0", "size", 0, "16 12 24 21 0"),
    ("netpbm-rle.tga", "netpbm 11.1", "pamtotga -rgb src.ppm > netpbm-rle.tga", "-", "size", 1, "-"),
    # BMP
    ("pil-rgb24.bmp", "PIL 9.4", "rgb.save('pil-rgb24.bmp')", "16 12 24 54 0", "turns", 0, "-"),
    ("pil-grey8.bmp", "PIL 9.4", "grey.save('pil-grey8.bmp')", "16 12 8 1078 0", "turns", 0, "-"),
    ("pil-rgba32.bmp", "PIL 9.4", "rgb.convert('RGBA').save('pil-rgba32.bmp')", "16 12 32 54 0", "turns", 0, "-"),
    ("pil-grey8-height11.bmp", "PIL 9.4", "grey.crop((0, 0, 16, 11)).save('pil-grey8-height11.bmp')", "16 11 8 1078 0", "turns", 0, "-"),
    ("pil-rgb24-width13.bmp", "PIL 9.4", "rgb.crop((0, 0, 13, 12)).save('pil-rgb24-width13.bmp')", "13 12 24 54 0", "turns", 0, "-"),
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
    # BMP rows padded to 4 bytes, at the widths terrain engines use
    ("pil-grey8-w13.bmp", "PIL 9.4", "Image.open('w13x5.pgm').save('pil-grey8-w13.bmp')", "13 5 8 1078 0", "turns", 0, "-"),
    ("pil-rgb24-w257.bmp", "PIL 9.4", "Image.open('w257x6.ppm').save('pil-rgb24-w257.bmp')", "257 6 24 54 0", "turns", 0, "-"),
    ("pil-rgb24-w1009.bmp", "PIL 9.4", "Image.open('w1009x5.ppm').save('pil-rgb24-w1009.bmp')", "1009 5 24 54 0", "turns", 0, "-"),
    ("im-rgb24-w513.bmp", "ImageMagick 6.9", "convert w513x5.ppm BMP3:im-rgb24-w513.bmp", "513 5 24 54 0", "turns", 0, "-"),
    ("im-rgb565-w1025.bmp", "ImageMagick 6.9", "convert w1025x3.ppm -define bmp:subtype=RGB565 im-rgb565-w1025.bmp", "1025 3 16 138 0", "turns", 0, "-"),
    ("im-palette8-w2049.bmp", "ImageMagick 6.9", "convert w2049x3.pgm -type Palette -compress None BMP3:im-palette8-w2049.bmp", "2049 3 8 1078 0", "turns", 0, "-"),
    ("gm-rgb24-w1009.bmp", "GraphicsMagick 1.3", "gm convert w1009x6.ppm gm-rgb24-w1009.bmp", "1009 6 24 54 0", "turns", 0, "-"),
    ("ffmpeg-rgb555-w1025.bmp", "ffmpeg 5.1", "ffmpeg -loglevel error -i w1025x6.ppm -pix_fmt rgb555le ffmpeg-rgb555-w1025.bmp", "1025 6 16 54 0", "turns", 0, "-"),
    ("ffmpeg-bgr24-w13.bmp", "ffmpeg 5.1", "ffmpeg -loglevel error -i w13x6.ppm ffmpeg-bgr24-w13.bmp", "13 6 24 54 0", "turns", 0, "-"),
    ("opencv-grey8-w2049.bmp", "OpenCV 4.6", "cv2.imwrite('opencv-grey8-w2049.bmp', cv2.imread('w2049x5.pgm', cv2.IMREAD_GRAYSCALE))", "2049 5 8 1078 0", "turns", 0, "-"),
    ("opencv-bgr24-w257.bmp", "OpenCV 4.6", "cv2.imwrite('opencv-bgr24-w257.bmp', cv2.imread('w257x5.ppm'))", "257 5 24 54 0", "turns", 0, "-"),
    ("netpbm-rgb24-w513.bmp", "netpbm 11.1", "ppmtobmp -bpp 24 w513x6.ppm > netpbm-rgb24-w513.bmp", "513 6 24 54 0", "turns", 0, "-"),
    # A V5 header with a colour profile after the pixels, which mode 2 moves
    # when it pads the turned rows otherwise
    ("im-rgb24-icc-w5.bmp", "ImageMagick 6.9", "convert w5x3.ppm -profile srgb.icc im-rgb24-icc-w5.bmp", "5 3 24 138 588", "size", 0, "5 3 24 138 588"),
    # Files whose length is the one the name's layout gives, but whose
    # pixels lie elsewhere or are compressed
    ("im-comment26.tga", "ImageMagick 6.9", "convert src.ppm -set comment terrain-heightmap-final-v2 im-comment26.tga", "16 12 24 44 0", "tga-lengths", 0, "16 12 24 44 0"),
    ("netpbm-name26.tga", "netpbm 11.1", "pamtotga -norle -rgb terrain-heightmap-final-v2.ppm > netpbm-name26.tga", "16 12 24 44 0", "tga-lengths", 0, "16 12 24 44 0"),
    ("im-rle-fits.tga", "ImageMagick 6.9", "convert noise.ppm -compress RLE im-rle-fits.tga", "-", "compressed", 1, "-"),
    ("netpbm-rle-fits.tga", "netpbm 11.1", "pamtotga -rgb < noise.ppm > netpbm-rle-fits.tga", "-", "compressed", 1, "-"),
    ("im-rle8-fits.bmp", "ImageMagick 6.9", "convert runs.ppm -colors 16 -type Palette -compress RLE BMP3:im-rle8-fits.bmp", "-", "compressed", 1, "-"),
    # Files that kestrix-inspect gives a fix for: a 1-bit BMP (as MS Paint's
    # "Monochrome" saves), an 8-bit OS/2 one, and other formats
    ("pil-mono1.bmp", "PIL 9.4", "grey.convert('1').save('pil-mono1.bmp')", "-", "bits", 1, "-"),
    ("netpbm-os2-palette8.bmp", "netpbm 11.1", "pnmquant 16 src.ppm | ppmtobmp -os2 -bpp 8 > netpbm-os2-palette8.bmp", "-", "bits", 1, "-"),
    ("pil-grey16.png", "PIL 9.4", "Image.fromarray(heights()).save('pil-grey16.png')", "-", "turns", 0, "-"),
    ("pil-grey8.png", "PIL 9.4", "grey.save('pil-grey8.png')", "-", "turns", 0, "-"),
    ("pil-rgb24.png", "PIL 9.4", "rgb.save('pil-rgb24.png')", "-", "turns", 0, "-"),
    ("pil-palette8.png", "PIL 9.4", "rgb.quantize(16).save('pil-palette8.png')", "-", "bits", 1, "-"),
    ("pil-rgba32.png", "PIL 9.4", "rgb.convert('RGBA').save('pil-rgba32.png')", "-", "turns", 0, "-"),
    ("im-grey16.png", "ImageMagick 6.9", "convert w13x5.pgm -depth 16 -define png:bit-depth=16 -define png:exclude-chunks=date,time im-grey16.png", "-", "turns", 0, "-"),
    ("pil-rgb24.tif", "PIL 9.4", "rgb.save('pil-rgb24.tif')", "-", "bits", 1, "-"),
    # Files whose first fix must keep every bit and every channel: 16-bit
    # heights, grey and alpha, 16-bit colour, floating point
    ("pil-grey16.tif", "PIL 9.4", "Image.fromarray(heights()).save('pil-grey16.tif')", "-", "bits", 1, "-"),
    ("im-grey16.tif", "ImageMagick 6.9", "convert w13x5.pgm -depth 16 im-grey16.tif", "-", "bits", 1, "-"),
    ("im-grey16.pgm", "ImageMagick 6.9", "convert w13x5.pgm -depth 16 im-grey16.pgm", "-", "bits", 1, "-"),
    ("pil-la8.png", "PIL 9.4", "grey_alpha().save('pil-la8.png')", "-", "turns", 0, "-"),
    ("pil-la8.tif", "PIL 9.4", "grey_alpha().save('pil-la8.tif')", "-", "bits", 1, "-"),
    ("im-rgb48.png", "ImageMagick 6.9", "convert deep13x5.ppm -define png:exclude-chunks=date,time im-rgb48.png", "-", "bits", 1, "-"),
    ("pil-palette256.png", "PIL 9.4", "rgb.quantize(256).save('pil-palette256.png')", "-", "turns", 0, "-"),
    ("im-la16.png", "ImageMagick 6.9", "convert w13x5.pgm \\( w13x5.pgm -negate \\) -alpha off -compose copy_opacity -composite -depth 16 -define png:bit-depth=16 -define png:color-type=4 -define png:exclude-chunks=date,time im-la16.png", "-", "turns", 0, "-"),
    ("im-rgb24-interlaced.png", "ImageMagick 6.9", "convert w13x5.ppm -interlace PNG -define png:color-type=2 -define png:exclude-chunks=date,time im-rgb24-interlaced.png", "-", "turns", 0, "-"),
    ("im-rgb24-phys.png", "ImageMagick 6.9", "convert w13x5.ppm -units PixelsPerInch -density 300x150 -set comment 'kestrix fixture' -define png:color-type=2 -define png:exclude-chunks=date,time im-rgb24-phys.png", "-", "turns", 0, "-"),
    ("pil-float32.tif", "PIL 9.4", "Image.fromarray(heights().astype('float32') / 7).save('pil-float32.tif')", "-", "bits", 1, "-"),
    # Run-length encoded files of other writers: grey and alpha, alpha,
    # a colour map; FreeImage's RLE8 .bmp, whose bfSize ImageMagick refuses,
    # and its 16-bit .tga, which ImageMagick writes cut short
    ("pil-la16-rle.tga", "PIL 9.4", "grey_alpha().save('pil-la16-rle.tga', compression='tga_rle')", "-", "size", 1, "-"),
    ("pil-rgba32-rle.tga", "PIL 9.4", "rgba().save('pil-rgba32-rle.tga', compression='tga_rle')", "-", "size", 1, "-"),
    ("netpbm-cmap-rle.tga", "netpbm 11.1", "pamtotga src.ppm > netpbm-cmap-rle.tga", "-", "size", 1, "-"),
    ("freeimage-rle8.bmp", "FreeImage 3.18", "freeimage('src.ppm', 'freeimage-rle8.bmp')", "-", "size", 1, "-"),
    ("freeimage-rgb16-rle.tga", "FreeImage 3.18", "freeimage('src.ppm', 'freeimage-rgb16-rle.tga')", "-", "size", 1, "-"),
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


def picture(width, height):
    """A picture in which neighbouring pixels differ, as .ppm and .pgm."""
    pixels = numpy.zeros((height, width, 3), numpy.uint8)
    for y in range(height):
        for x in range(width):
            pixels[y, x] = ((x * 16 + y) % 256, (y * 20 + x // 16) % 256, (x * 7 + y * 13) % 256)
    Image.fromarray(pixels).save("w%dx%d.ppm" % (width, height))
    Image.fromarray(pixels[:, :, 2]).save("w%dx%d.pgm" % (width, height))


def heights():
    """16 x 12 heights of 16 bits, each of its own low and high byte, so
    that a swapped byte or a lost low byte shows."""
    return numpy.array([[(y * 16 + x) * 257 + y * 3 for x in range(W)] for y in range(H)], numpy.uint16)


def alpha():
    """An alpha layer in which neighbouring pixels differ."""
    return Image.fromarray(numpy.array([[(x * 37 + y * 11) % 256 for x in range(W)] for y in range(H)], numpy.uint8))


def grey_alpha():
    """The grey picture with an alpha layer of its own."""
    grey = Image.fromarray(numpy.array([[y * 16 + x for x in range(W)] for y in range(H)], numpy.uint8))
    picture = grey.convert("LA")
    picture.putalpha(alpha())
    return picture


def rgba():
    """The colour picture with an alpha layer of its own."""
    picture = Image.open("src.ppm").convert("RGBA")
    picture.putalpha(alpha())
    return picture


def freeimage(source, target):
    """FreeImage's own writer, through its C interface (Debian's
    libfreeimage3): an RLE8 .bmp of 16 colours, or a run-length encoded
    .tga of 16 bits a pixel (5 bits a channel)."""
    library = ctypes.CDLL("libfreeimage.so.3")
    for function in ("FreeImage_Load", "FreeImage_ColorQuantizeEx", "FreeImage_ConvertTo16Bits555"):
        getattr(library, function).restype = ctypes.c_void_p
    library.FreeImage_Load.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    library.FreeImage_ColorQuantizeEx.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                  ctypes.c_void_p]
    library.FreeImage_ConvertTo16Bits555.argtypes = [ctypes.c_void_p]
    library.FreeImage_Save.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    fif_bmp, fif_ppmraw, fif_targa = 0, 15, 17
    bmp_save_rle, targa_save_rle = 1, 2
    picture = library.FreeImage_Load(fif_ppmraw, source.encode(), 0)
    if target.endswith(".bmp"):
        fewer = library.FreeImage_ColorQuantizeEx(picture, 0, 16, 0, None)  # Wu's quantizer, 16 colours
        saved = library.FreeImage_Save(fif_bmp, fewer, target.encode(), bmp_save_rle)
    else:
        saved = library.FreeImage_Save(fif_targa, library.FreeImage_ConvertTo16Bits555(picture), target.encode(),
                                       targa_save_rle)
    if not saved:
        sys.exit("FreeImage did not write %s" % target)


def deep_colour():
    """13 x 5 pixels of 16 bits a channel, each channel's low byte its own,
    as a 16-bit PPM (which PIL cannot write)."""
    channels = numpy.array([[[(x * 4099 + y * 257 + c * 12345) % 65536 for c in range(3)] for x in range(13)]
                            for y in range(5)], ">u2")
    with open("deep13x5.ppm", "wb") as ppm:
        ppm.write(b"P6\n13 5\n65535\n" + channels.tobytes())


def noise():
    """128 x 26 pixels, no two neighbours alike: run-length encoded .tga
    writers write one raw packet a row, 26 packet bytes, so that the file
    has the length of an uncompressed one with the 26-byte footer."""
    chance = random.Random(7)
    image = Image.new("RGB", (128, 26))
    previous = None
    for y in range(26):
        for x in range(128):
            pixel = previous
            while pixel == previous:
                pixel = tuple(chance.randrange(256) for _ in range(3))
            image.putpixel((x, y), pixel)
            previous = pixel
    image.save("noise.ppm")


def runs():
    """16 x 12 pixels in 83 runs of one colour: ImageMagick's RLE8 .bmp of
    it, two bytes a run and two a row end, has the length of the
    uncompressed one."""
    image = Image.new("RGB", (16, 12))
    for y in range(12):
        count = 83 // 12 + (1 if y < 83 % 12 else 0)
        x = 0
        for j in range(count):
            for _ in range(16 // count + (1 if j < 16 % count else 0)):
                shade = (j + y) % 16
                image.putpixel((x, y), (shade * 16, 255 - shade * 16, shade * 97 % 256))
                x += 1
    image.save("runs.ppm")


def main():
    for tool in ("convert", "gm", "pamtotga", "ppmtobmp", "pnmquant", "gdal_translate", "ffmpeg"):
        if shutil.which(tool) is None:
            sys.exit("missing %s: apt-get install imagemagick graphicsmagick netpbm gdal-bin ffmpeg python3-opencv "
                     "python3-pil libfreeimage3" % tool)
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
    rgb.save("terrain-heightmap-final-v2.ppm")  # 26 characters, which pamtotga writes as the ID
    grey.save("src.pgm")
    square.save("square.pgm")
    # An sRGB profile of littlecms's making, for a file that embeds one,
    # with a fixed date (bytes 24 to 35; it has no profile ID to match), so
    # that the file is made again byte for byte.
    profile = bytearray(ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())
    profile[24:36] = bytes.fromhex("07ea00010001000000000000")
    open("srgb.icc", "wb").write(bytes(profile))
    for width, height in ((5, 3), (13, 5), (13, 6), (257, 5), (257, 6), (513, 5), (513, 6), (1009, 5), (1009, 6),
                          (1025, 3), (1025, 6), (2049, 3), (2049, 5)):
        picture(width, height)
    noise()
    runs()
    deep_colour()
    for name, _, command, *_ in FIXTURES:
        if command.startswith(("rgb.", "grey.", "top_down(", "Image.", "cv2.", "grey_alpha(", "rgba(", "freeimage(")):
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
