#!/usr/bin/env bash
# With the connection pool on, the database restarts under load; once it is back, no request
# fails: the pooled connections that died with the old server are found and replaced before use.
# Usage: pool_restart_test.sh <quiz-server binary>. Runs against the private test instance
# (scripts/test.sh starts it); skipped without it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
binary=$1
[[ -n "${QUIZ_TEST_DB_SOCKET:-}" ]] || { echo "no test database (run through scripts/test.sh)"; exit 77; }

database=quiz_test_pool_restart
work=$(mktemp -d)
server_pid=""
load_pid=""
sql() { bash "$root/scripts/db.sh" client test --batch --skip-column-names -e "$1"; }
cleanup() {
  [[ -n "$load_pid" ]] && kill "$load_pid" 2>/dev/null || true
  [[ -n "$server_pid" ]] && kill -INT "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  bash "$root/scripts/db.sh" start test >/dev/null 2>&1 || true
  sql "DROP DATABASE IF EXISTS $database" || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

sql "DROP DATABASE IF EXISTS $database; CREATE DATABASE $database CHARACTER SET utf8mb4; USE $database;
     $(cat "$root/deploy/schema.sql")
     INSERT INTO jenis_soal VALUES (1, 'Pilihan Ganda');"

cp -r "$root/deploy/framework" "$root/deploy/modules" "$root/deploy/quiz" "$work/"
conf="$work/quiz/conf/app.conf"
password=$(cat "$root/.local/secrets/db-password-test")
# Each setting replaces every line of its key and goes first in the file.
for line in "db.spec = quiz:$password@unix($QUIZ_TEST_DB_SOCKET)/$database?timeout=2s" "db.pool.size = 8" \
  "http.addr = 127.0.0.1" "http.port = 0" "log.request.output = off" "log.info.output = off" "log.warn.output = off"; do
  key=${line%% =*}
  sed -i "/^[[:space:]]*${key//./\\.}[[:space:]]*[=:]/d" "$conf"
  sed -i "1i $line" "$conf"
done
"$binary" -srcPath "$work" -importPath quiz >"$work/server.out" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^Listening on .*:\([0-9]*\).*/\1/p' "$work/server.out")
  [[ -n "$port" ]] && break
  sleep 0.1
done
[[ -n "$port" ]] || fail "quiz-server did not start: $(cat "$work/server.out")"
url="http://127.0.0.1:$port/api/jenis-soal"
expected='[{"ID":1,"Nama":"Pilihan Ganda"}]'

# Fill the pool, then keep a load running while the database restarts.
seq 16 | xargs -P8 -I{} curl -s -o /dev/null "$url"
( while true; do curl -s -o /dev/null "$url"; done ) &
load_pid=$!
bash "$root/scripts/db.sh" stop test >/dev/null 2>&1
bash "$root/scripts/db.sh" start test >/dev/null 2>&1
kill "$load_pid"; wait "$load_pid" 2>/dev/null || true; load_pid=""

# Once more without load, so that every idle connection of the pool died with the old server.
seq 16 | xargs -P8 -I{} curl -s -o /dev/null "$url"
bash "$root/scripts/db.sh" stop test >/dev/null 2>&1
bash "$root/scripts/db.sh" start test >/dev/null 2>&1

mkdir "$work/replies"
seq 64 | xargs -P8 -I{} curl -s -o "$work/replies/{}" "$url"
failures=0
for reply in "$work"/replies/*; do
  if [[ "$(cat "$reply")" != "$expected" ]]; then
    failures=$((failures + 1))
    echo "answer: $(cat "$reply")" >&2
  fi
done
[[ "$failures" == 0 ]] || fail "$failures of 64 requests failed after the database came back"
echo "64 requests after the restart, none failed"
