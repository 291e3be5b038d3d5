#!/usr/bin/env bash
# Runs the workstation race test and the cluster tests (tests/cluster) on the three-node
# Galera cluster of scripts/cluster.sh, started here (and stopped again) when it is not
# running. The program's workstations get every node's address, each starting on
# another node. The build folder is scripts/test.sh's (PELQUIN_BUILD_DIR, default build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_BUILD_DIR:-$root/build}
export PELQUIN_CLUSTER_DIR=${PELQUIN_CLUSTER_DIR:-$HOME/.local/share/pelquin/test-cluster}
# As the single test server: table names kept as written.
export PELQUIN_DB_LCTN=0
cluster="$root/scripts/cluster.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tst_workstations race_workstation tst_cluster

started=0
"$cluster" status || started=1
stop_cluster() { [ "$started" = 1 ] && "$cluster" stop || true; }
trap stop_cluster EXIT
"$cluster" start

export PELQUIN_TEST_DB_CNF="$PELQUIN_CLUSTER_DIR/admin.cnf"
export PELQUIN_TEST_DB_HOSTS=$("$cluster" hosts)
export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure -R '^(race/tst_workstations|cluster/.*)$' "$@")
