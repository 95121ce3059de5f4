# Shared by the benchmark scripts: a Release build and a throwaway copy of the sample deployment.
# shellcheck shell=bash
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_tmp=$(mktemp -d)
cleanup_pids=()
cleanup() {
  for pid in "${cleanup_pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$bench_tmp"
}
trap cleanup EXIT

build_release() {
  bash "$root/scripts/setup.sh"
  cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DQUIZ_BUILD_TESTS=OFF >/dev/null
  cmake --build "$root/build-release" -j"$(nproc)" --target quiz-server >/dev/null
}

# Copies deploy/ to the temp dir; extra "key = value" lines replace those keys in app.conf.
sample_copy() {
  cp -r "$root/deploy/framework" "$root/deploy/modules" "$root/deploy/quiz" "$bench_tmp/"
  local conf="$bench_tmp/quiz/conf/app.conf" line key
  for line in "$@"; do
    key=${line%% =*}
    sed -i "/^[[:space:]]*${key//./\\.}[[:space:]]*[=:]/d" "$conf"
    sed -i "1i $line" "$conf"
  done
}

# Starts quiz-server on the copy and waits until it answers.
start_server() {
  local port=$1
  shift
  "$root/build-release/quiz-server" -srcPath "$bench_tmp" -importPath quiz -port "$port" "$@" >"$bench_tmp/server.log" 2>&1 &
  server_pid=$!
  cleanup_pids+=("$server_pid")
  for _ in $(seq 100); do curl -fs -o /dev/null "http://127.0.0.1:$port/" && return 0; sleep 0.05; done
  echo "quiz-server did not start:" >&2
  cat "$bench_tmp/server.log" >&2
  return 1
}

# Runs wrk and prints its requests per second.
wrk_rps() {
  wrk "$@" | awk '/Requests\/sec/ {print $2}'
}
