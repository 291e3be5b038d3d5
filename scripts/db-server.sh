#!/usr/bin/env bash
# A MariaDB server of our own on 127.0.0.1:3306, with its own data and tmp folder.
#   db-server.sh start   starts it (setting it up on first use) unless it already runs
#   db-server.sh stop    stops it by its own PID
#   db-server.sh status  exit 0 when it answers
# PELQUIN_DB_DIR names its folder (default ~/.local/share/pelquin/mariadb).
# PELQUIN_DB_LCTN is the server's lower_case_table_names (default 1, what the schema asks
# of a bank's server; the tests run with 0, the Linux default, so that a statement naming
# a table in another case fails there). The folder's
# file "admin.cnf" holds an administrative account for the scripts and the tests, with a
# password generated at set-up.
set -euo pipefail
dir=${PELQUIN_DB_DIR:-$HOME/.local/share/pelquin/mariadb}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
sock="$dir/sock"
lctn=${PELQUIN_DB_LCTN:-1}

ping_server() { mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; }

case "${1:-}" in
start)
  if ping_server; then exit 0; fi
  if [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
    echo "db-server: a server with PID $(cat "$dir/pid") holds $dir but does not answer" >&2
    exit 1
  fi
  if (exec 3<>/dev/tcp/127.0.0.1/3306) 2>/dev/null; then
    echo "db-server: another server already listens on 127.0.0.1:3306; stop it first" >&2
    echo "  (scripts/db-server.sh stop, with the PELQUIN_DB_DIR it was started with)" >&2
    exit 1
  fi
  mkdir -p "$dir/tmp"
  if [ ! -d "$dir/data/mysql" ]; then
    if ! mariadb-install-db --no-defaults --user="$(id -un)" --datadir="$dir/data" --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve --force >"$dir/install.log" 2>&1; then
      echo "db-server: mariadb-install-db failed:" >&2
      cat "$dir/install.log" >&2
      rm -rf "$dir/data"
      exit 1
    fi
  fi
  mariadbd --no-defaults --user="$(id -un)" --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" \
    --port=3306 --bind-address=127.0.0.1 --skip-name-resolve --lower-case-table-names="$lctn" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --innodb-flush-log-at-trx-commit=2 --max-connections=500 \
    --pid-file="$dir/pid" --log-error="$dir/err.log" >/dev/null 2>&1 &
  for _ in $(seq 1 120); do
    ping_server && break
    sleep 0.25
  done
  if ! ping_server; then
    echo "db-server: the server did not start; see $dir/err.log" >&2
    tail -n 20 "$dir/err.log" >&2 || true
    exit 1
  fi
  if [ ! -f "$dir/admin.cnf" ]; then
    pw=$(openssl rand -hex 16)
    mariadb --no-defaults --socket="$sock" -uroot -e "
      CREATE USER IF NOT EXISTS 'pqadmin'@'127.0.0.1' IDENTIFIED BY '$pw';
      ALTER USER 'pqadmin'@'127.0.0.1' IDENTIFIED BY '$pw';
      GRANT ALL PRIVILEGES ON *.* TO 'pqadmin'@'127.0.0.1' WITH GRANT OPTION;"
    umask 077
    printf '[client]\nuser=pqadmin\npassword=%s\nhost=127.0.0.1\nport=3306\n' "$pw" >"$dir/admin.cnf.new"
    mv "$dir/admin.cnf.new" "$dir/admin.cnf"
  fi
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      for _ in $(seq 1 120); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    fi
  fi
  ;;
status)
  ping_server
  ;;
*)
  echo "usage: $0 start|stop|status" >&2
  exit 2
  ;;
esac
