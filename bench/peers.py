#!/usr/bin/python3
"""Times kestrix and general-purpose image tools on the same jobs.

An 8192 x 8192 raster of 16-bit heights, stored top row first, is turned by
180 degrees, turned by 90 degrees counter-clockwise (what kestrix's mode 2
does to a file stored top row first) and mirrored top to bottom, by kestrix,
libvips (`vips rot`, `vips flip`), ImageMagick 6 (`convert -rotate`, `-flip`),
netpbm (`pamflip`) and numpy, each from the input it reads best (raw pixels,
a `.v` file, a PAM file), on a tmpfs with a warm cache. Each run is timed
against cp of that tool's own input in interleaved pairs, with its peak
resident memory from GNU time, and each tool's output pixels are compared
with kestrix's, so that only tools doing the same job stand in the table.

    /usr/bin/python3 bench/peers.py [--pairs N] [--markdown] [--processors N]

With --processors N every tool, and cp, runs on the first N processors this
process may use (taskset). Peak memory is the resident set (GNU time): for
kestrix's 90-degree turn it counts the input's pages, which it maps and
which belong to the page cache.

Needs Debian's libvips-tools, imagemagick, netpbm, python3-numpy and time,
and the release build (`cmake --workflow --preset release`).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KESTRIX = os.path.join(ROOT, "build", "release", "kestrix")
GNU_TIME = "/usr/bin/time"
W = H = 8192

# ImageMagick's Debian policy stops at far smaller images; this one lets an
# 8192 x 8192 raster through and keeps it in memory.
POLICY = """<policymap>
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="4GiB"/>
  <policy domain="resource" name="width" value="16KP"/>
  <policy domain="resource" name="height" value="16KP"/>
  <policy domain="resource" name="area" value="256MP"/>
  <policy domain="resource" name="disk" value="8GiB"/>
</policymap>
"""

NUMPY_JOB = """
import sys, numpy
job, source, target = sys.argv[1:4]
a = numpy.fromfile(source, dtype="<u2").reshape(%d, %d)
{"180": lambda: numpy.rot90(a, 2), "90": lambda: numpy.rot90(a, 1), "flip": lambda: a[::-1]}[job]().tofile(target)
""" % (H, W)

JOBS = [("turn by 180 degrees", "180", "1"), ("turn by 90 degrees", "90", "2"), ("mirror top to bottom", "flip", "7")]


PROCESSORS = []  # the processors every tool is confined to, or none


def timed(command, directory, environment=None):
    report = os.path.join(directory, "peak.txt")
    start = time.perf_counter()
    confined = ["taskset", "-c", ",".join(map(str, PROCESSORS))] if PROCESSORS else []
    done = subprocess.run(confined + [GNU_TIME, "-f", "%M", "-o", report] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=environment)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("failed: %s" % " ".join(command))
    with open(report) as peak:
        return elapsed, int(peak.read().split()[-1])


def pixels_of(path, kind):
    """The output's pixels as little-endian 16-bit values, top row first."""
    if kind == "raw":
        return numpy.fromfile(path, dtype="<u2")
    if kind == "pam":
        data = open(path, "rb").read()
        body = data[data.index(b"ENDHDR\n") + 7:]
        return numpy.frombuffer(body, dtype=">u2").astype("<u2")
    if kind == "v":
        data = open(path, "rb").read()
        return numpy.frombuffer(data[64:64 + W * H * 2], dtype="<u2")
    raise ValueError(kind)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--processors", type=int, default=0, help="run every tool on this many processors")
    options = parser.parse_args()
    if options.processors > 0:
        PROCESSORS.extend(sorted(os.sched_getaffinity(0))[:options.processors])
    for tool in ("vips", "convert", "pamflip", GNU_TIME):
        if shutil.which(tool) is None:
            sys.exit("missing %s: apt-get install libvips-tools imagemagick netpbm time python3-numpy" % tool)
    directory = tempfile.mkdtemp(prefix="kestrix-peers-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        with open(os.path.join(directory, "policy.xml"), "w") as policy:
            policy.write(POLICY)
        magick = dict(os.environ, MAGICK_CONFIGURE_PATH=directory)
        with open(os.path.join(directory, "numpy_job.py"), "w") as script:
            script.write(NUMPY_JOB)
        raw = os.path.join(directory, "in.raw")
        rng = numpy.random.default_rng(1)
        rng.integers(0, 65536, size=W * H, dtype=numpy.uint16).astype("<u2").tofile(raw)
        pam = os.path.join(directory, "in.pam")
        with open(pam, "wb") as out:
            out.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\nENDHDR\n" % (W, H))
            numpy.fromfile(raw, dtype="<u2").astype(">u2").tofile(out)
        vfile = os.path.join(directory, "in.v")
        subprocess.run(["vips", "rawload", raw, vfile + "[]", str(W), str(H), "1", "--format", "ushort",
                        "--interpretation", "grey16"], check=True)
        gray = "gray:" + raw
        tools = {
            "kestrix": (raw, "raw", lambda job, m, out: [KESTRIX, raw, out, m, str(W), str(H), "16"], None),
            "libvips": (vfile, "v", lambda job, m, out: (["vips", "rot", vfile, out, "d180"] if job == "180" else
                                                          ["vips", "rot", vfile, out, "d270"] if job == "90" else
                                                          ["vips", "flip", vfile, out, "vertical"]), None),
            "ImageMagick": (raw, "raw", lambda job, m, out: (["convert", "-size", "%dx%d" % (W, H), "-depth", "16",
                                                              "-endian", "LSB", gray] +
                                                             {"180": ["-rotate", "180"], "90": ["-rotate", "-90"],
                                                              "flip": ["-flip"]}[job] +
                                                             ["-depth", "16", "-endian", "LSB", "gray:" + out]), magick),
            "netpbm": (pam, "pam", lambda job, m, out: ["sh", "-c", "pamflip %s %s > %s" % (
                {"180": "-r180", "90": "-r90", "flip": "-tb"}[job], pam, out)], None),
            "numpy": (raw, "raw", lambda job, m, out: ["/usr/bin/python3", os.path.join(directory, "numpy_job.py"),
                                                       job, raw, out], None),
        }
        rows = []
        for name, job, mode in JOBS:
            expected = None
            for tool, (source, kind, command_of, environment) in tools.items():
                out = os.path.join(directory, "out-%s.%s" % (tool, kind))
                copy = os.path.join(directory, "copy.%s" % kind)
                command = command_of(job, mode, out)
                timed(command, directory, environment)
                timed(["cp", source, copy], directory)
                ratios, peaks, seconds = [], [], []
                for _ in range(options.pairs):
                    t, peak = timed(command, directory, environment)
                    c, _ = timed(["cp", source, copy], directory)
                    ratios.append(t / c)
                    peaks.append(peak)
                    seconds.append(t)
                got = pixels_of(out, kind)
                if expected is None:
                    expected = got  # kestrix's, the first
                same = got.shape == expected.shape and numpy.array_equal(got, expected)
                rows.append((name, tool, statistics.median(ratios), statistics.median(seconds), max(peaks) / 1024.0,
                             "yes" if same else "NO"))
                os.remove(out)
        header = ("job", "tool", "ratio to cp", "seconds", "peak memory", "same pixels as kestrix")
        cells = [header] + [(j, t, "%.2f x" % r, "%.3f" % s, "%.1f MiB" % p, same) for j, t, r, s, p, same in rows]
        if options.markdown:
            for i, row in enumerate(cells):
                print("| " + " | ".join(row) + " |")
                if i == 0:
                    print("|" + "---|" * len(row))
        else:
            widths = [max(len(r[i]) for r in cells) for i in range(len(header))]
            for row in cells:
                print("  ".join(c.ljust(w) for c, w in zip(row, widths)))
        if any(same != "yes" for *_, same in rows):
            sys.exit("some tool made other pixels than kestrix: its job is not the same")
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
