#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The lists the manual pages and the guide repeat are those of the programs:
# the options `lumivarde --help` prints (in the synopsis and the guide), the
# menu bar's items, the keys the beacon file's reader takes, the fields of the
# virtual board's --json lines and the Windows test programs run under Wine.
# Usage: doc_facts.py SOURCE-FOLDER LUMIVARDE LUMIVARDE-BOARD
import json
import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile
import time

OPTION = re.compile(r"--[a-z][a-z0-9-]*")
faults = []


def fault(text):
    faults.append(text)


def compare(what, expected, found, where):
    for name in sorted(expected - found):
        fault(f"{where}: no {what} {name}")
    for name in sorted(found - expected):
        fault(f"{where}: {what} {name}, which the program does not have")


def troff_text(line):
    """A manual page line as it reads: no font escapes, "-" for "\\-", no macro name."""
    line = re.sub(r"^\.(B|I|BR|RB|BI|IB|IR|RI)\s+", "", line)
    for escape, text in ((r"\-", "-"), (r"\&", ""), (r"\(lq", '"'), (r"\(rq", '"'), (r"\~", " "),
                         (r"\(+-", "+-"), (r"\c", ""), (r"\e", "\\")):
        line = line.replace(escape, text)
    line = re.sub(r"\\f[BIRP]", "", line)
    return line.replace('"', "")


def sections(page):
    """The manual page's sections, by name, as lists of source lines."""
    result = {}
    name = None
    for line in page.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            result[name] = []
        elif name:
            result[name].append(line)
    return result


def tagged(lines):
    """The tag line after each .TP, and the lines up to the next .TP, .PP or .SH."""
    entries = []
    for i, line in enumerate(lines):
        if line == ".TP" and i + 1 < len(lines):
            body = []
            for rest in lines[i + 2:]:
                if rest in (".TP", ".PP") or rest.startswith(".SH"):
                    break
                body.append(rest)
            entries.append((lines[i + 1], body))
    return entries


def entry_text(man, page, section, tag_word):
    """The text of the section's .TP entry whose tag names tag_word, or None (said)."""
    entry = next((body for tag, body in tagged(sections(man).get(section, [])) if tag_word in troff_text(tag)), None)
    if entry is None:
        fault(f"{page}: {section} has no {tag_word}")
        return None
    return " ".join(troff_text(line) for line in entry)


def check_options(root, lumivarde, man):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    shown = subprocess.run([lumivarde, "--help"], capture_output=True, text=True, timeout=60, env=env)
    if shown.returncode != 0:
        fault(f"lumivarde --help ended with status {shown.returncode}")
        return
    options = set()
    for line in shown.stdout.splitlines():
        match = re.match(r"^ {1,4}(?:-[a-z], )?(--[a-z][a-z0-9-]*)", line)
        if match:
            options.add(match.group(1))
    if "--help" not in options:
        fault(f"no options read from lumivarde --help:\n{shown.stdout}")
        return

    parts = sections(man)
    synopsis = {o for line in parts.get("SYNOPSIS", []) for o in OPTION.findall(troff_text(line))}
    compare("option", options, synopsis, "lumivarde.1 SYNOPSIS")
    # Its OPTIONS section is compared with --help by tests/e2e/manual_pages.sh.

    table = set()
    for line in (root / "docs/guide/options.md").read_text(encoding="utf-8").splitlines():
        if line.startswith("| `-"):
            table.update(OPTION.findall(line.split("|")[1]))
    compare("option", options, table, "docs/guide/options.md")

    # The guide's index names each option but the two every program has.
    index = (root / "docs/guide/README.md").read_text(encoding="utf-8")
    row = next((line for line in index.splitlines() if line.startswith("| [Options](options.md)")), "")
    for name in sorted(options - {"--help", "--version"} - set(OPTION.findall(row))):
        fault(f"docs/guide/README.md: the Options row does not name {name}")


def check_menus(root, man):
    code = "\n".join(p.read_text(encoding="utf-8") for p in sorted((root / "src").rglob("*.cpp")))
    menus = dict(re.findall(r"(\w+) = \w+->addMenu\(QStringLiteral\(\"([^\"]+)\"\)\)", code))
    items = set()
    for variable, caption in re.findall(r"(\w+)->addAction\(QStringLiteral\(\"([^\"]+)\"\)\)", code):
        if variable in menus:
            plain = lambda text: text.replace("&", "").replace("\\u2026", "…")
            items.add((plain(menus[variable]), plain(caption)))
    if not items:
        fault("no menu items found in src/")
        return

    description = sections(man).get("DESCRIPTION", [])
    paragraph = []
    for line in description:
        if line == ".PP":
            if any("menu bar" in text for text in paragraph):
                break
            paragraph = []
        else:
            paragraph.append(troff_text(line))
    text = " ".join(paragraph).replace("...", "…")
    for menu, item in sorted(items):
        if item not in text or menu not in text:
            fault(f"lumivarde.1: the menu bar's paragraph does not name {menu}, {item}")

    guide = (root / "docs/guide/keyboard.md").read_text(encoding="utf-8")
    rows = set(re.findall(r"^\| ([^,|]+), ([^|(]+?) \(Alt\+", guide, re.M))
    compare("menu item", items, rows, "docs/guide/keyboard.md")


def check_beacon_keys(root, man):
    # The beacon file's reader lives with the beacon.
    code = "\n".join(p.read_text(encoding="utf-8") for p in sorted((root / "src/beacon").rglob("*.cpp")))
    keys = set(re.findall(r"\bkey\s*==\s*(?:u|QLatin1String\(|QStringLiteral\()?\"([a-z_]+)\"", code))
    if not keys:
        fault("no keys of the beacon file found in src/")
        return
    text = entry_text(man, "lumivarde.1", "FILES", "Lumivarde-beacon.ini")
    if text is None:
        return
    named = set(re.findall(r"\b([a-z_]+)=", text))
    compare("key", keys, named, "lumivarde.1 FILES Lumivarde-beacon.ini")
    guide = "\n".join(p.read_text(encoding="utf-8") for p in sorted((root / "docs/guide").glob("*.md")))
    for key in sorted(keys):
        if f"`{key}=" not in guide:
            fault(f"docs/guide: no page names the beacon file's key `{key}=`")


def board_json_fields(board):
    """The fields of the board's --json lines, and their kinds, for one line of each kind."""
    lines = [b"f 7038600\r\n", b"F 7040.5\r\n", b"C-120\r\n", b"a 7040100\r\n", b"B 1\r\n", b"w23\r\n", b"q\r\n"]
    with tempfile.TemporaryDirectory() as work:
        link = pathlib.Path(work) / "board"
        log = pathlib.Path(work) / "board.jsonl"
        proc = subprocess.Popen([board, "--link", str(link), "--json", str(log)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        try:
            deadline = time.monotonic() + 30
            while not link.is_symlink() and time.monotonic() < deadline and proc.poll() is None:
                time.sleep(0.05)
            if not link.is_symlink():
                fault("lumivarde-board made no link")
                return set(), set()
            fd = os.open(link, os.O_WRONLY | os.O_NOCTTY)
            try:
                os.write(fd, b"".join(lines))
                while time.monotonic() < deadline:
                    if log.exists() and log.read_bytes().count(b"\n") >= len(lines):
                        break
                    time.sleep(0.05)
            finally:
                os.close(fd)
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        objects = [json.loads(line) for line in log.read_text(encoding="utf-8").splitlines()]
    if len(objects) != len(lines) + 1 or objects[-1].get("kind") != "final":
        fault(f"lumivarde-board --json wrote {len(objects)} lines for {len(lines)} and the final one")
    return {k for o in objects for k in o}, {o.get("kind") for o in objects}


def check_board_json(root, board, man):
    fields, kinds = board_json_fields(board)
    if not fields:
        return
    text = entry_text(man, "lumivarde-board.1", "OPTIONS", "--json")
    if text is None:
        return
    words = set(re.findall(r"[a-z_]+", text))
    for name in sorted(fields - words):
        fault(f"lumivarde-board.1 --json: no field {name}")
    for name in sorted(kinds - words):
        fault(f"lumivarde-board.1 --json: no kind {name}")
    guide = (root / "docs/guide/connecting.md").read_text(encoding="utf-8")
    sentence = next((p for p in guide.split("\n\n") if "`--json` writes" in p), "")
    for name in sorted(fields - set(re.findall(r"`([a-z_]+)`", sentence))):
        fault(f"docs/guide/connecting.md --json: no field `{name}`")


def check_windows_tests(root):
    listing = (root / "tests/windows/tests.cmake").read_text(encoding="utf-8")
    built = set()
    for name in ("LUMIVARDE_WINDOWS_TESTS", "LUMIVARDE_WINDOWS_ONLY_TESTS"):
        match = re.search(r"set\(" + name + r"\s([^)]*)\)", listing)
        if not match:
            fault(f"tests/windows/tests.cmake: no {name}")
            continue
        built.update(re.findall(r"\btest_\w+", match.group(1)))
    page = (root / "docs/guide/windows.md").read_text(encoding="utf-8")
    named = set(re.findall(r"`(test_\w+)`", page))
    for name in sorted(built - named):
        fault(f"docs/guide/windows.md: the Windows test program {name} is not named")
    for name in sorted(named - built):
        if not (root / "tests" / f"{name}.cpp").exists() and not (root / "tests/windows" / f"{name}.cpp").exists():
            fault(f"docs/guide/windows.md: names {name}, which is no test program")


def main(source, lumivarde, board):
    root = pathlib.Path(source).resolve()
    man = (root / "docs/man/lumivarde.1.in").read_text(encoding="utf-8")
    board_man = (root / "docs/man/lumivarde-board.1.in").read_text(encoding="utf-8")
    check_options(root, lumivarde, man)
    check_menus(root, man)
    check_beacon_keys(root, man)
    check_board_json(root, board, board_man)
    check_windows_tests(root)
    for text in faults:
        print(f"FAIL: {text}", file=sys.stderr)
    if faults:
        return 1
    print("the manual pages and the guide name what the programs have")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
