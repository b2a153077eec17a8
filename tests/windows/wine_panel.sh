#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real lumivarde.exe from the zip, under Wine and Xvfb, driving the Linux
# virtual board: wine_panel.sh ZIP BOARD_BIN
# COM5 of a private prefix is the board's pseudo-terminal and Lumivarde.ini
# names port 5. "40 m" must give f 7038000, the 200 ms pause, f 7038600;
# Hamlib's rigctl on Linux tunes the panel through --rigctld; closing the
# window rewrites Lumivarde.ini as 5 CR LF. Then: the window's icon is the
# exe's, \\.\COM5 (Windows' own name) reaches the board with COM once in the
# caption, COM５ in Lumivarde.ini comes back as UTF-8, a read-only one is said
# at the close in a message, and --help, --version and a bad option reach the
# starter's handles, or a message box that fits the screen when there are
# none; --help's lines fit 80 columns.
set -euo pipefail
zip="$1" board_bin="$2"
[ -f "$zip" ] || { echo "$zip is not built: scripts/windows.sh builds it (./test.sh does)"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
for tool in Xvfb xdotool xprop rigctl unzip; do command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages.sh TEST_PACKAGES)"; done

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

window=$(find_window '^Lumivarde  WSPR  COM5$' 60)
[ -n "$window" ] || { cat "$wine_work/panel.log" >&2; fail "the panel's window did not show"; }
echo "window: $(xdotool getwindowname "$window")"
# The window's icon is the exe's own: the board's colour (#1d3557, opaque) among its pixels.
xprop -id "$window" -notype 32c _NET_WM_ICON 2>/dev/null >"$wine_work/icon" || true
grep -qw 4280104279 "$wine_work/icon" || { head -c 300 "$wine_work/icon" >&2; fail "the window has not the panel's icon"; }
echo "window icon: the panel's"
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
# The board stamps a line when it reads it; on a loaded machine its read of the
# first may come tens of milliseconds late and shorten the gap. A missing pause,
# or the calibration's 50 ms, stays well below.
[ "$gap" -ge 150 ] || fail "the pause after the coarse step was $gap ms, not 200"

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

# One more start in the same folder, for a run whose window the test closes.
start_panel() {
    (cd "$wine_work/run" && exec timeout 120 wine "$exe") >"$wine_work/panel.log" 2>&1 &
    panel_pid=$!
    wine_pids=("$panel_pid" "${wine_pids[@]}")
    window=$(find_window '^Lumivarde  WSPR  ' 60)
    [ -n "$window" ] || { cat "$wine_work/panel.log" >&2; fail "the panel's window did not show"; }
}
panel_ended() {
    local _
    for _ in $(seq 100); do kill -0 "$panel_pid" 2>/dev/null || return 0; sleep 0.1; done
    return 1
}

# The port's name as Windows opens it, as the guide writes it: the board is
# reached, and the caption names the port as typed, with no second COM.
printf '\\\\.\\COM5\r\n' >"$wine_work/run/Lumivarde.ini"
start_panel
[ "$(xdotool getwindowname "$window")" = 'Lumivarde  WSPR  \\.\COM5' ] || fail "the caption is \"$(xdotool getwindowname "$window")\", not the port as typed"
tuned=$(board_lines | grep -c ' f 7038600$')
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --sync $((X + 248 + 36)) $((Y + menu + 120 + 12)) click 1
for _ in $(seq 300); do [ "$(board_lines | grep -c ' f 7038600$')" -gt "$tuned" ] && break; sleep 0.1; done
[ "$(board_lines | grep -c ' f 7038600$')" -gt "$tuned" ] || fail "the panel did not reach the board on \\\\.\\COM5"
echo "\\\\.\\COM5: the board tuned, the caption $(xdotool getwindowname "$window")"
timeout 30 wine taskkill /im lumivarde.exe >/dev/null 2>&1 || fail "taskkill could not reach the panel"
panel_ended || fail "the panel did not end on WM_CLOSE"

# A port text beyond Latin-1 comes back as it was saved: UTF-8 is the exe's code page.
printf 'COM\xef\xbc\x95\r\n' >"$wine_work/run/Lumivarde.ini"
start_panel
[ "$(xdotool getwindowname "$window")" = "Lumivarde  WSPR  COM５" ] || fail "the caption is \"$(xdotool getwindowname "$window")\", not the saved COM５"
timeout 30 wine taskkill /im lumivarde.exe >/dev/null 2>&1 || fail "taskkill could not reach the panel"
panel_ended || fail "the panel did not end on WM_CLOSE"
[ "$(od -An -tx1 "$wine_work/run/Lumivarde.ini" | tr -d ' \n')" = "434f4defbc950d0a" ] || {
    od -c "$wine_work/run/Lumivarde.ini" >&2
    fail "COM５ did not come back as UTF-8 CR LF"
}
echo "COM５ kept as UTF-8 in Lumivarde.ini"

# A read-only Lumivarde.ini: the close says so in a message and closes when told to.
chmod a-w "$wine_work/run/Lumivarde.ini"
start_panel
timeout 30 wine taskkill /im lumivarde.exe >/dev/null 2>&1 || fail "taskkill could not reach the panel"
message=$(find_window '^Port not kept$' 30)
[ -n "$message" ] || { cat "$wine_work/panel.log" >&2; fail "the close showed no message for the port it could not keep"; }
! panel_ended || fail "the panel ended while its message was open"
xdotool windowactivate --sync "$message" key Return 2>/dev/null || xdotool key --window "$message" Return
panel_ended || fail "\"Close anyway\" did not close the panel"
said="$(tr -d '\r' <"$wine_work/panel.log" | grep 'cannot save the port in' || true)"
echo "said: $said"
[[ "$said" == *"in Z:\\"*"\\run\\Lumivarde.ini: "?* ]] || fail "the file is not named with Windows' separators and the reason"
[ "$(od -An -tx1 "$wine_work/run/Lumivarde.ini" | tr -d ' \n')" = "434f4defbc950d0a" ] || fail "the read-only file changed"
chmod u+w "$wine_work/run/Lumivarde.ini"

# What the program prints: to the handles its starter gave, else in a message box.
timeout 60 wine "$exe" --version >"$wine_work/version" 2>/dev/null || fail "--version failed"
grep -q '^lumivarde [0-9]' "$wine_work/version" || fail "--version printed \"$(cat "$wine_work/version")\""
status=0
timeout 60 wine "$exe" --no-such-option 2>"$wine_work/bad" >/dev/null || status=$?
[ $status -eq 2 ] || fail "a bad option ended with status $status, not 2"
grep -q "Try 'lumivarde --help'" "$wine_work/bad" || fail "a bad option said \"$(cat "$wine_work/bad")\""
timeout 60 wine "$exe" --help >"$wine_work/help" 2>/dev/null || fail "--help failed"
grep -qF '%APPDATA%\Lumivarde' "$wine_work/help" || fail "--help does not name %APPDATA%\\Lumivarde"
wide=$(tr -d '\r' <"$wine_work/help" | awk 'length > 79')
[ -z "$wide" ] || fail "--help has lines beyond 79 columns: $wide"
! grep -q '~/.config' "$wine_work/help" || fail "--help names ~/.config on Windows"
# Started as from Explorer (start /unix gives it no handles, and no console to attach to): a message box.
(exec timeout 60 wine start /wait /unix "$exe" --help </dev/null >/dev/null 2>&1) &
help_pid=$!
wine_pids=("$help_pid" "${wine_pids[@]}")
box=$(find_window '^Lumivarde$' 30)
[ -n "$box" ] || fail "--help without a console showed no message box"
eval "$(xdotool getwindowgeometry --shell "$box")"
echo "--help's message box: ${WIDTH}x$HEIGHT at $X,$Y on the 1024x600 screen"
[ "$Y" -ge 0 ] && [ $((Y + HEIGHT)) -le 600 ] && [ "$X" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] \
    || fail "--help's message box does not fit the screen"
xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key --window "$box" Return
status=0
wait "$help_pid" || status=$?
[ $status -eq 0 ] || fail "--help in a message box ended with status $status"
echo "--version, --help and a bad option: printed where a console is, else in a message box"
