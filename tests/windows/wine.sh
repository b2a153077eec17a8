# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Wine tests: a private Wine prefix and X display for one run,
# both gone again at exit. Wine asks nothing (no Mono or Gecko download), says
# nothing of its own, and no call may hang past its timeout.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset WINESERVER WINELOADER
source "$(dirname "${BASH_SOURCE[0]}")/../support/children.sh"

wine_work="$(mktemp -d "${TMPDIR:-/tmp}/lumivarde-wine.XXXXXX")"
# A prefix of this run's own, unless the caller shares one (the test programs'
# fixture, tests/windows/wine_prefix.sh).
own_prefix=1
if [ -n "${LUMIVARDE_WINE_PREFIX:-}" ]; then
    export WINEPREFIX="$LUMIVARDE_WINE_PREFIX"
    own_prefix=0
else
    export WINEPREFIX="$wine_work/prefix"
fi
wine_pids=()
wine_cleanup() {
    local pid
    [ $own_prefix -eq 0 ] || timeout 30 wineserver -k 2>/dev/null || true
    for pid in "${wine_pids[@]}"; do
        running_child "$pid" || continue
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$wine_work"
}
trap wine_cleanup EXIT

# The Windows name of a Linux path (Wine's drive Z: is /).
zpath() {
    local p="$1"
    printf 'Z:%s' "${p//\//\\}"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Xvfb on a free display; wineboot and every program after it use it.
start_display() {
    Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp -noreset 3>"$wine_work/display" 2>/dev/null &
    wine_pids+=($!)
    local _
    for _ in $(seq 100); do [ -s "$wine_work/display" ] && break; sleep 0.1; done
    [ -s "$wine_work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$wine_work/display")"
}

# The first visible window whose name matches, within SECONDS; empty if none.
# xdotool's own --sync ends with an X error when a window it looks at goes
# away meanwhile (Wine's passing windows do), so each look is tried again.
find_window() {
    local pattern="$1" seconds="$2" found="" _
    for _ in $(seq $((seconds * 5))); do
        found="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1)" || true
        [ -n "$found" ] && break
        sleep 0.2
    done
    echo "$found"
}

# A new prefix, made without a window (wineboot -i, then wait for it whole).
make_prefix() {
    timeout 180 wineboot -i >"$wine_work/wineboot.log" 2>&1 || { cat "$wine_work/wineboot.log" >&2; fail "wineboot did not finish"; }
    timeout 120 wineserver -w || fail "the prefix's programs did not end"
}
