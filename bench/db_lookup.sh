#!/usr/bin/env bash
# A database-backed lookup through the server (GET /api/pilihan/1: connect, query, read the
# choices, close, answer JSON) under wrk, side by side with a plain Connector/C program doing
# the same connect, query and close per request at the same concurrency, with no HTTP.
# Usage: bench/db_lookup.sh [connections] [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
connections=${1:-16}
seconds=${2:-10}

build_release
bash "$root/scripts/db.sh" start dev
password=$(cat "$root/.local/secrets/db-password-dev")
socket="$root/.local/db/dev/mysqld.sock"
g++ -O2 -std=c++20 $(pkg-config --cflags libmariadb) "$root/bench/db_direct.cpp" -o "$bench_tmp/db_direct" \
  $(pkg-config --libs libmariadb) -pthread

sample_copy "log.request.output = off" "log.info.output = off" \
  "db.spec = quiz:\${QUIZ_DB_PASSWORD}@unix($socket)/quiz"
QUIZ_DB_PASSWORD=$password start_server 9481

echo "== $connections connections, $seconds s each"
for mode in text prepared; do "$bench_tmp/db_direct" "$socket" quiz "$password" quiz "$connections" "$seconds" "$mode"; done
server=$(wrk_rps -t2 -c"$connections" -d"${seconds}s" http://127.0.0.1:9481/api/pilihan/1)
direct=$("$bench_tmp/db_direct" "$socket" quiz "$password" quiz "$connections" "$seconds" text | awk '{print $8}')
echo "server (HTTP + JSON): $server requests/s"
echo "Connector/C alone:    $direct lookups/s"
awk -v s="$server" -v d="$direct" 'BEGIN {printf "ratio: %.2f of the program without HTTP\n", s / d}'
