#!/usr/bin/env bash
# A MariaDB server of our own on 127.0.0.1:3306, with its own data and tmp folder.
#   db-server.sh start   starts it (setting it up on first use) unless it already runs
#   db-server.sh stop    stops it by its own PID
#   db-server.sh status  exit 0 when it answers
#   db-server.sh check   exit 0 when it is closed as below (the test command checks it)
# PELQUIN_DB_DIR names its folder (default ~/.local/share/pelquin/mariadb).
# PELQUIN_DB_LCTN is the server's lower_case_table_names (default 1, what the schema asks
# of a bank's server; the tests run with 0, the Linux default, so that a statement naming
# a table in another case fails there). The folder's
# file "admin.cnf" holds an administrative account for the scripts and the tests, with a
# password generated at set-up.
# The server is its owner's alone: it listens on 127.0.0.1 only, its folder (and so its
# socket) is closed to other local accounts, and no account logs on without a password
# (root@localhost only through the socket, as the system account that owns the server).
# No password is ever an argument of a command: they travel in owner-only files or on
# standard input.
# The server offers TLS with a certificate of its own: at first start the folder's "tls"
# gets a certificate authority (ca.pem, the file clients verify the server against) and
# the server's certificate for 127.0.0.1 and localhost signed by it. A server that was
# already running picks them up when it is next started.
# PELQUIN_DB_SECURE_TRANSPORT=1 (scripts/run.sh sets it) starts the server with
# require_secure_transport=ON: it takes TCP connections over TLS only (the socket stays
# as it is). "start" on a running server that offers TLS turns it on there as well.
set -euo pipefail
umask 077
dir=${PELQUIN_DB_DIR:-$HOME/.local/share/pelquin/mariadb}
secure=${PELQUIN_DB_SECURE_TRANSPORT:-0}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
sock="$dir/sock"
lctn=${PELQUIN_DB_LCTN:-1}
owner=$(id -un)

ping_server() { mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; }
# As the owner, through the socket (unix_socket authentication): for the set-up only.
owner_sql() { mariadb --no-defaults --socket="$sock" -u"$owner"; }
admin_sql() { mariadb --defaults-extra-file="$dir/admin.cnf" "$@"; }

# The accounts that log on without a password (locked accounts and roles log on not at all).
passwordless_accounts() {
  admin_sql -N -B -r <<'SQL'
SELECT CONCAT(QUOTE(User), '@', QUOTE(Host)) FROM mysql.global_priv
WHERE IFNULL(JSON_EXTRACT(Priv, '$.account_locked'), 'false') <> 'true'
  AND IFNULL(JSON_EXTRACT(Priv, '$.is_role'), 'false') <> 'true'
  AND IFNULL(JSON_VALUE(Priv, '$.plugin'), 'mysql_native_password') IN ('mysql_native_password', 'mysql_old_password')
  AND IFNULL(JSON_VALUE(Priv, '$.authentication_string'), '') = ''
  AND JSON_QUERY(Priv, '$.auth_or') IS NULL
SQL
}

# Removes every account that logs on without a password, as servers set up by earlier
# versions of this script had (root at localhost, 127.0.0.1, ::1 and the host name);
# root@localhost stays, reachable only through the socket by the system's root.
close_passwordless_accounts() {
  local accounts
  accounts=$(passwordless_accounts)
  [ -n "$accounts" ] || return 0
  local statements="" account
  while IFS= read -r account; do
    if [ "$account" = "'root'@'localhost'" ]; then
      statements+="ALTER USER $account IDENTIFIED VIA unix_socket;"$'\n'
    else
      statements+="DROP USER $account;"$'\n'
    fi
  done <<<"$accounts"
  admin_sql <<<"$statements"
}

# The authority's key stays in the folder; only ca.pem is for clients.
make_certificates() {
  local tls="$dir/tls"
  [ -f "$tls/server.pem" ] && [ -f "$tls/server-key.pem" ] && [ -f "$tls/ca.pem" ] && return 0
  mkdir -p "$tls"
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Pelquin local database CA" \
    -keyout "$tls/ca-key.pem" -out "$tls/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$tls/server-key.pem" -out "$tls/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$tls/server.ext"
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca-key.pem" -CAcreateserial \
    -days 3650 -extfile "$tls/server.ext" -out "$tls/server.pem" 2>/dev/null
  rm -f "$tls/server.csr" "$tls/server.ext"
}

case "${1:-}" in
start)
  chmod 700 "$dir"
  make_certificates
  if ping_server; then
    # Set up by an earlier version of this script: closed now.
    [ -f "$dir/admin.cnf" ] && chmod 600 "$dir/admin.cnf" && close_passwordless_accounts
    if [ "$secure" = 1 ]; then
      if [ "$(owner_sql <<<'SELECT @@have_ssl' | tail -n 1)" = YES ]; then
        owner_sql <<<'SET GLOBAL require_secure_transport = ON'
      else
        echo "db-server: the running server offers no TLS; restart it (stop, then start) to require it" >&2
      fi
    fi
    exit 0
  fi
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
    # Socket authentication: root@localhost (and the owner's own account when the owner
    # is not root) log on only through the socket, as that system account; there is no
    # account without a password and none that reaches the server over TCP.
    if ! mariadb-install-db --no-defaults --user="$owner" --datadir="$dir/data" --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=socket --auth-root-socket-user="$owner" \
      --skip-test-db --skip-name-resolve --force >"$dir/install.log" 2>&1; then
      echo "db-server: mariadb-install-db failed:" >&2
      cat "$dir/install.log" >&2
      rm -rf "$dir/data"
      exit 1
    fi
  fi
  transport=()
  [ "$secure" = 1 ] && transport=(--require-secure-transport=ON)
  mariadbd --no-defaults --user="$owner" --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" \
    --port=3306 --bind-address=127.0.0.1 --skip-name-resolve --lower-case-table-names="$lctn" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --innodb-flush-log-at-trx-commit=2 --max-connections=500 --plugin-load-add=auth_ed25519 \
    --ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/server.pem" --ssl-key="$dir/tls/server-key.pem" \
    "${transport[@]}" \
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
    # printf is the shell's own, so the password shows in no process's arguments.
    printf '[client]\nuser=pqadmin\npassword=%s\nhost=127.0.0.1\nport=3306\n' "$pw" >"$dir/admin.cnf.new"
    owner_sql <<SQL
CREATE USER IF NOT EXISTS 'pqadmin'@'127.0.0.1' IDENTIFIED BY '$pw';
ALTER USER 'pqadmin'@'127.0.0.1' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON *.* TO 'pqadmin'@'127.0.0.1' WITH GRANT OPTION;
SQL
    mv "$dir/admin.cnf.new" "$dir/admin.cnf"
  fi
  chmod 600 "$dir/admin.cnf"
  close_passwordless_accounts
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
check)
  fail=0
  for f in "$dir" "$dir/admin.cnf"; do
    mode=$(stat -c %a "$f")
    if (( 8#$mode & 8#077 )); then
      echo "db-server: $f is open to other local accounts (mode $mode)" >&2
      fail=1
    fi
  done
  open=$(passwordless_accounts)
  if [ -n "$open" ]; then
    echo "db-server: accounts without a password: ${open//$'\n'/ }" >&2
    fail=1
  fi
  bind=$(admin_sql -N -B -e 'SELECT @@bind_address')
  if [ "$bind" != 127.0.0.1 ]; then
    echo "db-server: the server listens on $bind, not on 127.0.0.1 only" >&2
    fail=1
  fi
  exit $fail
  ;;
*)
  echo "usage: $0 start|stop|status|check" >&2
  exit 2
  ;;
esac
