#!/usr/bin/python3
"""Times kestrix against the floor of its codecs and libvips on PNG maps.

For each map given and each processor count, in interleaved rounds on the
first N processors this process may use (taskset): kestrix turning it
(mode 2 by default; mode 1 with --half-turn), `vips rot` doing the same
(d90, d180), and on one processor bench/png_floor.cc's fastest way for
that file (found by one full run of it, then timed alone in each round).
Printed for each map and count: the medians of the rounds with the lowest
and highest in brackets; kestrix over the floor and over libvips; kestrix
over its own time on one processor; the output's size over the input's;
kestrix's peak anonymous memory (RssAnon, sampled from /proc) over the
pixel area. Every output of kestrix and of libvips is decoded by PIL and
compared with numpy's turn of the input (so not palette images, which
libvips writes back as colours).

    /usr/bin/python3 bench/png_floor_table.py [--rounds N] [--processors 1,2,8] [--half-turn] MAP.png...

Needs the release and bench builds, Debian's libvips-tools, python3-numpy
and python3-pil.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_peers import run  # noqa: E402  seconds and peak anonymous memory of one run

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KESTRIX = os.path.join(ROOT, "build", "release", "kestrix")
FLOOR = os.path.join(ROOT, "build", "bench", "bench", "kestrix_png_floor")


def floor_run(command, processors):
    """The floor program's output of one run."""
    confined = ["taskset", "-c", ",".join(map(str, processors))]
    return subprocess.run(confined + command, stdout=subprocess.PIPE, text=True, check=True).stdout


def floor_line(output):
    """The floor program's seconds and its way, from its last line."""
    last = output.strip().splitlines()[-1]
    return float(last.split()[1]), last.split("(", 1)[1].rstrip(")")


def spread(values, form="%.2f"):
    return (form + " (" + form + "-" + form + ")") % (statistics.median(values), min(values), max(values))


def pixel_bytes(source):
    """The picture's bytes as the file's header says (PIL widens 16-bit grey)."""
    with open(source, "rb") as png:
        header = png.read(26)
    width, height = int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[header[25]]
    return width * height * channels * max(1, header[24] // 8)


def same_as_turned(path, expected):
    got = numpy.array(Image.open(path))
    return got.shape == expected.shape and numpy.array_equal(got, expected)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--processors", default="1,2,8")
    parser.add_argument("--half-turn", action="store_true", help="mode 1 and vips rot d180")
    parser.add_argument("maps", nargs="+")
    options = parser.parse_args()
    mode, angle, turns = ("1", "d180", 2) if options.half_turn else ("2", "d90", -1)
    allowed = sorted(os.sched_getaffinity(0))
    counts = [int(n) for n in options.processors.split(",")]
    directory = tempfile.mkdtemp(prefix="kestrix-floor-table-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    ours_path = os.path.join(directory, "ours.png")
    peer_path = os.path.join(directory, "peer.png")
    header = ("map", "processors", "kestrix s", "floor s", "libvips s", "kestrix / floor", "kestrix / libvips",
              "kestrix / its 1-processor time", "output / input", "anon peak - pixel area")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    try:
        for source in options.maps:
            expected = numpy.rot90(numpy.array(Image.open(source)), turns)
            pixel_area = pixel_bytes(source) / 2**20
            _, way = floor_line(floor_run([FLOOR, source, mode], allowed[:1]))
            ways = way.rsplit("ways ", 1)[1].split()
            one_processor = None
            for count in counts:
                processors = allowed[:count]
                ours, floors, peers, peaks = [], [], [], []
                for _ in range(options.rounds):
                    seconds, peak = run([KESTRIX, source, ours_path, mode], processors)
                    ours.append(seconds)
                    peaks.append(peak)
                    if count == 1:
                        floors.append(floor_line(floor_run([FLOOR, source, mode] + ways, processors))[0])
                    peers.append(run(["vips", "rot", source, peer_path, angle], processors)[0])
                for path in (ours_path, peer_path):
                    if not same_as_turned(path, expected):
                        sys.exit("%s: %s is not the input turned" % (source, path))
                if count == 1:
                    one_processor = statistics.median(ours)
                    floor_median = statistics.median(floors)
                row = (os.path.basename(source), str(count), spread(ours), spread(floors) if floors else "",
                       spread(peers), "%.2f" % (statistics.median(ours) / floor_median) if floors else "",
                       "%.2f" % (statistics.median(ours) / statistics.median(peers)),
                       "%.2f" % (statistics.median(ours) / one_processor) if one_processor else "",
                       "%.3f" % (os.path.getsize(ours_path) / os.path.getsize(source)),
                       "%.1f MiB" % (max(peaks) - pixel_area))
                print("| " + " | ".join(row) + " |", flush=True)
            print("| %s | floor's way | %s | | | | | | | |" % (os.path.basename(source), way.split(";")[0]),
                  flush=True)
        print("medians of %d interleaved rounds, (lowest-highest); mode %s" % (options.rounds, mode))
    finally:
        for path in (ours_path, peer_path):
            if os.path.exists(path):
                os.remove(path)
        os.rmdir(directory)


if __name__ == "__main__":
    main()
