#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The beacon's systemd user service as installed: systemd-analyze finds no fault
# in it, and its command line, run as the user manager runs it (its environment,
# no display, the home folder), opens the port its Lumivarde.ini names, says the
# status line on standard error, serves rigctld, and on SIGTERM saves the port
# text and releases the port.
# Usage: beacon_service.sh CMAKE BUILD-FOLDER LUMIVARDE-BOARD
set -euo pipefail
cmake="$1"
build="$2"
board_bin="$3"
work="$(mktemp -d)"
source "$(dirname "${BASH_SOURCE[0]}")/../support/children.sh"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        running_child "$pid" || continue
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ ! -s "$work/panel.err" ] || { echo "--- the panel's standard error:" >&2; cat "$work/panel.err" >&2; }
    exit 1
}

root="$work/root"
DESTDIR="$root" "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install did not install"; }
unit="$root/usr/lib/systemd/user/lumivarde-beacon.service"
[ -f "$unit" ] || fail "the install holds no lumivarde-beacon.service"
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
[[ "$exec_start" == /usr/bin/lumivarde\ * ]] || fail "ExecStart does not start /usr/bin/lumivarde: $exec_start"
[ -x "$root/usr/bin/lumivarde" ] || fail "the install holds no /usr/bin/lumivarde"

# systemd-analyze checks the program is there and its manual page is: both as
# installed, the unit's program path moved into the install.
mkdir -m 700 "$work/runtime"
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$work/lumivarde-beacon.service"
report="$(XDG_RUNTIME_DIR="$work/runtime" MANPATH="$root/usr/share/man" \
    systemd-analyze --user verify "$work/lumivarde-beacon.service" 2>&1)" ||
    fail "systemd-analyze verify: $report"
[ -z "$report" ] || fail "systemd-analyze verify: $report"

# The board on a pseudo-terminal, named by a link in Lumivarde.ini (no line end:
# the panel writes it back with CR LF only when it saves).
"$board_bin" --link "$work/board" >"$work/board.out" 2>&1 &
board_pid=$!
pids+=("$board_pid")
for _ in $(seq 100); do [ -L "$work/board" ] && break; sleep 0.1; done
[ -L "$work/board" ] || fail "lumivarde-board made no link"
pts="$(readlink -f "$work/board")"
home="$work/home"
mkdir -p "$home/.config/lumivarde"
printf '%s' "$work/board" >"$home/.config/lumivarde/Lumivarde.ini"

# The unit's command line, its program from the install, rigctld on a free port
# instead of the fixed one, in the environment a user manager gives.
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
command_line="${exec_start/#\/usr\/bin\//$root/usr/bin/}"
[[ "$command_line" == *--rigctld=127.0.0.1:4532* ]] || fail "ExecStart serves no rigctld on 127.0.0.1:4532"
command_line="${command_line/--rigctld=127.0.0.1:4532/--rigctld=127.0.0.1:$port}"
environment=()
while IFS= read -r assignment; do environment+=("$assignment"); done < <(sed -n 's/^Environment=//p' "$unit")
# Where the arm build runs under qemu-user (tests/arm), qemu's own settings stay.
for name in QEMU_LD_PREFIX QT_PLUGIN_PATH; do [ -z "${!name:-}" ] || environment+=("$name=${!name}"); done
read -r -a argv <<<"$command_line"
(cd "$home" && exec env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" \
    "${environment[@]}" "${argv[@]}") 2>"$work/panel.err" &
panel_pid=$!
pids+=("$panel_pid")

# Waits until standard error has a line that matches (grep's options before it).
said() {
    for _ in $(seq 150); do
        grep -q "$@" "$work/panel.err" && return 0
        kill -0 "$panel_pid" 2>/dev/null || fail "the panel ended"
        sleep 0.1
    done
    fail "standard error has no line like: ${*: -1}"
}
# The status line as the window shows it: the armed beacon's next start, or the
# clock's warning, which outranks it (and the open port) on an unsynchronised machine.
said -E '^lumivarde: status: (Next start [0-9:]+ UTC on .*|Clock not synchronised: .*)$'
said -xF "lumivarde: The port text \"$work/board\" opened $pts at 9600 baud 8N1."

# While it runs it holds the port by a lock file with its pid.
lock_name="LCK..${pts#/dev/}"
lock_name="${lock_name//\//_}"
holds_lock() {
    local file
    for file in /var/lock/"$lock_name" /run/lock/"$lock_name" /tmp/"$lock_name" /var/tmp/"$lock_name"; do
        [ -f "$file" ] && [ "$(head -n 1 "$file" 2>/dev/null | tr -d ' ')" = "$panel_pid" ] && return 0
    done
    return 1
}
holds_lock || fail "the running panel holds no lock file $lock_name"

frequency="$(rigctl -m 2 -r "127.0.0.1:$port" f)" || fail "rigctl could not reach the service's rigctld"
[[ "$frequency" =~ ^[0-9]+$ ]] || fail "rigctl f gave '$frequency'"

# A port problem outranks everything: the board going away is said at once.
kill -TERM "$board_pid"
said -xF "lumivarde: status: $pts vanished: plug it in and click Opnen COM"

# systemctl stop: SIGTERM to the panel.
kill -TERM "$panel_pid"
rc=0
for _ in $(seq 100); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$panel_pid" 2>/dev/null && fail "the panel did not end within 10 s of SIGTERM"
wait "$panel_pid" || rc=$?
[ "$rc" -eq 0 ] || fail "the panel ended with status $rc on SIGTERM"
[ "$(od -An -c "$home/.config/lumivarde/Lumivarde.ini" | tr -s ' ')" = "$(printf '%s\r\n' "$work/board" | od -An -c | tr -s ' ')" ] ||
    fail "Lumivarde.ini was not written back: $(od -c "$home/.config/lumivarde/Lumivarde.ini")"
! holds_lock || fail "the panel left its lock file $lock_name: the port was not closed"
grep '^lumivarde: status: ' "$work/panel.err"
echo "beacon service: verified, ran on $pts, rigctld answered $frequency, saved and closed on SIGTERM"
