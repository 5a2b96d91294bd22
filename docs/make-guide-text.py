#!/usr/bin/env python3
"""Writes kestrix.txt, the whole user's guide in plain text, from README.md.

Windows users get kestrix.txt in the .zip and read it in Notepad, so it is
plain text with CR LF line ends, 78 columns at most. It holds everything in
README.md above "Building and testing", with the pictures left out, and the
licence. CI makes it again and compares, so the two guides cannot disagree.

    python3 docs/make-guide-text.py [--check]
"""
import os
import re
import sys
import textwrap

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH = 76


def inline(text, quote_code=False):
    """Markdown inline marks to plain text."""
    text = text.replace("\\|", "|")
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", text)
    text = re.sub(r"\[([^\]]+)\]\(#[^)]*\)", r'"\1"', text)  # a section of this guide
    # A link whose text is its own address is given once.
    text = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", lambda m: m.group(1) if m.group(1) == m.group(2) else
                  "%s (%s)" % (m.group(1), m.group(2)), text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    if quote_code:
        return re.sub(r"`([^`]+)`", r'"\1"', text)
    return re.sub(r"`([^`]+)`", r"\1", text)


def wrap(text, indent=0, first=None):
    first = " " * indent if first is None else first
    return textwrap.wrap(text, WIDTH, initial_indent=first, subsequent_indent=" " * indent,
                         break_long_words=False, break_on_hyphens=False) or [""]


def cells(row):
    return [c.strip() for c in re.split(r"(?<!\\)\|", row.strip())[1:-1]]


def table(rows):
    """A table: a wide one as aligned columns, a narrow one as a list whose
    first column stands on its own line and the rest below it, indented."""
    header, body = cells(rows[0]), [cells(r) for r in rows[2:]]
    if len(header) > 3:
        grid = [header] + body
        widths = [max(len(inline(r[i])) for r in grid) for i in range(len(header))]
        return ["  " + "  ".join(inline(c).ljust(w) for c, w in zip(r, widths)).rstrip() for r in grid]
    out = []
    for row in body:
        head = inline(row[0], quote_code=True)
        if len(row) == 3:
            head += " (" + inline(row[1]) + ")"
        out += wrap(head, 2)
        out += wrap(inline(row[-1]), 6)
    return out


def convert(markdown):
    lines = markdown.split("\n")
    out = []
    i = 0
    paragraph = []

    def flush():
        if paragraph:
            text = inline(" ".join(paragraph))
            if text.startswith("- "):
                out.extend(wrap(text[2:], 4, "  - "))
            else:
                out.extend(wrap(text))
            out.append("")
            paragraph.clear()

    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            flush()
            i += 1
            while not lines[i].startswith("```"):
                out.append(("    " + lines[i]).rstrip())
                i += 1
            out.append("")
        elif line.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            out += table(rows) + [""]
            continue
        elif line.startswith("# "):
            flush()
            title = "KESTRIX 0.80"
            out += [title, "=" * len(title), ""]
        elif line.startswith("## "):
            flush()
            title = inline(line[3:]).upper()
            out += ["", title, "-" * len(title), ""]
        elif line.startswith("### "):
            flush()
            title = inline(line[4:])
            out += [title, "~" * len(title), ""]
        elif line.startswith("!["):
            pass
        elif not line.strip():
            flush()
        elif line.startswith("- ") and paragraph:
            flush()
            paragraph.append(line)
        else:
            paragraph.append(line.strip())
        i += 1
    flush()
    while out and out[-1] == "":
        out.pop()
    return out


def guide():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    user = readme[:readme.index("## Building and testing")]
    with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as f:
        licence = f.read().strip().split("\n")
    lines = convert(user) + ["", "", "LICENCE", "-------", ""] + licence
    long = [line for line in lines if len(line) > 78]
    if long:
        sys.exit("lines over 78 columns in kestrix.txt:\n" + "\n".join(long))
    return "\r\n".join(lines) + "\r\n"


def main():
    text = guide()
    path = os.path.join(ROOT, "kestrix.txt")
    if "--check" in sys.argv[1:]:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() != text:
                sys.exit("kestrix.txt differs from README.md: run python3 docs/make-guide-text.py")
        print("kestrix.txt agrees with README.md")
        return
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    print("wrote kestrix.txt")


if __name__ == "__main__":
    main()
