#!/usr/bin/env bash
# Where the server's instructions go per request: runs quiz-server (Release) under callgrind with
# collection switched on only while bench/drive.py sends an exact number of requests, then prints
# the instructions per request and the functions that cost most (exclusive and inclusive).
# Callgrind counts instructions, so the figures repeat from run to run whatever else the machine
# is doing; they leave out the kernel and the database server.
#   landing       GET / (the landing page, no database)
#   coin-connect  GET /api/mahasiswa/<email>/coin, every action connecting (db.pool.size = 0)
#   coin-pool     the same with db.pool.size = 32
# Usage: bench/profile.sh landing|coin-connect|coin-pool [requests] [connections] [top]
# The callgrind file stays in $QUIZ_PROFILE_OUT (default /tmp/quiz-profile) for callgrind_annotate.
# QUIZ_PROFILE_BINARY profiles another build of quiz-server (an older one, to compare) instead of
# building build-release/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
mode=${1:?landing, coin-connect or coin-pool}
requests=${2:-2000}
connections=${3:-4}
top=${4:-25}
out=${QUIZ_PROFILE_OUT:-/tmp/quiz-profile}
database=quiz_test_bench_profile
email=andi@kampus.ac.id
port=9495

command -v valgrind >/dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 1; }
binary=${QUIZ_PROFILE_BINARY:-}
[[ -n $binary ]] || { build_release; binary=$root/build-release/quiz-server; }
settings=("log.request.output = off" "log.info.output = off" "log.warn.output = off")
path=/
if [[ $mode == coin-* ]]; then
  bench_database "$database"
  sql "$database" -e "INSERT INTO mahasiswa (email, nama, coin) VALUES ('$email', 'Andi', 150)"
  pool=0
  [[ $mode == coin-pool ]] && pool=32
  settings+=("db.pool.size = $pool" "db.spec = quiz:\${QUIZ_DB_PASSWORD}@unix($socket)/$database")
  export QUIZ_DB_PASSWORD=$password
  path=/api/mahasiswa/$email/coin
fi
sample_copy "${settings[@]}"

mkdir -p "$out"
file="$out/callgrind.$mode"
rm -f "$file"*
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$file" \
  "$binary" -srcPath "$bench_tmp" -importPath quiz -port "$port" >"$bench_tmp/server.log" 2>&1 &
server_pid=$!
cleanup_pids+=("$server_pid")
for _ in $(seq 600); do curl -fs -o /dev/null "http://127.0.0.1:$port$path" && break; sleep 0.1; done
url="http://127.0.0.1:$port$path"
python3 "$root/bench/drive.py" "$url" 200 "$connections"  # warm up: templates, pool, allocator
callgrind_control -i on "$server_pid" >/dev/null
python3 "$root/bench/drive.py" "$url" "$requests" "$connections"
callgrind_control -i off "$server_pid" >/dev/null
kill -INT "$server_pid"; wait "$server_pid" 2>/dev/null || true

total=$(callgrind_annotate "$file" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
echo "== $mode: $requests requests over $connections connections"
awk -v t="$total" -v n="$requests" 'BEGIN {printf "instructions per request: %d (total %d)\n", t / n, t}'
echo "== exclusive"
callgrind_annotate --threshold=100 "$file" | sed -n '/file:function/,$p' | sed -n "2,$((top + 1))p" | python3 "$root/bench/short_names.py"
echo "== inclusive"
callgrind_annotate --inclusive=yes --threshold=100 "$file" | sed -n '/file:function/,$p' | sed -n "2,$((top + 1))p" | python3 "$root/bench/short_names.py"
