#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the panel and starts it in the current folder, where it keeps Lumivarde.ini.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/scripts/packages.sh"
"$here/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"

build="$here/build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target lumivarde

# --demo: the panel in ./_demo/ driving the virtual board, its commands shown here.
if [ "${1:-}" = "--demo" ]; then
    cmake --build "$build" --target lumivarde-board
    exec "$here/scripts/demo.sh" "$build"
fi

exec "$build/src/app/lumivarde" "$@"
