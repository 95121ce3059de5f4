#!/usr/bin/env bash
# A question set through the server (GET /api/soal/acak/<materi>?limit=10: two level counts, the
# set of 24 questions and one choices query per question, on two connections) under wrk, side by
# side with a plain Connector/C program doing the same statements per iteration with no HTTP, at
# the same concurrency. The data is a database of its own on the private test instance: one
# material with 10 questions at each level, 4 choices per question.
# Usage: bench/soal_set.sh [connections] [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
connections=${1:-16}
seconds=${2:-10}
materi=900
database=quiz_test_bench

build_release
bench_database "$database"
g++ -O2 -std=c++20 $(pkg-config --cflags libmariadb) "$root/bench/soal_set_direct.cpp" -o "$bench_tmp/soal_set_direct" \
  $(pkg-config --libs libmariadb) -pthread

# The bench data: 30 questions of material 900 with their choices.
{
  for level in 1 2 3; do
    for i in $(seq 10); do
      echo "INSERT INTO soal (soal, ID_materi, kesulitan, ID_jenis_soal, images) VALUES ('Soal $level-$i', $materi, $level, 1, '');"
      echo "INSERT INTO pilihan_jawaban (ID_soal, pilihan, isTrue) VALUES (LAST_INSERT_ID(), 'Benar', 1),"
      echo "  (LAST_INSERT_ID(), 'Salah satu', 0), (LAST_INSERT_ID(), 'Salah dua', 0), (LAST_INSERT_ID(), 'Salah tiga', 0);"
    done
  done
} | sql "$database"

direct() { "$bench_tmp/soal_set_direct" "$socket" quiz "$password" "$database" "$materi" "$connections" "$seconds" "$@" | awk '{print $9}'; }

# Both modes: a new connection per action against the loop that connects per iteration, and the
# pool against the loop that keeps its connections.
for mode in connect pool; do
  rm -rf "$bench_tmp/framework" "$bench_tmp/modules" "$bench_tmp/quiz"
  pool_size=0; keep=""; port=9482
  [[ $mode == pool ]] && { pool_size=32; keep=keep; port=9484; }
  sample_copy "log.request.output = off" "log.info.output = off" "log.warn.output = off" \
    "db.pool.size = $pool_size" "db.spec = quiz:\${QUIZ_DB_PASSWORD}@unix($socket)/$database"
  QUIZ_DB_PASSWORD=$password start_server "$port"
  set_size=$(curl -fs "http://127.0.0.1:$port/api/soal/acak/$materi?limit=10" | grep -o '"Soal":' | wc -l)
  echo "== $mode: $connections connections, $seconds s each; the set holds $set_size questions"
  direct_before=$(direct $keep)
  server=$(wrk_rps -t2 -c"$connections" -d"${seconds}s" "http://127.0.0.1:$port/api/soal/acak/$materi?limit=10")
  direct_after=$(direct $keep)
  kill -INT "$server_pid"; wait "$server_pid" 2>/dev/null || true
  echo "Connector/C alone:    $direct_before sets/s (before), $direct_after sets/s (after)"
  echo "server (HTTP + JSON): $server requests/s"
  awk -v s="$server" -v a="$direct_before" -v b="$direct_after" \
    'BEGIN {d = (a + b) / 2; printf "ratio: %.2f of the program without HTTP (mean of its two runs)\n", s / d}'
done
