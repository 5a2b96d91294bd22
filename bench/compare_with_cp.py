#!/usr/bin/env python3
"""Times every mode of kestrix against cp of the same file.

Makes seeded 8192 x 8192 rasters on a tmpfs and on the ordinary disk, runs
each mode and cp alternately (A B A B ...), checks a sample of every
output's pixels against what the mode must make of them, and prints per
case and mode the median of the time ratios to cp and the peak resident
memory, which the kernel accounts for each child, with a verdict on each
target. The cases: warm cache on the tmpfs at 16 and 24 bits, warm cache on
the disk at 16 bits, cold cache on the disk at 16 bits, where the input
is dropped from the page cache (fdatasync, then POSIX_FADV_DONTNEED) before
every run of either program, and 8191 x 8191 .bmp files on the tmpfs at 16
and 24 bits, whose rows are padded, timed against cp and against kestrix
on the same pixels unpadded.

    python3 bench/compare_with_cp.py [--pairs N] [--processors N] [--quick] [--markdown]
        [--cases TEXT] [--modes 2] [--bits 8,16,24,32] [--size 1024x8192]

With --processors N both programs run on the first N processors this
process may use (taskset), and the targets are those for that many. Beside
the time ratio, each cell's processor time (user + system) is given as a
ratio to cp's. With --bits, the cases are warm ones on the tmpfs at each
depth given; --size sets the raster's width and height.

Memory is given twice: the peak of the program's anonymous memory (what it
takes for itself: its buffers, its stacks, its heap), sampled from
/proc/PID/status during a run of its own after the timed ones, and the
peak of its resident set, which counts the input's pages too where the
quarter turn maps the input: those belong to the page cache, which holds
them with or without the program.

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
MODES = list(range(1, 8))


def tmpfs_directory():
    """A directory on a tmpfs, or None when none is mounted and writable."""
    mounts = {}
    with open("/proc/mounts") as table:
        for line in table:
            fields = line.split()
            mounts[fields[1]] = fields[2]
    for place in ("/dev/shm", "/tmp", "/run/user/%d" % os.getuid()):
        if mounts.get(place) == "tmpfs" and os.access(place, os.W_OK):
            return tempfile.mkdtemp(prefix="kestrix-bench-", dir=place)
    return None


def disk_directory():
    """A directory on the disk that holds the build, whatever its file system."""
    return tempfile.mkdtemp(prefix="kestrix-bench-", dir=os.path.join(ROOT, "build"))


def file_system(directory):
    best, kind = "", "?"
    with open("/proc/mounts") as table:
        for line in table:
            fields = line.split()
            if directory.startswith(fields[1]) and len(fields[1]) > len(best):
                best, kind = fields[1], fields[2]
    return kind


def evict(path):
    """Drops the file's pages from the page cache."""
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fdatasync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


PROCESSORS = []  # the processors both programs are confined to, or none


def confined(command):
    if not PROCESSORS:
        return command
    return ["taskset", "-c", ",".join(str(p) for p in PROCESSORS)] + command


def timed(command, directory):
    """Wall time in seconds and peak resident memory in KiB of one child.

    GNU time starts the child from a small process of its own, so its peak
    is the child's alone (a child forked from Python would start with
    Python's pages). cp runs under it too, so both carry the same cost."""
    report = os.path.join(directory, "peak.txt")
    start = time.perf_counter()
    child = subprocess.Popen(confined([GNU_TIME, "-f", "%M", "-o", report] + command),
                             stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    # The processor time of GNU time and of the child it waited for, to the
    # microsecond: GNU time prints it to the hundredth of a second only.
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("failed: %s" % " ".join(command))
    with open(report) as peak:
        fields = peak.read().split()
        return elapsed, int(fields[-1]), usage.ru_utime + usage.ru_stime


def memory_peaks(command):
    """Peak anonymous memory and peak resident set in KiB of one run,
    sampled every half millisecond from /proc/PID/status."""
    child = subprocess.Popen(confined(command), stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    anonymous = resident = 0
    status = "/proc/%d/status" % child.pid
    while child.poll() is None:
        try:
            with open(status) as text:
                fields = dict(line.split(":", 1) for line in text if ":" in line)
            if "kestrix" in fields.get("Name", ""):
                anonymous = max(anonymous, int(fields.get("RssAnon", "0 kB").split()[0]))
                resident = max(resident, int(fields.get("VmHWM", "0 kB").split()[0]))
        except (OSError, ValueError):
            pass
        time.sleep(0.0005)
    if child.returncode != 0:
        sys.exit("failed: %s" % " ".join(command))
    return anonymous, resident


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


def padded(row_bytes):
    return (row_bytes + 3) // 4 * 4


def check_output(mode, w, h, b, source, output, samples=3000):
    """Compares sampled pixels, the header and the trailer with the rule; in
    a .bmp, whose rows are padded, a sample of the padding too."""
    bmp = source.endswith(".bmp")
    header, trailer = (BMP_HEADER, 0) if bmp else (HEADER, TRAILER)
    in_stride = padded(w * b) if bmp else w * b
    out_stride = (padded(h * b) if bmp else h * b) if mode == 2 else in_stride
    out_w, out_h = (h, w) if mode == 2 else (w, h)
    size = os.path.getsize(source)
    if os.path.getsize(output) != header + out_h * out_stride + trailer:
        sys.exit("mode %d: output has %d bytes" % (mode, os.path.getsize(output)))
    rng = random.Random(mode * 7919 + w + h + b)
    with open(source, "rb") as i, open(output, "rb") as o:
        fi, fo = i.fileno(), o.fileno()
        kept = [(size - trailer, trailer, size - trailer)] + ([] if bmp and mode == 2 else [(0, header, 0)])
        for start, count, at in kept:
            if os.pread(fi, count, start) != os.pread(fo, count, at):
                sys.exit("mode %d: header or trailer changed" % mode)
        corners = [(0, 0), (0, out_w - 1), (out_h - 1, 0), (out_h - 1, out_w - 1)]
        points = corners + [(rng.randrange(out_h), rng.randrange(out_w)) for _ in range(samples)]
        for row, column in points:
            r, c = source_of(mode, w, h, row, column)
            got = os.pread(fo, b, header + row * out_stride + column * b)
            want = os.pread(fi, b, header + r * in_stride + c * b)
            if got != want:
                sys.exit("mode %d, %dx%d, %d bytes: output pixel (%d, %d) is wrong" % (mode, w, h, b, row, column))
            pad = in_stride - w * b
            if pad and mode != 2:
                end = header + row * in_stride + w * b
                if os.pread(fo, pad, end) != os.pread(fi, pad, end):
                    sys.exit("mode %d: the padding of row %d moved" % (mode, row))


def kestrix_command(raster, output, mode, w, h, bits):
    if raster.endswith(".bmp"):  # the header gives the layout
        return [KESTRIX, raster, output, str(mode)]
    return [KESTRIX, raster, output, str(mode), str(w), str(h), str(bits), str(HEADER), str(TRAILER)]


def measure(raster, w, h, bits, pairs, directory, cold, modes=MODES, unpadded=None):
    """Per mode: the median time ratio to cp, the peak memory, the times, the
    spread of the ratios and the median ratio of processor times; and with
    `unpadded`, a raw raster of the same pixels, the median time ratio to
    kestrix's run on that."""
    output = os.path.join(directory, "out.bmp" if raster.endswith(".bmp") else "out.raw")
    copy = os.path.join(directory, "copy.raw")
    results = {}

    def run(command):
        if cold:
            evict(raster)
        return timed(command, directory)

    for mode in modes:
        command = kestrix_command(raster, output, mode, w, h, bits)
        baseline = kestrix_command(unpadded, output, mode, w, h, bits) if unpadded else None
        ratios, peaks, ours, theirs, work, to_unpadded = [], [], [], [], [], []
        run(command)  # settle the page cache and the output's pages
        run(["cp", raster, copy])
        if baseline:
            run(baseline)
        for _ in range(pairs):
            t, peak, t_cpu = run(command)
            c, _, c_cpu = run(["cp", raster, copy])
            if baseline:
                to_unpadded.append(t / run(baseline)[0])
            ratios.append(t / c)
            peaks.append(peak)
            ours.append(t)
            theirs.append(c)
            work.append(t_cpu / max(c_cpu, 1e-6))
        if cold:
            evict(raster)
        anonymous, resident = memory_peaks(command)
        check_output(mode, w, h, bits // 8, raster, output)
        results[mode] = (statistics.median(ratios), anonymous, statistics.median(ours), statistics.median(theirs),
                         min(ratios), max(ratios), statistics.median(work),
                         statistics.median(to_unpadded) if to_unpadded else None, max(max(peaks), resident))
    return results


def make_raster(directory, w, h, bits):
    raster = os.path.join(directory, "raster-%dx%d-%d.raw" % (w, h, bits))
    body = os.path.join(directory, "body.raw")
    subprocess.run([MAKE_RASTER, body, str(w), str(h), str(bits), "1"], check=True)
    with open(raster, "wb") as out, open(body, "rb") as pixels:
        out.write(bytes(range(HEADER)))
        shutil.copyfileobj(pixels, out)
        out.write(bytes(range(100, 100 + TRAILER)))
    os.remove(body)
    return raster


def make_bmp(directory, w, h, bits):
    """A .bmp as BMP stores it: a 54-byte header, then rows padded to 4
    bytes, with padding bytes that are not zero, so that one moved shows; and
    a raw raster of the same pixels."""
    raw = make_raster(directory, w, h, bits)
    bmp = os.path.join(directory, "raster-%dx%d-%d.bmp" % (w, h, bits))
    row, stride = w * bits // 8, padded(w * bits // 8)
    head = bytearray(BMP_HEADER)
    head[0:2] = b"BM"
    struct.pack_into("<IIIIiiHHI", head, 2, BMP_HEADER + stride * h, 0, BMP_HEADER, 40, w, h, 1, bits, 0)
    struct.pack_into("<I", head, 34, stride * h)
    with open(bmp, "wb") as out, open(raw, "rb") as pixels:
        out.write(head)
        pixels.seek(HEADER)
        for r in range(h):
            out.write(pixels.read(row) + bytes([0xA5 ^ (r & 0xFF)] * (stride - row)))
    return bmp, raw


# Each case: its name, where, bits per pixel, a cold cache or not, and the
# ratio to cp that modes 1 and 3 to 7, and mode 2, must stay within, on one
# processor and on more. Mode 2 turns on the run's thread alone: on more
# processors it must do as on one, within its processor time. The padded
# cases are .bmp files one pixel narrower and lower, whose rows are padded;
# they must also stay within PADDED_LIMIT of the same pixels unpadded.
CASES = [
    ("warm, tmpfs, 16-bit", "tmpfs", 16, False, (1.10, 1.40), (1.10, 1.40)),
    ("warm, tmpfs, 24-bit", "tmpfs", 24, False, (1.10, 1.45), (1.15, 1.45)),
    ("warm, disk, 16-bit", "disk", 16, False, (1.10, 1.40), (1.10, 1.40)),
    ("cold, disk, 16-bit", "disk", 16, True, (1.15, 1.30), (1.50, 1.50)),
    ("warm, tmpfs, 16-bit, padded .bmp", "tmpfs", 16, False, (1.10, 1.40), (1.10, 1.40)),
    ("warm, tmpfs, 24-bit, padded .bmp", "tmpfs", 24, False, (1.10, 1.45), (1.15, 1.45)),
]
BMP_HEADER = 54
PADDED_LIMIT = 1.15
# Mode 2, warm, at 8192 x 8192 per depth (the --bits cases); and at other
# sizes.
QUARTER_BY_DEPTH = {8: 1.50, 16: 1.40, 24: 1.45, 32: 1.35}
QUARTER_OTHER_SIZES = 1.50
# Peak anonymous memory for modes 1 and 3 to 7, and for mode 2; processor
# time on eight processors or more, as a ratio to cp's.
MEMORY_LIMIT_MIB = (16, 40)
PROCESSOR_TIME_LIMIT = 1.5


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pairs", type=int, default=7, help="A B pairs per mode (at least 5)")
    parser.add_argument("--quick", action="store_true", help="a 2048 x 2048 raster, warm tmpfs only")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    parser.add_argument("--cases", default="", help="only the cases whose names contain this text")
    parser.add_argument("--processors", type=int, default=0, help="run both programs on this many processors")
    parser.add_argument("--modes", default="", help="only these modes, such as 2 or 1,7")
    parser.add_argument("--bits", default="", help="warm tmpfs cases at these depths, such as 8,16,24,32")
    parser.add_argument("--size", default="", help="the rasters' width and height, such as 1024x8192")
    options = parser.parse_args()
    if options.modes:
        MODES[:] = [int(m) for m in options.modes.split(",")]
    if options.processors > 0:
        allowed = sorted(os.sched_getaffinity(0))
        if len(allowed) < options.processors:
            sys.exit("only %d processors to run on" % len(allowed))
        PROCESSORS.extend(allowed[:options.processors])
    one = options.processors == 1
    pairs = max(options.pairs, 5)
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("needs GNU time at %s (Debian package time)" % GNU_TIME)

    subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    size = (2048, 2048) if options.quick else (8192, 8192)
    if options.size:
        size = tuple(int(n) for n in options.size.split("x"))
    cases = [c for c in CASES if options.cases in c[0]]
    if options.bits:
        cases = [("warm, tmpfs, %s-bit" % b, "tmpfs", int(b), False, (1.10, QUARTER_BY_DEPTH[int(b)]),
                  (1.15, QUARTER_BY_DEPTH[int(b)])) for b in options.bits.split(",")]
    if options.quick:
        cases = cases[:1]
    places = {"tmpfs": tmpfs_directory(), "disk": disk_directory()}
    try:
        print("%d x %d rasters; %d pairs per mode; %s; tmpfs %s, disk %s (%s)" %
              (size[0], size[1], pairs,
               "processors %s" % ",".join(map(str, PROCESSORS)) if PROCESSORS else "every processor",
               places["tmpfs"], places["disk"], file_system(places["disk"])))
        table = []
        for name, place, bits, cold, one_limits, more_limits in cases:
            limit, quarter_limit = one_limits if one else more_limits
            if size != (8192, 8192) and not cold:
                quarter_limit = QUARTER_OTHER_SIZES
            directory = places[place]
            if directory is None:
                print("%s: no tmpfs mounted, skipped" % name)
                continue
            if "padded" in name:
                w, h = size[0] - 1, size[1] - 1
                raster, unpadded = make_bmp(directory, w, h, bits)
                results = measure(raster, w, h, bits, pairs, directory, cold, unpadded=unpadded)
            else:
                raster = make_raster(directory, size[0], size[1], bits)
                results = measure(raster, size[0], size[1], bits, pairs, directory, cold)
            table.append((name, (limit, quarter_limit), results))
            for leftover in os.listdir(directory):
                os.remove(os.path.join(directory, leftover))
        print_table(table, options.markdown)
        print_verdict(table)
    finally:
        for directory in places.values():
            if directory is not None:
                shutil.rmtree(directory, ignore_errors=True)


def print_verdict(table):
    """Says, per case and mode, whether its targets are met."""
    missed = []
    for name, (limit, quarter_limit), results in table:
        for mode in MODES:
            target = quarter_limit if mode == 2 else limit
            if results[mode][0] > target:
                missed.append("%s, mode %d: %.2f x, target %.2f x" % (name, mode, results[mode][0], target))
            memory = MEMORY_LIMIT_MIB[1 if mode == 2 else 0]
            if results[mode][1] > memory * 1024:
                missed.append("%s, mode %d: %.1f MiB anonymous, target %d MiB" %
                              (name, mode, results[mode][1] / 1024.0, memory))
            if (not PROCESSORS or len(PROCESSORS) >= 8) and results[mode][6] > PROCESSOR_TIME_LIMIT:
                missed.append("%s, mode %d: processor time %.2f x cp's" % (name, mode, results[mode][6]))
            if results[mode][7] is not None and results[mode][7] > PADDED_LIMIT:
                missed.append("%s, mode %d: %.2f x unpadded" % (name, mode, results[mode][7]))
    print("targets: " + ("all met" if not missed else "missed: " + "; ".join(missed)))


def print_table(table, markdown):
    header = ["case"] + ["mode %d" % m for m in MODES] + ["peak anonymous / resident memory"]
    rows = []
    for name, (limit, quarter_limit), results in table:
        ratio_cells = ["%.2f x" % results[m][0] for m in MODES]
        peak = max(results[m][1] for m in MODES) / 1024.0
        resident = max(results[m][8] for m in MODES) / 1024.0
        rows.append([name] + ratio_cells + ["%.1f / %.1f MiB" % (peak, resident)])
        rows.append(["  target"] + ["%.2f x" % (quarter_limit if m == 2 else limit) for m in MODES] + [""])
        rows.append(["  spread"] + ["%.2f-%.2f" % (results[m][4], results[m][5]) for m in MODES] + [""])
        rows.append(["  processor time"] + ["%.2f x" % results[m][6] for m in MODES] + [""])
        if results[MODES[0]][7] is not None:
            rows.append(["  to unpadded"] + ["%.2f x" % results[m][7] for m in MODES] + [""])
        cp_time = statistics.median(results[m][3] for m in MODES)
        rows.append(["  seconds (cp %.3f)" % cp_time] + ["%.3f" % results[m][2] for m in MODES] +
                    ["%s" % " ".join("%.1f/%.0f" % (results[m][1] / 1024.0, results[m][8] / 1024.0) for m in MODES)])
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
