#!/usr/bin/env bash
# Fuzzes one reader for a bounded time (60 s by default) in a clang build of its
# own with AddressSanitizer and UndefinedBehaviorSanitizer. Not part of CI.
#   import  the reader of order files, without and with series (the default)
#   report  the reader of report files and the layout of their texts
# Usage: fuzz/run.sh [import|report] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_FUZZ_BUILD_DIR:-$root/build-fuzz}
which=import
if [[ $# -gt 0 && ! $1 =~ ^[0-9]+$ ]]; then
  which=$1
  shift
fi
seconds=${1:-60}
case $which in
  import) target=fuzz_importLine; options=(-max_len=4096) ;;
  report) target=fuzz_reportFile; options=(-max_len=8192 -dict="$root/fuzz/report.dict") ;;
  *) echo "usage: fuzz/run.sh [import|report] [SECONDS]" >&2; exit 2 ;;
esac
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELQUIN_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target "$target" -j2 >/dev/null
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$root"/fuzz/corpus/"$which"/* "$corpus"/
export QT_QPA_PLATFORM=offscreen
# Undefined behaviour stops the run like a crash does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}
# An input that fails is kept in the build folder, out of the source tree.
mkdir -p "$build/findings"
"$build/fuzz/$target" -max_total_time="$seconds" -artifact_prefix="$build/findings/" "${options[@]}" "$corpus"
