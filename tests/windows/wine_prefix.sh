#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Wine prefix the test programs share in one run: wine_prefix.sh up|down DIR
# ("up" makes it new, "down" ends its programs and removes it).
set -euo pipefail
what="$1" dir="$2"
# Made with the very settings the test programs then run with.
LUMIVARDE_WINE_PREFIX="$dir"
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
case "$what" in
up)
    [ ! -d "$dir" ] || { timeout 30 wineserver -k 2>/dev/null || true; rm -rf "$dir"; }
    mkdir -p "$(dirname "$dir")"
    # No display: the test programs run offscreen.
    unset DISPLAY
    make_prefix
    ;;
down)
    timeout 30 wineserver -k 2>/dev/null || true
    rm -rf "$dir"
    ;;
esac
