#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One test of a Raspberry Pi build (scripts/pi.sh OUTDIR) under qemu-user, run
# by that build's own ctest: arm_test.sh PI_DIR ARCH NAME plain|programs
# A "programs" test starts the panel or the board as a child process, which
# needs qemu registered with binfmt_misc: that is done in a private user
# namespace (binfmt_ns.py); where the kernel cannot give one, it is skipped.
# A "plain" test is run through qemu directly.
set -euo pipefail
pi="$1" arch="$2" name="$3" mode="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$pi/$arch"
if [ ! -f "$build/sysroot" ] || [ ! -f "$pi/qemu" ]; then
    echo "$build is not built: scripts/pi.sh $pi builds it (./test.sh does)"
    exit 77
fi
sysroot="$(cat "$build/sysroot")" qemu="$(cat "$pi/qemu")"
case "$arch" in arm64) triplet=aarch64-linux-gnu ;; armhf) triplet=arm-linux-gnueabihf ;; esac
# qemu finds the target's files in the sysroot where they exist there; Qt
# looks for its plugins by a call qemu does not redirect, so it is told.
export QEMU_LD_PREFIX="$sysroot"
export QT_PLUGIN_PATH="$sysroot/usr/lib/$triplet/qt6/plugins"
run=(ctest --test-dir "$build" -R "^$name\$" --no-tests=error --output-on-failure --timeout 300)
if [ "$mode" = programs ]; then
    why="$("$here/binfmt_ns.py" --check "$qemu")" || {
        echo "skipped: $name starts $arch programs, and qemu cannot be registered for them here: $why"
        exit 77
    }
    exec "$here/binfmt_ns.py" "$qemu" "${run[@]}"
fi
exec "${run[@]}"
