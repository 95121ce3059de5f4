#!/usr/bin/env bash
# A one-row lookup through the server (GET /api/mahasiswa/<email>/coin) under wrk, side by side
# with bench/lookup_direct.cpp running the same statement with no HTTP, at the same concurrency:
#   connect/unix  the server without a pool, over the unix socket, against the loop that connects,
#                 looks up and closes;
#   connect/tcp   the same over TCP on 127.0.0.1;
#   pool/unix     the server with db.pool.size = 32 against the loop keeping one connection per
#                 thread, and against the same loop resetting its session after every lookup, as
#                 the pool does before a connection goes back (the floor of the pooled server).
# The data is a database of its own on the private test instance (dropped at the end).
# Usage: bench/coin_lookup.sh [connections] [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
connections=${1:-16}
seconds=${2:-10}
database=quiz_test_bench_coin
email=andi@kampus.ac.id

build_release
bench_database "$database"
g++ -O2 -std=c++20 $(pkg-config --cflags libmariadb) "$root/bench/lookup_direct.cpp" -o "$bench_tmp/lookup_direct" \
  $(pkg-config --libs libmariadb) -pthread
sql "$database" -e "INSERT INTO mahasiswa (email, nama, coin) VALUES ('$email', 'Andi', 150)"

direct() { "$bench_tmp/lookup_direct" "$1" quiz "$password" "$database" "$email" "$connections" "$seconds" "$2" | awk '{print $8}'; }
declare -A served
for mode in connect/unix connect/tcp pool/unix; do
  rm -rf "$bench_tmp/framework" "$bench_tmp/modules" "$bench_tmp/quiz"
  address=$socket; endpoint="unix($socket)"; pool_size=0; loop=connect; port=9485
  [[ $mode == */tcp ]] && { address=$tcp; endpoint="tcp($tcp)"; port=9486; }
  [[ $mode == pool/* ]] && { pool_size=32; loop=keep; port=9487; }
  sample_copy "log.request.output = off" "log.info.output = off" "log.warn.output = off" \
    "db.pool.size = $pool_size" "db.spec = quiz:\${QUIZ_DB_PASSWORD}@$endpoint/$database"
  QUIZ_DB_PASSWORD=$password start_server "$port"
  [[ "$(curl -fs "http://127.0.0.1:$port/api/mahasiswa/$email/coin")" == 150 ]] || { echo "wrong answer" >&2; exit 1; }
  before=$(direct "$address" "$loop")
  server=$(wrk_rps -t2 -c"$connections" -d"${seconds}s" "http://127.0.0.1:$port/api/mahasiswa/$email/coin")
  after=$(direct "$address" "$loop")
  kill -INT "$server_pid"; wait "$server_pid" 2>/dev/null || true
  served[$mode]=$server
  echo "== $mode: server $server requests/s; Connector/C alone ($loop) $before / $after lookups/s"
  awk -v s="$server" -v a="$before" -v b="$after" 'BEGIN {printf "   ratio %.2f of the program without HTTP\n", s / ((a + b) / 2)}'
  if [[ $mode == pool/* ]]; then
    reset=$(direct "$address" reset)
    echo "   Connector/C alone, kept connection reset after every lookup: $reset lookups/s"
    awk -v s="$server" -v r="$reset" 'BEGIN {printf "   ratio %.2f of that loop\n", s / r}'
  fi
done
awk -v p="${served[pool/unix]}" -v c="${served[connect/unix]}" \
  'BEGIN {printf "pooled against per-action connections (unix): %.1fx\n", p / c}'
