#!/usr/bin/env bash
# GET / (the landing page, rendered from its template on every request) under wrk, side by side
# in the same run with nginx serving the same bytes as a static file, with the same connections
# and duration. Then 1,000 concurrent keep-alive connections against the server: errors and the
# server's resident memory.
# Usage: bench/landing.sh [connections] [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
connections=${1:-64}
seconds=${2:-10}
ulimit -n 65536 2>/dev/null || true

if ! command -v nginx >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get install -y -qq nginx-light >/dev/null
fi
build_release
sample_copy "log.request.output = off" "log.info.output = off"
start_server 9482

mkdir -p "$bench_tmp/www" "$bench_tmp/nginx"
curl -fs -o "$bench_tmp/www/index.html" http://127.0.0.1:9482/
cat >"$bench_tmp/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $bench_tmp/nginx/nginx.pid;
error_log $bench_tmp/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  keepalive_requests 1000000;
  client_body_temp_path $bench_tmp/nginx;
  proxy_temp_path $bench_tmp/nginx;
  fastcgi_temp_path $bench_tmp/nginx;
  uwsgi_temp_path $bench_tmp/nginx;
  scgi_temp_path $bench_tmp/nginx;
  server {
    listen 127.0.0.1:9483;
    root $bench_tmp/www;
    location = / { try_files /index.html =404; default_type "text/html; charset=utf-8"; }
  }
}
CONF
nginx -c "$bench_tmp/nginx/nginx.conf" -p "$bench_tmp/nginx"
trap 'nginx -c "$bench_tmp/nginx/nginx.conf" -p "$bench_tmp/nginx" -s stop 2>/dev/null || true; cleanup' EXIT
sleep 0.3

echo "== GET /: $connections connections, ${seconds}s, 2 wrk threads, $(nproc) cores"
ours=$(wrk_rps -t2 -c"$connections" -d"${seconds}s" http://127.0.0.1:9482/)
theirs=$(wrk_rps -t2 -c"$connections" -d"${seconds}s" http://127.0.0.1:9483/)
echo "quiz-server: $ours requests/s"
echo "nginx:       $theirs requests/s"
awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "ratio: %.2f of nginx\n", a / b}'

echo "== 1000 keep-alive connections, ${seconds}s"
wrk -t2 -c1000 -d"${seconds}s" http://127.0.0.1:9482/ >"$bench_tmp/wrk1000.txt" &
wrk_pid=$!
peak=0
while kill -0 "$wrk_pid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$server_pid/status")
  [ "$rss" -gt "$peak" ] && peak=$rss
  sleep 0.2
done
grep -E "Requests/sec|Socket errors|Non-2xx" "$bench_tmp/wrk1000.txt" || echo "no socket errors, no non-2xx answers"
echo "server peak resident memory: $((peak / 1024)) MiB"
