#!/usr/bin/env bash
# The send of 2,000 orders and the import of 10,000 lines without series, on the single
# test server and on the three-node cluster of scripts/cluster.sh (the program on its
# first node), with the ratio cluster / one server of each (goal: at most 2).
# Starts the cluster (and stops it again) when it is not running; the single server
# must run (scripts/db-server.sh, as scripts/test.sh starts it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=offscreen PELQUIN_DB_LCTN=0
single=${PELQUIN_TEST_DB_CNF:-$HOME/.local/share/pelquin/test-mariadb/admin.cnf}
export PELQUIN_CLUSTER_DIR=${PELQUIN_CLUSTER_DIR:-$HOME/.local/share/pelquin/test-cluster}
cluster="$root/scripts/cluster.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_send_orders bench_importWithoutSeries >/dev/null
started=0
"$cluster" status || started=1
stop_cluster() { [ "$started" = 1 ] && "$cluster" stop || true; }
trap stop_cluster EXIT
"$cluster" start

send_seconds() {
  PELQUIN_TEST_DB_CNF=$1 "$build/bench/bench_send_orders" 2000 | tee -a "$log" | awk '/send through the wizard/ {print $5}'
}
import_seconds() {
  PELQUIN_TEST_DB_CNF=$1 "$build/bench/bench_importWithoutSeries" 10000 | tee -a "$log" | awk '/^import:/ {print $2}'
}
log=$(mktemp)
s1=$(send_seconds "$single")
s3=$(send_seconds "$PELQUIN_CLUSTER_DIR/admin.cnf")
i1=$(import_seconds "$single")
i3=$(import_seconds "$PELQUIN_CLUSTER_DIR/admin.cnf")
rm -f "$log"
awk -v s1="$s1" -v s3="$s3" -v i1="$i1" -v i3="$i3" 'BEGIN {
  printf "send of 2,000 orders:      one server %.3f s, cluster %.3f s, ratio %.2f (goal: at most 2)\n", s1, s3, s3 / s1
  printf "import of 10,000 lines:    one server %.3f s, cluster %.3f s, ratio %.2f (goal: at most 2)\n", i1, i3, i3 / i1
  print ((s3 / s1 <= 2 && i3 / i1 <= 2) ? "OK" : "ABOVE GOAL")
}'
