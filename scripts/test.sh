#!/usr/bin/env bash
# Builds the program and runs every test against a real MariaDB server: the one of
# scripts/db-server.sh, started here (and stopped again) when it is not running.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_BUILD_DIR:-$root/build}
export PELQUIN_DB_DIR=${PELQUIN_DB_DIR:-$HOME/.local/share/pelquin/mariadb}

"$root/scripts/install-packages.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

started=0
if ! "$root/scripts/db-server.sh" status; then
  "$root/scripts/db-server.sh" start
  started=1
fi
stop_server() { [ "$started" = 1 ] && "$root/scripts/db-server.sh" stop || true; }
trap stop_server EXIT

export PELQUIN_TEST_DB_CNF="$PELQUIN_DB_DIR/admin.cnf"
export QT_QPA_PLATFORM=offscreen
status=0
(cd "$build" && ctest --output-on-failure -j "${PELQUIN_TEST_JOBS:-2}" "$@") || status=$?
exit $status
