#!/usr/bin/env bash
# Builds the Release quiz-server in build-release/ (no tests), after installing what is missing.
# Used by run.sh, package.sh, the benchmarks and the cluster script; prints the build's progress.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DQUIZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" -j"$(nproc)" --target quiz-server
