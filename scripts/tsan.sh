#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The ThreadSanitizer build: scripts/tsan.sh OUTDIR
# Builds only the threaded tests (tests/tsan/tests.cmake) and what they link,
# with -fsanitize=thread, in OUTDIR; the tests' own build runs them
# (-DLUMIVARDE_TSAN_DIR=OUTDIR) as tsan_NAME.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -eq 1 ] || { echo "usage: scripts/tsan.sh OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out="$(cd "$1" && pwd)"
# Line tables (-g1) are all a report's stacks need; a unity build of the
# libraries, as it is made whole each time.
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DLUMIVARDE_UNITY=ON \
    -DLUMIVARDE_TSAN=ON >/dev/null
cmake --build "$out" --target tsan_tests
