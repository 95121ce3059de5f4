#!/usr/bin/env bash
# Runs the project's own private MariaDB server, one per instance, inside the
# repository (<repo>/.local/db/<instance>/), so development and tests never
# depend on a system-wide database server.
#
# Usage: scripts/db.sh start|stop|status|client [dev|test] [client args...]
#
#   start   Initialise the instance on first use, start its server (or reuse a
#           running one), create the database and the application user, load
#           deploy/schema.sql and the keys of deploy/schema-keys.sql (and, for
#           a freshly created dev database, deploy/demo-data.sql).
#   stop    Shut the instance's server down cleanly (fine if not running).
#   status  Say whether it runs, with its socket and port (exit 0 if running,
#           3 if not).
#   client  Open the mariadb client as the administrator over the socket,
#           in the instance's database; extra args go to the client.
#
# Instances: dev (database "quiz", port 3307) and test (database "quiz_test",
# port 3308; the user may also create/use databases named quiz_test*).
#
# Environment:
#   QUIZ_DB_PORT           TCP port (127.0.0.1 only); overrides the default.
#   QUIZ_DB_START_TIMEOUT  Seconds to wait for the server to come up (30).
#
# The application user is "quiz"@"localhost" and "quiz"@"127.0.0.1"; its
# password is generated once into <repo>/.local/secrets/db-password-<instance>
# and never printed.
set -euo pipefail

# The repository root is found from this script's location, not the cwd.
SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)"
REPO_ROOT="$(cd "$SCRIPT_DIR/.." && pwd -P)"
readonly SCRIPT_DIR REPO_ROOT
readonly LOCAL_DIR="$REPO_ROOT/.local"
readonly SECRETS_DIR="$LOCAL_DIR/secrets"
readonly SCHEMA_FILE="$REPO_ROOT/deploy/schema.sql"
readonly DEMO_FILE="$REPO_ROOT/deploy/demo-data.sql"
readonly KEYS_FILE="$REPO_ROOT/deploy/schema-keys.sql"
readonly APP_USER="quiz"
readonly STOP_TIMEOUT=60
readonly LOCK_TIMEOUT=120

# Client programs must not pick up connection settings from the caller.
unset MYSQL_PWD MYSQL_HOST MYSQL_TCP_PORT MYSQL_UNIX_PORT MYSQL_HISTFILE 2>/dev/null || true

log() { printf '%s\n' "db.sh: $*" >&2; }
die() { printf '%s\n' "db.sh: error: $*" >&2; exit 1; }

usage() {
  cat >&2 <<'EOF'
Usage: scripts/db.sh start|stop|status [dev|test]
       scripts/db.sh client [dev|test] [mariadb client args...]
Environment: QUIZ_DB_PORT (TCP port on 127.0.0.1), QUIZ_DB_START_TIMEOUT (seconds).
EOF
}

# ---------------------------------------------------------------- settings --

set_instance() {
  INSTANCE="$1"
  case "$INSTANCE" in
    dev)  DB_NAME="quiz";      DEFAULT_PORT=3307 ;;
    test) DB_NAME="quiz_test"; DEFAULT_PORT=3308 ;;
    *) usage; die "unknown instance '$INSTANCE' (expected dev or test)" ;;
  esac
  INST_DIR="$LOCAL_DIR/db/$INSTANCE"
  CNF="$INST_DIR/my.cnf"
  DATA_DIR="$INST_DIR/data"
  TMP_DIR="$INST_DIR/tmp"
  SOCK="$INST_DIR/mysqld.sock"
  PID_FILE="$INST_DIR/mysqld.pid"
  ERR_LOG="$INST_DIR/mysqld.err"
  INIT_LOG="$INST_DIR/install-db.log"
  LOCK_FILE="$INST_DIR/.lock"
  PW_FILE="$SECRETS_DIR/db-password-$INSTANCE"

  PORT="${QUIZ_DB_PORT:-$DEFAULT_PORT}"
  if ! [[ "$PORT" =~ ^[0-9]{1,5}$ ]] || (( PORT < 1 || PORT > 65535 )); then
    die "QUIZ_DB_PORT must be a TCP port number, got '$PORT'"
  fi

  # The server's unix socket path is limited by the kernel (sun_path).
  (( ${#SOCK} <= 107 )) \
    || die "socket path too long for a unix socket (${#SOCK} > 107 chars): $SOCK; use a shorter checkout path"

  # Administrator account: root authenticates by unix socket as OS user root;
  # a non-root owner gets an all-privilege account named after itself.
  if [[ "$(id -u)" -eq 0 ]]; then
    IS_ROOT=1
    ADMIN_USER=root
  else
    IS_ROOT=0
    ADMIN_USER="$(id -un 2>/dev/null)" || die "the current uid $(id -u) has no user name; cannot authenticate by socket"
  fi
}

# Port the instance was configured with (my.cnf), falling back to the wanted one.
configured_port() {
  local p=""
  [[ -f "$CNF" ]] && p="$(sed -n 's/^port[[:space:]]*=[[:space:]]*\([0-9][0-9]*\)[[:space:]]*$/\1/p' "$CNF" | head -n1)"
  printf '%s\n' "${p:-$PORT}"
}

# --------------------------------------------------------- client helpers --

sql() { # sql [client args...]  -- runs statements from stdin as administrator
  mariadb "--defaults-file=$CNF" "--socket=$SOCK" "--user=$ADMIN_USER" \
    --batch --skip-column-names "$@"
}

ping_server() {
  [[ -S "$SOCK" && -f "$CNF" ]] || return 1
  mariadb-admin "--defaults-file=$CNF" "--socket=$SOCK" "--user=$ADMIN_USER" \
    --connect-timeout=2 ping >/dev/null 2>&1
}

# ---------------------------------------------------------- process checks --

# True if the pid is a live process (zombies count as gone).
is_alive() {
  local pid="$1" state
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  state="$(sed -E 's/^.*\) ([A-Za-z]).*$/\1/' "/proc/$pid/stat" 2>/dev/null)" || return 1
  [[ -n "$state" && "$state" != "Z" && "$state" != "X" ]]
}

# True if the pid is a live server process of this instance.
is_our_server_pid() {
  local pid="$1" cmdline
  is_alive "$pid" || return 1
  cmdline="$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)" || return 1
  [[ "$cmdline" == *mariadbd* || "$cmdline" == *mysqld* ]] || return 1
  [[ "$cmdline" == *"--defaults-file=$CNF"* ]]
}

pid_from_file() {
  local pid=""
  [[ -f "$PID_FILE" ]] && pid="$(tr -dc '0-9' < "$PID_FILE" 2>/dev/null || true)"
  printf '%s\n' "$pid"
}

# Prints the pid of this instance's live server process, if any.
server_pid() {
  local pid
  pid="$(pid_from_file)"
  if [[ -n "$pid" ]] && is_our_server_pid "$pid"; then
    printf '%s\n' "$pid"; return 0
  fi
  # The pid file may be missing (e.g. deleted by hand): look the process up.
  local p
  for p in $(pgrep -x mariadbd 2>/dev/null || true) $(pgrep -x mysqld 2>/dev/null || true); do
    if is_our_server_pid "$p"; then printf '%s\n' "$p"; return 0; fi
  done
  return 1
}

# Removes a pid file and socket that no live server of this instance owns.
clear_stale_files() {
  if [[ -e "$PID_FILE" ]]; then
    log "removing stale pid file $PID_FILE"
    rm -f "$PID_FILE"
  fi
  if [[ -e "$SOCK" ]]; then
    log "removing stale socket $SOCK"
    rm -f "$SOCK"
  fi
  rm -f "$SOCK.lock"
}

show_log_tail() {
  if [[ -s "$ERR_LOG" ]]; then
    printf '%s\n' "---- last lines of $ERR_LOG ----" >&2
    tail -n 25 "$ERR_LOG" >&2
    printf '%s\n' "----" >&2
  fi
}

# ------------------------------------------------------------------- setup --

check_owner() {
  local d
  for d in "$LOCAL_DIR" "$INST_DIR" "$DATA_DIR"; do
    if [[ -e "$d" && ! -O "$d" && "$IS_ROOT" -eq 0 ]]; then
      die "$d belongs to another user (uid $(stat -c %u "$d")); run as that user or remove $LOCAL_DIR"
    fi
  done
}

take_lock() {
  mkdir -p "$INST_DIR"
  chmod 700 "$INST_DIR"
  exec 9>"$LOCK_FILE"
  if ! flock -w "$LOCK_TIMEOUT" 9; then
    die "another db.sh is busy with the $INSTANCE instance (lock $LOCK_FILE)"
  fi
}

write_cnf() {
  local flush=1 tmp
  [[ "$INSTANCE" == test ]] && flush=2
  mkdir -p "$TMP_DIR"
  tmp="$(mktemp "$INST_DIR/.my.cnf.XXXXXX")"
  {
    printf '%s\n' "# Private MariaDB server of the quiz project, instance \"$INSTANCE\"."
    printf '%s\n' "# Generated by scripts/db.sh on every start; edits are overwritten."
    printf '%s\n' "[mysqld]"
    [[ "$IS_ROOT" -eq 1 ]] && printf '%s\n' "user=root"
    cat <<EOF
datadir=$DATA_DIR
tmpdir=$TMP_DIR
socket=$SOCK
pid-file=$PID_FILE
log-error=$ERR_LOG
port=$PORT
bind-address=127.0.0.1
skip-name-resolve
skip-external-locking
lower_case_table_names=1
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
max_connections=512
thread_cache_size=64
table_open_cache=400
max_allowed_packet=64M
performance_schema=OFF
key_buffer_size=8M
innodb_buffer_pool_size=64M
innodb_log_file_size=32M
innodb_log_buffer_size=8M
innodb_flush_log_at_trx_commit=$flush

[client]
socket=$SOCK
port=$PORT
default-character-set=utf8mb4
EOF
  } > "$tmp"
  chmod 600 "$tmp"
  mv -f "$tmp" "$CNF"
}

init_datadir() {
  # Initialised into a side directory and renamed when complete, so an
  # interrupted first start never leaves a half-made data dir behind.
  [[ -d "$DATA_DIR" ]] && return 0
  local new_dir="$DATA_DIR.new"
  rm -rf "$new_dir"
  log "Initialising private MariaDB data directory ($INSTANCE) in $DATA_DIR ..."
  local args=("--defaults-file=$CNF" "--datadir=$new_dir" "--skip-test-db"
              "--auth-root-authentication-method=socket"
              "--auth-root-socket-user=$ADMIN_USER")
  [[ "$IS_ROOT" -eq 1 ]] && args+=("--user=root")
  if ! mariadb-install-db "${args[@]}" </dev/null >"$INIT_LOG" 2>&1 9>&-; then
    tail -n 25 "$INIT_LOG" >&2 || true
    rm -rf "$new_dir"
    die "mariadb-install-db failed (full output: $INIT_LOG)"
  fi
  mv "$new_dir" "$DATA_DIR"
}

start_server() {
  local timeout="${QUIZ_DB_START_TIMEOUT:-30}" pid deadline
  [[ "$timeout" =~ ^[0-9]+$ ]] || die "QUIZ_DB_START_TIMEOUT must be a number of seconds"
  log "Starting private MariaDB ($INSTANCE) on port $PORT ..."
  # New session, no terminal, no inherited descriptors (the lock on fd 9, the
  # caller's pipes): a Ctrl-C to the caller or a closed pipe cannot stop it.
  ( cd "$INST_DIR" && exec setsid nohup mariadbd "--defaults-file=$CNF" \
      </dev/null >>"$ERR_LOG" 2>&1 9>&- ) &
  pid=$!
  deadline=$(( SECONDS + timeout ))
  while (( SECONDS < deadline )); do
    if ping_server; then
      log "private MariaDB ($INSTANCE) is up (pid $(pid_from_file)), socket $SOCK"
      return 0
    fi
    # setsid and nohup exec into mariadbd, so the background pid is the server.
    if ! is_alive "$pid"; then
      show_log_tail
      die "private MariaDB ($INSTANCE) exited during start-up"
    fi
    sleep 0.25
  done
  show_log_tail
  die "private MariaDB ($INSTANCE) did not answer within ${timeout}s (pid $pid still running; 'scripts/db.sh stop $INSTANCE' stops it)"
}

wait_for_running_server() { # a server of ours exists but does not answer yet
  local pid="$1" timeout="${QUIZ_DB_START_TIMEOUT:-30}" deadline
  log "private MariaDB ($INSTANCE) pid $pid is running but not answering yet; waiting ..."
  deadline=$(( SECONDS + timeout ))
  while (( SECONDS < deadline )); do
    ping_server && return 0
    is_our_server_pid "$pid" || return 1
    sleep 0.25
  done
  show_log_tail
  die "private MariaDB ($INSTANCE) pid $pid does not answer on $SOCK; stop it with 'scripts/db.sh stop $INSTANCE'"
}

ensure_password_file() {
  mkdir -p "$SECRETS_DIR"
  chmod 700 "$SECRETS_DIR"
  if [[ -f "$PW_FILE" ]] && grep -Eqx '[0-9a-f]{32}' "$PW_FILE"; then
    chmod 600 "$PW_FILE"
    return 0
  fi
  [[ -e "$PW_FILE" ]] && log "password file $PW_FILE is not a 32-char hex password; generating a new one"
  local pw tmp
  pw="$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')"
  [[ "$pw" =~ ^[0-9a-f]{32}$ ]] || die "could not generate a password from /dev/urandom"
  tmp="$(umask 077 && mktemp "$SECRETS_DIR/.db-password-$INSTANCE.XXXXXX")"
  printf '%s\n' "$pw" > "$tmp"
  chmod 600 "$tmp"
  mv -f "$tmp" "$PW_FILE"
  log "generated the database password for $APP_USER ($INSTANCE) in $PW_FILE"
}

database_exists() {
  local n
  n="$(sql -e "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME='$DB_NAME'")" \
    || die "cannot query the private MariaDB ($INSTANCE) as $ADMIN_USER"
  [[ "$n" == "1" ]]
}

provision() {
  local pw created=0 grant_target
  ensure_password_file
  pw="$(head -n1 "$PW_FILE")"

  database_exists || created=1

  if [[ "$INSTANCE" == test ]]; then
    # Tests create scratch databases named quiz_test_*; the pattern also
    # covers quiz_test itself.
    # shellcheck disable=SC2016  # backquotes are SQL identifier quotes
    grant_target='`quiz\_test%`.*'
  else
    grant_target="\`$DB_NAME\`.*"
  fi

  # Statements go through stdin, so the password never shows up in ps, and a
  # failing statement is not echoed back (it would contain the password).
  sql --skip-print-query-on-error <<EOF || die "setting up database and user in the private MariaDB ($INSTANCE) failed"
CREATE DATABASE IF NOT EXISTS \`$DB_NAME\` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
ALTER DATABASE \`$DB_NAME\` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER IF NOT EXISTS '$APP_USER'@'localhost' IDENTIFIED BY '$pw';
CREATE USER IF NOT EXISTS '$APP_USER'@'127.0.0.1' IDENTIFIED BY '$pw';
ALTER USER '$APP_USER'@'localhost' IDENTIFIED BY '$pw';
ALTER USER '$APP_USER'@'127.0.0.1' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON $grant_target TO '$APP_USER'@'localhost', '$APP_USER'@'127.0.0.1';
FLUSH PRIVILEGES;
EOF
  unset pw
  (( created )) && log "created database $DB_NAME"

  if [[ -f "$SCHEMA_FILE" ]]; then
    log "loading deploy/schema.sql into $DB_NAME ..."
    sql "--database=$DB_NAME" < "$SCHEMA_FILE" \
      || die "loading $SCHEMA_FILE into $DB_NAME failed"
  else
    log "warning: $SCHEMA_FILE not found; database $DB_NAME has no schema loaded"
  fi

  add_unique_keys

  if [[ "$INSTANCE" == dev && "$created" -eq 1 ]]; then
    if [[ -f "$DEMO_FILE" ]]; then
      log "loading deploy/demo-data.sql into the new database $DB_NAME ..."
      if ! sql "--database=$DB_NAME" < "$DEMO_FILE"; then
        # Drop the half-filled new database so the next start retries cleanly.
        # shellcheck disable=SC2016
        printf 'DROP DATABASE IF EXISTS `%s`;\n' "$DB_NAME" | sql || true
        die "loading $DEMO_FILE failed; database $DB_NAME was dropped again, fix the file and start again"
      fi
    else
      log "warning: $DEMO_FILE not found; the new database $DB_NAME has no demo data"
    fi
  fi

  local maxc
  maxc="$(sql -e 'SELECT @@max_connections' 2>/dev/null || true)"
  if [[ "$maxc" =~ ^[0-9]+$ ]] && (( maxc < 512 )); then
    log "warning: the server allows only $maxc connections (open files limit $(ulimit -n)); raise 'ulimit -n'"
  fi
}

# Brings a database made before a key existed up to date, one statement of
# deploy/schema-keys.sql at a time. Rows that already break a unique key keep
# the key away; they are never deleted, and the start goes on.
add_unique_keys() {
  [[ -f "$KEYS_FILE" ]] || return 0
  local statement out table key kind
  local form='^ALTER TABLE ([^ ]+) ADD (UNIQUE )?KEY IF NOT EXISTS ([^ ]+) '
  local primary='^ALTER TABLE ([^ ]+) ADD PRIMARY KEY IF NOT EXISTS (\([^)]*\))'
  while IFS= read -r statement; do
    [[ "$statement" =~ ^[[:space:]]*(--|$) ]] && continue
    if ! out="$(sql "--database=$DB_NAME" <<<"$statement" 2>&1)"; then
      table="?" kind="key" key="?"
      if [[ "$statement" =~ $form ]]; then
        table=${BASH_REMATCH[1]} key=${BASH_REMATCH[3]}
        [[ -n "${BASH_REMATCH[2]}" ]] && kind="unique key"
      elif [[ "$statement" =~ $primary ]]; then
        table=${BASH_REMATCH[1]} key=${BASH_REMATCH[2]} kind="primary key"
      fi
      if [[ "$out" == *"ERROR 1062"* ]]; then
        log "warning: table $table of $DB_NAME keeps rows that share a value of $kind $key, so the key is not added (every row is kept; remove the duplicates and start again)"
      else
        log "warning: $kind $key of table $table in $DB_NAME not added: ${out#ERROR }"
      fi
    fi
  done < "$KEYS_FILE"
}

# ---------------------------------------------------------------- commands --

cmd_start() {
  check_owner
  take_lock
  local pid="" running=0
  if ping_server; then
    running=1
  elif pid="$(server_pid)"; then
    wait_for_running_server "$pid" && running=1
  fi

  if (( running )); then
    local cport
    cport="$(configured_port)"
    log "private MariaDB ($INSTANCE) already running on port $cport, reusing it"
    [[ "$cport" == "$PORT" ]] \
      || log "warning: it listens on port $cport, not $PORT; stop and start it to change the port"
  else
    clear_stale_files
    write_cnf
    init_datadir
    start_server
  fi
  provision
}

cmd_stop() {
  [[ -d "$INST_DIR" ]] || { log "private MariaDB ($INSTANCE) is not set up; nothing to stop"; return 0; }
  check_owner
  take_lock
  local pid="" deadline
  pid="$(server_pid || true)"
  if [[ -z "$pid" ]]; then
    if ping_server; then
      # Answers on our socket, but the process is not visible (e.g. another
      # pid namespace): ask it to shut down over the socket.
      log "Stopping private MariaDB ($INSTANCE) over its socket ..."
      mariadb-admin "--defaults-file=$CNF" "--socket=$SOCK" "--user=$ADMIN_USER" \
        --shutdown-timeout="$STOP_TIMEOUT" shutdown 9>&- \
        || die "shutdown over $SOCK failed"
    else
      log "private MariaDB ($INSTANCE) is not running"
    fi
    clear_stale_files >/dev/null 2>&1
    return 0
  fi

  log "Stopping private MariaDB ($INSTANCE, pid $pid) ..."
  kill -TERM "$pid" 2>/dev/null || true   # SIGTERM is the server's clean shutdown
  deadline=$(( SECONDS + STOP_TIMEOUT ))
  while is_our_server_pid "$pid"; do
    if (( SECONDS >= deadline )); then
      log "warning: still running after ${STOP_TIMEOUT}s; killing pid $pid (InnoDB recovers on next start)"
      kill -KILL "$pid" 2>/dev/null || true
      sleep 1
      break
    fi
    sleep 0.2
  done
  rm -f "$PID_FILE" "$SOCK" "$SOCK.lock"
  log "private MariaDB ($INSTANCE) stopped"
}

cmd_status() {
  local pid="" port
  port="$(configured_port)"
  if ping_server; then
    pid="$(server_pid || pid_from_file)"
    printf '%s\n' "private MariaDB ($INSTANCE): running${pid:+ (pid $pid)}"
  elif pid="$(server_pid)"; then
    printf '%s\n' "private MariaDB ($INSTANCE): process $pid exists but does not answer (starting up or hung)"
  else
    printf '%s\n' "private MariaDB ($INSTANCE): not running"
    [[ -d "$INST_DIR" ]] || printf '%s\n' "  (not set up yet: 'scripts/db.sh start $INSTANCE')"
    printf '%s\n' "  socket:   $SOCK" "  port:     127.0.0.1:$port"
    return 3
  fi
  printf '%s\n' \
    "  socket:   $SOCK" \
    "  port:     127.0.0.1:$port" \
    "  database: $DB_NAME (user $APP_USER, password in $PW_FILE)" \
    "  data:     $DATA_DIR" \
    "  log:      $ERR_LOG"
}

cmd_client() {
  ping_server || die "private MariaDB ($INSTANCE) is not running; start it with 'scripts/db.sh start $INSTANCE'"
  exec mariadb "--defaults-file=$CNF" "--socket=$SOCK" "--user=$ADMIN_USER" \
    "--database=$DB_NAME" "$@"
}

main() {
  local cmd="${1:-}"
  [[ $# -gt 0 ]] && shift
  case "$cmd" in
    start|stop|status)
      [[ $# -le 1 ]] || { usage; die "too many arguments for $cmd"; }
      set_instance "${1:-dev}"
      "cmd_$cmd"
      ;;
    client)
      local inst=dev
      if [[ $# -gt 0 && ( "$1" == dev || "$1" == test ) ]]; then inst="$1"; shift; fi
      set_instance "$inst"
      cmd_client "$@"
      ;;
    -h|--help|help) usage ;;
    *) usage; exit 2 ;;
  esac
}

main "$@"
