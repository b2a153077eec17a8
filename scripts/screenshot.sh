#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The guide's pictures of the panel: the real program on Xvfb with its port
# open on the virtual board and "40 m" clicked, its window captured by
# ImageMagick's import; then the same picture with the rows numbered, for the
# tour of the window. Usage: scripts/screenshot.sh [build folder] [png] [numbered png]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
out="${2:-$here/docs/lumivarde.png}"
numbered="${3:-$here/docs/guide/window.png}"
panel="$build/src/app/lumivarde"
board="$build/tools/lumivarde-board/lumivarde-board"
for bin in "$panel" "$board"; do
    [ -x "$bin" ] || { echo "screenshot: $bin is not built" >&2; exit 1; }
done
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/packages.sh TEST_PACKAGES)" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
panel_pid=""
board_pid=""
cleanup() {
    for pid in $panel_pid $board_pid $xvfb_pid; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb takes a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

# A working panel: its port is the virtual board, as ./run.sh --demo has it.
"$board" --link "$work/board" >"$work/board.log" &
board_pid=$!
for _ in $(seq 100); do [ -L "$work/board" ] && break; sleep 0.1; done
[ -L "$work/board" ] || { echo "screenshot: the virtual board did not start" >&2; exit 1; }
printf '%s\r\n' "$(readlink "$work/board")" >"$work/Lumivarde.ini"

# The picture is of a station whose clock is kept (timesyncd, chrony): where
# this machine's kernel says otherwise, the panel reads a synchronised clock
# from a small preload, so its status line names the port, not the clock.
preload=""
if command -v cc >/dev/null; then
    cat >"$work/synced.c" <<'C'
#include <sys/timex.h>
int ntp_adjtime(struct timex *t) { t->status = 0; t->maxerror = 16000; t->esterror = 0; return TIME_OK; }
C
    cc -shared -fPIC -o "$work/synced.so" "$work/synced.c" && preload="$work/synced.so"
fi

(cd "$work" && LD_PRELOAD="$preload" exec "$panel" 2>"$work/panel.log") &
panel_pid=$!
wid="$(timeout 30 xdotool search --sync --onlyvisible --name '^Lumivarde  WSPR  COM' | head -n1 || true)"
[ -n "$wid" ] || { echo "screenshot: the panel's window did not appear" >&2; exit 1; }
sleep 1 # let the first paint settle

# The control map's places are twips, 15 to the pixel, below the menu bar.
geometry="$(xdotool getwindowgeometry --shell "$wid")"
height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
menu=$((height - 5010 / 15))
# "40 m": the upper row's fourth button (left 120 + 3 x 1200, top 1800, 1095 x 375 twips).
xdotool mousemove --window "$wid" $(((120 + 3 * 1200 + 540) / 15)) $((menu + (1800 + 187) / 15)) click 1
for _ in $(seq 50); do grep -q 'f 7038600' "$work/board.log" && break; sleep 0.1; done
grep -q 'f 7038600' "$work/board.log" || { echo "screenshot: the board was not tuned by \"40 m\"" >&2; exit 1; }
# The pointer away from the controls, so no button is drawn hovered.
xdotool mousemove --window "$wid" 0 "$((height - 1))"
sleep 0.5
mkdir -p "$(dirname "$out")" "$(dirname "$numbered")"
import -window "$wid" "$out"
echo "screenshot: $out ($(identify -format '%wx%h' "$out"))"

# The rows numbered in a margin on the left, each number at its row's middle
# (twips from the control map's top); the tour's list follows these numbers.
rows=(0 187 600 1027 1507 1987 2467 3187 3907 4627)
margin=30
draw=()
for i in "${!rows[@]}"; do
    if [ "$i" = 0 ]; then y=$((menu / 2)); else y=$((menu + rows[i] / 15)); fi
    draw+=(-fill '#b00000' -draw "circle 14,$y 14,$((y + 9))"
           -fill white -draw "text $((i + 1 < 10 ? 10 : 6)),$((y + 5)) '$((i + 1))'")
done
convert "$out" -background white -gravity west -splice "${margin}x0" -gravity none \
    -font DejaVu-Sans-Bold -pointsize 13 -stroke none "${draw[@]}" "$numbered"
echo "screenshot: $numbered ($(identify -format '%wx%h' "$numbered"))"
