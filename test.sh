#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/scripts/packages.sh"
"$here/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

build="$here/build-tests"
# The Windows build (cross Qt from the cache, or built once: about 20 minutes
# on two cores), whose programs the windows_* tests run under Wine. A chosen
# few tests have it (and those tests) only when they name it (-R windows).
windows=""
if [ $# -eq 0 ] || [[ "$*" == *windows* ]]; then
    windows="$build/windows"
    "$here/scripts/windows.sh" "$windows"
fi
# The Raspberry Pi builds (sysroots from the cache, or fetched once), whose
# tests the arm64_* and armhf_* tests run under qemu-user: in a full run, or
# when the arguments name them (-R arm).
pi=""
if [ $# -eq 0 ] || [[ "$*" == *arm* ]]; then
    pi="$build/pi"
    "$here/scripts/pi.sh" "$pi"
fi
# The ThreadSanitizer build of the threaded tests and the panel, whose tests
# run as tsan_*: in a full run, or when the arguments name them (-R tsan).
tsan=""
if [ $# -eq 0 ] || [[ "$*" == *tsan* ]]; then
    tsan="$build/tsan"
    "$here/scripts/tsan.sh" "$tsan"
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DLUMIVARDE_WINDOWS_DIR="$windows" -DLUMIVARDE_PI_DIR="$pi" -DLUMIVARDE_TSAN_DIR="$tsan" >/dev/null
cmake --build "$build"
# The fuzz targets, a bounded time each, when clang has libFuzzer (not for a chosen few tests);
# before ctest, so that ctest's summary closes the output.
[ $# -gt 0 ] || "$here/fuzz/run.sh"
# Side by side: most tests wait (for slots, timers, Wine, qemu) rather than
# compute, so at least four at a time even on two cores. What two tests cannot
# share is declared on them in tests/ (RESOURCE_LOCK, RUN_SERIAL).
jobs="$(nproc)"
[ "$jobs" -ge 4 ] || jobs=4
cd "$build"
ctest --output-on-failure --timeout 600 -j "${CTEST_PARALLEL_LEVEL:-$jobs}" "$@"
