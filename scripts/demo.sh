#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Demo: the panel driving the virtual board. The board prints every command it
# receives in this terminal; closing the window or Ctrl+C ends both.
# Usage: scripts/demo.sh [build folder]   (./run.sh --demo builds first)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
board_bin="$build/tools/lumivarde-board/lumivarde-board"
panel_bin="$build/src/app/lumivarde"
for bin in "$board_bin" "$panel_bin"; do
    [ -x "$bin" ] || { echo "demo: $bin is not built (./run.sh --demo builds it)" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: no display (DISPLAY is not set); the panel needs a desktop session" >&2
    exit 1
fi

work="$here/_demo"
mkdir -p "$work"
link="$work/board"
rm -f "$link"

board_pid=""
panel_pid=""
stop() {
    trap - EXIT INT TERM
    # The panel first, so it saves its port while the board still listens.
    if [ -n "$panel_pid" ] && kill -0 "$panel_pid" 2>/dev/null; then
        kill -TERM "$panel_pid" 2>/dev/null || true
        wait "$panel_pid" 2>/dev/null || true
    fi
    if [ -n "$board_pid" ] && kill -0 "$board_pid" 2>/dev/null; then
        kill -TERM "$board_pid" 2>/dev/null || true
        wait "$board_pid" 2>/dev/null || true
    fi
}
trap stop EXIT INT TERM

"$board_bin" --link "$link" --json "$work/board.jsonl" &
board_pid=$!
for _ in $(seq 50); do
    [ -L "$link" ] && break
    kill -0 "$board_pid" 2>/dev/null || { echo "demo: the virtual board did not start" >&2; exit 1; }
    sleep 0.1
done
[ -L "$link" ] || { echo "demo: the virtual board did not start" >&2; exit 1; }
device="$(readlink "$link")"

# The panel reads its port from Lumivarde.ini in its working folder.
printf '%s\r\n' "$device" >"$work/Lumivarde.ini"
echo "demo: the panel in $work drives the virtual board on $device."
echo "demo: click in the window; each command the board receives shows below."
echo "demo: close the window or press Ctrl+C to end."
(cd "$work" && exec "$panel_bin") &
panel_pid=$!
wait "$panel_pid" || true
panel_pid=""
stop
