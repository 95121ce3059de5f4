#!/usr/bin/env bash
# The three-node cluster of deploy/cluster/cluster.sh under mixed game traffic through HAProxy,
# while database node 2 and quiz-server 1 crash (SIGKILL) and come back: every acknowledged
# write must be on every node afterwards, and no fault may show in the answers for longer than
# HAProxy's health check takes to notice it. Writes the figures of the run into the section
# "Cluster fail-over" of bench/README.md. Runs its own cluster in .local/cluster-test/ and
# removes it at the end; refuses to run while anything listens on the cluster's ports.
#
# Takes about three minutes on 2 cores. QUIZ_SERVER_BINARY picks the quiz-server (default: the
# Release build, made when missing).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cluster="$root/deploy/cluster/cluster.sh"

command -v haproxy >/dev/null && [[ -f /usr/lib/galera/libgalera_smm.so ]] \
  || { echo "haproxy or galera-4 missing (scripts/setup.sh installs them)"; exit 77; }
if ss -ltnH | awk '{print $4}' | grep -Eq '^127\.0\.0\.1:(9100|9101|9102|9103|3321|3322|3323|4561|4562|4563)$'; then
  echo "a port of the cluster is in use (deploy/cluster/cluster.sh status); stop that cluster first" >&2
  exit 1
fi
export QUIZ_CLUSTER_DIR="$root/.local/cluster-test"
trap 'bash "$cluster" destroy' EXIT
bash "$cluster" destroy 2>/dev/null
bash "$cluster" start

figures=$(mktemp)
status=0
python3 "$root/tests/scripts/cluster_traffic.py" --cluster "$cluster" \
  --password-file "$root/.local/secrets/cluster-test-db-password" >"$figures" || status=$?
cat "$figures"

# The figures go into their section of bench/README.md, replacing those of the last run.
python3 "$root/tests/scripts/cluster_figures.py" "$figures" "$root/bench/README.md" "$status"
rm -f "$figures"
if ((status == 0)); then echo "cluster test: passed"; else echo "cluster test: FAILED" >&2; fi
exit "$status"
