#!/usr/bin/env bash
# Throwaway PostgreSQL and MariaDB servers for the tests and the demo.
#
# Both servers live entirely inside one folder, listen on free loopback ports
# and never touch a system-wide instance. As root each runs as its own system
# user (postgres / mysql); as anyone else they run as the caller.
#
# Run:    scripts/db-servers.sh start DIR   # prints `export` lines on stdout
#         scripts/db-servers.sh stop DIR    # stops both, removes DIR
#         eval "$(scripts/db-servers.sh start DIR)"
# Source: . scripts/db-servers.sh
#         quelvo_db_start DIR   # exports QUELVO_PG_* / QUELVO_MY_* here
#         quelvo_db_stop DIR
#
# Exported: QUELVO_PG_HOST QUELVO_PG_PORT QUELVO_PG_USER QUELVO_PG_PASSWORD
#           QUELVO_MY_HOST QUELVO_MY_PORT QUELVO_MY_USER QUELVO_MY_PASSWORD
#
# QUELVO_DB_WAIT_SECONDS (default 60) bounds the wait for each server.
# The functions leave the caller's shell options alone and report failures
# through their return status, so they behave the same with or without set -e.

QUELVO_DB_WAIT_SECONDS=${QUELVO_DB_WAIT_SECONDS:-60}
# Another process may grab a port between our probe and the server's bind.
QUELVO_DB_PORT_TRIES=5

_qdb_marker=.quelvo-db-servers

_qdb_log() { printf 'db-servers: %s\n' "$*" >&2; }

_qdb_is_root() { [[ $(id -u) -eq 0 ]]; }

# Runs a command as the server's own user when we are root. The working
# folder is changed first because the server user may not enter the caller's
# (e.g. /root), and PostgreSQL's tools complain about that.
_qdb_as() {
  local user=$1 dir=$2
  shift 2
  if _qdb_is_root; then
    (cd "$dir" && exec runuser -u "$user" -- "$@")
  else
    (cd "$dir" && exec "$@")
  fi
}

_qdb_pg_bindir() {
  local d v
  if [[ -x /usr/lib/postgresql/15/bin/pg_ctl ]]; then
    echo /usr/lib/postgresql/15/bin
    return 0
  fi
  if command -v pg_config >/dev/null 2>&1; then
    d=$(pg_config --bindir 2>/dev/null) || d=""
    if [[ -n $d && -x $d/pg_ctl && -x $d/initdb ]]; then
      echo "$d"
      return 0
    fi
  fi
  v=$(printf '%s\n' /usr/lib/postgresql/*/bin/pg_ctl | sort -V | tail -n 1)
  if [[ -x $v ]]; then
    echo "${v%/pg_ctl}"
    return 0
  fi
  _qdb_log "PostgreSQL server binaries not found (is the postgresql package installed?)"
  return 1
}

# Prints a loopback port that nothing is bound to right now, drawn below the
# kernel's ephemeral range so that outgoing connections do not take it in the
# moment before the server binds. Callers retry if they lose it anyway.
_qdb_free_port() {
  local low=32768 lo hi p used i addr
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || low=32768
  if ((low > 16000)); then lo=15000 hi=$((low - 1)); else lo=1025 hi=65535; fi
  if command -v python3 >/dev/null 2>&1; then
    python3 - "$lo" "$hi" <<'PY' && return 0
import random, socket, sys
lo, hi = int(sys.argv[1]), int(sys.argv[2])
for _ in range(1000):
    p = random.randint(lo, hi)
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.bind(("127.0.0.1", p))
    except OSError:
        continue
    finally:
        s.close()
    print(p)
    sys.exit(0)
sys.exit(1)
PY
  fi
  # Without python: every socket of the machine, in any state, is in /proc.
  used=" "
  while read -r _ addr _; do
    if [[ $addr == *:* ]]; then used+="$((16#${addr##*:})) "; fi
  done < <(cat /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  for ((i = 0; i < 1000; i++)); do
    p=$((lo + (RANDOM * 32768 + RANDOM) % (hi - lo + 1)))
    if [[ $used != *" $p "* ]]; then
      echo "$p"
      return 0
    fi
  done
  _qdb_log "no free loopback port found"
  return 1
}

# True while PID runs a program whose name starts with NAME (a regex). A
# zombie counts as gone: an orphaned server waits for a parent that may reap
# it late.
_qdb_pid_alive() {
  local pid=$1 name=$2 stat comm state
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  comm=${stat#*\(}
  comm=${comm%\)*}
  state=${stat##*\) }
  state=${state%% *}
  [[ $state != Z && $comm =~ ^($name) ]]
}

_qdb_wait_gone() {
  local pid=$1 name=$2 secs=$3 i
  for ((i = 0; i < secs * 10; i++)); do
    _qdb_pid_alive "$pid" "$name" || return 0
    sleep 0.1
  done
  return 1
}

_qdb_show_log() {
  local f
  for f in "$@"; do
    [[ -s $f ]] || continue
    printf -- '----- %s (last 60 lines) -----\n' "$f" >&2
    tail -n 60 "$f" >&2
  done
  printf -- '-----\n' >&2
}

_qdb_prepare_dir() {
  local dir=$1 user
  if [[ -e $dir && ! -d $dir ]]; then
    _qdb_log "$dir exists and is not a folder"
    return 1
  fi
  if [[ -d $dir && ! -e $dir/$_qdb_marker ]] && [[ -n $(ls -A "$dir" 2>/dev/null) ]]; then
    _qdb_log "$dir is not empty; give a new or empty folder"
    return 1
  fi
  if [[ -e $dir/$_qdb_marker ]]; then
    _qdb_log "$dir already holds servers; stop them first"
    return 1
  fi
  mkdir -p "$dir" || return 1
  : >"$dir/$_qdb_marker" || return 1
  if _qdb_is_root; then
    # mktemp makes 0700 folders; the server users must be able to enter it.
    chmod 755 "$dir" || return 1
    for user in postgres mysql; do
      if ! id "$user" >/dev/null 2>&1; then
        _qdb_log "system user '$user' is missing (install the server packages)"
        return 1
      fi
      if ! runuser -u "$user" -- test -x "$dir"; then
        _qdb_log "user '$user' cannot enter $dir; use a folder under /tmp"
        return 1
      fi
    done
  fi
}

_qdb_pg_init() {
  local dir=$1 bin=$2 pg=$1/pg locale=C
  mkdir -p "$pg" || return 1
  if _qdb_is_root; then chown postgres:postgres "$pg" || return 1; fi
  if locale -a 2>/dev/null | grep -qix 'c\.utf-\{0,1\}8'; then locale=C.UTF-8; fi
  if ! _qdb_as postgres "$pg" "$bin/initdb" -D "$pg/data" -A trust -U postgres -E UTF8 \
    --locale="$locale" --no-sync >"$pg/initdb.log" 2>&1; then
    _qdb_log "PostgreSQL initdb failed"
    _qdb_show_log "$pg/initdb.log"
    return 1
  fi
  # Throwaway data: durability is traded for speed.
  cat >>"$pg/data/postgresql.conf" <<EOF || return 1

# throwaway test server
listen_addresses = '127.0.0.1'
unix_socket_directories = '$pg'
max_connections = 200
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
}

# Starts the cluster on PORT. Returns 2 when the port was taken meanwhile.
_qdb_pg_start() {
  local dir=$1 bin=$2 port=$3 pg=$1/pg
  : >"$pg/server.log"
  if _qdb_is_root; then chown postgres:postgres "$pg/server.log"; fi
  if _qdb_as postgres "$pg" "$bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -o "-p $port" \
    -w -t "$QUELVO_DB_WAIT_SECONDS" start >"$pg/pg_ctl.log" 2>&1; then
    if PGCONNECT_TIMEOUT=5 psql -X -w -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
      -c 'select 1' >/dev/null 2>>"$pg/pg_ctl.log"; then
      return 0
    fi
    _qdb_log "PostgreSQL started but does not answer on 127.0.0.1:$port"
    _qdb_show_log "$pg/pg_ctl.log" "$pg/server.log"
    return 1
  fi
  if grep -q 'Address already in use' "$pg/server.log" 2>/dev/null; then
    return 2
  fi
  _qdb_log "PostgreSQL did not start within ${QUELVO_DB_WAIT_SECONDS}s"
  _qdb_show_log "$pg/pg_ctl.log" "$pg/server.log"
  # pg_ctl -w gives up without stopping a postmaster that is still coming up.
  _qdb_pg_stop "$dir" "$bin" >/dev/null 2>&1
  return 1
}

_qdb_pg_stop() {
  local dir=$1 bin=$2 pg=$1/pg pid
  [[ -f $pg/data/postmaster.pid ]] || return 0
  pid=$(head -n 1 "$pg/data/postmaster.pid" 2>/dev/null) || pid=""
  _qdb_as postgres "$pg" "$bin/pg_ctl" -D "$pg/data" -m fast -w -t 30 stop >>"$pg/pg_ctl.log" 2>&1 || true
  if _qdb_pid_alive "$pid" postgres; then
    _qdb_log "PostgreSQL ($pid) ignored fast shutdown; killing it"
    kill -KILL "$pid" 2>/dev/null || true
    _qdb_wait_gone "$pid" postgres 10 || {
      _qdb_log "PostgreSQL ($pid) is still running"
      return 1
    }
  fi
  return 0
}

_qdb_my_client() { mariadb --no-defaults --protocol=TCP -h 127.0.0.1 "$@"; }

_qdb_my_init() {
  local dir=$1 my=$1/my
  mkdir -p "$my/data" "$my/tmp" || return 1
  local -a as_user=()
  if _qdb_is_root; then
    chown -R mysql:mysql "$my" || return 1
    as_user=(--user=mysql)
  fi
  # --no-defaults keeps /etc/mysql (system socket, pid and log paths) out of it.
  if ! (cd "$my" && mariadb-install-db --no-defaults "${as_user[@]}" --datadir="$my/data" \
    --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
    >"$my/install.log" 2>&1); then
    _qdb_log "mariadb-install-db failed"
    _qdb_show_log "$my/install.log"
    return 1
  fi
}

# Starts the server on PORT. Returns 2 when the port was taken meanwhile.
_qdb_my_start() {
  local dir=$1 port=$2 my=$1/my runner i
  : >"$my/server.log"
  rm -f "$my/mariadbd.pid"
  if _qdb_is_root; then chown mysql:mysql "$my/server.log"; fi
  local -a args=(--no-defaults
    --datadir="$my/data" --socket="$my/mariadb.sock" --port="$port"
    --bind-address=127.0.0.1 --pid-file="$my/mariadbd.pid" --log-error="$my/server.log"
    --tmpdir="$my/tmp" --skip-name-resolve --skip-log-bin
    --innodb-flush-log-at-trx-commit=0 --character-set-server=utf8mb4
    --collation-server=utf8mb4_general_ci --max-connections=200)
  local -a as_user=()
  if _qdb_is_root; then as_user=(runuser -u mysql --); fi
  # Own session: a Ctrl-C meant for the tests must not kill the server before
  # the caller stops it in order. -w keeps the runner alive in case setsid
  # has to fork (job control on), so its exit still means the server's.
  (cd "$my" && exec setsid -w "${as_user[@]}" mariadbd "${args[@]}") </dev/null >>"$my/stdout.log" 2>&1 &
  runner=$!
  echo "$runner" >"$my/runner.pid"
  for ((i = 0; i < QUELVO_DB_WAIT_SECONDS * 10; i++)); do
    if mariadb-admin --no-defaults --socket="$my/mariadb.sock" -uroot --connect-timeout=1 \
      ping >/dev/null 2>&1; then
      break
    fi
    if ! kill -0 "$runner" 2>/dev/null; then
      wait "$runner" 2>/dev/null || true
      if grep -qE 'Address already in use|Bind on TCP/IP port' "$my/server.log" 2>/dev/null; then
        return 2
      fi
      _qdb_log "MariaDB exited while starting"
      _qdb_show_log "$my/server.log" "$my/stdout.log"
      return 1
    fi
    sleep 0.1
  done
  if ((i >= QUELVO_DB_WAIT_SECONDS * 10)); then
    _qdb_log "MariaDB did not start within ${QUELVO_DB_WAIT_SECONDS}s"
    _qdb_show_log "$my/server.log" "$my/stdout.log"
    _qdb_my_stop "$dir" >/dev/null 2>&1
    return 1
  fi
  if ! _qdb_my_client -P "$port" -uroot --connect-timeout=5 -e 'select 1' >/dev/null 2>&1; then
    # Root without a password over TCP is what the tests expect; make it so
    # through the socket, where root@localhost has no password.
    if ! mariadb --no-defaults --socket="$my/mariadb.sock" -uroot -e "
        CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '';
        ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '';
        GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
        FLUSH PRIVILEGES;" >>"$my/stdout.log" 2>&1 ||
      ! _qdb_my_client -P "$port" -uroot --connect-timeout=5 -e 'select 1' >>"$my/stdout.log" 2>&1; then
      _qdb_log "MariaDB is up but root cannot log in over TCP without a password"
      _qdb_show_log "$my/stdout.log" "$my/server.log"
      _qdb_my_stop "$dir" >/dev/null 2>&1
      return 1
    fi
  fi
}

_qdb_my_stop() {
  local dir=$1 my=$1/my pid="" runner="" i
  # Stopped while starting: the server has not written its pid yet.
  if [[ ! -s $my/mariadbd.pid && -s $my/runner.pid ]]; then
    runner=$(cat "$my/runner.pid" 2>/dev/null) || runner=""
    for ((i = 0; i < 300; i++)); do
      [[ -s $my/mariadbd.pid ]] && break
      _qdb_pid_alive "$runner" 'setsid|runuser|mariadbd' || break
      sleep 0.1
    done
  fi
  if [[ -s $my/mariadbd.pid ]]; then pid=$(cat "$my/mariadbd.pid" 2>/dev/null) || pid=""; fi
  [[ -n $pid ]] || return 0
  _qdb_pid_alive "$pid" mariadbd || return 0
  mariadb-admin --no-defaults --socket="$my/mariadb.sock" -uroot --connect-timeout=5 \
    shutdown >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null || true
  if ! _qdb_wait_gone "$pid" mariadbd 30; then
    _qdb_log "MariaDB ($pid) ignored shutdown; killing it"
    kill -KILL "$pid" 2>/dev/null || true
    _qdb_wait_gone "$pid" mariadbd 10 || {
      _qdb_log "MariaDB ($pid) is still running"
      return 1
    }
  fi
  return 0
}

# Prints the export lines of the servers running in DIR.
quelvo_db_exports() {
  local dir=$1
  if [[ ! -r $dir/servers.env ]]; then
    _qdb_log "no servers recorded in $dir"
    return 1
  fi
  cat "$dir/servers.env"
}

# Initialises and starts PostgreSQL; writes the port it got to DIR/pg/port.
_qdb_pg_up() {
  local dir=$1 bin=$2 port try rc
  _qdb_pg_init "$dir" "$bin" || return 1
  for ((try = 1; ; try++)); do
    port=$(_qdb_free_port) || return 1
    rc=0
    _qdb_pg_start "$dir" "$bin" "$port" || rc=$?
    if ((rc == 0)); then
      echo "$port" >"$dir/pg/port"
      return 0
    fi
    ((rc == 2)) || return 1
    if ((try >= QUELVO_DB_PORT_TRIES)); then
      _qdb_log "PostgreSQL: every port tried was taken"
      _qdb_show_log "$dir/pg/server.log"
      return 1
    fi
    _qdb_log "PostgreSQL: port $port was taken meanwhile; trying another"
  done
}

# Initialises and starts MariaDB; writes the port it got to DIR/my/port.
_qdb_my_up() {
  local dir=$1 port try rc
  _qdb_my_init "$dir" || return 1
  for ((try = 1; ; try++)); do
    port=$(_qdb_free_port) || return 1
    rc=0
    _qdb_my_start "$dir" "$port" || rc=$?
    if ((rc == 0)); then
      echo "$port" >"$dir/my/port"
      return 0
    fi
    ((rc == 2)) || return 1
    if ((try >= QUELVO_DB_PORT_TRIES)); then
      _qdb_log "MariaDB: every port tried was taken"
      _qdb_show_log "$dir/my/server.log"
      return 1
    fi
    _qdb_log "MariaDB: port $port was taken meanwhile; trying another"
  done
}

# Starts both servers in DIR (created if missing; must be new or empty) and
# exports the connection variables into the calling shell.
quelvo_db_start() {
  local dir=${1:?usage: quelvo_db_start DIR} bin tool pg_job pg_rc=0 my_rc=0 pg_port my_port t0
  t0=$(date +%s%N)
  dir=$(realpath -m "$dir") || return 1
  # mariadbd lives in /usr/sbin, which a normal user's PATH may lack.
  [[ :$PATH: == *:/usr/sbin:* ]] || PATH=$PATH:/usr/sbin
  for tool in psql runuser setsid mariadb mariadb-admin mariadb-install-db mariadbd; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      _qdb_log "'$tool' not found (run scripts/install-deps.sh)"
      return 1
    fi
  done
  bin=$(_qdb_pg_bindir) || return 1
  _qdb_prepare_dir "$dir" || return 1

  # The two servers are independent; bringing them up side by side saves a second.
  { _qdb_pg_up "$dir" "$bin" || exit $?; } &
  pg_job=$!
  echo "$pg_job" >"$dir/.pg-starter"
  _qdb_my_up "$dir" || my_rc=$?
  wait "$pg_job" || pg_rc=$?
  if ((pg_rc != 0 || my_rc != 0)); then
    _qdb_pg_stop "$dir" "$bin" || true
    _qdb_my_stop "$dir" || true
    return 1
  fi
  { pg_port=$(cat "$dir/pg/port") && my_port=$(cat "$dir/my/port"); } || return 1

  printf 'export %s\n' QUELVO_PG_HOST=127.0.0.1 "QUELVO_PG_PORT=$pg_port" QUELVO_PG_USER=postgres \
    QUELVO_PG_PASSWORD= QUELVO_MY_HOST=127.0.0.1 "QUELVO_MY_PORT=$my_port" QUELVO_MY_USER=root \
    QUELVO_MY_PASSWORD= >"$dir/servers.env" || return 1
  export QUELVO_PG_HOST=127.0.0.1 QUELVO_PG_PORT=$pg_port QUELVO_PG_USER=postgres QUELVO_PG_PASSWORD=
  export QUELVO_MY_HOST=127.0.0.1 QUELVO_MY_PORT=$my_port QUELVO_MY_USER=root QUELVO_MY_PASSWORD=
  _qdb_log "PostgreSQL on 127.0.0.1:$pg_port, MariaDB on 127.0.0.1:$my_port" \
    "(ready in $((($(date +%s%N) - t0) / 1000000)) ms; folder $dir)"
}

# Stops whatever runs in DIR and removes DIR. Safe to call more than once, and
# on a folder where start failed halfway.
quelvo_db_stop() {
  local dir=${1:?usage: quelvo_db_stop DIR} bin pid ok=0
  dir=$(realpath -m "$dir") || return 1
  [[ -d $dir ]] || return 0
  if [[ ! -e $dir/$_qdb_marker ]]; then
    _qdb_log "$dir was not made by this script; leaving it alone"
    return 1
  fi
  [[ :$PATH: == *:/usr/sbin:* ]] || PATH=$PATH:/usr/sbin
  # Stopped while starting: let the PostgreSQL half finish (pg_ctl's wait is
  # bounded) so no postmaster comes up after the folder is gone.
  if [[ -s $dir/.pg-starter ]]; then
    pid=$(cat "$dir/.pg-starter" 2>/dev/null) || pid=""
    if _qdb_pid_alive "$pid" bash; then
      _qdb_log "waiting for PostgreSQL to finish starting"
      _qdb_wait_gone "$pid" bash $((QUELVO_DB_WAIT_SECONDS + 30)) || true
    fi
  fi
  if [[ -d $dir/pg ]]; then
    bin=$(_qdb_pg_bindir) && { _qdb_pg_stop "$dir" "$bin" || ok=1; }
  fi
  if [[ -d $dir/my ]]; then
    _qdb_my_stop "$dir" || ok=1
  fi
  if ((ok == 0)); then
    rm -rf -- "$dir"
    _qdb_log "servers stopped, $dir removed"
  else
    _qdb_log "some server did not stop; $dir kept for inspection"
  fi
  return "$ok"
}

_qdb_main() {
  set -euo pipefail
  local cmd=${1:-} dir=${2:-}
  if [[ -z $cmd || -z $dir || $# -ne 2 ]]; then
    echo "usage: $0 start|stop|env DIR" >&2
    return 2
  fi
  case $cmd in
    start)
      # The servers run in sessions of their own, so a Ctrl-C here would
      # leave them behind without this.
      trap 'quelvo_db_stop "$dir" >/dev/null 2>&1; exit 130' INT TERM HUP
      quelvo_db_start "$dir" || {
        quelvo_db_stop "$dir" >/dev/null 2>&1 || true
        return 1
      }
      trap - INT TERM HUP
      quelvo_db_exports "$dir"
      ;;
    stop) quelvo_db_stop "$dir" ;;
    env) quelvo_db_exports "$dir" ;;
    *)
      echo "usage: $0 start|stop|env DIR" >&2
      return 2
      ;;
  esac
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  _qdb_main "$@"
fi
