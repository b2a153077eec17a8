#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One cross-built test program under Wine, offscreen, in the prefix the
# fixture made: wine_test.sh WINDOWS_DIR PREFIX NAME [FUNCTION_NOT_UNDER_WINE...]
# The named test functions are left out (each is said why in tests.cmake).
set -euo pipefail
windows="$1" name="$3"
export LUMIVARDE_WINE_PREFIX="$2"
shift 3
exe="$windows/build/$name.exe"
if [ ! -f "$exe" ] || [ ! -f "$windows/qt-prefix" ]; then
    echo "$exe is not built: scripts/windows.sh $windows builds it (./test.sh does)"
    exit 77
fi
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
qt="$(cat "$windows/qt-prefix")"
# The test's DLLs: Qt's (with Qt Test) and the MinGW runtime.
runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
export WINEPATH="$(zpath "$qt/bin");$(zpath "$runtime");$(zpath /usr/x86_64-w64-mingw32/lib)"
[ -d "$WINEPREFIX/drive_c" ] || fail "no Wine prefix in $WINEPREFIX (the fixture windows_wine_prefix makes it)"

cd "$windows/build"
functions=()
if [ $# -gt 0 ]; then
    # Every function but the left-out ones.
    timeout 60 wine "$name.exe" -functions >"$wine_work/functions" 2>/dev/null || fail "$name.exe -functions"
    while read -r f; do
        f="${f%()}"
        [ -n "$f" ] || continue
        skip=0
        for left in "$@"; do [ "$f" = "$left" ] && skip=1; done
        if [ $skip -eq 1 ]; then echo "left out under Wine: $f"; else functions+=("$f"); fi
    done < <(tr -d '\r' <"$wine_work/functions")
    [ ${#functions[@]} -gt 0 ] || fail "no test function is left"
fi
# Wine hands no QT_ variable on to its programs: cmd sets it inside.
run_test() {
    status=0
    timeout 240 wine cmd /c "set QT_QPA_PLATFORM=offscreen&& $name.exe -o $(zpath "$wine_work/result.txt"),txt ${functions[*]}" \
        >"$wine_work/console" 2>&1 || status=$?
}
run_test
# Seen once in many runs: wine ended at once, without a word and before the
# test program wrote anything; the cause is Wine's and was not found. Once more
# then; a program that fails of its own fails again.
if [ ! -e "$wine_work/result.txt" ] && [ ! -s "$wine_work/console" ] && [ $status -ne 124 ]; then
    echo "wine ended at once (status $status) without starting $name.exe: once more"
    sleep 1
    run_test
fi
if [ -e "$wine_work/result.txt" ]; then
    tr -d '\r' <"$wine_work/result.txt"
else
    echo "$name.exe wrote no results (status $status):"
    cat "$wine_work/console"
fi
[ $status -ne 124 ] || fail "$name.exe did not end within 240 s"
exit $status
