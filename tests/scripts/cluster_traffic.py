#!/usr/bin/env python3
"""Mixed game traffic through HAProxy while one database node and one quiz-server crash and come
back; then checks that every acknowledged write is on every node.

Run by tests/scripts/cluster_test.sh on a cluster started by deploy/cluster/cluster.sh. Prints a
JSON document of figures on standard output; exits 1 when a check fails."""

import argparse
import http.client
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

HAPROXY = ("127.0.0.1", 9100)
MATERI = 1  # a material of the demo data, with questions of every level

# HAProxy's check settings (deploy/cluster/cluster.sh): a crash shows in the answers for at most
# one interval, two checks (the second after the fast interval) and one check time-out.
CHECK_INTER, CHECK_FASTINTER, CHECK_FALL, CHECK_TIMEOUT = 1.0, 0.25, 2, 1.0
DETECTION_BOUND = CHECK_INTER + (CHECK_FALL - 1) * CHECK_FASTINTER + CHECK_TIMEOUT

EXPECTED = {
    "question set": None,  # a JSON list
    "registration": "Data mahasiswa berhasil ditambahkan",
    "score": "Data leaderboard berhasil ditambahkan",
    "room update": "Data player baru berhasil ditambahkan",
}


def request(method, path, body=None, timeout=10):
    """One request on a new connection; (status, text), status 0 when the connection failed."""
    conn = http.client.HTTPConnection(*HAPROXY, timeout=timeout)
    try:
        headers = {"Content-Type": "application/json"} if body is not None else {}
        conn.request(method, path, body=None if body is None else json.dumps(body), headers=headers)
        response = conn.getresponse()
        return response.status, response.read().decode("utf-8", "replace")
    except (OSError, http.client.HTTPException) as e:
        return 0, f"{type(e).__name__}: {e}"
    finally:
        conn.close()


def succeeded(op, status, text):
    if status != 200:
        return False
    if EXPECTED[op] is None:
        return text.startswith("[") and text.strip() != "[]"
    return text == EXPECTED[op]


class Traffic:
    def __init__(self, run, workers):
        self.run = run
        self.workers = workers
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.log = []  # (start, end, op, ok, answer)
        self.emails = []  # acknowledged registrations
        self.scores = {}  # ID_player -> skor, acknowledged
        self.rooms = {}  # room ID -> acknowledged player lists, in order
        self.attempted_rooms = {}  # room ID -> every list sent
        self.counter = 0
        self.t0 = time.monotonic()

    def now(self):
        return time.monotonic() - self.t0

    def next_number(self):
        with self.lock:
            self.counter += 1
            return self.counter

    def create_rooms(self):
        ids = []
        for w in range(self.workers):
            code = f"CT{self.run % 100000}{w}"
            status, text = request("POST", "/api/room", {"Kode": code, "PlayerList": "0", "KeyPlayer": "0",
                                                         "IDMateri": MATERI})
            if text != "Data room berhasil ditambahkan":
                raise SystemExit(f"cannot create room {code}: {status} {text}")
            status, text = request("GET", "/api/room")
            ids.append(next(r["ID"] for r in json.loads(text) if r["Kode"] == code))
        for room in ids:
            self.rooms[room] = []
            self.attempted_rooms[room] = []
        return ids

    def one(self, op, room):
        number = self.next_number()
        if op == "question set":
            status, text = request("GET", f"/api/soal/acak/{MATERI}?limit=5")
        elif op == "registration":
            email = f"ct{self.run % 100000}-{number}@x"
            status, text = request("POST", "/api/mahasiswa", {"Email": email, "Nama": "Uji"})
            if succeeded(op, status, text):
                with self.lock:
                    self.emails.append(email)
        elif op == "score":
            player, skor = 10_000_000 + self.run % 100000 * 1000 + number, number
            status, text = request("POST", "/api/leaderboard", {"Skor": skor, "ID_materi": MATERI, "ID_player": player})
            if succeeded(op, status, text):
                with self.lock:
                    self.scores[player] = skor
        else:
            players = f"{room},{number}"
            with self.lock:
                self.attempted_rooms[room].append(players)
            status, text = request("PUT", f"/api/room/{room}/player", {"PlayerList": players})
            if succeeded(op, status, text):
                with self.lock:
                    self.rooms[room].append(players)
        return status, text

    def worker(self, room):
        ops = ["question set", "registration", "question set", "score", "room update", "question set"]
        i = 0
        while not self.stop.is_set():
            op = ops[i % len(ops)]
            i += 1
            start = self.now()
            status, text = self.one(op, room)
            ok = succeeded(op, status, text)
            with self.lock:
                self.log.append((start, self.now(), op, ok, "" if ok else f"{status} {text[:80]}"))
            time.sleep(0.01)


def cluster(script, *args):
    started = time.monotonic()
    subprocess.run(["bash", script, *args], check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - started


def wait_ready(port, limit=60):
    started = time.monotonic()
    while time.monotonic() - started < limit:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=2)
        try:
            conn.request("GET", "/readyz")
            if conn.getresponse().status == 200:
                return time.monotonic() - started
        except (OSError, http.client.HTTPException):
            pass
        finally:
            conn.close()
        time.sleep(0.05)
    raise SystemExit(f"the quiz-server on port {port} did not become ready")


def node_rows(password_file, node, sql):
    with tempfile.NamedTemporaryFile("w", delete=False) as extra:
        os.chmod(extra.name, 0o600)
        with open(password_file) as pw:
            extra.write(f"[client]\npassword={pw.read().strip()}\n")
    try:
        out = subprocess.run(["mariadb", f"--defaults-extra-file={extra.name}", "-h127.0.0.1", f"-P{3320 + node}",
                              "-uquiz", "quiz", "--batch", "--skip-column-names",
                              "-e", "SET SESSION wsrep_sync_wait = 1; " + sql],
                             check=True, capture_output=True, text=True).stdout
    finally:
        os.unlink(extra.name)
    return [line.split("\t") for line in out.splitlines()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cluster", required=True, help="deploy/cluster/cluster.sh")
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--workers", type=int, default=4)
    args = parser.parse_args()

    traffic = Traffic(run=int(time.time()), workers=args.workers)
    rooms = traffic.create_rooms()
    threads = [threading.Thread(target=traffic.worker, args=(room,)) for room in rooms]
    traffic.t0 = time.monotonic()
    for t in threads:
        t.start()

    events = {}
    try:
        time.sleep(8)
        events["node 2 killed"] = traffic.now()
        cluster(args.cluster, "node-kill", "2")
        time.sleep(8)
        events["node 2 restarted"] = traffic.now()
        node_rejoin = cluster(args.cluster, "node-start", "2")
        server_2_ready = node_rejoin + wait_ready(9102)
        time.sleep(6)
        events["quiz-server 1 killed"] = traffic.now()
        cluster(args.cluster, "app-kill", "1")
        time.sleep(4)
        events["quiz-server 1 restarted"] = traffic.now()
        server_restart = cluster(args.cluster, "app-start", "1")
        server_1_ready = server_restart + wait_ready(9101)
        time.sleep(8)
    finally:
        traffic.stop.set()
        for t in threads:
            t.join()

    failures = []
    # Failures belong to the crash before them; their window runs from the first failed answer to
    # the last one: how long clients saw failures.
    crashes = [(name, at) for name, at in events.items() if name.endswith("killed")]
    incidents = {name: [] for name, _ in crashes}
    stray = []
    for start, end, op, ok, answer in traffic.log:
        if ok:
            continue
        failures.append((start, op, answer))
        owner = next((name for name, at in reversed(crashes) if at <= start <= at + 10), None)
        (incidents[owner] if owner else stray).append((start, end))
    at = dict(crashes)
    windows = {name: (round(max(e for _, e in spans) - min(e for _, e in spans), 3) if spans else 0.0)
               for name, spans in incidents.items()}
    last_failure = {name: (round(max(e for _, e in spans) - at[name], 3) if spans else None)
                    for name, spans in incidents.items()}

    problems = []
    for name, window in windows.items():
        if window > DETECTION_BOUND:
            problems.append(f"{name}: failures for {window} s, over the {DETECTION_BOUND} s a check takes")
    if stray:
        problems.append(f"{len(stray)} failures away from any fault")

    # Every acknowledged write is on every node.
    missing = {}
    for node in (1, 2, 3):
        lost = []
        emails = {r[0] for r in node_rows(args.password_file, node,
                                          f"SELECT email FROM mahasiswa WHERE email LIKE 'ct{traffic.run % 100000}-%'")}
        lost += [e for e in traffic.emails if e not in emails]
        scores = {int(p): int(s) for p, s in node_rows(
            args.password_file, node,
            f"SELECT ID_player, skor FROM leaderboard WHERE ID_materi = {MATERI} AND ID_player >= 10000000")}
        lost += [f"score of {p}" for p, s in traffic.scores.items() if scores.get(p) != s]
        lists = dict(node_rows(args.password_file, node,
                               "SELECT ID, player FROM room WHERE ID IN (" + ",".join(map(str, rooms)) + ")"))
        for room in rooms:
            acked = traffic.rooms[room]
            sent = traffic.attempted_rooms[room]
            # The last acknowledged list, or one sent after it whose answer was a failure.
            allowed = sent[sent.index(acked[-1]):] if acked else sent + ["0"]
            if lists.get(str(room)) not in allowed:
                lost.append(f"room {room} holds {lists.get(str(room))!r}, expected one of {allowed[:3]}")
        if lost:
            missing[node] = lost[:5] + ([f"... {len(lost)} in all"] if len(lost) > 5 else [])
    if missing:
        problems.append(f"acknowledged writes missing: {missing}")

    by_op = {}
    for _, _, op, ok, _ in traffic.log:
        entry = by_op.setdefault(op, [0, 0])
        entry[0] += 1
        entry[1] += 0 if ok else 1
    duration = max((e for _, e, _, _, _ in traffic.log), default=0)
    figures = {
        "workers": args.workers,
        "duration_s": round(duration, 1),
        "requests": len(traffic.log),
        "requests_per_s": round(len(traffic.log) / duration, 1) if duration else 0,
        "failures": len(failures),
        "by_op": {op: {"requests": n, "failures": f} for op, (n, f) in by_op.items()},
        "acknowledged_writes": {"registrations": len(traffic.emails), "scores": len(traffic.scores),
                                "room_updates": sum(len(v) for v in traffic.rooms.values())},
        "events_s": {k: round(v, 2) for k, v in events.items()},
        "failure_window_s": windows,
        "crash_to_last_failed_answer_s": last_failure,
        "failures_by_crash": {name: len(spans) for name, spans in incidents.items()},
        "detection_bound_s": DETECTION_BOUND,
        "node_rejoin_s": round(node_rejoin, 2),
        "server_2_ready_after_node_start_s": round(server_2_ready, 2),
        "server_1_ready_after_start_s": round(server_1_ready, 2),
        "failed_answers": sorted({a for _, _, a in failures})[:8],
        "problems": problems,
    }
    json.dump(figures, sys.stdout, indent=2)
    print()
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
