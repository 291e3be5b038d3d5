#!/usr/bin/env bash
# Imports a file of orders with cheque series (10,000 lines for 500 clients by
# default) and inserts the same pending rows with the mariadb client as one
# multi-row INSERT in one transaction on fresh tables, taking turns; then the
# same import through its window against the direct call; then the same file in
# a branch of 500 and of 20,000 clients; then 10-line files of both imports for
# clients without and with 2,000 sent orders each. Medians of at least 5 rounds;
# each comparison ends with a line "ratio <name> <value> goal <goal>".
# Usage: bench/import_with_series.sh [LINES] [CLIENTS] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_BUILD_DIR:-$root/build}
export PELQUIN_DB_DIR=${PELQUIN_DB_DIR:-$HOME/.local/share/pelquin/test-mariadb}
export PELQUIN_DB_LCTN=0
export PELQUIN_TEST_DB_CNF=${PELQUIN_TEST_DB_CNF:-$PELQUIN_DB_DIR/admin.cnf}
export QT_QPA_PLATFORM=offscreen
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_importWithSeries bench_importHistory >/dev/null
"$build/bench/bench_importWithSeries" "${1:-10000}" "${2:-500}" "${3:-5}"
"$build/bench/bench_importHistory" 2000 "${3:-5}"
