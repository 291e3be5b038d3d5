#!/usr/bin/env bash
# Fuzzes the readers of order files (without and with series) for a bounded time (60 s by
# default) in a clang build of its own with AddressSanitizer and
# UndefinedBehaviorSanitizer. Not part of CI.
# Usage: fuzz/run.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELQUIN_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target fuzz_importLine -j2 >/dev/null
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$root"/fuzz/corpus/import/* "$corpus"/
export QT_QPA_PLATFORM=offscreen
"$build/fuzz/fuzz_importLine" -max_total_time="$seconds" -max_len=4096 "$corpus"
