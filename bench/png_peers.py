#!/usr/bin/python3
"""Times kestrix against libvips and ImageMagick turning a terrain PNG.

An 8192 x 8192 16-bit grey PNG of fractal heights, written by PIL at zlib
level 6 (bench/make_terrain_png.py; --smooth for the very smooth maps of
world generators), on a tmpfs with a warm cache, turned by 90 degrees
clockwise (kestrix mode 2, `vips rot d90`, `convert -rotate 90`) and by
180 degrees (mode 1, `vips rot d180`, `convert -rotate 180`), each peer
timed in interleaved pairs with kestrix. For each: the median of the
pairs' seconds and of kestrix's time over the peer's, with their spread;
the output's size against the input's; kestrix's peak anonymous memory
(RssAnon, sampled from /proc), beside the pixel area; and every output
decoded by PIL and compared with numpy's turn of the input. Where the
bench build is there, the floor too: bench/png_floor.cc's fastest
decode, turn and encode within 1.05 of the input, on the same processors,
as many runs as pairs, and kestrix's median over its median.

    /usr/bin/python3 bench/png_peers.py [--pairs N] [--processors N] [--smooth] [--no-imagemagick]

With --processors N every program runs on the first N processors this
process may use (taskset). Needs Debian's libvips-tools, imagemagick,
python3-numpy and python3-pil, and the release build.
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
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peers import POLICY  # noqa: E402  ImageMagick's limits, as for the raw peers

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KESTRIX = os.path.join(ROOT, "build", "release", "kestrix")
FLOOR = os.path.join(ROOT, "build", "bench", "bench", "kestrix_png_floor")
SIDE = 8192
JOBS = [("turn by 90 degrees clockwise", "2", "d90", "90", -1), ("turn by 180 degrees", "1", "d180", "180", 2)]


def run(command, processors, environment=None):
    """Seconds, and the peak anonymous memory in MiB, of one run."""
    confined = ["taskset", "-c", ",".join(map(str, processors))] if processors else []
    start = time.perf_counter()
    process = subprocess.Popen(confined + command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=environment)
    peak = 0
    while process.poll() is None:
        try:
            with open("/proc/%d/status" % process.pid) as status:
                for line in status:
                    if line.startswith("RssAnon:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.005)
    elapsed = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit("failed: %s" % " ".join(command))
    return elapsed, peak / 1024.0


def floor_seconds(source, mode, processors):
    """The floor program's own figure for one run: its fastest whole."""
    confined = ["taskset", "-c", ",".join(map(str, processors))] if processors else []
    done = subprocess.run(confined + [FLOOR, source, mode], stdout=subprocess.PIPE, text=True, check=True)
    last = done.stdout.strip().splitlines()[-1]
    return float(last.split()[1]), last.split("(", 1)[1].rstrip(")").split(";")[0]


def spread(values, form="%.2f"):
    return (form + " (" + form + "-" + form + ")") % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--processors", type=int, default=0)
    parser.add_argument("--smooth", action="store_true")
    parser.add_argument("--no-imagemagick", action="store_true", help="leave out ImageMagick, the slowest")
    options = parser.parse_args()
    processors = sorted(os.sched_getaffinity(0))[:options.processors] if options.processors > 0 else []
    for tool in ("vips", "convert"):
        if shutil.which(tool) is None:
            sys.exit("missing %s: apt-get install libvips-tools imagemagick python3-numpy python3-pil" % tool)
    directory = tempfile.mkdtemp(prefix="kestrix-png-peers-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        with open(os.path.join(directory, "policy.xml"), "w") as policy:
            policy.write(POLICY)
        magick = dict(os.environ, MAGICK_CONFIGURE_PATH=directory)
        source = os.path.join(directory, "terrain.png")
        subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "bench", "make_terrain_png.py"), source] +
                       (["--smooth"] if options.smooth else []), check=True)
        before = numpy.array(Image.open(source))
        size = os.path.getsize(source)
        pixel_area = SIDE * SIDE * 2 / 2**20
        print("input: %s, %d bytes; pixel area %.0f MiB; processors: %s" %
              ("smooth heights" if options.smooth else "fractal heights", size, pixel_area,
               ",".join(map(str, processors)) or "all"))
        rows = []
        for name, mode, vips_angle, magick_angle, turns in JOBS:
            expected = numpy.rot90(before, turns)
            peers = {"libvips": (["vips", "rot", source, os.path.join(directory, "peer.png"), vips_angle], None)}
            if not options.no_imagemagick:
                peers["ImageMagick"] = (["convert", source, "-rotate", magick_angle, os.path.join(directory, "peer.png")],
                                        magick)
            ours = [KESTRIX, source, os.path.join(directory, "ours.png"), mode]
            for peer, (command, environment) in peers.items():
                ratios, ours_seconds, theirs_seconds, peaks = [], [], [], []
                for _ in range(options.pairs):
                    t, peak = run(ours, processors)
                    p, _ = run(command, processors, environment)
                    ratios.append(t / p)
                    ours_seconds.append(t)
                    theirs_seconds.append(p)
                    peaks.append(peak)
                for out in ("ours.png", "peer.png"):
                    got = numpy.array(Image.open(os.path.join(directory, out)))
                    if got.shape != expected.shape or not numpy.array_equal(got, expected):
                        sys.exit("%s of %s: %s is not the input turned" % (name, peer, out))
                rows.append((name, peer, spread(ours_seconds), spread(theirs_seconds), spread(ratios),
                             "%.3f / %.3f" % (os.path.getsize(os.path.join(directory, "ours.png")) / size,
                                              os.path.getsize(os.path.join(directory, "peer.png")) / size),
                             "%.1f MiB" % max(peaks)))
            if os.path.exists(FLOOR):
                floors = [floor_seconds(source, mode, processors) for _ in range(options.pairs)]
                seconds = [f[0] for f in floors]
                rows.append((name, "floor (%s)" % floors[0][1], spread(ours_seconds), spread(seconds),
                             "%.2f" % (statistics.median(ours_seconds) / statistics.median(seconds)), "", ""))
        header = ("job", "peer", "kestrix s", "peer s", "kestrix / peer", "output / input (kestrix / peer)",
                  "kestrix anon peak")
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for row in rows:
            print("| " + " | ".join(row) + " |")
        print("medians of %d interleaved pairs, (lowest-highest)" % options.pairs)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
