#!/usr/bin/env python3
"""Writes the figures of tests/scripts/cluster_traffic.py into the section "Cluster fail-over" of
bench/README.md, replacing those of the last run.

Usage: cluster_figures.py FIGURES.json README.md STATUS"""
import datetime
import json
import re
import sys

f = json.load(open(sys.argv[1]))
readme_path, status = sys.argv[2], int(sys.argv[3])
ops = ", ".join(f"{op} {v['requests']} ({v['failures']} failed)" for op, v in f["by_op"].items())


def crash_line(name, window):
    count = f["failures_by_crash"][name]
    if not count:
        return f"{name}: none"
    return (f"{name}: {count}, over {window} s (the last answered "
            f"{f['crash_to_last_failed_answer_s'][name]} s after the crash)")


windows = "; ".join(crash_line(name, w) for name, w in f["failure_window_s"].items())
section = f"""## Cluster fail-over

`tests/scripts/cluster_test.sh` starts the loopback cluster of `deploy/cluster/cluster.sh` (three
Galera nodes, one quiz-server on each, HAProxy in front checking `/readyz` every second) and
drives mixed game traffic through HAProxy from {f['workers']} client threads (question
sets, student registrations, score submissions, room player lists; one request at a time each,
10 ms apart). After 8 s it kills database node 2 (SIGKILL), starts it again 8 s later (it rejoins
by incremental state transfer), kills quiz-server 1 six seconds after node 2 is back and starts
it again 4 s later. A failure is any answer other than the action's success (the game answers
database failures with status 200 and a text). Afterwards every acknowledged write is looked up
on every node.

Run of {datetime.date.today().isoformat()} ({'passed' if status == 0 else 'FAILED'}), shared 2-core VM:

| figure | value |
| --- | --- |
| requests in {f['duration_s']} s | {f['requests']} ({f['requests_per_s']}/s) |
| by kind | {ops} |
| failed answers | {f['failures']} |
| failed answers by crash, first to last | {windows}; bound: {f['detection_bound_s']} s, what HAProxy's check takes to notice |
| node 2 restart until synced | {f['node_rejoin_s']} s |
| quiz-server 2 ready again after the node's start | {f['server_2_ready_after_node_start_s']} s |
| quiz-server 1 ready after its start | {f['server_1_ready_after_start_s']} s |
| acknowledged writes, all found on all 3 nodes | {f['acknowledged_writes']['registrations']} registrations, {f['acknowledged_writes']['scores']} scores, {f['acknowledged_writes']['room_updates']} room updates |

Failed answers seen: {', '.join('`' + ' '.join(a.split())[:60] + '`' for a in f['failed_answers']) or 'none'}.
A request already sent to a server that crashes is not sent again (HAProxy retries only refused
connections, so that no write is applied twice): it fails as a 502, or with the action's failure
text when the database node went away under it. A crash's time is taken as its kill command
starts; the command returns once the process is gone, and HAProxy's next checks (every second)
take the pair out of rotation.
"""
if f["problems"]:
    section += "\nProblems: " + "; ".join(f["problems"]) + "\n"
readme = open(readme_path).read()
pattern = re.compile(r"## Cluster fail-over\n.*?(?=\n## |\Z)", re.S)
if pattern.search(readme):
    readme = pattern.sub(section.rstrip("\n") + "\n", readme)
else:
    readme = readme.rstrip("\n") + "\n\n" + section
open(readme_path, "w").write(readme)
