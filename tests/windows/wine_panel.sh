#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real lumivarde.exe from the zip, under Wine and Xvfb, driving the Linux
# virtual board: wine_panel.sh ZIP BOARD_BIN
# COM5 of a private prefix is the board's pseudo-terminal and Lumivarde.ini
# names port 5. "40 m" must give f 7038000, the 200 ms pause, f 7038600;
# Hamlib's rigctl on Linux tunes the panel through --rigctld; closing the
# window rewrites Lumivarde.ini as 5 CR LF.
set -euo pipefail
zip="$1" board_bin="$2"
[ -f "$zip" ] || { echo "$zip is not built: scripts/windows.sh builds it (./test.sh does)"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
for tool in Xvfb xdotool rigctl unzip; do command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages.sh TEST_PACKAGES)"; done

# From a folder of its own, as a user unpacks it anywhere.
unzip -q "$zip" -d "$wine_work/unpacked"
exe="$(find "$wine_work/unpacked" -name lumivarde.exe)"
[ -n "$exe" ] || fail "no lumivarde.exe in $zip"

start_display
make_prefix

"$board_bin" --link "$wine_work/board" --json "$wine_work/board.jsonl" >"$wine_work/board.log" 2>&1 &
board_pid=$!
wine_pids=("$board_pid" "${wine_pids[@]}")
for _ in $(seq 50); do [ -L "$wine_work/board" ] && break; sleep 0.1; done
[ -L "$wine_work/board" ] || fail "the virtual board did not start"
ln -s "$(readlink "$wine_work/board")" "$WINEPREFIX/dosdevices/com5"

# A second field that the close must drop: the file is written anew.
mkdir "$wine_work/run"
printf '5,9600\r\n' >"$wine_work/run/Lumivarde.ini"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$wine_work/run" && exec timeout 300 wine "$exe" --rigctld="$port") >"$wine_work/panel.log" 2>&1 &
panel_pid=$!
wine_pids=("$panel_pid" "${wine_pids[@]}")

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Lumivarde  WSPR  COM5$' | head -n1) || true
[ -n "$window" ] || { cat "$wine_work/panel.log" >&2; fail "the panel's window did not show"; }
echo "window: $(xdotool getwindowname "$window")"
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y: the client area, no window manager
# The control map under the menu bar (the map is 334 high, as on Linux).
menu=$((HEIGHT - 334))
[ "$menu" -ge 0 ] || fail "the window is ${WIDTH}x${HEIGHT}, lower than the map's 334"

# Lines the board decoded, as "mono_ms text".
board_lines() {
    python3 - "$wine_work/board.jsonl" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    try:
        d = json.loads(line)
    except ValueError:
        continue
    if "text" in d and "mono_ms" in d:
        print(d["mono_ms"], d["text"])
PY
}
wait_for_line() { # TEXT: waits up to 10 s for the board to have got it
    local _
    for _ in $(seq 100); do board_lines | grep -q " $1\$" && return 0; sleep 0.1; done
    board_lines >&2
    fail "the board never got \"$1\""
}

# "40 m": left 3720, top 1800, 1095 x 375 twips; its middle.
xdotool mousemove --sync $((X + 248 + 36)) $((Y + menu + 120 + 12)) click 1
wait_for_line "f 7038600"
board_lines >"$wine_work/lines"
cat "$wine_work/lines"
[ "$(cut -d' ' -f2- "$wine_work/lines" | tail -n2 | tr '\n' '|')" = "f 7038000|f 7038600|" ] || fail "\"40 m\" did not send f 7038000 then f 7038600"
gap=$(tail -n2 "$wine_work/lines" | awk 'NR==1{a=$1} NR==2{printf "%d", $1-a}')
echo "pause between them: $gap ms"
[ "$gap" -ge 195 ] || fail "the pause after the coarse step was $gap ms, not 200"

# Hamlib's NET rigctl, from Linux, to the panel under Wine.
answer=$(timeout 20 rigctl -m 2 -r "127.0.0.1:$port" F 7074000 f) || fail "rigctl could not talk to the panel"
echo "rigctl: $answer"
[ "$answer" = "7074000" ] || fail "rigctl read $answer, not 7074000"
wait_for_line "f 7074000"

# The close button's way: WM_CLOSE to the window.
timeout 30 wine taskkill /im lumivarde.exe >/dev/null 2>&1 || fail "taskkill could not reach the panel"
for _ in $(seq 100); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$panel_pid" 2>/dev/null || fail "the panel did not end on WM_CLOSE"
[ "$(od -An -c "$wine_work/run/Lumivarde.ini" | tr -s ' ')" = " 5 \r \n" ] || {
    od -c "$wine_work/run/Lumivarde.ini" >&2
    fail "Lumivarde.ini is not 5 CR LF after the close"
}
echo "Lumivarde.ini after the close: 5 CR LF"
