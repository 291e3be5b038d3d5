#!/usr/bin/env bash
# A MariaDB Galera cluster of three nodes of our own on loopback addresses of this
# machine (default 127.0.0.11, .12 and .13, port 3306 each), every node in its own
# folder, for trying the program and running the cluster tests.
#   cluster.sh start          starts every node that is not running (the first node
#                             founds the cluster when none runs)
#   cluster.sh stop           stops every node by its own PID
#   cluster.sh status         exit 0 when every node answers and is in the cluster
#   cluster.sh hosts          prints the nodes' addresses, separated by commas
#   cluster.sh start-node N   starts node N (1..3) again; it joins the running ones
#   cluster.sh stop-node N    stops node N by its PID
#   cluster.sh kill-node N    kills node N at once (kill -9), as a crash would
#   cluster.sh cut-node N     stops node N's process (SIGSTOP) and waits until the other
#                             two go on as the primary component without it
#   cluster.sh wake-node N S  lets node N's process run again (SIGCONT) after S seconds
#                             (default 0), without waiting: the caller goes on meanwhile
#   cluster.sh rejoin-node N  lets node N's process run again (SIGCONT) and waits until
#                             it is back in the cluster
# PELQUIN_CLUSTER_DIR names its folder (default ~/.local/share/pelquin/cluster),
# PELQUIN_CLUSTER_HOSTS its three addresses (separated by spaces), PELQUIN_DB_LCTN the
# nodes' lower_case_table_names (default 1; the tests use 0). The folder's file
# "admin.cnf" holds an administrative account (pqadmin from any of the nodes'
# addresses) with a password generated at set-up; it names the first node.
# Nothing listens beyond the loopback addresses: the replication (4567), the
# incremental state transfer (4568) and the full state transfer (4444, rsync) of
# each node are bound to its own address.
set -euo pipefail
umask 077
dir=${PELQUIN_CLUSTER_DIR:-$HOME/.local/share/pelquin/cluster}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
read -r -a hosts <<<"${PELQUIN_CLUSTER_HOSTS:-127.0.0.11 127.0.0.12 127.0.0.13}"
lctn=${PELQUIN_DB_LCTN:-1}
owner=$(id -un)
provider=/usr/lib/galera/libgalera_smm.so
[ -f "$provider" ] || provider=/usr/lib/libgalera_smm.so
members=$(printf '%s:4567,' "${hosts[@]}")
members=${members%,}

node_dir() { echo "$dir/node$1"; }
node_host() { echo "${hosts[$(($1 - 1))]}"; }
node_pid() { cat "$(node_dir "$1")/pid" 2>/dev/null || true; }
node_alive() { local p; p=$(node_pid "$1"); [ -n "$p" ] && kill -0 "$p" 2>/dev/null; }
node_sql() { mariadb --no-defaults --socket="$(node_dir "$1")/sock" -uroot -N -B "${@:2}" 2>/dev/null; }
# Answers and is a synced member of the primary component.
node_ready() {
  local state
  state=$(node_sql "$1" -e "SELECT CONCAT(VARIABLE_VALUE) FROM information_schema.GLOBAL_STATUS \
    WHERE VARIABLE_NAME = 'wsrep_local_state_comment'") || return 1
  [ "$state" = Synced ]
}
any_ready() { local n; for n in 1 2 3; do node_ready "$n" && return 0; done; return 1; }

check_node() {
  local n=$1 d
  d=$(node_dir "$n")
  if [ "${#d}" -gt 90 ]; then
    echo "cluster: $d is too long a path for a socket" >&2
    exit 1
  fi
  if [ "${#hosts[@]}" -ne 3 ]; then
    echo "cluster: PELQUIN_CLUSTER_HOSTS must name three addresses" >&2
    exit 1
  fi
}

wait_ready() {
  local n=$1 i
  for i in $(seq 1 240); do
    node_ready "$n" && return 0
    node_alive "$n" || break
    sleep 0.25
  done
  echo "cluster: node $n ($(node_host "$n")) did not join; see $(node_dir "$n")/err.log" >&2
  tail -n 20 "$(node_dir "$n")/err.log" >&2 || true
  return 1
}

# rsync's daemon, started by root, writes as the account "nobody", which cannot enter
# folders closed to other accounts: as root, the state transfer is rsync's own script
# with its daemon told to write as root.
sst_method=rsync
if [ "$(id -u)" = 0 ]; then
  sst_method=pelquin_rsync
  mkdir -p "$dir/bin"
  sed -e 's|^\. $(dirname "$0")/wsrep_sst_common|. /usr/bin/wsrep_sst_common|' \
    -e 's|^use chroot = no$|use chroot = no\nuid = root\ngid = root|' /usr/bin/wsrep_sst_rsync >"$dir/bin/wsrep_sst_pelquin_rsync"
  chmod 700 "$dir/bin/wsrep_sst_pelquin_rsync"
  export PATH="$dir/bin:$PATH"
fi

# The options of node N's server.
node_options() {
  local n=$1 d host
  d=$(node_dir "$n")
  host=$(node_host "$n")
  opts=(--no-defaults --user="$owner" --datadir="$d/data" --tmpdir="$d/tmp" --socket="$d/sock"
    --port=3306 --bind-address="$host" --skip-name-resolve --lower-case-table-names="$lctn"
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci
    --innodb-flush-log-at-trx-commit=2 --max-connections=500 --innodb-buffer-pool-size=64M
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2
    --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=pelquin
    --wsrep-cluster-address="gcomm://$members" --wsrep-node-name="node$n"
    --wsrep-node-address="$host" --wsrep-node-incoming-address="$host:3306"
    --wsrep-sst-method="$sst_method" --wsrep-sst-receive-address="$host:4444"
    --wsrep-provider-options="gmcast.listen_addr=tcp://$host:4567;ist.recv_addr=$host:4568;gcache.size=128M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S;evs.install_timeout=PT4S"
    --wsrep-mode=REQUIRED_PRIMARY_KEY --wsrep-slave-threads=2 --plugin-load-add=auth_ed25519
    --pid-file="$d/pid" --log-error="$d/err.log")
}

# A node that stopped without writing its position (a crash) finds it in its data, so
# that it joins by the incremental transfer from the others' cache.
recovered_position() {
  local n=$1 d log
  d=$(node_dir "$n")
  grep -q '^seqno: *-1' "$d/data/grastate.dat" 2>/dev/null || return 0
  node_options "$n"
  log="$d/recover.log"
  rm -f "$log"
  mariadbd "${opts[@]}" --log-error="$log" --wsrep-recover >/dev/null 2>&1 || true
  sed -n 's/.*WSREP: Recovered position: *\([0-9a-f-]*:[0-9-]*\).*/\1/p' "$log" | tail -n 1
}

start_node() {
  local n=$1 found=${2:-0} d host position
  check_node "$n"
  node_alive "$n" && return 0
  d=$(node_dir "$n")
  host=$(node_host "$n")
  for port in 3306 4567 4568 4444; do
    if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then
      echo "cluster: another program already listens on $host:$port" >&2
      exit 1
    fi
  done
  mkdir -p "$d/tmp"
  chmod 700 "$d"
  if [ ! -d "$d/data/mysql" ]; then
    echo "cluster: node $n has no data; run \"$0 start\" first" >&2
    exit 1
  fi
  position=$(recovered_position "$n")
  node_options "$n"
  [ -n "$position" ] && opts+=(--wsrep-start-position="$position")
  if [ "$found" = 1 ]; then
    # This node founds the cluster anew, whatever state the others were left in.
    [ -f "$d/data/grastate.dat" ] && sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 1/' "$d/data/grastate.dat"
    opts+=(--wsrep-new-cluster)
  fi
  rm -f "$d/pid"
  mariadbd "${opts[@]}" >/dev/null 2>&1 &
  # The server writes its PID file only after a state transfer.
  echo $! >"$d/pid"
  wait_ready "$n"
}

# First use: the first node's data is made and written once by a cluster of that node
# alone, then copied to the others, so that they join it with the same state and need
# no full state transfer.
set_up() {
  local d1 n d
  d1=$(node_dir 1)
  [ -d "$d1/data/mysql" ] && return 0
  mkdir -p "$d1/data" "$d1/tmp"
  chmod 700 "$d1"
  if ! mariadb-install-db --no-defaults --user="$owner" --datadir="$d1/data" --tmpdir="$d1/tmp" \
    --auth-root-authentication-method=socket --auth-root-socket-user="$owner" \
    --skip-test-db --skip-name-resolve --force >"$d1/install.log" 2>&1; then
    echo "cluster: mariadb-install-db failed:" >&2
    cat "$d1/install.log" >&2
    rm -rf "$d1/data"
    exit 1
  fi
  start_node 1 1
  make_admin
  stop_node 1
  for n in 2 3; do
    d=$(node_dir "$n")
    rm -rf "$d"
    mkdir -p "$d"
    chmod 700 "$d"
    cp -a "$d1/data" "$d/data"
    rm -f "$d/data/gvwstate.dat" "$d/data/galera.cache"
  done
}

make_admin() {
  [ -f "$dir/admin.cnf" ] && return 0
  local pw
  pw=$(openssl rand -hex 16)
  # printf is the shell's own, so the password shows in no process's arguments.
  printf '[client]\nuser=pqadmin\npassword=%s\nhost=%s\nport=3306\n' "$pw" "$(node_host 1)" >"$dir/admin.cnf.new"
  node_sql 1 <<SQL
CREATE USER IF NOT EXISTS 'pqadmin'@'127.0.0.%' IDENTIFIED BY '$pw';
ALTER USER 'pqadmin'@'127.0.0.%' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON *.* TO 'pqadmin'@'127.0.0.%' WITH GRANT OPTION;
SQL
  mv "$dir/admin.cnf.new" "$dir/admin.cnf"
}

stop_node() {
  local n=$1 pid
  pid=$(node_pid "$n")
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid"
  for _ in $(seq 1 240); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.25; done
  echo "cluster: node $n (PID $pid) did not stop" >&2
  return 1
}

# The size of the primary component as the first other node than N sees it.
primary_size_without() {
  local n=$1 other
  for other in 1 2 3; do
    [ "$other" = "$n" ] && continue
    node_sql "$other" -e "SELECT CONCAT(s.VARIABLE_VALUE, ' ', c.VARIABLE_VALUE) FROM \
      information_schema.GLOBAL_STATUS s, information_schema.GLOBAL_STATUS c \
      WHERE s.VARIABLE_NAME = 'wsrep_cluster_size' AND c.VARIABLE_NAME = 'wsrep_cluster_status'" && return 0
  done
  return 1
}

node_arg() {
  case "${1:-}" in 1 | 2 | 3) ;; *) echo "cluster: name a node, 1, 2 or 3" >&2; exit 2 ;; esac
}

case "${1:-}" in
start)
  chmod 700 "$dir"
  if ! any_ready; then
    for n in 1 2 3; do
      if node_alive "$n"; then
        echo "cluster: node $n (PID $(node_pid "$n")) runs but is not in a cluster; stop it first" >&2
        exit 1
      fi
    done
    set_up
    start_node 1 1
  fi
  for n in 1 2 3; do start_node "$n"; done
  ;;
stop)
  # The last to stop is the one that knows the latest state.
  for n in 3 2 1; do stop_node "$n"; done
  ;;
status)
  for n in 1 2 3; do node_ready "$n" || exit 1; done
  ;;
hosts)
  (IFS=,; echo "${hosts[*]}")
  ;;
start-node)
  node_arg "${2:-}"
  start_node "$2"
  ;;
stop-node)
  node_arg "${2:-}"
  stop_node "$2"
  ;;
kill-node)
  node_arg "${2:-}"
  pid=$(node_pid "$2")
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
  fi
  ;;
cut-node)
  node_arg "${2:-}"
  pid=$(node_pid "$2")
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || { echo "cluster: node $2 does not run" >&2; exit 1; }
  kill -STOP "$pid"
  for _ in $(seq 1 120); do
    [ "$(primary_size_without "$2")" = "2 Primary" ] && exit 0
    sleep 0.25
  done
  echo "cluster: the other nodes did not go on without node $2" >&2
  exit 1
  ;;
wake-node)
  node_arg "${2:-}"
  pid=$(node_pid "$2")
  [ -n "$pid" ] || exit 1
  delay=${3:-0}
  if [ "$delay" = 0 ]; then
    kill -CONT "$pid"
  else
    nohup sh -c "sleep $((delay)); kill -CONT $pid" >/dev/null 2>&1 &
  fi
  ;;
rejoin-node)
  node_arg "${2:-}"
  pid=$(node_pid "$2")
  [ -n "$pid" ] && kill -CONT "$pid"
  # Until it has heard that the others went on without it, it still says Synced.
  sleep 2
  wait_ready "$2"
  ;;
*)
  echo "usage: $0 start|stop|status|hosts|start-node N|stop-node N|kill-node N|cut-node N|wake-node N [S]|rejoin-node N" >&2
  exit 2
  ;;
esac
