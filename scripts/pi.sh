#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Raspberry Pi packages, made on a Debian amd64 machine: scripts/pi.sh OUTDIR [ARCH...]
# Installs Debian's arm cross compilers, fetches a sysroot of Debian's own arm64
# and armhf packages (or the ARCHs named: arm64, armhf) once (kept in a cache folder outside the clone, see
# scripts/pi/sysroot.sh), cross-builds the panel and its tests in
# OUTDIR/arm64 and OUTDIR/armhf, and writes OUTDIR/lumivarde_VERSION_arm64.deb
# and OUTDIR/lumivarde_VERSION_armhf.deb. The machine's architecture list and
# apt sources stay as they are.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: scripts/pi.sh OUTDIR [arm64|armhf...]" >&2; exit 2; }
mkdir -p "$1"
out="$(cd "$1" && pwd)"
shift
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(arm64 armhf)
source "$here/scripts/packages.sh"
"$here/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${PI_PACKAGES[@]}"

t0=$SECONDS
# The static qemu-user the tests run the arm programs with.
qemu="$("$here/scripts/pi/sysroot.sh" qemu)/usr/bin"
# Written whole (the other architecture's run may be reading it).
echo "$qemu" >"$out/qemu.$$" && mv -f "$out/qemu.$$" "$out/qemu"
times=()
for arch in "${archs[@]}"; do
    case "$arch" in arm64 | armhf) ;; *) echo "pi.sh: no architecture $arch (arm64, armhf)" >&2; exit 2 ;; esac
    start=$SECONDS
    sysroot="$("$here/scripts/pi/sysroot.sh" "$arch")"
    fetched=$((SECONDS - start))
    case "$arch" in arm64) emulator=qemu-aarch64 ;; armhf) emulator=qemu-arm ;; esac
    build="$out/$arch"
    # CMake keeps the paths it found in a sysroot (OpenGL's, say), which a new
    # one leaves pointing at the old: a build whose cache names another starts
    # again, as scripts/windows.sh does for a new cross Qt.
    if [ -f "$build/CMakeCache.txt" ] &&
        grep -oE "sysroot-$arch-[0-9a-f]{12}" "$build/CMakeCache.txt" | grep -qvxF "$(basename "$sysroot")"; then
        echo "pi: the $arch sysroot is now $sysroot, the build starts again"
        rm -rf "$build"
    fi
    # The libraries as a unity build (src/CMakeLists.txt): this build is made, not edited in.
    cmake -S "$here" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/scripts/pi/$arch.cmake" \
        -DLUMIVARDE_SYSROOT="$sysroot" -DLUMIVARDE_QEMU="$qemu/$emulator" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DLUMIVARDE_UNITY=ON >/dev/null
    cmake --build "$build"
    echo "$sysroot" >"$build/sysroot"
    rm -f "$out"/lumivarde_*_"$arch".deb
    cpack -G DEB -B "$out/cpack-$arch" --config "$build/CPackConfig.cmake" >"$out/cpack-$arch.log" 2>&1 ||
        { cat "$out/cpack-$arch.log" >&2; exit 1; }
    mv "$out/cpack-$arch"/lumivarde_*_"$arch".deb "$out/"
    rm -rf "$out/cpack-$arch"
    times+=("$arch: sysroot $fetched s, build and package $((SECONDS - start - fetched)) s")
done
for arch in "${archs[@]}"; do ls "$out"/lumivarde_*_"$arch".deb; done
echo "pi: ${times[*]}; $((SECONDS - t0)) s in all"
