#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tests that open pseudo-terminals on a machine in use: the lock folder
# holds files that ended programs left for every pseudo-terminal number up
# to 400 and for ttyS0 to ttyS31 (ASCII and Qt's form, some of another
# user's), and the kernel hands out numbers others had. The folder is a
# private one in a mount namespace of its own; the machine's stays untouched.
# A pid namespace of its own keeps the ended pid those files name ended: the
# machine's pids wrap within minutes (pid_max 32768 on a busy machine), and
# another process taking it would make every file a live program's.
# Usage: stale_locks.sh BUILD-FOLDER TEST-PROGRAM...
set -euo pipefail
build="$1"
shift
namespaces=(unshare -m -p --fork --kill-child --mount-proc --propagation private)
if [ "$(id -u)" -ne 0 ] || ! "${namespaces[@]}" true 2>/dev/null; then
    echo "SKIP: a private lock folder needs root and mount and pid namespaces"
    exit 77
fi
if [ -z "${LUMIVARDE_STALE_INSIDE:-}" ]; then
    LUMIVARDE_STALE_INSIDE=1 exec "${namespaces[@]}" "$0" "$build" "$@"
fi
lock_dir="$(readlink -f /run/lock)"
mount -t tmpfs -o mode=1777 tmpfs "$lock_dir"

# A pid that has ended, and stays so while nothing reuses it.
true &
dead=$!
wait "$dead"
while kill -0 "$dead" 2>/dev/null; do dead=$((dead + 1)); done
for n in $(seq 0 400); do
    case $((n % 3)) in
        0) printf '%10d\n' "$dead" >"$lock_dir/LCK..pts_$n" ;;
        1) printf '%d\nlumivarde\n%s\n' "$dead" "$(hostname)" >"$lock_dir/LCK..pts_$n" ;;
        2) printf '%10d\n' "$dead" >"$lock_dir/LCK..pts_$n" && chown nobody "$lock_dir/LCK..pts_$n" ;;
    esac
done
for n in $(seq 0 31); do printf '%10d\n' "$dead" >"$lock_dir/LCK..ttyS$n"; done
# Other programs' pseudo-terminals: the tests' first numbers are not the lowest.
python3 -c 'import os, time
fds = [os.openpty() for _ in range(8)]
time.sleep(3600)' &
holder=$!
trap 'kill "$holder"' EXIT

failed=0
for program in "$@"; do
    echo "== $program"
    (cd "$build" && "$program") || { echo "FAIL: $program with stale lock files"; failed=1; }
done
exit $failed
