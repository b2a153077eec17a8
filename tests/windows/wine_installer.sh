#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The NSIS installer under Wine: wine_installer.sh SETUP_EXE
# A silent install puts the panel in Program Files with its Start-menu entry
# and its line in the system's list of programs; the installed panel starts
# as the entry starts it (--in-config-folder) and shows its window; the silent
# uninstall takes all of it away again. With the panel running, a silent
# install or uninstall exits non-zero and leaves every file; once it has
# ended, the install goes through.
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

size=$( (timeout 30 wine reg query "$key" /v EstimatedSize 2>/dev/null || true) | tr -d '\r' | awk '$1 == "EstimatedSize" {print $3}')
files_kib=$(du -sk "$dir" | cut -f1)
echo "EstimatedSize: $size (the folder: $files_kib KiB)"
[ -n "$size" ] && [ $((size)) -gt $((files_kib / 2)) ] && [ $((size)) -le $((files_kib * 2)) ] \
    || fail "the list of programs has no EstimatedSize near the folder's $files_kib KiB"

# As the Start-menu entry starts it.
(cd "$wine_work" && exec timeout 120 wine "C:\\Program Files\\Lumivarde\\lumivarde.exe" --in-config-folder) >"$wine_work/panel.log" 2>&1 &
panel_pid=$!
wine_pids=("$panel_pid" "${wine_pids[@]}")
window=$(find_window '^Lumivarde  WSPR  COM' 60)
[ -n "$window" ] || { cat "$wine_work/panel.log" >&2; fail "the installed panel showed no window"; }
echo "window: $(xdotool getwindowname "$window")"

# While it runs, neither the installer nor the uninstaller touches a file: silently they fail.
stamp="$wine_work/stamp"
touch -r "$dir/lumivarde.exe" "$stamp"
status=0
timeout 120 wine "$(zpath "$setup")" /S || status=$?
echo "silent install with the panel running: exit $status"
[ $status -eq 2 ] || fail "the silent install over a running panel exited $status, not 2"
# The uninstaller run in place (_?=), so that its exit code is its own.
status=0
# _?= is read only unquoted, as the last word: a batch file passes the line as written.
printf '@"C:\\Program Files\\Lumivarde\\uninstall.exe" /S _?=C:\\Program Files\\Lumivarde\r\n@exit /b %%errorlevel%%\r\n' >"$wine_work/uninstall.bat"
timeout 120 wine cmd /c "$(zpath "$wine_work/uninstall.bat")" || status=$?
echo "silent uninstall with the panel running: exit $status"
[ $status -eq 2 ] || fail "the silent uninstall beside a running panel exited $status, not 2"
for f in lumivarde.exe Qt6Core.dll Qt6Widgets.dll platforms/qwindows.dll tls/qschannelbackend.dll uninstall.exe; do
    [ -f "$dir/$f" ] || fail "with the panel running, $f was removed"
done
[ ! "$dir/lumivarde.exe" -nt "$stamp" ] || fail "with the panel running, lumivarde.exe was replaced"
timeout 30 wine reg query "$key" >/dev/null 2>&1 || fail "with the panel running, its line in the list of programs went"
kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended during the refused runs"

timeout 30 wine taskkill /im lumivarde.exe >/dev/null 2>&1 || fail "taskkill could not reach the panel"
for _ in $(seq 100); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$panel_pid" 2>/dev/null || fail "the installed panel did not end on WM_CLOSE"
ini="$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Lumivarde/Lumivarde.ini' | head -n1)"
[ -n "$ini" ] || fail "the panel kept no Lumivarde.ini in AppData\\Roaming\\Lumivarde"
echo "settings: ${ini#"$WINEPREFIX/drive_c/"}"

# Once it has ended, the same silent install goes through.
timeout 120 wine "$(zpath "$setup")" /S || fail "the silent install after the panel ended failed"
timeout 60 wineserver -w
echo "silent install after the panel ended: exit 0"

# The uninstaller copies itself away and runs from there: wait for every program of the prefix.
timeout 120 wine "C:\\Program Files\\Lumivarde\\uninstall.exe" /S || fail "the silent uninstall failed"
timeout 60 wineserver -w
[ ! -e "$dir" ] || { find "$dir" >&2; fail "the uninstall left $dir"; }
[ ! -e "$menu" ] || fail "the uninstall left the Start-menu entry"
! timeout 30 wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall left its line in the list of programs"
[ -f "$ini" ] || fail "the uninstall removed the user's settings"
echo "uninstalled: no files, no Start-menu entry, no line in the list of programs; the user's Lumivarde.ini stays"
