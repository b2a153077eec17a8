#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build, made on Debian: scripts/windows.sh OUTDIR
# Installs what it needs, builds the minimal cross Qt once (kept in a cache
# folder outside the clone), cross-builds the panel and its Wine-run tests in
# OUTDIR/build, and writes OUTDIR/lumivarde-VERSION-win64.zip (the panel with
# every DLL and plugin it needs) and OUTDIR/lumivarde-VERSION-setup.exe (an
# NSIS installer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -eq 1 ] || { echo "usage: scripts/windows.sh OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out="$(cd "$1" && pwd)"
source "$here/scripts/packages.sh"
"$here/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

start=$SECONDS
qt="$("$here/scripts/windows/cross-qt.sh")"
qt_seconds=$((SECONDS - start))

t0=$SECONDS
build="$out/build"
# A cross Qt of other options is another prefix, which CMake would not take up
# in a build configured against the old one: that build starts again.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "Qt6_DIR:PATH=$qt/lib/cmake/Qt6" "$build/CMakeCache.txt"; then
    echo "windows: the cross Qt is now $qt, the build starts again"
    rm -rf "$build"
fi
# The libraries as a unity build (src/CMakeLists.txt): this build is made, not edited in.
cmake -S "$here" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/scripts/windows/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DLUMIVARDE_UNITY=ON >/dev/null
cmake --build "$build"
panel_seconds=$((SECONDS - t0))

# The Wine tests find Qt's DLLs (Qt Test too) through this.
echo "$qt" >"$out/qt-prefix"
"$here/scripts/windows/package.sh" "$qt" "$build" "$out"
echo "windows: cross Qt $qt_seconds s, panel and tests $panel_seconds s, packages $((SECONDS - t0 - panel_seconds)) s"
