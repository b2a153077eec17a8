#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each for a bounded time
# (LUMIVARDE_FUZZ_SECONDS, 20 by default). Skips when clang++ or its
# libFuzzer is missing. An input that fails is kept in the build folder;
# turn it into a case in tests/test_fault_inputs.cpp once mended.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${LUMIVARDE_FUZZ_SECONDS:-20}"
build="$here/build-fuzz"

cxx="$(command -v clang++ || true)"
if [ -z "$cxx" ]; then
    echo "fuzz: no clang++, skipped"
    exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n' >"$probe/p.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
    echo "fuzz: clang++ links no libFuzzer, skipped"
    exit 0
fi

# clang takes none of GCC's --param options (./test.sh may put some in
# CXXFLAGS); the rest of CXXFLAGS stays.
CXXFLAGS="$(sed -E 's/(^| )--param=[^ ]*//g' <<<"${CXXFLAGS-}")" cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DLUMIVARDE_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_number fuzz_settings_file fuzz_rigctl fuzz_schedule_file fuzz_spot_reply

for target in number settings_file rigctl schedule_file spot_reply; do
    out="$build/fuzz/$target"
    mkdir -p "$out/corpus"
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus" "$here/fuzz/corpus/$target" >"$out/log" 2>&1; then
        tail -n 40 "$out/log"
        echo "fuzz: fuzz_$target found a failing input, kept in $out/"
        exit 1
    fi
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log")"
    echo "fuzz: fuzz_$target ran ${runs:-?} inputs in ${seconds} s, none failed"
done
