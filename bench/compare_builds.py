#!/usr/bin/env python3
"""Times two builds of kestrix against each other and against cp.

Runs cp, build A and build B in turn on the same raw 16-bit 8192 x 8192
file, as many rounds as asked, on the processors given (taskset), warm or
cold (cold: the input is dropped from the page cache, fdatasync then
POSIX_FADV_DONTNEED, before every run of any of the three), and prints for
each build its median time and the median of its per-round ratios to cp,
with their spread. The outputs of A and B must be the same bytes.

    python3 bench/compare_builds.py DIR MODE ROUNDS warm|cold PROCESSORS A B
    python3 bench/compare_builds.py build/ab 1 21 cold 0 old/kestrix build/release/kestrix

DIR is a folder on the file system to measure (the raster is made there,
seeded, when it is missing); PROCESSORS is a taskset list such as 0 or 0-7.
"""
import filecmp
import os
import random
import statistics
import subprocess
import sys
import time

SIDE = 8192


def main():
    if len(sys.argv) != 8 or sys.argv[4] not in ("warm", "cold"):
        sys.exit(__doc__)
    folder, mode, rounds, temperature, processors, build_a, build_b = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(folder, "in.raw")
    if not os.path.exists(source) or os.path.getsize(source) != SIDE * SIDE * 2:
        with open(source, "wb") as f:
            f.write(random.Random(7).randbytes(SIDE * SIDE * 2))

    def run(command):
        if temperature == "cold":
            fd = os.open(source, os.O_RDONLY)
            os.fdatasync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(fd)
        start = time.perf_counter()
        subprocess.run(["taskset", "-c", processors] + command, stdout=subprocess.DEVNULL, check=True)
        return time.perf_counter() - start

    times = {"cp": [], "A": [], "B": []}
    outputs = {name: os.path.join(folder, "out-%s.raw" % name) for name in times}
    for _ in range(int(rounds)):
        times["cp"].append(run(["cp", source, outputs["cp"]]))
        for name, build in (("A", build_a), ("B", build_b)):
            times[name].append(run([build, source, outputs[name], mode, str(SIDE), str(SIDE), "16"]))
    if not filecmp.cmp(outputs["A"], outputs["B"], shallow=False):
        sys.exit("the two builds wrote different outputs")
    for name, build in (("A", build_a), ("B", build_b)):
        ratios = [mine / cp for mine, cp in zip(times[name], times["cp"])]
        print("%s %s: median %.1f ms, %.2f x cp (pairs %.2f-%.2f)" %
              (name, build, statistics.median(times[name]) * 1000, statistics.median(ratios), min(ratios),
               max(ratios)))
    print("cp: median %.1f ms; %s rounds, mode %s, %s, processors %s" %
          (statistics.median(times["cp"]) * 1000, rounds, mode, temperature, processors))


if __name__ == "__main__":
    main()
