#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's picture of the panel: the real program on Xvfb, its window
# captured by ImageMagick's import. Usage: scripts/screenshot.sh [build folder] [png]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
out="${2:-$here/docs/lumivarde.png}"
panel="$build/src/app/lumivarde"
[ -x "$panel" ] || { echo "screenshot: $panel is not built" >&2; exit 1; }
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/packages.sh TEST_PACKAGES)" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
panel_pid=""
cleanup() {
    for pid in $panel_pid $xvfb_pid; do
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

(cd "$work" && exec "$panel") &
panel_pid=$!
wid="$(timeout 30 xdotool search --sync --onlyvisible --name '^Lumivarde  WSPR  COM' | head -n1)"
[ -n "$wid" ] || { echo "screenshot: the panel's window did not appear" >&2; exit 1; }
sleep 1 # let the first paint settle
mkdir -p "$(dirname "$out")"
import -window "$wid" "$out"
echo "screenshot: $out ($(identify -format '%wx%h' "$out"))"
