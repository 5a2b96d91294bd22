#!/usr/bin/env python3
"""Cuts the input of the quarter turn short while the run reads it.

A series of mode 2 runs on an 8192 x 8192 16-bit raster on a tmpfs; another
process truncates the input to half its length a random 10 to 40 ms after
each run starts. Every run must end with status 1, "Error reading input
file." and "Unexpected end of file.", and an empty output: the mapped input
that is cut short under the run is a failed read, never a signal that ends
the process, nor an output that looks done.

    python3 bench/cut_short_input.py [--runs N]

The release build is made first with `cmake --workflow --preset release`.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KESTRIX = os.path.join(ROOT, "build", "release", "kestrix")
MAKE_RASTER = os.path.join(ROOT, "build", "release", "kestrix-make-raster")
EXPECTED = ["Error reading input file.", "Unexpected end of file."]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    place = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="kestrix-cut-", dir=place)
    try:
        original = os.path.join(work, "original.raw")
        subprocess.run([MAKE_RASTER, original, "8192", "8192", "16", "7"], check=True, stdout=subprocess.DEVNULL)
        length = os.path.getsize(original)
        failures = 0
        print("| run | cut after (ms) | status | last line | output bytes |")
        print("|---|---|---|---|---|")
        for run in range(1, args.runs + 1):
            source = os.path.join(work, "in.raw")
            output = os.path.join(work, "out.raw")
            shutil.copyfile(original, source)
            delay = random.uniform(0.010, 0.040)
            program = subprocess.Popen([KESTRIX, source, output, "2", "8192", "8192", "16"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
            time.sleep(delay)
            os.truncate(source, length // 2)
            text, _ = program.communicate()
            last = text.strip().splitlines()[-2:]
            left = os.path.getsize(output)
            good = program.returncode == 1 and last == EXPECTED and left == 0
            failures += 0 if good else 1
            print("| %d | %.0f | %d | %s | %d |" % (run, delay * 1000, program.returncode, last[-1], left))
        print("%d of %d runs gave the read failure with an empty output" % (args.runs - failures, args.runs))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
