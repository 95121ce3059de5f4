#!/usr/bin/env bash
# Runs each fuzz target in turn, single process, for the given number of seconds (default 600),
# starting from the committed seed corpus in fuzz/corpus/<target>/ and growing a working corpus in
# fuzz/build/corpus/<target>/. Prints the executions, the corpus size and the outcome per target.
# A crashing input is written to fuzz/build/crashes/<target>/; the run then stops.
# Usage: fuzz/run.sh [seconds] [target...]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
seconds=${1:-600}
shift || true
mkdir -p "$here/build"
"$here/build.sh" "$@" >"$here/build/build.log" 2>&1 || { tail -40 "$here/build/build.log"; echo "build failed"; exit 1; }
grep '^compiler:' "$here/build/build.log"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$here"/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

dict_for() {
  case "$1" in
    urlencoded_fuzz) echo "$here/dict/urlencoded.dict" ;;
    multipart_fuzz) echo "$here/dict/multipart.dict" ;;
    json_fuzz | record_decode_fuzz) echo "$here/dict/json.dict" ;;
    statement_fuzz) echo "$here/dict/statement.dict" ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
summary=()
for t in "${targets[@]}"; do
  work="$here/build/corpus/$t"
  crashes="$here/build/crashes/$t"
  log="$here/build/$t.log"
  mkdir -p "$work" "$crashes"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1
        -artifact_prefix="$crashes/")
  dict=$(dict_for "$t")
  [ -n "$dict" ] && args+=(-dict="$dict")
  echo "== $t: ${seconds}s (log: $log)"
  "$here/build/$t" "${args[@]}" "$work" "$here/corpus/$t" >"$log" 2>&1
  rc=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ -z "$execs" ]; then
    execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  fi
  # The corpus libFuzzer ended with (units/bytes), and the files kept in the working directory.
  corp=$(grep -oE 'DONE .* corp: [0-9]+/[0-9]+[a-zA-Z]*' "$log" | grep -oE '[0-9]+/[0-9]+[a-zA-Z]*$' | tail -1)
  size=$(find "$work" -type f | wc -l)
  if [ $rc -eq 0 ]; then
    outcome="no findings"
  else
    outcome="FINDING (exit $rc): $(ls -1 "$crashes" | head -3 | tr '\n' ' ')"
    status=1
  fi
  line="$t: ${seconds}s, ${execs:-?} executions, corpus ${corp:-?} (units/bytes; $size files kept), $outcome"
  echo "$line"
  summary+=("$line")
  [ $rc -ne 0 ] && { tail -60 "$log"; break; }
done
echo "== summary ($(date -u +%Y-%m-%dT%H:%MZ))"
printf '%s\n' "${summary[@]}"
exit $status
