#!/usr/bin/python3
"""Runs the advice of kestrix-inspect and of the guides, and checks with a
real reader what comes of it.

Every fixture of manifest.tsv that kestrix-inspect cannot pass gets its
printed advice run as pasted: the ImageMagick 6 fix, then kestrix-inspect
on the fixed file and the kestrix line it prints, in every mode; for a PNG,
its way to raw pixels, the kestrix line and the way back, in every mode.
Then each command that the guides give (README.md, kestrix.txt and the
manual page must hold it word for word) runs on the fixtures it is for.
Python's imaging library (Debian's python3-pil) decodes every file, and a
fixed file must show the picture of the original; a turned one, the mode's
rule applied by numpy. The ImageMagick 7 lines (magick) cannot run here:
Debian 12 has ImageMagick 6 only.

Needs Debian's imagemagick, graphicsmagick, python3-pil and python3-numpy:

    /usr/bin/python3 tests/third_party/check_advice.py build/test
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from check_with_pil import file_order, stored_top_row_first, turned  # noqa: E402

RLE_TGA = ["pil-rgb24-rle.tga", "im-rgb24-rle.tga", "netpbm-rle.tga", "im-rle-fits.tga", "netpbm-rle-fits.tga"]
RLE_BMP = ["im-palette8-rle.bmp", "im-rle8-fits.bmp"]
PALETTE_BMP = ["netpbm-palette4.bmp", "pil-mono1.bmp"]
OS2_BMP = ["netpbm-os2.bmp", "netpbm-os2-palette8.bmp"]
# Files that readers show right, for a .tga made from a .bmp.
# Files that no ImageMagick or GraphicsMagick line keeps whole.
NO_COMMAND = ["pil-la16-rle.tga", "pil-float32.tif"]
GOOD_BMP = ["pil-rgb24.bmp", "pil-grey8.bmp", "im-rgb24-v3.bmp", "gm-rgb24.bmp", "pil-rgb24-w257.bmp",
            "pil-rgb24-topdown.bmp"]

# The guides' commands, each with the fixtures it is for; in.EXT and
# out.EXT stand for the fixture and the fixed file.
GUIDE_FIXES = [
    ("convert in.tga -compress None out.tga", RLE_TGA),
    ("convert in.bmp -compress None out.bmp", RLE_BMP),
    ("convert in.bmp -type TrueColor BMP3:out.bmp", PALETTE_BMP),
    ("convert in.bmp -compress None BMP3:out.bmp", OS2_BMP),
    ("gm convert in.bmp out.tga", GOOD_BMP),
]
# The guides' PNG command, on a 16-bit PNG of heights.
GUIDE_PNG = ["kestrix height.png height-turned.png 2"]


class Checks:
    def __init__(self, build):
        self.kestrix = os.path.join(build, "kestrix")
        self.inspect = os.path.join(build, "kestrix-inspect")
        self.passed = self.failed = 0
        self.work = tempfile.mkdtemp(prefix="kestrix-advice-")
        self.path = os.path.join(self.work, "bin")
        os.makedirs(self.path)
        os.symlink(self.kestrix, os.path.join(self.path, "kestrix"))

    def fail(self, where, why):
        print("FAIL %s: %s" % (where, why))
        self.failed += 1

    def ok(self):
        self.passed += 1

    def fresh(self, *fixtures):
        """An empty folder holding copies of the fixtures."""
        folder = tempfile.mkdtemp(dir=self.work)
        for name in fixtures:
            shutil.copy(os.path.join(HERE, "files", name), folder)
        return folder

    def shell(self, command, folder):
        """A command line as a user pastes it, with kestrix on the PATH."""
        environment = dict(os.environ, PATH=self.path + os.pathsep + os.environ["PATH"])
        return subprocess.run(command, shell=True, cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def inspected(self, name, folder):
        done = subprocess.run([self.inspect, name], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              text=True)
        return done.returncode, done.stdout.splitlines()

    def turns_right(self, name, folder, where, given=None, by_name=True):
        """The kestrix line printed with the fix, or else kestrix-inspect's
        line for the fixed file, turns it right in every mode. A fix of
        kestrix-inspect's must make a file read by its name alone (one
        step, no second round for numbers); the guides say when a file
        needs its numbers, and the line then holds them."""
        if given is None:
            status, lines = self.inspected(name, folder)
            if status != 0 or not lines or not lines[-1].startswith("kestrix "):
                return self.fail(where, "kestrix-inspect ends with status %d: %s" % (status, " / ".join(lines)))
            if by_name and lines[-1] != "kestrix %s OUT MODE" % shlex.quote(name):
                return self.fail(where, "kestrix-inspect does not read the fixed file by its name alone: " + lines[-1])
            given = lines[-1]
        before = numpy.array(Image.open(os.path.join(folder, name)))
        for mode in range(1, 8):
            output = "turned-%d-%s" % (mode, name)
            line = given.replace(" OUT ", " " + shlex.quote(output) + " ").replace(" MODE", " %d" % mode)
            done = self.shell(line, folder)
            here = "%s, mode %d (%s)" % (where, mode, line)
            if done.returncode != 0:
                self.fail(here, "kestrix ended with status %d" % done.returncode)
                continue
            after = numpy.array(Image.open(os.path.join(folder, output)))
            rows = turned(mode, file_order(before, stored_top_row_first(os.path.join(folder, name))))
            expected = file_order(rows, stored_top_row_first(os.path.join(folder, output)))
            if after.shape != expected.shape or not numpy.array_equal(after, expected):
                self.fail(here, "the reader sees another picture")
            else:
                self.ok()

    def fix_works(self, command, original, fixed, folder, where, given=None, by_name=True):
        """The fix runs, the fixed file shows the original's picture in
        every channel at the original's depth, and kestrix turns it right
        with the line printed under the fix, or by its name alone."""
        done = self.shell(command, folder)
        if done.returncode != 0 or not os.path.exists(os.path.join(folder, fixed)):
            return self.fail(where, "%s ended with status %d: %s" % (command, done.returncode, done.stdout))
        if not same_picture(os.path.join(folder, original), os.path.join(folder, fixed)):
            return self.fail(where, "%s shows another picture than %s" % (fixed, original))
        lost = palette_lost(os.path.join(folder, original), os.path.join(folder, fixed))
        if lost:
            return self.fail(where, "%s %s of %s" % (fixed, lost, original))
        self.ok()
        self.turns_right(fixed, folder, where, given, by_name)

    def no_command(self, name, folder, lines, fixes, where):
        """Where no command keeps every channel, none is printed, and the
        advice names what does."""
        if fixes:
            return self.fail(where, "a command that loses part of the file is printed: " + fixes[0])
        if not any(line.startswith("Fix: ") for line in lines):
            return self.fail(where, "no way through is named")
        self.ok()

    def turned_by_imagemagick(self, name, folder, fixes, where):
        """Pixels too deep for kestrix: ImageMagick's own turns, each
        checked at 16 bits a channel against numpy's rule."""
        before = raw16(os.path.join(folder, name))
        rules = {" -rotate 90 ": numpy.rot90(before, -1), " -rotate 180 ": before[::-1, ::-1], " -flip ": before[::-1]}
        for fix in (fix for fix in fixes if fix.startswith("convert ")):
            rule = next((rule for words, rule in rules.items() if words in fix), None)
            done = self.shell(fix, folder)
            here = "%s (%s)" % (where, fix)
            if rule is None or done.returncode != 0:
                self.fail(here, "ended with status %d: %s" % (done.returncode, done.stdout))
            elif not numpy.array_equal(raw16(os.path.join(folder, shlex.split(fix)[-1])), rule):
                self.fail(here, "the turned file shows another picture")
            else:
                self.ok()

    def png_way(self, name, folder, lines, where):
        """The PNG block: to raw pixels, turned, back, in every mode."""
        def first(after, prefix):
            start = lines.index(after)
            return next(line.strip() for line in lines[start + 1:] if line.startswith(prefix))
        to_raw = first("To raw pixels, in ImageMagick 6, then 7:", "  convert ")
        kestrix_line = first("Turned:", "  kestrix ")
        back_after_two = first(next(line for line in lines if line.startswith("Back to a ")), "  convert ")
        back_otherwise = first("or after the other modes:", "  convert ")
        picture = as_seen(os.path.join(folder, name))
        # The way says it keeps every bit and channel, or what it does not keep.
        text = " ".join(line.strip() for line in lines)
        keeps_all = "Every bit and every channel is kept." in text
        if not keeps_all and not re.search(r"is kept, but not the (palette|depth)", text):
            self.fail(where, "the way neither keeps every bit nor says what it loses")
        for mode in range(1, 8):
            here = "%s, mode %d" % (where, mode)
            steps = [to_raw, kestrix_line.replace(" MODE ", " %d " % mode),
                     back_after_two if mode == 2 else back_otherwise]
            for step in steps:
                done = self.shell(step, folder)
                if done.returncode != 0:
                    break
            if done.returncode != 0:
                self.fail(here, "%s ended with status %d: %s" % (step, done.returncode, done.stdout))
                continue
            raw = os.path.join(folder, shlex.split(to_raw)[-1].split(":", 1)[1])
            turned_png = os.path.join(folder, shlex.split(back_otherwise)[-1].split(":")[-1])
            if open(raw, "rb").read() != raw_bytes(picture):
                self.fail(here, "the raw pixels are not the picture bottom row first")
                continue
            kind = Image.open(os.path.join(folder, name)).mode
            # A palette comes back as colours, with its alpha where it has
            # one, where the way says so; PIL names 16-bit grey from a PNG
            # or PNM "I", from a TIFF "I;16".
            same_kinds = {"I;16": "I", "I;16B": "I"}
            if not keeps_all:
                same_kinds["P"] = "RGBA" if "transparency" in Image.open(os.path.join(folder, name)).info else "RGB"
            if same_kinds.get(Image.open(turned_png).mode, Image.open(turned_png).mode) != same_kinds.get(kind, kind):
                self.fail(here, "the turned file is of another kind than the original")
                continue
            if keeps_all and name.endswith(".png") and png_kind(os.path.join(folder, name)) != png_kind(turned_png):
                self.fail(here, "the way keeps every bit, it says, but the turned PNG has another depth or palette")
                continue
            after = as_seen(turned_png)
            expected = turned(mode, picture[::-1])[::-1]
            if mode == 2 and not numpy.array_equal(expected, numpy.rot90(picture, -1)):
                self.fail(here, "mode 2's rule is not a clockwise turn as seen")
            # And at 16 bits a channel, which PIL does not keep of colour.
            deep = turned(mode, raw16(os.path.join(folder, name))[::-1])[::-1]
            if after.shape != expected.shape or not numpy.array_equal(after, expected):
                self.fail(here, "the turned file shows another picture")
            elif not numpy.array_equal(raw16(turned_png), deep):
                self.fail(here, "the turned file lost bits of its channels")
            else:
                self.ok()


def png_kind(path):
    """A PNG's depth and colour type, and its palette."""
    data = open(path, "rb").read()
    at, palette = 8, b""
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == b"PLTE":
            palette = data[at + 8:at + 8 + length]
        at += 12 + length
    return data[24], data[25], palette


def index_bits(path):
    """The bits of a palette image's indices, as its header says."""
    head = open(path, "rb").read(30)
    if path.endswith(".tga"):
        return head[16]
    if path.endswith(".bmp"):
        return int.from_bytes(head[28:30], "little")
    return head[24]


def palette_lost(original, fixed):
    """What the fixed file lost of the original's palette: its being a
    palette, or the entries and the indices into them. Indices of 8 bits,
    which kestrix reads, are kept; those of fewer have no kestrix way of
    their own, and their fixes say that they make colours."""
    before, after = Image.open(original), Image.open(fixed)
    if before.mode != "P" or index_bits(original) != 8:
        return ""
    if after.mode != "P":
        return "is of colours, not indices into the palette"
    if before.getpalette() != after.getpalette() or not numpy.array_equal(numpy.array(before), numpy.array(after)):
        return "has another palette or other indices"
    return ""


def decoded(path):
    """The picture as numbers: palettes and 1-bit pixels as colours."""
    image = Image.open(path)
    if image.mode in ("P", "1"):
        image = image.convert("RGBA" if "transparency" in image.info else "RGB")
    return numpy.array(image).astype(numpy.int64)


def channel_bits(path):
    """The bits of a channel of the file, where they are fewer than 8: a
    .tga of 15 or 16 bits a pixel has 5."""
    if path.endswith(".tga"):
        head = open(path, "rb").read(18)
        if head[2] in (2, 10) and head[16] in (15, 16):
            return 5
    return 8


def same_picture(one, other):
    """The same picture in every channel, at the depth of the first."""
    a, b = decoded(one), decoded(other)
    if a.ndim != b.ndim:  # grey against grey written as colour
        a, b = (numpy.stack([x] * 3, axis=-1) if x.ndim == 2 else x for x in (a, b))
    shift = 8 - channel_bits(one)
    return a.shape == b.shape and numpy.array_equal(a >> shift, b >> shift)


def raw16(path):
    """Every channel at 16 bits, as ImageMagick decodes the file: the
    reader for pixels that PIL keeps only 8 bits of."""
    done = subprocess.run(["convert", path, "-depth", "16", "-endian", "LSB", "rgba:-"], stdout=subprocess.PIPE,
                          check=True)
    width, height = Image.open(path).size
    return numpy.frombuffer(done.stdout, "<u2").reshape(height, width, 4)


def as_seen(path):
    """A picture top row first, as ImageMagick's raw channels have it."""
    image = Image.open(path)
    if image.mode == "P":
        image = image.convert("RGBA" if "transparency" in image.info else "RGB")
    return numpy.array(image)


def raw_bytes(picture):
    """The pixels bottom row first; 16-bit heights low byte first."""
    rows = picture[::-1]
    if rows.dtype != numpy.uint8:
        return rows.astype("<u2").tobytes()
    return rows.tobytes()


def guide_texts():
    texts = {}
    for name in ("README.md", "kestrix.txt", "docs/kestrix.1"):
        text = open(os.path.join(ROOT, name)).read()
        if name.endswith(".1"):
            text = text.replace("\\-", "-")
        texts[name] = " ".join(text.split())  # a command in prose may be broken across lines
    return texts


def main():
    checks = Checks(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/test"))
    try:
        # What kestrix-inspect advises, run as it prints it.
        for line in open(os.path.join(HERE, "manifest.tsv")):
            if line.startswith("#") or not line.strip():
                continue
            name, writer, _, _, _, status, _ = line.rstrip("\n").split("\t")
            if status != "1":
                continue
            folder = checks.fresh(name)
            where = "%s (%s), kestrix-inspect's advice" % (name, writer)
            _, lines = checks.inspected(name, folder)
            fixes = [line.strip() for line in lines if line.startswith(("  convert ", "  gm convert "))]
            try:
                if "To raw pixels, in ImageMagick 6, then 7:" in lines:
                    checks.png_way(name, folder, lines, where)
                elif any(" -rotate 90 " in fix for fix in fixes):
                    checks.turned_by_imagemagick(name, folder, fixes, where)
                elif name in NO_COMMAND:
                    checks.no_command(name, folder, lines, fixes, where)
                elif fixes:
                    fixed = shlex.split(fixes[0])[-1].split(":")[-1]
                    after = lines[lines.index("  " + fixes[0]) + 1:]
                    numbered = [line for line in after if line.startswith("kestrix ")]
                    checks.fix_works(fixes[0], name, fixed, folder, where, numbered[0] if numbered else None)
                else:
                    checks.fail(where, "no command to run: " + " / ".join(lines))
            except Exception as problem:  # a file that the reader cannot open
                checks.fail(where, repr(problem))
        # What the guides advise.
        texts = guide_texts()
        for command in [fix for fix, _ in GUIDE_FIXES] + GUIDE_PNG:
            for guide, text in texts.items():
                if command not in text:
                    checks.fail(guide, "does not give %r" % command)
        for command, fixtures in GUIDE_FIXES:
            for name in fixtures:
                folder = checks.fresh(name)
                words = shlex.split(command)
                fixed = "out" + os.path.splitext(words[-1])[1]
                pasted = " ".join(name if word.startswith("in.") else word for word in words)
                where = "%s, the guides' %r" % (name, command)
                try:
                    checks.fix_works(pasted, name, fixed, folder, where, by_name=False)
                except Exception as problem:
                    checks.fail(where, repr(problem))
        # Heights of every value, and heights scaled up from 8 bits (all
        # multiples of 257), which ImageMagick would write back in 8 bits.
        spread = numpy.arange(513 * 1025, dtype=numpy.uint32).reshape(513, 1025) * 769 % 65536
        for what, heights in (("heights of 16 bits", spread), ("heights scaled from 8 bits", spread // 257 % 256 * 257)):
            folder = checks.fresh()
            Image.fromarray(heights.astype(numpy.uint16)).save(os.path.join(folder, "height.png"))
            where = "the guides' PNG command, " + what
            for step in GUIDE_PNG:
                done = checks.shell(step, folder)
                if done.returncode != 0:
                    checks.fail(where, "%s ended with status %d" % (step, done.returncode))
                    break
            else:
                turned = os.path.join(folder, "height-turned.png")
                after = as_seen(turned)
                if Image.open(turned).mode != Image.open(os.path.join(folder, "height.png")).mode:
                    checks.fail(where, "height-turned.png has another depth than height.png")
                elif not numpy.array_equal(after, numpy.rot90(as_seen(os.path.join(folder, "height.png")), -1)):
                    checks.fail(where, "height-turned.png is not height.png turned clockwise")
                else:
                    checks.ok()
        # A PNG past the limit: the cut that kestrix-inspect prints makes
        # parts that are the picture's own, of its kind, which kestrix turns.
        folder = checks.fresh()
        where = "a 16-bit PNG of 8193 x 3, kestrix-inspect's cut"
        heights = (numpy.arange(8193 * 3, dtype=numpy.uint32).reshape(3, 8193) * 977 % 65536).astype(numpy.uint16)
        Image.fromarray(heights).save(os.path.join(folder, "wide.png"))
        _, lines = checks.inspected("wide.png", folder)
        cut = next((line.strip() for line in lines if line.startswith("  convert ")), None)
        turn = next((line.strip() for line in lines if line.startswith("  kestrix ")), None)
        done = checks.shell(cut, folder) if cut else None
        if done is None or turn is None or done.returncode != 0:
            checks.fail(where, "no cut ran: " + " / ".join(lines))
        else:
            parts = [as_seen(os.path.join(folder, "wide-part-%d.png" % k)) for k in range(2)]
            if not all(numpy.array_equal(part, heights[:, k * 4096:k * 4096 + 4097]) for k, part in enumerate(parts)):
                checks.fail(where, "the parts are not the picture's own, at 16 bits")
            elif checks.shell(turn.replace(" MODE", " 2"), folder).returncode != 0 or not numpy.array_equal(
                    as_seen(os.path.join(folder, "wide-part-0-turned.png")), numpy.rot90(parts[0], -1)):
                checks.fail(where, "kestrix's line does not turn the first part")
            else:
                checks.ok()
    finally:
        shutil.rmtree(checks.work)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed or checks.passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
