#!/usr/bin/env python3
"""Times every mode of kestrix against cp of the same file.

Makes seeded rasters in a temporary directory (on a tmpfs when one is
mounted, else on disk), runs each mode and cp alternately (A B A B ...),
checks a sample of every output's pixels against what the mode must make of
them, and prints per mode the median of the time ratios to cp and the peak
resident memory, which the kernel accounts for each child.

    python3 bench/compare_with_cp.py [--pairs N] [--quick] [--markdown]

The release build is made first with `cmake --workflow --preset release`.
"""
import argparse
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KESTRIX = os.path.join(ROOT, "build", "release", "kestrix")
MAKE_RASTER = os.path.join(ROOT, "build", "release", "kestrix-make-raster")
GNU_TIME = "/usr/bin/time"  # Debian's package "time"
HEADER = 18   # bytes in front of the pixels, and behind them, in every raster
TRAILER = 26  # here, so that their copying is checked too
MODES = range(1, 8)


def scratch_directory():
    """A directory on a tmpfs when one is mounted and writable, else on disk."""
    mounts = {}
    with open("/proc/mounts") as table:
        for line in table:
            fields = line.split()
            mounts[fields[1]] = fields[2]
    for place in ("/dev/shm", "/tmp", "/run/user/%d" % os.getuid()):
        if mounts.get(place) == "tmpfs" and os.access(place, os.W_OK):
            return tempfile.mkdtemp(prefix="kestrix-bench-", dir=place), "tmpfs (%s)" % place
    return tempfile.mkdtemp(prefix="kestrix-bench-"), "disk (%s)" % tempfile.gettempdir()


def timed(command, directory):
    """Wall time in seconds and peak resident memory in KiB of one child.

    GNU time starts the child from a small process of its own, so its peak
    is the child's alone (a child forked from Python would start with
    Python's pages). cp runs under it too, so both carry the same cost."""
    report = os.path.join(directory, "peak.txt")
    start = time.perf_counter()
    result = subprocess.run([GNU_TIME, "-f", "%M", "-o", report] + command,
                            stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("failed: %s" % " ".join(command))
    with open(report) as peak:
        return elapsed, int(peak.read().split()[-1])


def float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def slope(w, h):
    return float(w) if h == 1 else float32((w - 1) / (h - 1))


def round_half_away(x):
    t = int(x)
    if x > 0 and x - t >= 0.5:
        t += 1
    if x < 0 and t - x >= 0.5:
        t -= 1
    return t


def source_of(mode, w, h, row, column):
    """The input pixel (row, column) that the output pixel (row, column) holds."""
    if mode == 1:
        return h - 1 - row, w - 1 - column
    if mode == 2:  # the output has w rows of h pixels
        return column, w - 1 - row
    if mode == 3:
        r = h - 1 - row
        p = round_half_away(slope(w, h) * r + 1.0)
        return (r, w - 1 - column) if column >= p else (row, column)
    if mode == 4:
        r = h - 1 - row
        if r <= h - 2 and column <= w - int(slope(w, h) * r + 1.0):
            return r, w - 1 - column
        return row, column
    if mode == 5:
        return (h - 1 - row, w - 1 - column) if row >= h - h // 2 else (row, column)
    if mode == 6:
        return min(row, h - 1 - row), column
    return h - 1 - row, column


def check_output(mode, w, h, b, source, output, samples=3000):
    """Compares sampled pixels, the header and the trailer with the rule."""
    size = os.path.getsize(source)
    if os.path.getsize(output) != size:
        sys.exit("mode %d: output has %d bytes, input %d" % (mode, os.path.getsize(output), size))
    out_w, out_h = (h, w) if mode == 2 else (w, h)
    rng = random.Random(mode * 7919 + w + h + b)
    with open(source, "rb") as i, open(output, "rb") as o:
        fi, fo = i.fileno(), o.fileno()
        for start, count in ((0, HEADER), (size - TRAILER, TRAILER)):
            if os.pread(fi, count, start) != os.pread(fo, count, start):
                sys.exit("mode %d: header or trailer changed" % mode)
        corners = [(0, 0), (0, out_w - 1), (out_h - 1, 0), (out_h - 1, out_w - 1)]
        points = corners + [(rng.randrange(out_h), rng.randrange(out_w)) for _ in range(samples)]
        for row, column in points:
            r, c = source_of(mode, w, h, row, column)
            got = os.pread(fo, b, HEADER + (row * out_w + column) * b)
            want = os.pread(fi, b, HEADER + (r * w + c) * b)
            if got != want:
                sys.exit("mode %d, %dx%d, %d bytes: output pixel (%d, %d) is wrong" % (mode, w, h, b, row, column))


def measure(raster, w, h, bits, pairs, directory):
    """Per mode: the median time ratio to cp, the peak memory, and the times."""
    output = os.path.join(directory, "out.raw")
    copy = os.path.join(directory, "copy.raw")
    results = {}
    for mode in MODES:
        command = [KESTRIX, raster, output, str(mode), str(w), str(h), str(bits), str(HEADER), str(TRAILER)]
        ratios, peaks, ours, theirs = [], [], [], []
        timed(command, directory)  # settle the page cache and the output's pages
        timed(["cp", raster, copy], directory)
        for _ in range(pairs):
            t, peak = timed(command, directory)
            c, _ = timed(["cp", raster, copy], directory)
            ratios.append(t / c)
            peaks.append(peak)
            ours.append(t)
            theirs.append(c)
        check_output(mode, w, h, bits // 8, raster, output)
        results[mode] = (statistics.median(ratios), max(peaks), statistics.median(ours), statistics.median(theirs))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pairs", type=int, default=7, help="A B pairs per mode (at least 5)")
    parser.add_argument("--quick", action="store_true", help="a 2048 x 2048 raster only")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    options = parser.parse_args()
    pairs = max(options.pairs, 5)
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("needs GNU time at %s (Debian package time)" % GNU_TIME)

    subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    directory, where = scratch_directory()
    try:
        print("rasters in %s; %d pairs per mode; warm cache" % (where, pairs))
        sizes = [(2048, 2048, 16)] if options.quick else [(8192, 8192, 16), (8192, 4096, 8), (8192, 4096, 24),
                                                           (8192, 4096, 32)]
        table = []
        for w, h, bits in sizes:
            raster = os.path.join(directory, "raster-%dx%d-%d.raw" % (w, h, bits))
            body = os.path.join(directory, "body.raw")
            subprocess.run([MAKE_RASTER, body, str(w), str(h), str(bits), "1"], check=True)
            with open(raster, "wb") as out, open(body, "rb") as pixels:
                out.write(bytes(range(HEADER)))
                shutil.copyfileobj(pixels, out)
                out.write(bytes(range(100, 100 + TRAILER)))
            os.remove(body)
            results = measure(raster, w, h, bits, pairs, directory)
            table.append(((w, h, bits), results))
            os.remove(raster)
        print_table(table, options.markdown)
        print_verdict(table)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


# The ratio to cp that each mode must stay within on the 16-bit raster; at
# other pixel sizes a mode may cost at most 1.5 times its 16-bit ratio.
TARGETS = {1: 1.25, 2: 2.00, 3: 1.30, 4: 1.30, 5: 1.20, 6: 1.20, 7: 1.20}
OTHER_SIZES_FACTOR = 1.5
MEMORY_LIMIT_MIB = 64


def print_verdict(table):
    """Says, per mode, whether its targets are met."""
    sixteen = next((results for size, results in table if size == (8192, 8192, 16)), None)
    if sixteen is None:
        print("targets: they are set for the full run (8192 x 8192, 16-bit)")
        return
    missed = []
    for (w, h, bits), results in table:
        for mode in MODES:
            limit = TARGETS[mode] if bits == 16 else OTHER_SIZES_FACTOR * sixteen[mode][0]
            if results[mode][0] > limit:
                missed.append("mode %d at %d bits: %.2f x, limit %.2f x" % (mode, bits, results[mode][0], limit))
            if results[mode][1] > MEMORY_LIMIT_MIB * 1024:
                missed.append("mode %d at %d bits: %.1f MiB" % (mode, bits, results[mode][1] / 1024.0))
    print("targets: " + ("all met" if not missed else "missed: " + "; ".join(missed)))


def print_table(table, markdown):
    header = ["raster"] + ["mode %d" % m for m in MODES] + ["peak memory"]
    rows = []
    for (w, h, bits), results in table:
        ratio_cells = ["%.2f x" % results[m][0] for m in MODES]
        peak = max(results[m][1] for m in MODES) / 1024.0
        rows.append(["%dx%d %d-bit" % (w, h, bits)] + ratio_cells + ["%.1f MiB" % peak])
        cp_time = statistics.median(results[m][3] for m in MODES)
        rows.append(["  (seconds; cp %.3f)" % cp_time] + ["%.3f" % results[m][2] for m in MODES] +
                    ["%s" % " ".join("%.1f" % (results[m][1] / 1024.0) for m in MODES)])
    if markdown:
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for row in rows:
            print("| " + " | ".join(row) + " |")
        return
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)))


if __name__ == "__main__":
    main()
