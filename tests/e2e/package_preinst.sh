#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The armhf package's preinst, as dpkg runs it before unpacking, under each
# machine name uname -m can give: it refuses ARMv6 (and older) with a message
# that names the boards, and lets ARMv7 and arm64 kernels through.
# Usage: package_preinst.sh PREINST
set -euo pipefail
preinst="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir "$work/bin"

# machine  dpkg's action  expected status
cases=(
    "armv6l install 1"
    "armv6l upgrade 1"
    "armv5tel install 1"
    "armv7l install 0"
    "armv7l upgrade 0"
    "aarch64 install 0"
    "armv8l install 0"
    "armv6l abort-upgrade 0"
)
for row in "${cases[@]}"; do
    read -r machine action expected <<<"$row"
    printf '#!/bin/sh\n[ "$1" = -m ] && echo %s\n' "$machine" >"$work/bin/uname"
    chmod +x "$work/bin/uname"
    rc=0
    PATH="$work/bin:$PATH" sh "$preinst" "$action" >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" -eq "$expected" ] || fail "preinst $action on $machine: status $rc, not $expected: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "preinst $action on $machine wrote to standard output: $(cat "$work/out")"
    if [ "$expected" -ne 0 ]; then
        for word in "$machine" "ARMv7" "Raspberry Pi 2 or later" "Zero 2 W, 3, 4 or 5" "Nothing was installed"; do
            grep -qF "$word" "$work/err" || fail "preinst's message on $machine does not say '$word': $(cat "$work/err")"
        done
    else
        [ ! -s "$work/err" ] || fail "preinst $action on $machine said: $(cat "$work/err")"
    fi
done
echo "preinst: refuses ARMv6 and older, passes ARMv7 and arm64 (${#cases[@]} cases)"
