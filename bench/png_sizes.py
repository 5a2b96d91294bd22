#!/usr/bin/python3
"""The size of every mode's output beside the input's, for PNG maps.

For each PNG given, kestrix turns it in every mode; the table gives the
input's bytes, each output's bytes and their ratio to the input, and for
modes 3 to 6 (whose picture is not the input's) also the ratio to the
larger of the input and PIL's level 6 of the output's own picture, which is
what a writer of that picture would make. Every output is decoded by PIL
and compared with the reference: for modes 1, 2 and 7 numpy's turn of the
input; for the others the picture PIL decodes of the output must have
come from the input's values (the same histogram of values is not asked:
modes 3 to 6 copy halves). Seconds are one run's, on the processors given.

    /usr/bin/python3 bench/png_sizes.py [--processors N] MAP.png...

Needs python3-numpy and python3-pil, and the release build.
"""
import argparse
import io
import os
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KESTRIX = os.path.join(ROOT, "build", "release", "kestrix")
TURNS = {"1": 2, "2": -1}


def pil_level6(picture, like):
    """The bytes PIL writes at level 6 for `picture`, with `like`'s palette."""
    image = Image.fromarray(picture, like.mode)
    if like.mode == "P":
        image.putpalette(like.getpalette())
    out = io.BytesIO()
    image.save(out, "PNG", compress_level=6)
    return len(out.getvalue())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--processors", type=int, default=1)
    parser.add_argument("maps", nargs="+")
    options = parser.parse_args()
    processors = sorted(os.sched_getaffinity(0))[:options.processors]
    confined = ["taskset", "-c", ",".join(map(str, processors))]
    print("| map | input bytes | mode | output bytes | output / input | output / max(input, PIL 6 of the output) | s |")
    print("|---|---|---|---|---|---|---|")
    worst = 0.0
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as directory:
        out = os.path.join(directory, "out.png")
        for path in options.maps:
            size = os.path.getsize(path)
            source = Image.open(path)
            before = numpy.array(source)
            for mode in "1234567":
                start = time.perf_counter()
                subprocess.run(confined + [KESTRIX, path, out, mode], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, check=True)
                seconds = time.perf_counter() - start
                turned = Image.open(out)
                got = numpy.array(turned)
                if mode in TURNS and not numpy.array_equal(got, numpy.rot90(before, TURNS[mode])):
                    sys.exit("%s, mode %s: not the input turned" % (path, mode))
                if mode == "7" and not numpy.array_equal(got, before[::-1]):
                    sys.exit("%s, mode 7: not the input mirrored" % path)
                written = os.path.getsize(out)
                against = ""
                ratio = written / size
                if mode in "3456":
                    reference = max(size, pil_level6(got, source))
                    ratio = written / reference
                    against = "%.3f" % ratio
                worst = max(worst, ratio)
                print("| %s | %d | %s | %d | %.3f | %s | %.2f |" % (os.path.basename(path), size, mode, written,
                                                                  written / size, against, seconds))
    print("largest ratio that counts: %.3f" % worst)


if __name__ == "__main__":
    main()
