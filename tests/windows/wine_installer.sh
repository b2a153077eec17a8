#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The NSIS installer under Wine: wine_installer.sh SETUP_EXE
# A silent install puts the panel in Program Files with its Start-menu entry
# and its line in the system's list of programs; the installed panel starts
# as the entry starts it (--in-config-folder) and shows its window; the silent
# uninstall takes all of it away again. With the panel running, a silent
# install or uninstall exits non-zero and leaves every file; a panel started
# while the installer's or the uninstaller's pages are open is seen when the
# copying or removing begins, and once it has ended they go through (the
# installer's last page starting the panel). Installed into a folder shared with another program, the uninstall
# leaves that program's files as they were.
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
# The list of programs links to the readme; the uninstaller's version names it, not the setup.
for value in URLInfoAbout HelpLink; do
    link=$( (timeout 30 wine reg query "$key" /v $value 2>/dev/null || true) | tr -d '\r' | sed -n "s/^ *$value *REG_SZ *//p")
    [ "$link" = 'C:\Program Files\Lumivarde\README.txt' ] || fail "$value is \"$link\", not the installed README.txt"
done
description=$(wrestool -x --raw -t 16 "$dir/uninstall.exe" | strings -el | grep -A1 -x FileDescription | sed -n 2p)
echo "uninstall.exe: $description"
[[ "$description" == *uninstaller* ]] || fail "the uninstaller's FileDescription is \"$description\""

size=$( (timeout 30 wine reg query "$key" /v EstimatedSize 2>/dev/null || true) | tr -d '\r' | awk '$1 == "EstimatedSize" {print $3}')
files_kib=$(du -sk "$dir" | cut -f1)
echo "EstimatedSize: $size (the folder: $files_kib KiB)"
[ -n "$size" ] && [ $((size)) -gt $((files_kib / 2)) ] && [ $((size)) -le $((files_kib * 2)) ] \
    || fail "the list of programs has no EstimatedSize near the folder's $files_kib KiB"

# As the Start-menu entry starts it.
start_installed() {
    (cd "$wine_work" && exec timeout 120 wine "C:\\Program Files\\Lumivarde\\lumivarde.exe" --in-config-folder) >"$wine_work/panel.log" 2>&1 &
    panel_pid=$!
    wine_pids=("$panel_pid" "${wine_pids[@]}")
    window=$(find_window '^Lumivarde  WSPR  COM' 60)
    [ -n "$window" ] || { cat "$wine_work/panel.log" >&2; fail "the installed panel showed no window"; }
}
# Its close button's way, WM_CLOSE; however it was started, its window goes
# from this run's own display.
end_installed() {
    timeout 30 wine taskkill /im lumivarde.exe >/dev/null 2>&1 || fail "taskkill could not reach the panel"
    for _ in $(seq 300); do
        [ -z "$(xdotool search --onlyvisible --name '^Lumivarde  WSPR  COM' 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    fail "the installed panel did not end on WM_CLOSE"
}
start_installed
echo "window: $(xdotool getwindowname "$window")"

# While it runs, neither the installer nor the uninstaller touches a file: silently they fail.
# Each file's inode and change time: NSIS gives an installed file the build's
# modification time, so only these show that it was written again.
written() { find "$dir" -type f -printf '%p %i %C@\n' | sort; }
before=$(written)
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
[ "$(written)" = "$before" ] || fail "with the panel running, files were written again"
timeout 30 wine reg query "$key" >/dev/null 2>&1 || fail "with the panel running, its line in the list of programs went"
kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended during the refused runs"

timeout 30 wine taskkill /im lumivarde.exe >/dev/null 2>&1 || fail "taskkill could not reach the panel"
for _ in $(seq 100); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$panel_pid" 2>/dev/null || fail "the installed panel did not end on WM_CLOSE"
ini="$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Lumivarde/Lumivarde.ini' | head -n1)"
[ -n "$ini" ] || fail "the panel kept no Lumivarde.ini in AppData\\Roaming\\Lumivarde"
echo "settings: ${ini#"$WINEPREFIX/drive_c/"}"

# The installer's pages, by keyboard: a panel started after the first one is
# seen when the install begins (a message; no file is touched), and once it
# has ended Retry installs and the last page starts the panel.
(exec timeout 240 wine "$(zpath "$setup")") >"$wine_work/setup.log" 2>&1 &
setup_pid=$!
wine_pids=("$setup_pid" "${wine_pids[@]}")
pages=$(find_window '^Lumivarde [0-9.]* Setup' 60)
[ -n "$pages" ] || fail "the installer showed no window"
start_installed
# The panel's window took the keyboard, and with no window manager only a
# click gives it back: the panel is moved aside, and each key goes to the
# window last clicked in a corner where it has no control.
xdotool windowmove "$window" 0 650
press() { # KEY in WINDOW
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$2")"
    xdotool mousemove --sync $((X + 3)) $((Y + HEIGHT - 3)) click 1
    sleep 0.3
    xdotool key --clearmodifiers "$1"
    sleep 1
}
# The first window under TITLE that is not the pages' own: the box asking for
# the running panel to be closed (empty if none showed within two minutes).
second_window() {
    local found=""
    for _ in $(seq 600); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$pages" | head -n1) || true
        [ -n "$found" ] && break
        sleep 0.2
    done
    echo "$found"
}
before=$(written)
press Return "$pages" # I Agree
press Return "$pages" # Install
asked=$(second_window '^Lumivarde [0-9.]* Setup')
[ -n "$asked" ] || fail "the install began beside a running panel without asking for it to be closed"
[ "$(written)" = "$before" ] || fail "the install wrote files while the panel ran"
echo "a panel started during the pages: the install asks for it to be closed"
end_installed
press Return "$asked" # Retry
installed=""
# Every file written again, then the last page.
for _ in $(seq 600); do [ -z "$(comm -12 <(echo "$before") <(written))" ] && installed=1 && break; sleep 0.2; done
[ -n "$installed" ] || fail "Retry after the panel ended did not install"
# Finish, "Run Lumivarde" ticked; again while the pages stay (a key that came
# before the last page only opened the install's details).
for _ in $(seq 12); do
    xdotool search --onlyvisible --name '^Lumivarde [0-9.]* Setup' 2>/dev/null | grep -qx "$pages" || break
    press Return "$pages"
    sleep 4
done
window=$(find_window '^Lumivarde  WSPR  COM' 60)
[ -n "$window" ] || fail "\"Run Lumivarde\" on the last page started no panel"
echo "the last page's \"Run Lumivarde\" started the panel"
end_installed
wait "$setup_pid" || fail "the installer ended with status $?"

# The same for the uninstaller's pages: a panel started after the first one
# is seen when the removing begins, and Retry once it has ended removes.
(exec timeout 240 wine "C:\\Program Files\\Lumivarde\\uninstall.exe") >"$wine_work/uninstall.log" 2>&1 &
wine_pids=("$!" "${wine_pids[@]}")
pages=$(find_window '^Lumivarde [0-9.]* Uninstall' 60)
[ -n "$pages" ] || fail "the uninstaller showed no window"
start_installed
xdotool windowmove "$window" 0 650
before=$(written)
press Return "$pages" # Uninstall
asked=$(second_window '^Lumivarde [0-9.]* Uninstall')
[ -n "$asked" ] || fail "the uninstall began beside a running panel without asking for it to be closed"
[ "$(written)" = "$before" ] || fail "the uninstall removed files while the panel ran"
echo "a panel started during the uninstaller's pages: it asks for it to be closed"
end_installed
press Return "$asked" # Retry
for _ in $(seq 600); do [ ! -e "$dir/lumivarde.exe" ] && break; sleep 0.2; done
[ ! -e "$dir/lumivarde.exe" ] || fail "Retry after the panel ended did not uninstall"
# Close, on the last page.
for _ in $(seq 12); do
    xdotool search --onlyvisible --name '^Lumivarde [0-9.]* Uninstall' 2>/dev/null | grep -qx "$pages" || break
    press Return "$pages"
    sleep 4
done
timeout 60 wineserver -w
[ ! -e "$dir" ] || { find "$dir" >&2; fail "the uninstall from its pages left $dir"; }
echo "uninstalled from its pages once the panel ended"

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

# A folder shared with another program (its DLL, a plugin of its own in a
# folder of the same name as the panel's, a note): the uninstall removes what
# the install put there and leaves the rest as it was.
shared="$WINEPREFIX/drive_c/HamRadio"
mkdir -p "$shared/platforms"
echo 'another program' >"$shared/OtherRig.dll"
echo 'its plugin' >"$shared/platforms/otherrig.dll"
echo 'notes' >"$shared/notes.txt"
listing() { (cd "$shared" && find . -printf '%p %s\n' | sort); }
listing >"$wine_work/shared-before"
timeout 120 wine "$(zpath "$setup")" /S '/D=C:\HamRadio' || fail "the silent install into C:\\HamRadio failed"
timeout 60 wineserver -w
[ -f "$shared/lumivarde.exe" ] && [ -f "$shared/Qt6Core.dll" ] || fail "the install put no panel into C:\\HamRadio"
timeout 120 wine 'C:\HamRadio\uninstall.exe' /S || fail "the silent uninstall from C:\\HamRadio failed"
timeout 60 wineserver -w
listing >"$wine_work/shared-after"
diff "$wine_work/shared-before" "$wine_work/shared-after" >&2 || fail "the uninstall did not leave C:\\HamRadio as it was before the install"
echo "shared folder: the uninstall took its own files and left the other program's"
