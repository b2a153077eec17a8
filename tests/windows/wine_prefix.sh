#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Wine prefix the test programs share in one run: wine_prefix.sh up|down DIR
# ("up" makes it new, "down" ends its programs and removes it).
set -euo pipefail
what="$1" dir="$2"
export WINEPREFIX="$dir" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
case "$what" in
up)
    [ ! -d "$dir" ] || { timeout 30 wineserver -k 2>/dev/null || true; rm -rf "$dir"; }
    mkdir -p "$(dirname "$dir")"
    # No display: the test programs run offscreen.
    env -u DISPLAY timeout 180 wineboot -i >"$dir.log" 2>&1 || { cat "$dir.log" >&2; exit 1; }
    timeout 120 wineserver -w
    ;;
down)
    timeout 30 wineserver -k 2>/dev/null || true
    rm -rf "$dir" "$dir.log"
    ;;
esac
