#!/usr/bin/env bash
# Builds the program and runs every test against a real MariaDB server: the one of
# scripts/db-server.sh, started here (and stopped again) when it is not running.
# PELQUIN_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own (default build-asan) and runs there the tests of the code
# that reads outside bytes or runs threads; any finding fails the test that made it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The program's own optimisation, without debug information: that is a third of every
# compile and most of every link, and the package strips it anyway.
cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELQUIN_BUILD_TESTS=ON
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${PELQUIN_CXX_FLAGS:--O2 -DNDEBUG}")
if [ "${PELQUIN_SANITIZE:-0}" = 1 ]; then
  build=${PELQUIN_BUILD_DIR:-$root/build-asan}
  # The tests it builds are chosen in tests/CMakeLists.txt; no benchmarks or screenshots.
  # Line tables only: enough for the sanitizers' reports to name file and line.
  cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELQUIN_BUILD_TESTS=ON
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${PELQUIN_CXX_FLAGS:--O1 -g1 -DNDEBUG}"
    -DPELQUIN_SANITIZE=ON -DPELQUIN_BUILD_TOOLS=OFF)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  # Leaks inside the system's libraries (Qt's plugins, the database client, fonts) are
  # theirs; any leak of ours still fails.
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0}
else
  build=${PELQUIN_BUILD_DIR:-$root/build}
fi
# The tests' own server, apart from the run command's: it keeps table names as they
# are written (lower_case_table_names=0), so a statement naming a table in another
# case than data/InitScript.sql fails a test.
export PELQUIN_DB_DIR=${PELQUIN_DB_DIR:-$HOME/.local/share/pelquin/test-mariadb}
export PELQUIN_DB_LCTN=0

"$root/scripts/install-packages.sh"
cmake -S "$root" -B "$build" -G Ninja "${cmake_options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"

started=0
"$root/scripts/db-server.sh" status || started=1
stop_server() { [ "$started" = 1 ] && "$root/scripts/db-server.sh" stop || true; }
trap stop_server EXIT
# Starts it, or closes what an earlier set-up of a running one left open; then the
# server the tests use must be closed to other local accounts.
"$root/scripts/db-server.sh" start
"$root/scripts/db-server.sh" check

export PELQUIN_TEST_DB_CNF="$PELQUIN_DB_DIR/admin.cnf"
lctn=$(mariadb --defaults-extra-file="$PELQUIN_TEST_DB_CNF" -N -e 'SELECT @@lower_case_table_names')
if [ "$lctn" != 0 ]; then
  echo "test.sh: the test server runs with lower_case_table_names=$lctn; the tests need 0" >&2
  exit 1
fi
if [ "$(mariadb --defaults-extra-file="$PELQUIN_TEST_DB_CNF" -N -e 'SELECT @@have_ssl')" != YES ]; then
  echo "test.sh: the test server offers no TLS (it was started before it had a certificate);" >&2
  echo "  the TLS login test fails until it is restarted: scripts/db-server.sh stop, then start" >&2
fi
export QT_QPA_PLATFORM=offscreen
status=0
# The cluster's own tests run on a cluster: scripts/cluster-test.sh.
(cd "$build" && ctest --output-on-failure -j "${PELQUIN_TEST_JOBS:-2}" -LE cluster "$@") || status=$?
exit $status
