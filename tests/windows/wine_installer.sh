#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The NSIS installer under Wine: wine_installer.sh SETUP_EXE
# A silent install puts the panel in Program Files with its Start-menu entry
# and its line in the system's list of programs; the installed panel starts
# as the entry starts it (--in-config-folder) and shows its window; the silent
# uninstall takes all of it away again.
set -euo pipefail
setup="$1"
[ -f "$setup" ] || { echo "$setup is not built: scripts/windows.sh builds it (./test.sh does)"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
command -v xdotool >/dev/null || fail "xdotool is missing (scripts/packages.sh TEST_PACKAGES)"

start_display
make_prefix
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumivarde'
dir="$WINEPREFIX/drive_c/Program Files/Lumivarde"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Lumivarde.lnk"

timeout 120 wine "$(zpath "$setup")" /S || fail "the silent install failed"
timeout 60 wineserver -w
for f in lumivarde.exe Qt6Core.dll Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll libstdc++-6.dll uninstall.exe LICENSE.txt; do
    [ -f "$dir/$f" ] || fail "the install has no $f"
done
[ -f "$menu" ] || fail "no Start-menu entry"
timeout 30 wine reg query "$key" /v UninstallString >"$wine_work/reg" 2>&1 || { cat "$wine_work/reg" >&2; fail "no uninstaller in the list of programs"; }
grep -q 'uninstall.exe' "$wine_work/reg" || fail "the list of programs names no uninstall.exe"
grep -q -- '--in-config-folder' "$menu" 2>/dev/null \
    || strings -el "$menu" | grep -q -- '--in-config-folder' || fail "the Start-menu entry does not start the panel in its config folder"
echo "installed: $(cd "$dir" && find . -type f | wc -l) files, Start-menu entry, uninstaller listed"

# As the Start-menu entry starts it.
(cd "$wine_work" && exec timeout 120 wine "C:\\Program Files\\Lumivarde\\lumivarde.exe" --in-config-folder) >"$wine_work/panel.log" 2>&1 &
panel_pid=$!
wine_pids=("$panel_pid" "${wine_pids[@]}")
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Lumivarde  WSPR  COM' | head -n1) || true
[ -n "$window" ] || { cat "$wine_work/panel.log" >&2; fail "the installed panel showed no window"; }
echo "window: $(xdotool getwindowname "$window")"
timeout 30 wine taskkill /im lumivarde.exe >/dev/null 2>&1 || fail "taskkill could not reach the panel"
for _ in $(seq 100); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$panel_pid" 2>/dev/null || fail "the installed panel did not end on WM_CLOSE"
ini="$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Lumivarde/Lumivarde.ini' | head -n1)"
[ -n "$ini" ] || fail "the panel kept no Lumivarde.ini in AppData\\Roaming\\Lumivarde"
echo "settings: ${ini#"$WINEPREFIX/drive_c/"}"

# The uninstaller copies itself away and runs from there: wait for every program of the prefix.
timeout 120 wine "C:\\Program Files\\Lumivarde\\uninstall.exe" /S || fail "the silent uninstall failed"
timeout 60 wineserver -w
[ ! -e "$dir" ] || { find "$dir" >&2; fail "the uninstall left $dir"; }
[ ! -e "$menu" ] || fail "the uninstall left the Start-menu entry"
! timeout 30 wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall left its line in the list of programs"
[ -f "$ini" ] || fail "the uninstall removed the user's settings"
echo "uninstalled: no files, no Start-menu entry, no line in the list of programs; the user's Lumivarde.ini stays"
