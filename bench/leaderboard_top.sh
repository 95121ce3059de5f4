#!/usr/bin/env bash
# The leaderboard's top ten over 10,000 entries, with the sample schema's indexes and again
# without the (ID_materi, skor) key: for each statement the plan with the rows actually read
# (ANALYZE), the statement's own time on one connection (500 runs through the mariadb client, no
# HTTP), and the requests per second of GET /api/leaderboard/<materi> through the server under wrk
# (one joined query per request, ten entries with their students as JSON). The data is a
# database of its own on the private test instance: 10,000 students; materials 1 to 9 with 1,000
# entries each, scores spread over 1,000 to 100,999; material 10 with 1,000 entries scoring 1 to
# 1,000, below every other material.
# Usage: bench/leaderboard_top.sh [connections] [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
connections=${1:-16}
seconds=${2:-10}
database=quiz_test_bench_lb

build_release
bench_database "$database"
sql "$database" >/dev/null <<'SQL'
INSERT INTO mahasiswa (ID, email, nama, coin, powerups)
  SELECT seq, CONCAT('p', seq, '@kampus.ac.id'), CONCAT('Pemain ', seq), seq, seq % 9 FROM seq_1_to_10000;
INSERT INTO leaderboard (skor, ID_materi, ID_player)
  SELECT 1000 + (seq * 7919) % 100000, 1 + (seq - 1) DIV 1000, 1 + (seq - 1) % 1000 FROM seq_1_to_9000;
INSERT INTO leaderboard (skor, ID_materi, ID_player) SELECT seq, 10, seq FROM seq_1_to_1000;
ANALYZE TABLE leaderboard, mahasiswa;
SQL
echo "== $(sql -N "$database" -e 'SELECT COUNT(*) FROM leaderboard') entries; wrk: $connections connections, $seconds s each"

sample_copy "log.request.output = off" "log.info.output = off" "log.warn.output = off" \
  "db.spec = quiz:\${QUIZ_DB_PASSWORD}@unix($socket)/$database"
QUIZ_DB_PASSWORD=$password start_server 9483
[[ $(curl -fs http://127.0.0.1:9483/api/leaderboard/10 | grep -o '"Skor":' | wc -l) == 10 ]] \
  || { echo "the top ten of material 10 does not hold ten entries" >&2; exit 1; }
wrk -t2 -c"$connections" -d2s http://127.0.0.1:9483/api/leaderboard/0 >/dev/null  # warm-up

top="SELECT leaderboard.*, mahasiswa.* FROM \`leaderboard\` LEFT JOIN mahasiswa on mahasiswa.ID=leaderboard.ID_player"
statement() {
  if (($1 <= 0)); then echo "$top ORDER BY skor DESC LIMIT 10"; else echo "$top WHERE ID_materi=$1 ORDER BY skor DESC LIMIT 10"; fi
}
# The leaderboard table's line of the plan: access type, key, rows read, extra.
plan() {
  sql -N "$database" -e "ANALYZE $(statement "$1")" |
    awk -F'\t' '$3 == "leaderboard" {printf "%s on %s, %s rows read%s", $4, $6, $10, ($13 == "" ? "" : ", " $13)}'
}
# Milliseconds per statement over 500 runs on one connection.
statement_ms() {
  local sql_text start end
  sql_text=$(statement "$1")
  start=$(date +%s%N)
  for _ in $(seq 500); do echo "$sql_text;"; done | sql "$database" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN {printf "%.3f", ns / 500 / 1e6}'
}

run() {
  echo "-- $1"
  printf '%-22s | %-64s | %9s | %s\n' "request" "plan (leaderboard table)" "ms/stmt" "requests/s"
  for materi in 0 1 10; do
    printf '%-22s | %-64s | %9s | %s\n' "/api/leaderboard/$materi" "$(plan "$materi")" "$(statement_ms "$materi")" \
      "$(wrk_rps -t2 -c"$connections" -d"${seconds}s" "http://127.0.0.1:9483/api/leaderboard/$materi")"
  done
}
run "sample schema"
sql "$database" -e "ALTER TABLE leaderboard DROP KEY idx_leaderboard_materi_skor"
run "without idx_leaderboard_materi_skor"
