#!/usr/bin/env python3
"""Checks that the guides tell the truth.

Runs every kestrix and kestrix-inspect command of README.md, kestrix.txt and
the manual page, in the order each guide gives them, on files made from the
sample terrains of the build, and checks that each ends with status 0 (1
for kestrix-inspect on a file that it says kestrix cannot turn) and prints
the lines that the guide shows for it (README: a ```text block right
after the command's block). Then checks that every message the program can
print, as kestrix-messages (built with the tests) prints them from the
program's own code, stands word for word in all three guides.

    python3 tests/check_guides.py [BUILD [TEST_BUILD]]     (default build/release, then BUILD)
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = {"kestrix", "./kestrix", "build/release/kestrix", "kestrix-inspect", "./kestrix-inspect"}
BANNER_LINES = 7


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read().replace("\r\n", "\n")


# --- commands -------------------------------------------------------------

def readme_blocks(text):
    """(lines of a code block, lines of the ```text block after it or None)."""
    blocks = re.findall(r"```(\w*)\n(.*?)```", text, re.S)
    result = []
    for i, (kind, body) in enumerate(blocks):
        if kind == "text":
            continue
        shown = None
        if i + 1 < len(blocks) and blocks[i + 1][0] == "text":
            shown = blocks[i + 1][1].rstrip("\n").split("\n")
        result.append((body.rstrip("\n").split("\n"), shown))
    return result


def text_blocks(text):
    """Blocks of lines indented by four, each after an empty line."""
    result, block, previous = [], None, ""
    for line in text.split("\n"):
        if line.startswith("    ") and (block is not None or previous == ""):
            block = (block or []) + [line[4:]]
        else:
            if block:
                result.append((block, None))
            block = None
        previous = line
    return result


def man_blocks(text):
    return [([line.replace("\\-", "-") for line in body.strip("\n").split("\n")], None)
            for body in re.findall(r"^\.EX\n(.*?)^\.EE", text, re.S | re.M)]


SHELL_WORDS = {"cd", "mkdir", "convert", "for", "sudo", "cmake"}


def commands(blocks):
    """(block number, argument list, shown lines or None) of every command
    to run. A block whose first line is no command (a program's output) is
    passed over, and so is a synopsis with its placeholders and a loop."""
    result = []
    for number, (lines, shown) in enumerate(blocks):
        first = next((line for line in lines if line.strip() and not line.startswith("#")), "")
        if not first or first.split()[0] not in PROGRAMS | SHELL_WORDS:
            continue
        runnable = []
        for line in lines:
            words = line.split()
            # A loop, a synopsis, or a Windows path (tests/windows_zip.sh
            # runs the Windows Quick start under Wine's cmd).
            if (not words or "$" in line or "%" in line or "[" in line or "\\" in line or "FILE" in words
                    or "FILE..." in words):
                continue
            if words[0] == "cd" or words[0] in PROGRAMS:
                runnable.append(shlex.split(line))
        for i, words in enumerate(runnable):
            result.append((number, words, shown if i == len(runnable) - 1 else None))
    return result


# --- the files the guides' commands work on ------------------------------

def top_down(bmp):
    data = bytearray(bmp)
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    row = width * int.from_bytes(data[28:30], "little") // 8
    rows = [data[offset + r * row:offset + (r + 1) * row] for r in range(height)]
    data[offset:offset + row * height] = b"".join(reversed(rows))
    data[22:26] = (-height).to_bytes(4, "little", signed=True)
    return bytes(data)


def prepare(directory, build):
    samples = os.path.join(build, "samples")

    def sample(name):
        with open(os.path.join(samples, name), "rb") as f:
            return f.read()

    files = {
        "terrain.bmp": sample("terrain-512.bmp"),
        "terrain.tga": sample("terrain-512.tga"),
        "terrain.raw": sample("terrain-512.raw"),
        "height.png": sample("terrain-512.png"),
        "alpha.tga": sample("alpha-512.tga"),
        "grass.tga": sample("alpha-512.tga")[:-26],  # written without the footer
        "topdown.bmp": top_down(sample("terrain-512.bmp")),
        "island.r16": bytes(2049 * 2049 * 2),
        "layer.dat": bytes(256 + 1024 * 512 + 16),
        "height.raw": bytes(1025 * 513 * 2),
        "map.tif": b"II*\0" + bytes(4092),  # kestrix-inspect reads a TIFF's signature alone
    }
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    # The quick start runs in build/release of the repository.
    os.makedirs(os.path.join(directory, "build", "release"))
    shutil.copytree(samples, os.path.join(directory, "build", "release", "samples"))


def run_guide(name, found, build):
    failures = []
    with tempfile.TemporaryDirectory(prefix="kestrix-guide-") as directory:
        prepare(directory, build)
        here, block = directory, None
        for number, words, shown in found:
            if number != block:  # a cd holds for the rest of its block
                here, block = directory, number
            if words[0] == "cd":
                here = os.path.normpath(os.path.join(here, words[1]))
                continue
            program = "kestrix-inspect" if "inspect" in words[0] else "kestrix"
            done = subprocess.run([os.path.join(build, program)] + words[1:], cwd=here, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, text=True)
            line = " ".join(words)
            lines = done.stdout.split("\n")[:-1]
            # kestrix-inspect ends with 1 for a file that no numbers make kestrix turn.
            refused = program == "kestrix-inspect" and any(l.startswith("kestrix cannot turn") for l in lines)
            if done.returncode != (1 if refused else 0):
                failures.append("%s: `%s` ended with status %d: %s" % (name, line, done.returncode, lines[-1:]))
            if shown is not None:
                printed = lines[BANNER_LINES:] if program == "kestrix" else lines
                if printed != shown:
                    failures.append("%s: `%s` prints\n  %s\nbut the guide shows\n  %s" %
                                    (name, line, "\n  ".join(printed), "\n  ".join(shown)))
    return failures


# --- messages -------------------------------------------------------------

def program_messages(build):
    """Every line the program ends a run with but the banner and the
    summary, as the program's own code words it (kestrix-messages, built
    with the tests): its refusals, the size message's two lines as they
    begin, its transfer failures, its progress lines and its closing line;
    and kestrix-inspect's usage."""
    tool = os.path.join(build, "tests", "kestrix-messages")
    done = subprocess.run([tool], stdout=subprocess.PIPE, text=True, check=True)
    messages = []
    for line in done.stdout.splitlines():
        if line.strip() and line.strip() not in messages:
            messages.append(line.strip())
    return messages


def flat(text):
    return " ".join(text.replace("\\|", "|").split())


def man_text():
    environment = dict(os.environ, MANWIDTH="1000", LC_ALL="C")
    done = subprocess.run(["man", "--no-hyphenation", "--no-justification", "-l",
                           os.path.join(ROOT, "docs", "kestrix.1")],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=environment, text=True, check=True)
    return re.sub(r".\x08", "", done.stdout)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
    # The messages come from a build with the tests: the same one, or the one named second.
    tests = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else build)
    readme, guide, manual = read("README.md"), read("kestrix.txt"), read("docs/kestrix.1")
    failures = []
    counted = 0
    for name, blocks in (("README.md", readme_blocks(readme)), ("kestrix.txt", text_blocks(guide)),
                         ("kestrix.1", man_blocks(manual))):
        found = commands(blocks)
        counted += sum(1 for _, words, _ in found if words[0] != "cd")
        if not found:
            failures.append("%s: no command found" % name)
        failures += run_guide(name, found, build)
    texts = {"README.md": flat(readme), "kestrix.txt": flat(guide), "kestrix.1": flat(man_text())}
    messages = program_messages(tests)
    for message in messages:
        for name, text in texts.items():
            if flat(message) not in text:
                failures.append("%s does not list the message \"%s\"" % (name, message))
    for failure in failures:
        print("FAIL " + failure)
    print("guides: %d commands run, %d messages looked up in 3 guides" % (counted, len(messages)))
    print("%d passed, %d failed" % (counted + len(messages) * 3 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
