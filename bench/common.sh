# Shared by the benchmark scripts: a Release build and a throwaway copy of the sample deployment.
# shellcheck shell=bash
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_tmp=$(mktemp -d)
cleanup_pids=()
cleanup() {
  for pid in "${cleanup_pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [[ -n ${bench_db:-} ]]; then sql -e "DROP DATABASE IF EXISTS $bench_db" || true; fi
  rm -rf "$bench_tmp"
}
trap cleanup EXIT

build_release() {
  bash "$root/scripts/build-release.sh" >/dev/null
}

# Copies deploy/ to the temp dir; extra "key = value" lines replace those keys in app.conf.
sample_copy() {
  cp -r "$root/deploy/framework" "$root/deploy/modules" "$root/deploy/quiz" "$bench_tmp/"
  local conf="$bench_tmp/quiz/conf/app.conf" line key
  for line in "$@"; do
    key=${line%% =*}
    sed -i "/^[[:space:]]*${key//./\\.}[[:space:]]*[=:]/d" "$conf"
    sed -i "1i $line" "$conf"
  done
}

# Starts quiz-server on the copy and waits until it answers.
start_server() {
  local port=$1
  shift
  "$root/build-release/quiz-server" -srcPath "$bench_tmp" -importPath quiz -port "$port" "$@" >"$bench_tmp/server.log" 2>&1 &
  server_pid=$!
  cleanup_pids+=("$server_pid")
  for _ in $(seq 100); do curl -fs -o /dev/null "http://127.0.0.1:$port/" && return 0; sleep 0.05; done
  echo "quiz-server did not start:" >&2
  cat "$bench_tmp/server.log" >&2
  return 1
}

# Runs wrk and prints its requests per second.
wrk_rps() {
  wrk "$@" | awk '/Requests\/sec/ {print $2}'
}

# The statement client of the private test database, as the application user.
sql() { MYSQL_PWD=$password mariadb --socket="$socket" -uquiz "$@"; }

# Starts the private test database and makes a database of its own, named $1, with the sample
# schema and no rows; it is dropped when the script ends. Sets password, socket and tcp.
bench_database() {
  bash "$root/scripts/db.sh" start test
  password=$(cat "$root/.local/secrets/db-password-test")
  socket="$root/.local/db/test/mysqld.sock"
  tcp="127.0.0.1:${QUIZ_DB_PORT:-3308}"
  bench_db=$1
  sql -e "DROP DATABASE IF EXISTS $bench_db; CREATE DATABASE $bench_db CHARACTER SET utf8mb4"
  sql "$bench_db" <"$root/deploy/schema.sql"
}
