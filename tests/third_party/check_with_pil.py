#!/usr/bin/python3
"""What a real reader sees in kestrix's outputs of the third-party fixtures.

Runs kestrix on every fixture of manifest.tsv in every mode that turns it
(with no geometry, or with the numbers that kestrix-inspect gives), decodes
input and output with Python's imaging library (Debian's python3-pil), and
compares the decoded output with the mode's rule applied to the decoded
input by numpy; a file with a colour profile is decoded by ImageMagick and
GraphicsMagick as well; a PNG output must pass pngcheck and be decoded by
libvips and ImageMagick to the turn of what they decode of the input. The rule works in file order (row 0 is the first row
stored), so each picture is put in file order by its own header's
orientation first.

    /usr/bin/python3 tests/third_party/check_with_pil.py build/test/kestrix
"""
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def stored_top_row_first(path):
    """Whether the file's header says its first stored row is the top one.
    A PNG turns as a .bmp of its picture does, rows bottom first."""
    with open(path, "rb") as f:
        head = f.read(26)
    if head.startswith(b"\x89PNG"):
        return False
    if path.endswith(".bmp"):
        return int.from_bytes(head[22:26], "little", signed=True) < 0
    return (head[17] & 0x20) != 0


def file_order(picture, top_row_first):
    return picture if top_row_first else picture[::-1]


def diagonal_slope(width, height):
    if height == 1:
        return float(numpy.float32(width))
    return float(numpy.float32((width - 1) / (height - 1)))


def turned(mode, rows):
    """The rule of each mode, on a picture in file order."""
    height, width = rows.shape[:2]
    if mode == 1:
        return rows[::-1, ::-1]
    if mode == 2:
        return numpy.rot90(rows, 1)  # out(i, j) = in(j, W - 1 - i)
    if mode == 7:
        return rows[::-1]
    out = rows.copy()
    slope = diagonal_slope(width, height)
    for r in range(height):
        if mode == 3:
            first = math.floor(slope * r + 1.0 + 0.5)
            for c in range(first, width):
                out[height - 1 - r, c] = rows[r, width - 1 - c]
        elif mode == 4 and r <= height - 2:
            last = width - math.floor(slope * r + 1.0)
            for c in range(0, last + 1):
                out[height - 1 - r, c] = rows[r, width - 1 - c]
        elif mode == 5 and r >= height - height // 2:
            out[r] = rows[height - 1 - r, ::-1]
        elif mode == 6:
            out[r] = rows[min(r, height - 1 - r)]
    return out


def decoded_by(tool, path):
    """The picture as ImageMagick or GraphicsMagick decodes it, through a
    PPM that PIL reads."""
    command = ["convert", path, "ppm:-"] if tool == "ImageMagick" else ["gm", "convert", path, "ppm:-"]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise ValueError("%s cannot read it: %s" % (tool, done.stderr.decode().strip()))
    return numpy.array(Image.open(io.BytesIO(done.stdout)))


def decoded_by_vips(path):
    """The picture as libvips decodes it: its raw pixels and its header."""
    raw = path + ".vips.raw"
    subprocess.run(["vips", "rawsave", path, raw], check=True, stderr=subprocess.PIPE)
    fields = {}
    for field in ("width", "height", "bands", "format"):
        done = subprocess.run(["vipsheader", "-f", field, path], check=True, stdout=subprocess.PIPE)
        fields[field] = done.stdout.decode().strip()
    # "uchar", or "((VipsBandFormat) VIPS_FORMAT_UCHAR)" as some versions say it.
    format_name = fields["format"].rstrip(")").split("VIPS_FORMAT_")[-1].lower()
    dtype = {"uchar": numpy.uint8, "ushort": "<u2"}[format_name]
    pixels = numpy.fromfile(raw, dtype=dtype)
    os.remove(raw)
    return pixels.reshape(int(fields["height"]), int(fields["width"]), int(fields["bands"]))


def decoded_by_imagemagick(path):
    """The picture as ImageMagick decodes it, through a PAM of every
    channel at the file's depth."""
    done = subprocess.run(["convert", path, "pam:-"], check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    header, _, pixels = done.stdout.partition(b"ENDHDR\n")
    fields = dict(line.split(" ", 1) for line in header.decode().splitlines() if " " in line)
    dtype = numpy.uint8 if int(fields["MAXVAL"]) < 256 else ">u2"
    return numpy.frombuffer(pixels, dtype=dtype).reshape(int(fields["HEIGHT"]), int(fields["WIDTH"]),
                                                         int(fields["DEPTH"]))


def check_png_readers(where, source, output, mode):
    """pngcheck passes the output, and libvips and ImageMagick each see in
    it the mode's turn of what they see in the input; a quarter turn
    exchanges the physical size's densities. Returns the failures."""
    problems = []
    done = subprocess.run(["pngcheck", "-q", output], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        problems.append("pngcheck: " + done.stdout.decode().strip())
    for tool, decode in (("libvips", decoded_by_vips), ("ImageMagick", decoded_by_imagemagick)):
        try:
            before, after = decode(source), decode(output)
        except (subprocess.CalledProcessError, KeyError, ValueError) as problem:
            problems.append("%s cannot read it: %s" % (tool, problem))
            continue
        expected = turned(mode, before[::-1])[::-1]
        if after.shape != expected.shape or not numpy.array_equal(after, expected):
            problems.append("%s sees another picture" % tool)
    dpi_before = Image.open(source).info.get("dpi")
    dpi_after = Image.open(output).info.get("dpi")
    if dpi_before is not None:
        wanted = tuple(reversed(dpi_before)) if mode == 2 else dpi_before
        if dpi_after is None or [round(d) for d in dpi_after] != [round(d) for d in wanted]:
            problems.append("the physical size is %s, not %s" % (dpi_after, wanted))
    if Image.open(output).info.get("comment") != Image.open(source).info.get("comment"):
        problems.append("the text chunk is lost")
    return problems


def runs(verdict, numbers):
    """(mode, arguments) of every run that turns the file."""
    if numbers != "-":
        return [(m, numbers.split()) for m in range(1, 8)]
    if verdict == "turns":
        return [(m, []) for m in range(1, 8)]
    return []


def main():
    kestrix = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/test/kestrix")
    work = tempfile.mkdtemp(prefix="kestrix-pil-")
    checked = failed = 0
    try:
        for line in open(os.path.join(HERE, "manifest.tsv")):
            if line.startswith("#") or not line.strip():
                continue
            name, writer, _, _, verdict, _, numbers = line.rstrip("\n").split("\t")
            source = os.path.join(HERE, "files", name)
            turning = runs(verdict, numbers)
            if not turning:
                continue
            before = numpy.array(Image.open(source))
            for mode, extra in turning:
                shutil.copy(source, os.path.join(work, name))
                output = "out-%d-%s" % (mode, name)
                done = subprocess.run([kestrix, name, output, str(mode)] + extra, cwd=work,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
                output = os.path.join(work, output)
                where = "%s (%s), mode %d%s" % (name, writer, mode, " with " + numbers if extra else "")
                checked += 1
                try:
                    if done.returncode != 0:
                        raise ValueError("kestrix ended with status %d" % done.returncode)
                    after = numpy.array(Image.open(output))
                except Exception as problem:  # a reader that cannot open the file
                    print("FAIL %s: %s" % (where, problem))
                    failed += 1
                    continue
                rows = turned(mode, file_order(before, stored_top_row_first(source)))
                expected = file_order(rows, stored_top_row_first(output))
                if after.shape != expected.shape or not numpy.array_equal(after, expected):
                    print("FAIL %s: the reader sees another picture" % where)
                    failed += 1
                    continue
                if name.endswith(".png"):
                    checked += 1
                    for problem in check_png_readers(where, source, output, mode):
                        print("FAIL %s: %s" % (where, problem))
                        failed += 1
                    continue
                # A file with a colour profile is read by the other readers
                # too, which look where its header says the profile lies.
                if "-icc-" not in name:
                    continue
                for tool in ("ImageMagick", "GraphicsMagick"):
                    checked += 1
                    try:
                        seen = decoded_by(tool, output)
                    except ValueError as problem:
                        print("FAIL %s: %s" % (where, problem))
                        failed += 1
                        continue
                    if seen.shape != expected.shape or not numpy.array_equal(seen, expected):
                        print("FAIL %s: %s sees another picture" % (where, tool))
                        failed += 1
    finally:
        shutil.rmtree(work)
    print("%d passed, %d failed" % (checked - failed, failed))
    return 1 if failed or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
