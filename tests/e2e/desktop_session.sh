#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real panel on an X server with a screen reader's bus, driving the
# virtual board: what AT-SPI reads, a held arrow key under X's auto-repeat,
# Enter and keypad Enter on a focused button, the wheel over a bar, and the
# beacon schedule through the menu, kept for a second start.
# Usage: desktop_session.sh PANEL BOARD
set -euo pipefail
panel=$(realpath "$1") board=$(realpath "$2")

# AT-SPI lives on the session bus: one of our own, ended with this run, and a
# runtime folder of our own, where AT-SPI's bus puts its socket (without one it
# is ~/.cache/at-spi/bus, shared with every other run of this test).
if [ -z "${LUMI_OWN_BUS:-}" ]; then
    runtime=$(mktemp -d)
    rc=0
    LUMI_OWN_BUS=1 XDG_RUNTIME_DIR="$runtime" dbus-run-session -- "$0" "$@" || rc=$?
    rm -rf "$runtime"
    exit "$rc"
fi

source "$(dirname "${BASH_SOURCE[0]}")/../support/children.sh"
py=/usr/bin/python3 # Debian's, which has pyatspi
work=$(mktemp -d)
pids=()
cleanup() {
    # The panel first, the X server last.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        running_child "${pids[i]}" || continue
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
now_ms() { date +%s%3N; }

Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY XAUTHORITY

"$board" --link "$work/board" --json "$work/board.jsonl" >/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -L "$work/board" ] && break; sleep 0.1; done
printf '%s\r\n' "$(readlink "$work/board")" >"$work/Lumivarde.ini"

(cd "$work" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$panel") &
panel_pid=$!
pids+=($panel_pid)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Lumivarde' | head -1)
[ -n "$window" ] || fail "the panel's window never appeared"
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y: no window manager, no frame
# The control map under the menu bar: its places are measured from its corner.
menu=$((HEIGHT - 334))
[ "$WIDTH" -eq 851 ] && [ "$menu" -gt 0 ] || fail "the window is ${WIDTH}x${HEIGHT}, not the map's 851x334 and a menu bar"
at() { xdotool mousemove --sync $((X + $1)) $((Y + menu + $2)); }

# The board's lines since a time (ms since the epoch), one "text" per line.
lines_since() {
    "$py" - "$work/board.jsonl" "$1" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    o = json.loads(line)
    if o.get("kind") != "final" and o["epoch_ms"] >= int(sys.argv[2]):
        print(o["epoch_ms"], o["text"])
PY
}

# What AT-SPI reads of the panel's window: every name once, with its role.
cat >"$work/atspi.py" <<'PY'
import sys, time
import pyatspi

def tree():
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "lumivarde":
                seen = {}
                def walk(node):
                    for child in node:
                        if child is not None:
                            seen.setdefault(child.name, []).append(child)
                            walk(child)
                walk(app)
                return seen
        time.sleep(0.1)
    sys.exit("lumivarde is not on the accessibility bus")
PY

# 1. What a screen reader reads: the names that tell controls apart, a bar's number;
#    the menu bar, whose height is all the window grew by.
PYTHONPATH="$work" "$py" - "$menu" <<'PY' || fail "the screen reader's view"
import sys
import pyatspi
from atspi import tree
seen = tree()
bars = [n for nodes in seen.values() for n in nodes if n.getRoleName() == "menu bar"]
menus = sorted(n.name for b in bars for n in b)
if len(bars) != 1 or menus != ["Beacon", "Help"]:
    sys.exit(f"menu bars {len(bars)}, menus {menus}")
extents = bars[0].queryComponent().getExtents(pyatspi.WINDOW_COORDS)
if (extents.x, extents.y, extents.width, extents.height) != (0, 0, 851, int(sys.argv[1])):
    sys.exit(f"menu bar at {extents.x},{extents.y} {extents.width}x{extents.height}, the window grew by {sys.argv[1]}")
want = {
    "Coarse tuning, kHz": "scroll bar", "Fine tuning, Hz": "scroll bar",
    "Calibration, ppm": "scroll bar", "Stop scan": "push button", "Stop beacon": "push button",
    "15 m amateur band, WSPR": "push button", "15 m broadcast band": "push button",
    "Output A frequency, Hz": "text", "Beacon interval, minutes": "text",
    "Frequency, Hz: 10100000": "label", "Calibration value, 0.1 ppm: 0": "label",
}
bad = []
for name, role in want.items():
    found = seen.get(name, [])
    if len(found) != 1 or found[0].getRoleName() != role:
        bad.append(f"{name!r}: {[n.getRoleName() for n in found]}")
# What Orca speaks of a focused bar: its value (in the bar's unit, with no
# value text from Qt 6.4's bridge) and its description.
readings = {"Coarse tuning, kHz": (10100, 10, 30000, 1, "10100 kHz"),
            "Fine tuning, Hz": (0, -19200, 19200, 20, "0 Hz"),
            "Calibration, ppm": (0, -200, 200, 0.1, "0.0 ppm")}
for name, want_read in readings.items():
    bar = seen[name][0]
    value = bar.queryValue()
    read = (value.currentValue, value.minimumValue, value.maximumValue, value.minimumIncrement, bar.description)
    if any(abs(a - b) > 1e-9 if isinstance(b, (int, float)) else a != b for a, b in zip(read, want_read)):
        bad.append(f"{name}: read {read}, not {want_read}")
for name in ("Start beacon", "Stop beacon"):
    button = seen[name][0]
    checked = button.getState().contains(pyatspi.STATE_CHECKED)
    if (checked, button.description) != (False, "Beacon not armed"):
        bad.append(f"{name}: checked {checked}, {button.description!r}")
print("AT-SPI:", len(seen), "names;", "; ".join(sorted(n for n in seen if n)))
if bad:
    sys.exit("\n".join(bad))
PY

# 2. Right held for 2 s on the coarse bar (focused at start), the pointer over
#    the window so that its keys reach it: the repeats stop with the key.
at 700 300
down=$(now_ms)
xdotool keydown Right
sleep 2
xdotool keyup Right
up=$(now_ms)
sleep 1.5
mapfile -t held < <(lines_since "$down")
echo "held Right: ${#held[@]} lines, key up at +$((up - down)) ms"
[ "${#held[@]}" -ge 4 ] || fail "a held key tuned only ${#held[@]} times"
khz=10100
for l in "${held[@]}"; do
    t=${l%% *} text=${l#* }
    khz=$((khz + 1))
    [ "$text" = "f ${khz}000" ] || fail "held key: '$text', not 'f ${khz}000'"
    # A step already taken when the release reached the panel may land just after it.
    [ "$t" -le $((up + 250)) ] || fail "held key: '$text' $((t - up)) ms after the release"
done

# 3. Tab, Tab reaches "Set"; Return and keypad Enter each click it once.
mark=$(now_ms)
xdotool key Tab Tab Return
sleep 0.5
xdotool key KP_Enter
sleep 0.5
got=$(lines_since "$mark" | cut -d' ' -f2-)
[ "$got" = "$(printf 'F %s\nF %s' "$khz" "$khz")" ] || fail "Enter on Set sent: $got"

# 4. Over the coarse bar: one notch up raises it by one step, one down lowers it.
at 424 68
mark=$(now_ms)
xdotool click 4
sleep 0.5
xdotool click 5
sleep 0.5
got=$(lines_since "$mark" | cut -d' ' -f2-)
[ "$got" = "$(printf 'f %s000\nf %s000' $((khz + 1)) "$khz")" ] || fail "wheel up, then down sent: $got"
#    A flick, twenty notches in a fifth of a second: the notches that come
#    during the bar's 200 ms pause are taken as one step, so the bar ends
#    20 kHz up within a few steps, not one step per pause for 4 s.
mark=$(now_ms)
xdotool click --repeat 20 --delay 10 4
flicked=$(now_ms)
sleep 1.5
mapfile -t flick < <(lines_since "$mark")
echo "wheel flick: ${#flick[@]} lines, the last $((${flick[-1]%% *} - flicked)) ms after the last notch"
# About one step per pause while the notches come, one after: a slow machine
# that spreads the clicks out may need a few more.
[ "${#flick[@]}" -le 6 ] || fail "a flick of 20 notches sent ${#flick[@]} lines"
[ "${flick[-1]#* }" = "f $((khz + 20))000" ] || fail "the flick ended at '${flick[-1]#* }'"
[ "${flick[-1]%% *}" -le $((flicked + 1200)) ] || fail "the flick's last line came $((${flick[-1]%% *} - flicked)) ms late"
khz=$((khz + 20))
# 5. The frequency display's name follows the tuning.
PYTHONPATH="$work" "$py" - "$khz" <<'PY' || fail "the frequency display as read after tuning"
import sys
from atspi import tree
names = [n for n in tree() if n.startswith("Frequency, Hz: ")]
if names != [f"Frequency, Hz: {sys.argv[1]}000"]:
    sys.exit(f"read {names}")
PY

# 6. The status line as read: the open port (in its description, whatever the
#    machine's clock), then why a port that does not exist did not open.
status_is() {
    PYTHONPATH="$work" "$py" - "$@" <<'PY'
import sys, time
from atspi import tree
name_starts, description_has = sys.argv[1], sys.argv[2]
for _ in range(100):
    found = [n for n in tree().get("StatusLine", [])] or [
        node for name, nodes in tree().items() if name.startswith("Status: ") for node in nodes]
    got = [(n.name, n.description) for n in found]
    if len(got) == 1 and got[0][0].startswith(name_starts) and description_has in got[0][1]:
        print("status line:", got[0][0])
        sys.exit(0)
    time.sleep(0.1)
sys.exit(f"read {got}")
PY
}
status_is "Status: " "opened $(readlink "$work/board")" || fail "the status line for the open port"
at 752 101
xdotool click 1 key ctrl+a type ttyUSB97
at 668 100
xdotool click 1
sleep 1.5 # the DTR pulse
status_is "Status: No port /dev/ttyUSB97" "There is no /dev/ttyUSB97" || fail "the status line for a port that does not exist"

# 7. Changes as a screen reader hears of them: a wheel notch on the fine and on
#    the calibration bar, then "WSPR" and "Stop" clicked. Each bar tells of its
#    new value (in its unit) and its new description; "WSPR" is checked while
#    the beacon is armed, and both buttons' descriptions follow.
PYTHONPATH="$work" "$py" - "$X" "$((Y + menu))" <<'PY' || fail "the changes as AT-SPI reports them"
import subprocess, sys, threading, time
import pyatspi
from atspi import tree
x, y = int(sys.argv[1]), int(sys.argv[2]) # the control map's corner
seen = tree()
heard = []
def listen(event):
    try:
        heard.append((event.type, event.source.name, event.detail1))
    except Exception:
        pass
types = ("object:property-change:accessible-value", "object:property-change:accessible-description",
         "object:state-changed:checked")
for t in types:
    pyatspi.Registry.registerEventListener(listen, t)
def act():
    time.sleep(0.5)
    for at, button in (((424, 12), 4), ((292, 260), 5), ((256, 308), 1), ((332, 308), 1)):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + at[0]), str(y + at[1]), "click", str(button)], check=True)
        time.sleep(0.8)
    time.sleep(2.5) # a beacon start may hold the window for 2 s
    pyatspi.Registry.stop()
threading.Thread(target=act, daemon=True).start()
pyatspi.Registry.start()
bad = []
def expect(kind, name, detail=None):
    if not any(t == kind and n == name and (detail is None or d == detail) for t, n, d in heard):
        bad.append(f"no {kind} from {name!r}" + ("" if detail is None else f" ({detail})"))
for name in ("Fine tuning, Hz", "Calibration, ppm"):
    expect(types[0], name)
    expect(types[1], name)
expect(types[2], "Start beacon", 1)
expect(types[2], "Start beacon", 0)
for name in ("Start beacon", "Stop beacon"):
    expect(types[1], name)
reads = {}
for name in ("Fine tuning, Hz", "Calibration, ppm"):
    bar = seen[name][0]
    reads[name] = (bar.queryValue().currentValue, bar.description)
want = {"Fine tuning, Hz": (20, "+20 Hz"), "Calibration, ppm": (-0.1, "-0.1 ppm")}
for name, (number, description) in want.items():
    if abs(reads[name][0] - number) > 1e-9 or reads[name][1] != description:
        bad.append(f"{name} reads {reads[name]}, not {(number, description)}")
wspr = seen["Start beacon"][0]
if wspr.getState().contains(pyatspi.STATE_CHECKED) or wspr.description != "Beacon not armed":
    bad.append(f"after Stop, WSPR reads {wspr.description!r}")
print("heard:", "; ".join(f"{t.split(':')[-1]} {n} {d}" for t, n, d in heard if n != "StatusLine"))
if bad:
    sys.exit("\n".join(bad))
PY

# 8. The beacon schedule through the menu, as a screen reader's user works it:
#    Beacon, Schedule…, two bands and a percentage, OK. The choice is kept
#    beside Lumivarde.ini, which keeps its one line; the beacon runs it, so the
#    dialog, opened again by its keys, shows it.
cat >>"$work/atspi.py" <<'PY'
import re

BANDS = ["160 m", "80 m", "60 m", "40 m", "30 m", "20 m", "17 m", "15 m", "12 m", "10 m"]

def named(name, role):
    for _ in range(100):
        found = [n for n in tree().get(name, []) if n.getRoleName() == role]
        if len(found) == 1:
            return found[0]
        time.sleep(0.1)
    sys.exit(f"{name!r} ({role}): {len(found)} found")

def act(node, action):
    actions = node.queryAction()
    have = [actions.getName(i) for i in range(actions.nActions)]
    if action not in have:
        sys.exit(f"{node.name!r} has no action {action!r}, only {have}")
    actions.doAction(have.index(action))

def has(node, state):
    return node.getState().contains(state)

def dialog_showing():
    return any(n.getRoleName() == "dialog" and has(n, pyatspi.STATE_SHOWING)
               for n in tree().get("Beacon schedule", []))

def wait_dialog(showing):
    for _ in range(100):
        if dialog_showing() == showing:
            return
        time.sleep(0.1)
    sys.exit("the dialog is " + ("not " if showing else "still ") + "showing")

def open_from_menu():
    act(named("Beacon", "menu item"), "ShowMenu")
    act(named("Schedule\u2026", "menu item"), "Press")
    wait_dialog(True)

def next_start():
    """Arms the beacon, reads its next start from the status line as a screen
    reader does (its description has it behind any port or clock problem), disarms."""
    act(named("Start beacon", "push button"), "Press")
    try:
        for _ in range(100):
            for name, nodes in tree().items():
                if name.startswith("Status: "):
                    for line in nodes[0].description.split("\n"):
                        if line.startswith("Next start "):
                            return line
            time.sleep(0.1)
        sys.exit("the status line names no next start")
    finally:
        act(named("Stop beacon", "push button"), "Press")

def applied(pattern):
    line = next_start()
    if not re.fullmatch(r"Next start \d\d:\d\d:\d\d UTC on " + pattern + ", 23 dBm", line):
        sys.exit(f"armed: {line!r}, not on {pattern}")
    print("armed:", line)

def schedule_reads(bands, percent):
    got = [b for b in BANDS if has(named(b, "check box"), pyatspi.STATE_CHECKED)]
    value = named("Transmit percentage", "spin button").queryValue().currentValue
    if got != bands or value != percent:
        sys.exit(f"the dialog shows {got} at {value} %, not {bands} at {percent} %")
    print(f"schedule dialog: {got} at {value:g} %")
PY
cp "$work/Lumivarde.ini" "$work/ini.before"
PYTHONPATH="$work" "$py" - <<'PY' || fail "the schedule dialog from the menu"
from atspi import *
applied(r"[\d.]+ kHz") # plain: the dial's frequency
open_from_menu()
schedule_reads([], 100)
for band in ("40 m", "20 m"):
    act(named(band, "check box"), "Toggle")
named("Transmit percentage", "spin button").queryValue().currentValue = 50
act(named("OK", "push button"), "Press")
wait_dialog(False)
applied("(40|20) m")
PY
kept=$(printf '# Lumivarde beacon schedule\nbands=40,20\npercent=50\n_')
[ "$(cat "$work/Lumivarde-beacon.ini"; echo _)" = "$kept" ] || fail "the schedule kept: $(cat "$work/Lumivarde-beacon.ini")"
cmp -s "$work/Lumivarde.ini" "$work/ini.before" || fail "Lumivarde.ini changed with the schedule"
# Alt+B, S as typed (the window focused, as a window manager would on a click); Escape closes it.
xdotool windowfocus --sync "$window"
xdotool key alt+b
sleep 0.3
xdotool key s
PYTHONPATH="$work" "$py" - <<'PY' || fail "the schedule dialog by Alt+B, S, after OK"
from atspi import *
wait_dialog(True)
schedule_reads(["40 m", "20 m"], 50)
PY
xdotool key Escape
PYTHONPATH="$work" "$py" - <<'PY' || fail "Escape on the schedule dialog"
from atspi import *
wait_dialog(False)
PY

# 9. A second start reads the schedule back. The first one's end wrote Lumivarde.ini's one
#    line, the port field as step 6 left it, and left the schedule as it was.
kill -TERM "$panel_pid"
wait "$panel_pid" || fail "the panel ended with status $? on SIGTERM"
printf 'ttyUSB97\r\n' | cmp -s - "$work/Lumivarde.ini" || fail "Lumivarde.ini at the end: $(od -c "$work/Lumivarde.ini")"
[ "$(cat "$work/Lumivarde-beacon.ini"; echo _)" = "$kept" ] || fail "the schedule after the end: $(cat "$work/Lumivarde-beacon.ini")"
# Its desktop hands files to xdg-open, here one that notes what it was given.
mkdir -p "$work/bin" "$work/state"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
(cd "$work" && PATH="$work/bin:$PATH" XDG_STATE_HOME="$work/state" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$panel") &
panel_pid=$!
pids+=($panel_pid)
timeout 30 xdotool search --sync --onlyvisible --name '^Lumivarde' >/dev/null || fail "the second start's window never appeared"
PYTHONPATH="$work" "$py" - <<'PY' || fail "the schedule at the second start"
from atspi import *
applied("(40|20) m")
open_from_menu()
schedule_reads(["40 m", "20 m"], 50)
act(named("Cancel", "push button"), "Press")
wait_dialog(False)
PY
[ "$(cat "$work/Lumivarde-beacon.ini"; echo _)" = "$kept" ] || fail "Cancel changed the schedule kept"

# 10. Beacon, Open log: before any start a message says there is no log; a log there is
#     handed to the desktop's program.
open_log() {
    PYTHONPATH="$work" "$py" - "$@" <<'PY'
import sys
from atspi import *
act(named("Beacon", "menu item"), "ShowMenu")
act(named("Open log", "menu item"), "Press")
if len(sys.argv) > 1:
    for _ in range(100):
        boxes = [n for nodes in tree().values() for n in nodes
                 if n.getRoleName() in ("alert", "dialog") and has(n, pyatspi.STATE_SHOWING)
                 and n.name == sys.argv[1]]
        if boxes:
            break
        time.sleep(0.1)
    else:
        sys.exit(f"no message {sys.argv[1]!r}")
    def walk(node):
        for child in node:
            yield child
            yield from walk(child)
    said = " ".join(n.name for n in walk(boxes[0]) if n.getRoleName() == "label")
    if sys.argv[2] not in said:
        sys.exit(f"the message says {said!r}")
    print("Open log:", said)
    act(next(n for n in walk(boxes[0]) if n.getRoleName() == "push button" and n.name == "OK"), "Press")
PY
}
log="$work/state/lumivarde/beacon-log.csv"
open_log "No beacon log yet" "$log" || fail "Open log with no log"
[ ! -e "$work/opened" ] || fail "Open log with no log handed $(cat "$work/opened") to the desktop"
mkdir -p "$(dirname "$log")"
: >"$log"
open_log || fail "Open log"
for _ in $(seq 100); do [ -s "$work/opened" ] && break; sleep 0.1; done
[ "$(cat "$work/opened" 2>/dev/null)" = "file://$log" ] || fail "Open log handed the desktop: $(cat "$work/opened" 2>&1)"
echo "ok"
