#!/usr/bin/env bash
# Writing 1,000 questions as compact JSON: the framework's writer against nlohmann::json.
# Configures a Release build in build-bench/, builds the benchmark and runs it.
# Usage: bench/json_write.sh [extra benchmark flags]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DQUIZ_BUILD_BENCH=ON -DQUIZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target json_write_bench >/dev/null
"$root/build-bench/bench/json_write_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
