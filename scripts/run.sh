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
# Every user logs on as an account of his own, made by the server's procedures;
# configs.ini names only the server, the database and how to check its certificate.
# Creating and upgrading the schema stay with the server's administrator (admin.cnf).
# The local server offers TLS (scripts/db-server.sh gives it a certificate): the program
# verifies it against the server's own authority and refuses a plain connection.
server_tls() { [ "$(sql -N -e 'SELECT @@have_ssl')" = YES ]; }
setting() { sed -n "s/^$1=\(.*\)\r\?$/\1/p" "$work/configs.ini" | tr -d '\r' | head -n 1; }
# Every step of both scripts can run again and then changes nothing.
upgrade() {
  sql "$dbname" <"$root/data/Upgrade.sql"
  sql "$dbname" <"$root/data/Rights.sql"
}
if [ ! -f "$work/configs.ini" ] || ! sql -N -e "SHOW DATABASES LIKE '$dbname'" | grep -q .; then
  # First run: the first password is generated here and shown once; it reaches the
  # program on standard input, never on a command line.
  adminpw="Pq$(openssl rand -hex 5)X9"
  sql -e "DROP DATABASE IF EXISTS \`$dbname\`"
  sed -e "s/{{DBName}}/$dbname/g" "$root/data/InitScript.sql" | sql
  sql "$dbname" <"$root/scripts/demo-data.sql"
  upgrade
  # The main window's place in twips (15 to a pixel at 96 dpi): 1240 x 720 pixels, which
  # fits a 1280 x 800 screen.
  (
    umask 077
    printf '[Pelquin Suite]\r\nDBipNum=127.0.0.1\r\nDBName=%s\r\nbankName=Example Bank\r\nbankInitials=EB\r\nsortCode=10001\r\nSeriesType=Individual\r\nMainLeft=300\r\nMainTop=300\r\nMainWidth=18600\r\nMainHeight=10800\r\n' \
      "$dbname" >"$work/configs.ini"
    if server_tls; then
      printf 'DBCAFile=%s\r\nDBRequireTLS=1\r\n' "$PELQUIN_DB_DIR/tls/ca.pem" >>"$work/configs.ini"
    fi
  )
  # The first administrator, as the set-up wizard makes it: his own account, the
  # working branch among his branches, a new password asked at the first login. The
  # server's administrator (of admin.cnf) makes the account; nothing keeps it.
  cnf_user=$(sed -n 's/^user=//p' "$admin_cnf")
  cnf_password=$(sed -n 's/^password=//p' "$admin_cnf")
  printf 'admin\n%s\n%s\n%s\n' "$adminpw" "$cnf_user" "$cnf_password" |
    (cd "$work" && "$build/pelquin" --first-administrator)
  echo
  echo "A new local database was set up."
  echo "  First administrator: admin   group: Administrators"
  echo "  One-time password:   $adminpw   (the first login asks for a new one)"
  echo "  This password is shown only now."
  echo
else
  upgrade
  # Set up by an earlier version, whose users' passwords the database kept encrypted
  # under the PasswordKey and whose program and report accounts every workstation
  # shared: each user gets his own account with his present password, and the shared
  # accounts and every password go from configs.ini.
  key=$(setting PasswordKey)
  if [ -n "$key" ]; then
    printf "CALL pq_move_users_over('%s');\n" "${key//\'/\'\'}" | sql "$dbname"
  fi
  for account in "$(setting DBUserName)" "$(setting ReportUserName)"; do
    case "$account" in
      tarvoAdmin | tarvoReports) sql -e "DROP USER IF EXISTS '$account'@'127.0.0.1'" ;;
    esac
  done
  sed -i -E '/^(DBUserName|DBPassWord|ReportUserName|ReportPassWord|PasswordKey)=/d' "$work/configs.ini"
  if [ -z "$(setting DBCAFile)" ] && server_tls; then
    (umask 077 && printf 'DBCAFile=%s\r\nDBRequireTLS=1\r\n' "$PELQUIN_DB_DIR/tls/ca.pem" >>"$work/configs.ini")
  fi
fi

cd "$work"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the program on a virtual screen (xvfb-run)."
  xvfb-run -a "$build/pelquin"
else
  "$build/pelquin"
fi
