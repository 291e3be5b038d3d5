#!/usr/bin/env bash
# Drops a file of orders without series (5,000 lines for 500 clients by default)
# into the watched folder and prints the window's longest event-loop stall while
# it is imported on the import's own thread and, for comparison, on the window's
# thread (medians of at least 5 rounds), then "ratio watchedFolderStall" (the
# stall over the 100 ms allowed) and "ratio watchedFolderTime" (the job's import
# time over the same import on the window's thread).
# Usage: bench/watched_folder.sh [LINES] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_BUILD_DIR:-$root/build}
export PELQUIN_DB_DIR=${PELQUIN_DB_DIR:-$HOME/.local/share/pelquin/test-mariadb}
export PELQUIN_DB_LCTN=0
export PELQUIN_TEST_DB_CNF=${PELQUIN_TEST_DB_CNF:-$PELQUIN_DB_DIR/admin.cnf}
export QT_QPA_PLATFORM=offscreen
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_watchedFolder >/dev/null
"$build/bench/bench_watchedFolder" "${1:-5000}" "${2:-5}"
