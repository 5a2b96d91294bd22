#!/usr/bin/env python3
"""kestrix.exe in a console, under Wine: the part the test suite cannot reach.

    python3 tests/windows_console.py WINE KESTRIX_EXE

Wine gives a program started on a terminal a console, as a Command Prompt
window is one. In it, the help screen must wait at each of its two "Hit a
key" lines until a key arrives, and a name outside ASCII must reach the
console with its letters intact.
"""

import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time


def start(command, directory):
    main, secondary = pty.openpty()
    process = subprocess.Popen(command, cwd=directory, stdin=secondary, stdout=secondary,
                               stderr=secondary, start_new_session=True)
    os.close(secondary)
    return process, main


def read_until(main, text, seconds=30):
    seen = b""
    deadline = time.monotonic() + seconds
    while text.encode() not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            sys.exit(f"windows console: no {text!r} within {seconds} s; saw {seen[-400:]!r}")
        ready, _, _ = select.select([main], [], [], left)
        if ready:
            try:
                seen += os.read(main, 4096)
            except OSError:
                break
    return seen


def expect_waiting(process, what):
    time.sleep(1.5)
    if process.poll() is not None:
        sys.exit(f"windows console: kestrix ended at {what} instead of waiting for a key")


def main():
    wine, exe = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as directory:
        process, console = start([wine, exe], directory)
        read_until(console, "Hit a key to continue.")
        expect_waiting(process, "the first key wait")
        os.write(console, b"a")
        read_until(console, "Hit a key to exit.")
        expect_waiting(process, "the second key wait")
        os.write(console, b"b")
        if process.wait(timeout=30) != 1:
            sys.exit(f"windows console: help screen ended with status {process.returncode}, expected 1")

        shutil.copy(exe, os.path.join(directory, "kestrix.exe"))  # any file will do as input
        size = os.path.getsize(exe)
        os.rename(os.path.join(directory, "kestrix.exe"), os.path.join(directory, "Höhenkarte_ü.raw"))
        process, console = start([wine, exe, "Höhenkarte_ü.raw", "Ö.raw", "1", "0", "0", "8"], directory)
        seen = read_until(console, "Rotation complete.")
        if process.wait(timeout=30) != 0:
            sys.exit(f"windows console: run ended with status {process.returncode}, expected 0")
        for line in ["Input file: höhenkarte_ü.raw", "Output file: Ö.raw", f"Filesize: {size}"]:
            if line.encode() not in seen:
                sys.exit(f"windows console: {line!r} not shown; saw {seen[-600:]!r}")
        if os.path.getsize(os.path.join(directory, "Ö.raw")) != size:
            sys.exit("windows console: Ö.raw was not written in full")
    print("windows console: both key waits wait for a key; names outside ASCII shown intact")


if __name__ == "__main__":
    main()
