#!/usr/bin/python3
"""Times two builds of kestrix against each other on PNG maps.

For each map and mode given, build A and build B turn it in interleaved
pairs on the processors given (taskset), warm; printed for each: the
median seconds of each build with the lowest and highest in brackets, and
each output's size against the input's. Both outputs must decode to the
same pixels (PIL); their bytes may differ, as the compression may.

    /usr/bin/python3 bench/compare_png_builds.py A B PROCESSORS PAIRS MODE MAP.png...
    /usr/bin/python3 bench/compare_png_builds.py old/kestrix build/release/kestrix 0-1 5 2 /dev/shm/maps/*.png

PROCESSORS is a taskset list such as 3, 0-1 or 0-7. Needs python3-numpy
and python3-pil.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def spread(values):
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def main():
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    builds, processors, pairs, mode, maps = sys.argv[1:3], sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6:]
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as directory:
        outputs = [os.path.join(directory, "a.png"), os.path.join(directory, "b.png")]
        print("| map | processors | mode | A s | B s | A output / input | B output / input |")
        print("|---|---|---|---|---|---|---|")
        for path in maps:
            seconds = [[], []]
            for _ in range(pairs):
                for k in (0, 1):
                    seconds[k].append(timed(["taskset", "-c", processors, builds[k], path, outputs[k], mode]))
            if not numpy.array_equal(numpy.array(Image.open(outputs[0])), numpy.array(Image.open(outputs[1]))):
                sys.exit("%s: the two builds' outputs differ in their pixels" % path)
            size = os.path.getsize(path)
            print("| %s | %s | %s | %s | %s | %.3f | %.3f |" %
                  (os.path.basename(path), processors, mode, spread(seconds[0]), spread(seconds[1]),
                   os.path.getsize(outputs[0]) / size, os.path.getsize(outputs[1]) / size))


if __name__ == "__main__":
    main()
