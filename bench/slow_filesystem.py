#!/usr/bin/env python3
"""Times kestrix against cp on a file system that is slow per request.

Mounts a folder through the tests' FUSE passthrough with direct_io, so that
no page cache stands between the program and the file system and every read
and write is a round trip to the FUSE process, as on a USB stick or a
network share; makes a seeded raw 16-bit raster there (4097 x 4097 unless
given); and runs cp and kestrix in each mode given alternately, input and
output on the mount, printing each mode's median time and the median of its
per-pair ratios to cp, with their spread. Needs /dev/fuse and the test
build (its kestrix-mirror-fuse), and root or a user allowed to mount.

    python3 bench/slow_filesystem.py [--pairs N] [--side N] [--modes 2,1,7] [--processors 0]
        [--kestrix build/release/kestrix] [--passthrough build/test/tests/kestrix-mirror-fuse]
"""
import argparse
import os
import random
import statistics
import subprocess
import tempfile
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--side", type=int, default=4097)
    parser.add_argument("--modes", default="2,1,7")
    parser.add_argument("--processors", default=None, help="a taskset list, such as 0 or 0-7")
    parser.add_argument("--kestrix", default="build/release/kestrix")
    parser.add_argument("--passthrough", default="build/test/tests/kestrix-mirror-fuse")
    options = parser.parse_args()
    kestrix = os.path.abspath(options.kestrix)
    passthrough = os.path.abspath(options.passthrough)
    prefix = ["taskset", "-c", options.processors] if options.processors else []
    with tempfile.TemporaryDirectory() as work:
        folder, mount = os.path.join(work, "folder"), os.path.join(work, "mount")
        os.makedirs(folder)
        os.makedirs(mount)
        with open(os.path.join(folder, "in.raw"), "wb") as raw:
            raw.write(random.Random(7).randbytes(options.side * options.side * 2))
        subprocess.run([passthrough, "--direct-io", folder, mount], check=True)
        try:
            source = os.path.join(mount, "in.raw")

            def timed(command):
                start = time.perf_counter()
                subprocess.run(prefix + command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
                return time.perf_counter() - start

            for mode in options.modes.split(","):
                copies, turns = [], []
                for _ in range(options.pairs):
                    copies.append(timed(["cp", source, os.path.join(mount, "copy.raw")]))
                    turns.append(timed([kestrix, source, os.path.join(mount, "out.raw"), mode, str(options.side),
                                        str(options.side), "16"]))
                ratios = [t / c for t, c in zip(turns, copies)]
                print("mode %s: median %.0f ms, %.2f x cp (pairs %.2f-%.2f); cp median %.0f ms; %d pairs, %d x %d"
                      " 16-bit, direct_io%s" % (mode, 1000 * statistics.median(turns), statistics.median(ratios),
                                                min(ratios), max(ratios), 1000 * statistics.median(copies),
                                                options.pairs, options.side, options.side,
                                                ", processors " + options.processors if options.processors else ""))
        finally:
            subprocess.run(["fusermount3", "-u", mount], check=False)


if __name__ == "__main__":
    main()
