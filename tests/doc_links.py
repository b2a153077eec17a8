#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Every relative link of README.md and the pages under docs/ leads to a file
# that exists, and every #anchor to a heading of that page, named as GitHub
# names it. Usage: doc_links.py SOURCE-FOLDER
import pathlib
import re
import sys

FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"`[^`]*`")
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")


def prose_lines(text):
    """The lines outside fenced and indented code blocks."""
    fenced = False
    previous_blank = True
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        indented = line.startswith(("    ", "\t")) and previous_blank
        if not fenced and not indented:
            yield number, line
        if not indented:
            previous_blank = not line.strip()


def slug(heading):
    # GitHub: lower case, punctuation dropped (letters, digits, "-", "_" and blanks kept), blanks to "-".
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading).lower()
    text = "".join(c for c in text if c.isalnum() or c in "-_ ")
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    names = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        names.add(base if count == 0 else f"{base}-{count}")
    return names


def main(source):
    root = pathlib.Path(source).resolve()
    pages = [root / "README.md"] + sorted((root / "docs").rglob("*.md"))
    known = {}
    faults = []
    links = 0
    for page in pages:
        for number, line in prose_lines(page.read_text(encoding="utf-8")):
            for target in LINK.findall(CODE_SPAN.sub("", line)):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # a web address or mailto: is not checked here
                links += 1
                where = f"{page.relative_to(root)}:{number}: {target}"
                file_part, _, anchor = target.partition("#")
                dest = (page.parent / file_part).resolve() if file_part else page
                if not dest.exists():
                    faults.append(f"{where}: no such file")
                    continue
                if root not in dest.parents and dest != root:
                    faults.append(f"{where}: outside the source folder")
                    continue
                if anchor:
                    if dest.suffix != ".md":
                        faults.append(f"{where}: an anchor into a file that is no page")
                        continue
                    if dest not in known:
                        known[dest] = anchors(dest)
                    if anchor not in known[dest]:
                        faults.append(f"{where}: no heading with that anchor")
    if links == 0:
        faults.append("no links found at all")
    for fault in faults:
        print(f"FAIL: {fault}", file=sys.stderr)
    if faults:
        return 1
    print(f"{len(pages)} pages, {links} links, each leading somewhere")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
