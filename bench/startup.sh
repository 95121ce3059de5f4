#!/usr/bin/env bash
# Time from process start to the first answered request (GET / of the sample deployment),
# database excluded: the landing page touches no database. Prints each run and the median.
# Usage: bench/startup.sh [runs]   (builds the Release binary in build-release/ first)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-20}
bash "$root/scripts/build-release.sh" >/dev/null
port=9471
times=()
for ((i = 1; i <= runs; i++)); do
  start=$(date +%s%N)
  "$root/build-release/quiz-server" -srcPath "$root/deploy" -importPath quiz -port "$port" >/dev/null 2>&1 &
  pid=$!
  until curl -fs -o /dev/null "http://127.0.0.1:$port/"; do sleep 0.001; done
  end=$(date +%s%N)
  kill -INT "$pid"; wait "$pid" || true
  ms=$(( (end - start) / 1000 ))
  times+=("$ms")
  printf 'run %2d: %6.1f ms\n' "$i" "$(echo "$ms / 1000" | bc -l)"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
printf 'median: %.1f ms over %d runs\n' "$(echo "$median / 1000" | bc -l)" "$runs"
