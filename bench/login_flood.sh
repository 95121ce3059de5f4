#!/usr/bin/env bash
# The administrator login under a flood of wrong passwords, and what the game sees meanwhile.
# 1. The cost of one password hash at the server's settings (bench/password_time.cpp, built
#    against app/auth/password.cpp with libsodium).
# 2. GET /api/jenis-soal under wrk alone, then alongside 64 connections that POST /login with a
#    wrong password: once all from one address (the throttle answers 429 after five failures),
#    once each request from a new address and user name (app.behind.proxy with a random
#    X-Forwarded-For: every check that gets a turn computes a hash). The game's p99 latency is
#    compared across the three runs.
# Usage: bench/login_flood.sh [game connections] [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
connections=${1:-16}
seconds=${2:-10}
database=quiz_test_bench_login

build_release
g++ -O2 -std=c++20 -I"$root" "$root/bench/password_time.cpp" "$root/app/auth/password.cpp" "$root/app/metrics.cpp" \
  $(pkg-config --cflags --libs libsodium) -lprometheus-cpp-core -pthread -o "$bench_tmp/password_time"
echo "== one password hash"
"$bench_tmp/password_time" 20

bench_database "$database"
sql "$database" -e "INSERT INTO admin VALUES ('admin', 'rahasia-bench-1');
  INSERT INTO jenis_soal VALUES (1, 'Pilihan Ganda'), (2, 'Isian Singkat'), (3, 'Benar/Salah')"

sample_copy "log.request.output = off" "log.info.output = off" "log.warn.output = off" "app.behind.proxy = true" \
  "db.spec = quiz:\${QUIZ_DB_PASSWORD}@unix($socket)/$database"
QUIZ_DB_PASSWORD=$password start_server 9483
# The first accepted login stores the plain password as its hash, so the flood meets a hash.
curl -fs -o /dev/null -d username=admin -d password=rahasia-bench-1 http://127.0.0.1:9483/login

cat >"$bench_tmp/one_address.lua" <<'LUA'
wrk.method = "POST"
wrk.body = "username=admin&password=salah"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.headers["X-Forwarded-For"] = "192.0.2.1"
LUA
cat >"$bench_tmp/many_addresses.lua" <<'LUA'
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
request = function()
  wrk.headers["X-Forwarded-For"] = string.format("10.%d.%d.%d", math.random(0, 255), math.random(0, 255), math.random(1, 254))
  return wrk.format("POST", "/login", nil, "username=u" .. math.random(1, 100000000) .. "&password=salah")
end
LUA

p99() { awk '/^ +99%/ {print $2}'; }
game() { wrk -t1 -c"$connections" -d"${seconds}s" --latency http://127.0.0.1:9483/api/jenis-soal; }

echo "== game alone: GET /api/jenis-soal, $connections connections, $seconds s"
alone=$(game)
echo "$alone" | grep -E "Requests/sec|^ +(50|99)%"

for flood in one_address many_addresses; do
  echo "== game alongside a login flood ($flood, 64 connections)"
  wrk -t1 -c64 -d"$((seconds + 2))s" -s "$bench_tmp/$flood.lua" http://127.0.0.1:9483/login >"$bench_tmp/$flood.out" &
  flood_pid=$!
  sleep 1
  game | grep -E "Requests/sec|^ +(50|99)%"
  wait "$flood_pid"
  grep -E "Requests/sec|Non-2xx" "$bench_tmp/$flood.out" | sed 's/^/  flood: /'
done
