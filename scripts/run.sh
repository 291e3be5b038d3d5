#!/usr/bin/env bash
# Installs what the program needs, builds it, sets up a local database on first use
# and starts the program.
#   PELQUIN_DB_DIR    the local server's folder   (default ~/.local/share/pelquin/mariadb)
#   PELQUIN_WORK_DIR  the working folder holding configs.ini (default ~/.local/share/pelquin/work)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELQUIN_BUILD_DIR:-$root/build}
export PELQUIN_DB_DIR=${PELQUIN_DB_DIR:-$HOME/.local/share/pelquin/mariadb}
# The local server takes TCP connections over TLS only.
export PELQUIN_DB_SECURE_TRANSPORT=1
work=${PELQUIN_WORK_DIR:-$HOME/.local/share/pelquin/work}

"$root/scripts/install-packages.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target pelquin program_folder

started=0
"$root/scripts/db-server.sh" status || started=1
trap '[ "$started" = 1 ] && "$root/scripts/db-server.sh" stop' EXIT
# Starts it, or closes what an earlier set-up of a running one left open.
"$root/scripts/db-server.sh" start
admin_cnf="$PELQUIN_DB_DIR/admin.cnf"
sql() { mariadb --defaults-extra-file="$admin_cnf" "$@"; }

mkdir -p "$work"
chmod 700 "$work"
dbname=tarvo_pelquin_client
# The program's own account changes data only; the reports' account only reads.
# Creating and upgrading the schema stay with the server's administrator (admin.cnf).
program_grants="SELECT, INSERT, UPDATE, DELETE, CREATE TEMPORARY TABLES"
# account password grants: made or taken over, holding exactly grants on the database.
make_account() {
  sql <<SQL
CREATE USER IF NOT EXISTS '$1'@'127.0.0.1' IDENTIFIED BY '$2';
ALTER USER '$1'@'127.0.0.1' IDENTIFIED BY '$2';
REVOKE ALL PRIVILEGES, GRANT OPTION FROM '$1'@'127.0.0.1';
GRANT $3 ON \`$dbname\`.* TO '$1'@'127.0.0.1';
SQL
}
# The local server offers TLS (scripts/db-server.sh gives it a certificate): the program
# verifies it against the server's own authority and refuses a plain connection.
server_tls() { [ "$(sql -N -e 'SELECT @@have_ssl')" = YES ]; }
setting() { sed -n "s/^$1=\(.*\)\r\?$/\1/p" "$work/configs.ini" | tr -d '\r' | head -n 1; }
if [ ! -f "$work/configs.ini" ] || ! sql -N -e "SHOW DATABASES LIKE '$dbname'" | grep -q .; then
  # First run: every secret is generated here and lives only in configs.ini; none
  # goes on a command line (the SQL and the first password reach their programs on
  # standard input).
  key=$(openssl rand -hex 16)
  dbpw=$(openssl rand -hex 16)
  reportpw=$(openssl rand -hex 16)
  adminpw="Pq$(openssl rand -hex 5)X9"
  sql -e "DROP DATABASE IF EXISTS \`$dbname\`"
  sed -e "s/{{DBName}}/$dbname/g" "$root/data/InitScript.sql" | sql
  sql "$dbname" <"$root/scripts/demo-data.sql"
  make_account tarvoAdmin "$dbpw" "$program_grants"
  make_account tarvoReports "$reportpw" SELECT
  # The main window's place in twips (15 to a pixel at 96 dpi): 1240 x 720 pixels, which
  # fits a 1280 x 800 screen.
  (
    umask 077
    printf '[Pelquin Suite]\r\nDBipNum=127.0.0.1\r\nDBUserName=tarvoAdmin\r\nDBPassWord=%s\r\nDBName=%s\r\nReportUserName=tarvoReports\r\nReportPassWord=%s\r\nPasswordKey=%s\r\nbankName=Example Bank\r\nbankInitials=EB\r\nsortCode=10001\r\nSeriesType=Individual\r\nMainLeft=300\r\nMainTop=300\r\nMainWidth=18600\r\nMainHeight=10800\r\n' \
      "$dbpw" "$dbname" "$reportpw" "$key" >"$work/configs.ini"
    if server_tls; then
      printf 'DBCAFile=%s\r\nDBRequireTLS=1\r\n' "$PELQUIN_DB_DIR/tls/ca.pem" >>"$work/configs.ini"
    fi
  )
  # The first administrator, as the set-up wizard makes it: bound values, the
  # working branch among its branches, a new password asked at the first login.
  printf 'admin\n%s\n' "$adminpw" | (cd "$work" && "$build/pelquin" --first-administrator)
  echo
  echo "A new local database was set up."
  echo "  First administrator: admin   group: Administrators"
  echo "  One-time password:   $adminpw   (the first login asks for a new one)"
  echo "  This password is shown only now."
  echo
else
  # Set up by an earlier version: the program's account loses what it does not
  # need, and the reports get their reading account.
  dbuser=$(setting DBUserName)
  if [ "$dbuser" = tarvoAdmin ]; then
    sql <<SQL
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'tarvoAdmin'@'127.0.0.1';
GRANT $program_grants ON \`$dbname\`.* TO 'tarvoAdmin'@'127.0.0.1';
SQL
  fi
  if [ -z "$(setting ReportUserName)" ]; then
    reportpw=$(openssl rand -hex 16)
    make_account tarvoReports "$reportpw" SELECT
    (umask 077 && printf 'ReportUserName=tarvoReports\r\nReportPassWord=%s\r\n' "$reportpw" >>"$work/configs.ini")
  fi
  if [ -z "$(setting DBCAFile)" ] && server_tls; then
    (umask 077 && printf 'DBCAFile=%s\r\nDBRequireTLS=1\r\n' "$PELQUIN_DB_DIR/tls/ca.pem" >>"$work/configs.ini")
  fi
fi

# An existing database is brought up to the current tables in place (every step of
# the upgrade can run again and then changes nothing).
sql "$dbname" <"$root/data/Upgrade.sql"

cd "$work"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the program on a virtual screen (xvfb-run)."
  xvfb-run -a "$build/pelquin"
else
  "$build/pelquin"
fi
