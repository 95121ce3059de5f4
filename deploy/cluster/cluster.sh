#!/usr/bin/env bash
# A three-node MariaDB Galera cluster with one quiz-server on each node and HAProxy in front,
# all on the loopback of this machine, data under <repo>/.local/cluster/.
#
# Usage: deploy/cluster/cluster.sh start|stop|status|destroy
#        deploy/cluster/cluster.sh node-kill|node-start N      (one database node)
#        deploy/cluster/cluster.sh app-kill|app-start N        (one quiz-server)
#
#   start    Starts whatever is not running: the nodes (the first start bootstraps node 1 with
#            --wsrep-new-cluster, the others join by state transfer), the schema and demo data
#            (once), the application user, the quiz-servers and HAProxy.
#   stop     Stops HAProxy, the quiz-servers and the nodes (node 1 last, so that it may
#            bootstrap the next start).
#   status   One line per process, with each node's Galera state.
#   destroy  stop, then removes .local/cluster/ and the cluster's secrets.
#   node-kill / app-kill send SIGKILL (a crash); node-start / app-start bring one back.
#
# Ports (127.0.0.1 only): HAProxy 9100, quiz-server N 910N, node N: SQL 332N, Galera
# replication 456N, incremental state transfer 457N, full state transfer (rsync) 458N.
#
# Environment:
#   QUIZ_SERVER_BINARY  the quiz-server to run (default build-release/quiz-server, built when
#                       missing; later commands run the one of the last start)
#   QUIZ_CLUSTER_DIR    where the data lives (default .local/cluster; its secrets are named
#                       after it)
#   QUIZ_CLUSTER_START_TIMEOUT  seconds to wait for a node or a server (60)
#
# The application user is quiz@127.0.0.1 with a password generated into
# .local/secrets/cluster-db-password; the quiz-servers share the session key of
# .local/secrets/cluster-app-secret. Neither is ever printed.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)"
readonly ROOT
readonly DIR="${QUIZ_CLUSTER_DIR:-$ROOT/.local/cluster}"
readonly SECRETS="$ROOT/.local/secrets"
readonly PW_FILE="$SECRETS/$(basename "$DIR")-db-password"
readonly APP_SECRET_FILE="$SECRETS/$(basename "$DIR")-app-secret"
readonly NODES=(1 2 3)
readonly DB_NAME=quiz
readonly APP_USER=quiz
readonly HAPROXY_PORT=9100
readonly TIMEOUT="${QUIZ_CLUSTER_START_TIMEOUT:-60}"
# Started by root, the nodes run as the mysql account of the MariaDB package: the rsync daemon
# of a state transfer, started by root, would drop to "nobody" and could not write the data.
DB_USER=""
[[ "$(id -u)" -eq 0 ]] && DB_USER=mysql
readonly DB_USER
# The binary of the last start, so that a server started again later runs the same one.
BINARY="${QUIZ_SERVER_BINARY:-$(cat "$DIR/binary" 2>/dev/null || echo "$ROOT/build-release/quiz-server")}"

unset MYSQL_PWD MYSQL_HOST MYSQL_TCP_PORT MYSQL_UNIX_PORT 2>/dev/null || true

log() { printf 'cluster.sh: %s\n' "$*" >&2; }
die() { printf 'cluster.sh: error: %s\n' "$*" >&2; exit 1; }

sql_port() { echo $((3320 + $1)); }
app_port() { echo $((9100 + $1)); }
node_dir() { echo "$DIR/node$1"; }
gcomm_list() { local n out=""; for n in "${NODES[@]}"; do out+="${out:+,}127.0.0.1:$((4560 + n))"; done; echo "$out"; }

# ------------------------------------------------------------------ processes --

alive() { [[ -n "${1:-}" ]] && kill -0 "$1" 2>/dev/null; }
pid_of() { [[ -f "$1" ]] && tr -dc '0-9' <"$1" || true; }

# Waits until `pid` is gone, SIGKILL after `seconds`.
wait_gone() {
  local pid=$1 seconds=$2 deadline=$((SECONDS + $2))
  while alive "$pid"; do
    if ((SECONDS >= deadline)); then
      log "pid $pid still running after ${seconds}s: killing it"
      kill -KILL "$pid" 2>/dev/null || true
      sleep 0.5
      return
    fi
    sleep 0.2
  done
}

# ---------------------------------------------------------------- database --

admin_sql() { # admin_sql N [client args...]  -- statements on stdin, as the administrator
  local d
  d=$(node_dir "$1")
  shift
  mariadb "--defaults-file=$d/my.cnf" "--socket=$d/mysqld.sock" "--user=$(id -un)" --batch --skip-column-names "$@"
}

node_pid() { local pid; pid=$(pid_of "$(node_dir "$1")/mysqld.pid"); alive "$pid" && echo "$pid"; }

node_state() { # the node's Galera state ("Synced", "Donor/Desynced", ...), or "down"
  admin_sql "$1" --connect-timeout=2 -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null |
    awk '{print $2}' | grep . || echo down
}

write_node_cnf() {
  local n=$1 d
  d=$(node_dir "$n")
  mkdir -p "$d/tmp"
  cat >"$d/my.cnf" <<EOF
# Galera node $n of the quiz project's loopback cluster; written by deploy/cluster/cluster.sh.
[mysqld]
${DB_USER:+user=$DB_USER}
datadir=$d/data
tmpdir=$d/tmp
socket=$d/mysqld.sock
pid-file=$d/mysqld.pid
log-error=$d/mysqld.err
port=$(sql_port "$n")
bind-address=127.0.0.1
skip-name-resolve
lower_case_table_names=1
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
max_connections=512
performance_schema=OFF
innodb_buffer_pool_size=64M
innodb_log_file_size=32M
innodb_flush_log_at_trx_commit=2

# Galera: row-based replication of InnoDB tables, interleaved auto-increment locks.
binlog_format=ROW
default_storage_engine=InnoDB
innodb_autoinc_lock_mode=2
wsrep_on=ON
wsrep_provider=/usr/lib/galera/libgalera_smm.so
wsrep_cluster_name=quiz
wsrep_cluster_address=gcomm://$(gcomm_list)
wsrep_node_name=node$n
wsrep_node_address=127.0.0.1:$((4560 + n))
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.0.1:$((4560 + n));ist.recv_addr=127.0.0.1:$((4570 + n));gcache.size=64M"
wsrep_sst_method=rsync
wsrep_sst_receive_address=127.0.0.1:$((4580 + n))
# Each node hands out its own auto-increment values: increment = cluster size, offset = index.
wsrep_auto_increment_control=ON
# Reads wait until the node has applied every write the cluster committed before them, so a
# client that writes through one quiz-server and reads through another sees its write.
wsrep_sync_wait=1

[client]
socket=$d/mysqld.sock
port=$(sql_port "$n")
default-character-set=utf8mb4
EOF
  chmod 600 "$d/my.cnf"
  [[ -n "$DB_USER" ]] && chown -R "$DB_USER:" "$d"
  return 0
}

init_node() {
  local n=$1 d
  d=$(node_dir "$n")
  [[ -d "$d/data" ]] && return 0
  log "initialising node $n"
  mariadb-install-db "--defaults-file=$d/my.cnf" --datadir="$d/data.new" ${DB_USER:+--user=$DB_USER} --skip-test-db \
    --auth-root-authentication-method=socket "--auth-root-socket-user=$(id -un)" \
    </dev/null >"$d/install-db.log" 2>&1 || { tail -n 20 "$d/install-db.log" >&2; die "mariadb-install-db failed for node $n"; }
  mv "$d/data.new" "$d/data"
}

# The position a stopped node last committed, from its data (so that it rejoins by an
# incremental transfer); empty when unknown.
recovered_position() {
  local n=$1 d out
  d=$(node_dir "$n")
  # A clean stop leaves the position in grastate.dat; a new node has none to recover.
  grep -qs '^seqno: *-1' "$d/data/grastate.dat" || return 0
  out=$(mariadbd "--defaults-file=$d/my.cnf" --wsrep-recover --log-error="$d/recover.log" 2>/dev/null; \
        grep -o 'Recovered position: [^ ]*' "$d/recover.log" | tail -n 1 | sed 's/.*: //') || true
  rm -f "$d/recover.log"
  [[ "$out" =~ ^[0-9a-f-]+:-?[0-9]+$ && "$out" != *":-1" ]] && echo "$out"
  return 0
}

start_node() { # start_node N [--wsrep-new-cluster]
  local n=$1 d pid position deadline
  shift
  d=$(node_dir "$n")
  if node_pid "$n" >/dev/null; then return 0; fi
  write_node_cnf "$n"
  init_node "$n"
  rm -f "$d/mysqld.sock" "$d/mysqld.sock.lock" "$d/mysqld.pid"
  touch "$d/mysqld.err"
  [[ -n "$DB_USER" ]] && chown -R "$DB_USER:" "$d"
  local args=("--defaults-file=$d/my.cnf")
  position=$(recovered_position "$n")
  [[ -n "$position" ]] && args+=("--wsrep-start-position=$position")
  log "starting node $n (port $(sql_port "$n")${1:+, $1}${position:+, from $position})"
  (cd "$d" && exec setsid nohup mariadbd "${args[@]}" "$@" </dev/null >>"$d/mysqld.err" 2>&1) &
  pid=$!
  deadline=$((SECONDS + TIMEOUT))
  until [[ "$(node_state "$n")" == Synced ]]; do
    alive "$pid" || { tail -n 30 "$d/mysqld.err" >&2; die "node $n exited during start-up"; }
    ((SECONDS < deadline)) || { tail -n 30 "$d/mysqld.err" >&2; die "node $n not synced within ${TIMEOUT}s"; }
    sleep 0.25
  done
}

stop_node() {
  local n=$1 pid
  pid=$(node_pid "$n") || return 0
  log "stopping node $n"
  kill -TERM "$pid" 2>/dev/null || true
  wait_gone "$pid" 60
}

# The node that may start the cluster again: the one marked safe_to_bootstrap (the last to
# stop cleanly); after a crash of all of them, node 1, marked by hand.
bootstrap_node() {
  local n
  for n in "${NODES[@]}"; do
    grep -qs '^safe_to_bootstrap: 1' "$(node_dir "$n")/data/grastate.dat" && { echo "$n"; return; }
  done
  [[ -f "$(node_dir 1)/data/grastate.dat" ]] && sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "$(node_dir 1)/data/grastate.dat"
  echo 1
}

new_secret() { # new_secret FILE BYTES
  [[ -s "$1" ]] && return 0
  mkdir -p "$SECRETS" && chmod 700 "$SECRETS"
  (umask 077 && od -An -tx1 -N"$2" /dev/urandom | tr -d ' \n' >"$1")
}

# Database, application user, schema (every start; idempotent) and demo data (once).
provision() {
  local n=$1 created=0 pw
  new_secret "$PW_FILE" 16
  pw=$(cat "$PW_FILE")
  [[ "$(admin_sql "$n" -e "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME='$DB_NAME'")" == 1 ]] || created=1
  # Through stdin, so that the password shows neither in ps nor in an error message.
  admin_sql "$n" --skip-print-query-on-error <<EOF || die "creating the database and the user failed"
CREATE DATABASE IF NOT EXISTS \`$DB_NAME\` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER IF NOT EXISTS '$APP_USER'@'127.0.0.1' IDENTIFIED BY '$pw';
ALTER USER '$APP_USER'@'127.0.0.1' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON \`$DB_NAME\`.* TO '$APP_USER'@'127.0.0.1';
EOF
  unset pw
  admin_sql "$n" "--database=$DB_NAME" <"$ROOT/deploy/schema.sql" || die "loading deploy/schema.sql failed"
  local statement
  while IFS= read -r statement; do
    [[ "$statement" =~ ^[[:space:]]*(--|$) ]] && continue
    admin_sql "$n" "--database=$DB_NAME" <<<"$statement" >/dev/null 2>&1 || log "warning: not applied: $statement"
  done <"$ROOT/deploy/schema-keys.sql"
  if ((created)); then
    log "loading the demo data"
    admin_sql "$n" "--database=$DB_NAME" <"$ROOT/deploy/demo-data.sql" || die "loading deploy/demo-data.sql failed"
  fi
}

# ------------------------------------------------------------- quiz-server --

# A joining, donating or cut-off node still answers SELECT 1 but refuses the application's
# queries: ready means synced with the cluster.
readonly READY_QUERY="health.ready.query = SELECT 1 FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'WSREP_LOCAL_STATE_COMMENT' AND VARIABLE_VALUE = 'Synced'"

app_pid() { local pid; pid=$(pid_of "$DIR/app$1/server.pid"); alive "$pid" && echo "$pid"; }

# A copy of the sample deployment per instance, its keys replaced as in the benchmarks.
app_copy() {
  local n=$1 a="$DIR/app$1" line key
  rm -rf "$a/deploy" && mkdir -p "$a/deploy"
  cp -r "$ROOT/deploy/framework" "$ROOT/deploy/modules" "$ROOT/deploy/quiz" "$a/deploy/"
  local conf="$a/deploy/quiz/conf/app.conf"
  for line in "http.addr = 127.0.0.1" "http.port = $(app_port "$n")" "app.behind.proxy = true" \
              "db.spec = $APP_USER:\${QUIZ_DB_PASSWORD}@tcp(127.0.0.1:$(sql_port "$n"))/$DB_NAME?timeout=2s&readTimeout=10s&writeTimeout=10s" \
              "health.live.path = /healthz" "health.ready.path = /readyz" "$READY_QUERY" \
              "log.request.output = off"; do
    key=${line%% =*}
    sed -i "/^[[:space:]]*${key//./\\.}[[:space:]]*[=:]/d" "$conf"
    sed -i "1i $line" "$conf"
  done
}

start_app() {
  local n=$1 a="$DIR/app$1" pid deadline
  app_pid "$n" >/dev/null && return 0
  [[ -x "$BINARY" ]] || die "no quiz-server at $BINARY"
  app_copy "$n"
  log "starting quiz-server $n on port $(app_port "$n") (database node $n)"
  (
    QUIZ_DB_PASSWORD=$(cat "$PW_FILE") QUIZ_APP_SECRET=$(cat "$APP_SECRET_FILE")
    export QUIZ_DB_PASSWORD QUIZ_APP_SECRET
    cd "$a" && exec setsid "$BINARY" -srcPath "$a/deploy" -importPath quiz </dev/null >>"$a/server.log" 2>&1
  ) &
  pid=$!
  echo "$pid" >"$a/server.pid"
  deadline=$((SECONDS + TIMEOUT))
  until curl -fs -o /dev/null "http://127.0.0.1:$(app_port "$n")/healthz"; do
    alive "$pid" || { tail -n 20 "$a/server.log" >&2; die "quiz-server $n exited during start-up"; }
    ((SECONDS < deadline)) || die "quiz-server $n did not answer within ${TIMEOUT}s"
    sleep 0.1
  done
}

stop_app() {
  local n=$1 pid
  pid=$(app_pid "$n") || return 0
  log "stopping quiz-server $n"
  kill -INT "$pid" 2>/dev/null || true
  wait_gone "$pid" 30
}

build_binary() {
  [[ -x "$BINARY" ]] && return 0
  [[ "$BINARY" == "$ROOT/build-release/quiz-server" ]] || die "no quiz-server at $BINARY"
  log "building the Release quiz-server"
  bash "$ROOT/scripts/build-release.sh" >/dev/null
}

# ----------------------------------------------------------------- HAProxy --

haproxy_pid() { local pid; pid=$(pid_of "$DIR/haproxy.pid"); alive "$pid" && echo "$pid"; }

write_haproxy_cfg() {
  local n
  {
    cat <<EOF
# HAProxy in front of the quiz-servers; written by deploy/cluster/cluster.sh.
global
    maxconn 4096
    stats socket $DIR/haproxy.sock mode 600 level admin

defaults
    mode http
    timeout connect 2s
    timeout client 30s
    timeout server 30s
    timeout check 1s
    # A refused connection (a server that is gone) is tried again on another server.
    retries 3
    option redispatch
    retry-on conn-failure

frontend quiz
    bind 127.0.0.1:$HAPROXY_PORT
    option forwardfor
    default_backend quiz_servers

backend quiz_servers
    balance roundrobin
    # Ready means: the server answers and its database node runs SELECT 1. Checked every
    # second; after the first failed check, every 250 ms, out of rotation after two.
    option httpchk GET /readyz
    http-check expect status 200
    default-server inter 1s fastinter 250ms downinter 1s fall 2 rise 2
EOF
    for n in "${NODES[@]}"; do
      echo "    server app$n 127.0.0.1:$(app_port "$n") check"
    done
  } >"$DIR/haproxy.cfg"
}

start_haproxy() {
  haproxy_pid >/dev/null && return 0
  write_haproxy_cfg
  haproxy -c -q -f "$DIR/haproxy.cfg" || die "haproxy.cfg does not check"
  log "starting HAProxy on port $HAPROXY_PORT"
  haproxy -D -f "$DIR/haproxy.cfg" -p "$DIR/haproxy.pid" </dev/null >>"$DIR/haproxy.log" 2>&1
}

stop_haproxy() {
  local pid
  pid=$(haproxy_pid) || return 0
  log "stopping HAProxy"
  kill -TERM "$pid" 2>/dev/null || true
  wait_gone "$pid" 10
}

# ---------------------------------------------------------------- commands --

cmd_start() {
  command -v haproxy >/dev/null || die "haproxy is not installed (scripts/setup.sh installs it)"
  [[ -f /usr/lib/galera/libgalera_smm.so ]] || die "galera-4 is not installed (scripts/setup.sh installs it)"
  build_binary
  mkdir -p "$DIR"
  echo "$BINARY" >"$DIR/binary"
  new_secret "$APP_SECRET_FILE" 48
  local first n
  if node_pid 1 >/dev/null || node_pid 2 >/dev/null || node_pid 3 >/dev/null; then
    first=""
  else
    first=$(bootstrap_node)
    start_node "$first" --wsrep-new-cluster
  fi
  for n in "${NODES[@]}"; do start_node "$n"; done
  provision "${first:-1}"
  for n in "${NODES[@]}"; do start_app "$n"; done
  start_haproxy
  log "ready: http://127.0.0.1:$HAPROXY_PORT/"
}

cmd_stop() {
  local n
  stop_haproxy
  for n in "${NODES[@]}"; do stop_app "$n"; done
  for ((n = ${#NODES[@]}; n >= 1; n--)); do stop_node "$n"; done
}

cmd_status() {
  local n running=0 pid
  for n in "${NODES[@]}"; do
    if pid=$(node_pid "$n"); then
      running=1
      printf 'node %s: pid %s, port %s, %s\n' "$n" "$pid" "$(sql_port "$n")" "$(node_state "$n")"
    else
      printf 'node %s: not running\n' "$n"
    fi
  done
  for n in "${NODES[@]}"; do
    if pid=$(app_pid "$n"); then
      running=1
      printf 'quiz-server %s: pid %s, port %s, /readyz %s\n' "$n" "$pid" "$(app_port "$n")" \
        "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$(app_port "$n")/readyz" || true)"
    else
      printf 'quiz-server %s: not running\n' "$n"
    fi
  done
  if pid=$(haproxy_pid); then
    running=1
    printf 'haproxy: pid %s, port %s\n' "$pid" "$HAPROXY_PORT"
  else
    printf 'haproxy: not running\n'
  fi
  ((running)) || return 3
}

cmd_destroy() {
  cmd_stop
  rm -rf "$DIR" "$PW_FILE" "$APP_SECRET_FILE"
  log "removed $DIR"
}

check_index() { [[ "${1:-}" =~ ^[1-3]$ ]] || die "expected a node or server number 1-3"; }

main() {
  local cmd=${1:-}
  case "$cmd" in
    start | stop | status | destroy) "cmd_$cmd" ;;
    node-kill) check_index "${2:-}"; pid=$(node_pid "$2") && kill -KILL "$pid" && wait_gone "$pid" 10 ;;
    node-start) check_index "${2:-}"; start_node "$2" ;;
    app-kill) check_index "${2:-}"; pid=$(app_pid "$2") && kill -KILL "$pid" && wait_gone "$pid" 10 ;;
    app-start) check_index "${2:-}"; start_app "$2" ;;
    *) sed -n '2,30p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
}

main "$@"
