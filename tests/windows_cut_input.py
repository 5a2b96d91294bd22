#!/usr/bin/env python3
"""kestrix.exe's quarter turn, under Wine, on an input cut short under it.

The input is mapped; another program (this one, on the Linux side, as no
Windows program can while the file is mapped) cuts it to half its length
while kestrix.exe is held stopped after its first write. The run must end
with status 1, "Error reading input file." and "Unexpected end of file.",
and an empty output: a page of the mapping that the system cannot give is
a failed read, never a crash that leaves part of an output.

    python3 tests/windows_cut_input.py WINE KESTRIX_EXE
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

SIDE = 4096  # 16-bit: 32 MiB, many bands
EXPECTED = ["Error reading input file.", "Unexpected end of file."]


def attempt(wine, exe, work, pixels):
    source, output = os.path.join(work, "in.raw"), os.path.join(work, "out.raw")
    with open(source, "wb") as raw:
        raw.write(pixels)
    if os.path.exists(output):
        os.remove(output)
    program = subprocess.Popen([wine, exe, "in.raw", "out.raw", "2", str(SIDE), str(SIDE), "16"], cwd=work,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    while program.poll() is None and (not os.path.exists(output) or os.path.getsize(output) == 0):
        time.sleep(0.0002)
    if program.poll() is not None:
        program.communicate()
        return None  # it ended before its first write was seen
    os.kill(program.pid, signal.SIGSTOP)
    os.truncate(source, len(pixels) // 2)
    os.kill(program.pid, signal.SIGCONT)
    text, _ = program.communicate()
    return program.returncode, text.strip().splitlines()[-2:], os.path.getsize(output)


def main():
    wine, exe = sys.argv[1], os.path.abspath(sys.argv[2])
    pixels = random.Random(5).randbytes(SIDE * SIDE * 2)
    with tempfile.TemporaryDirectory() as work:
        for _ in range(5):
            result = attempt(wine, exe, work, pixels)
            if result is None:
                continue
            status, last, left = result
            if status != 1 or last != EXPECTED or left != 0:
                sys.exit("cut input under Wine: status %d, %s, %d bytes left" % (status, last, left))
            print("kestrix.exe under Wine: an input cut short under the quarter turn is a failed read")
            return
    sys.exit("cut input under Wine: every run ended before its first write was seen")


if __name__ == "__main__":
    main()
