#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs every test. A part is chosen by the tests'
# labels (unit, e2e, windows, arm, tsan, fuzz) or their names:
#   ./test.sh                   everything, as CI runs it
#   ./test.sh --no-windows      all but the Windows build and its tests under Wine
#   ./test.sh --no-pi           all but the Raspberry Pi builds and their tests under qemu
#   ./test.sh --only LABEL      only the tests of that label (given again: of either)
#   ./test.sh -R NAME ...       any other argument goes to ctest as it is
# The cross builds, the ThreadSanitizer build and the fuzz targets are tests
# themselves (windows_build, arm64_build, armhf_build, tsan_build, fuzz):
# ctest runs them only for a test chosen that needs them, beside the tests
# that do not.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
only=() without=() args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --no-windows) without+=(windows) ;;
    --no-pi) without+=(arm) ;;
    --only) [ $# -ge 2 ] || { echo "test.sh: --only needs a label" >&2; exit 2; }
        only+=("$2"); shift ;;
    --only=*) only+=("${1#--only=}") ;;
    *) args+=("$1") ;;
    esac
    shift
done
passed=${#args[@]}
labels() { local IFS='|'; echo "^($*)\$"; }
[ ${#only[@]} -eq 0 ] || args=(-L "$(labels "${only[@]}")" "${args[@]}")
[ ${#without[@]} -eq 0 ] || args=(-LE "$(labels "${without[@]}")" "${args[@]}")

source "$here/scripts/packages.sh"
"$here/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

build="$here/build-tests"
mkdir -p "$build"
# GCC collects its garbage less often, where the machine has 2 GB for each
# core: a compile takes about a twentieth less time and up to a half more
# memory, for the same code. It goes to every build the run configures anew
# (CMake reads CXXFLAGS then), the cross Qt's too.
mem_kb="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
if [ "${mem_kb:-0}" -ge $(($(nproc) * 2 * 1024 * 1024)) ]; then
    export CXXFLAGS="${CXXFLAGS:+$CXXFLAGS }--param=ggc-min-expand=400 --param=ggc-min-heapsize=262144"
fi
# What the caches hold (scripts/windows/cross-qt.sh, scripts/pi/sysroot.sh) is
# made at once, beside the native build, for a run that has the tests needing
# it: on a cold machine the cross Qt is the longest part of the run. The
# builds in ctest wait for it by the caches' locks, and build it themselves if
# this failed.
picked() {
    [ "$passed" -eq 0 ] || return 1
    [ ${#only[@]} -eq 0 ] || [[ " ${only[*]} " == *" $1 "* ]] || return 1
    [[ " ${without[*]-} " != *" $1 "* ]]
}
early=()
# Each in a process group of its own, to be ended whole with the run, but in
# the run's session: the kernel shares the cores between sessions first, and
# the builds' niceness counts only within one.
start_early() {
    local log="$build/early-$(basename "$1" .sh)${2:+-$2}.log"
    set -m
    "$@" >"$log" 2>&1 </dev/null &
    early+=($!)
    set +m
}
trap 'for pid in ${early[@]+"${early[@]}"}; do kill -- "-$pid" 2>/dev/null || true; done' EXIT
if picked windows; then
    "$here/scripts/deps.sh" "${WINDOWS_PACKAGES[@]}"
    # More jobs than cores, so that it keeps them when its build graph narrows.
    LUMIVARDE_JOBS="${LUMIVARDE_JOBS:-$(($(nproc) + 2))}" start_early "$here/scripts/windows/cross-qt.sh"
fi
if picked arm; then
    "$here/scripts/deps.sh" "${PI_PACKAGES[@]}"
    for what in qemu arm64 armhf; do start_early "$here/scripts/pi/sysroot.sh" "$what"; done
fi
# The Windows build (scripts/windows.sh: the cross Qt from the cache, or built
# once) goes to build-tests/windows, the Raspberry Pi builds (scripts/pi.sh)
# to build-tests/pi, the ThreadSanitizer build (scripts/tsan.sh) to build-tests/tsan.
# Debugging information of line tables only (-g1): a backtrace keeps its
# functions, files and lines, and the build takes a quarter less than with -g.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DLUMIVARDE_WINDOWS_DIR="$build/windows" -DLUMIVARDE_PI_DIR="$build/pi" \
    -DLUMIVARDE_TSAN_DIR="$build/tsan" -DLUMIVARDE_RUN_FUZZ=ON >/dev/null
cmake --build "$build"
# Side by side: most tests wait (for slots, timers, Wine, qemu) rather than
# compute, so at least four at a time even on two cores. What two tests cannot
# share is declared on them in tests/ (RESOURCE_LOCK, RUN_SERIAL, PROCESSORS).
# The five builds among them (windows_build, arm64_build, armhf_build,
# tsan_build, fuzz) run niced, the Windows one, the longest, less so than the
# others. On a small machine they hold their slots for most of the run, so
# there are at least nine: four for the tests and one for each build.
jobs="$(nproc)"
[ "$jobs" -ge 9 ] || jobs=9
# The builds share the cores: each compiles with a third of them.
build_jobs=$(($(nproc) / 3))
[ "$build_jobs" -ge 2 ] || build_jobs=2
cd "$build"
CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$build_jobs}" \
    ctest --output-on-failure --timeout 600 -j "${CTEST_PARALLEL_LEVEL:-$jobs}" ${args[@]+"${args[@]}"}
