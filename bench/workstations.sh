#!/usr/bin/env bash
# Eight workstations saving orders for one branch in "Running" mode as fast as
# they can, against one workstation alone: p50 and p99 of one save for both,
# their ratio, the saves that failed, and the same INSERT by the mariadb client.
# Usage: bench/workstations.sh [SECONDS_A_PHASE] [WORKSTATIONS] [PAUSE_MS]   (5, 8 and 0 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_BUILD_DIR:-$root/build}
export PELQUIN_DB_DIR=${PELQUIN_DB_DIR:-$HOME/.local/share/pelquin/test-mariadb}
export PELQUIN_DB_LCTN=0
export PELQUIN_TEST_DB_CNF=${PELQUIN_TEST_DB_CNF:-$PELQUIN_DB_DIR/admin.cnf}
export QT_QPA_PLATFORM=offscreen
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_workstations >/dev/null
"$build/bench/bench_workstations" --seconds "${1:-5}" --workstations "${2:-8}" --pause "${3:-0}"
