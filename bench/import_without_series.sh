#!/usr/bin/env bash
# Imports a file of orders without series (10,000 lines for 500 clients by
# default), inserts the same pending rows with the mariadb client as one
# multi-row INSERT in one transaction on fresh tables, taking turns; then the
# same import through its window against the direct call; then a 10-line file
# with 0 and with 100,000 sent orders in the branch. Medians of at least 5
# rounds; each comparison ends with a line "ratio <name> <value> goal <goal>".
# Usage: bench/import_without_series.sh [LINES] [SENT_ORDERS_ALREADY_STORED] [OTHER_CLIENTS_OF_THE_BRANCH] [CLIENTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_BUILD_DIR:-$root/build}
export PELQUIN_DB_DIR=${PELQUIN_DB_DIR:-$HOME/.local/share/pelquin/test-mariadb}
export PELQUIN_DB_LCTN=0
export PELQUIN_TEST_DB_CNF=${PELQUIN_TEST_DB_CNF:-$PELQUIN_DB_DIR/admin.cnf}
export QT_QPA_PLATFORM=offscreen
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_importWithoutSeries >/dev/null
"$build/bench/bench_importWithoutSeries" "${1:-10000}" "${2:-0}" "${3:-0}" "${4:-500}"
