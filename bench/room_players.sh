#!/usr/bin/env bash
# Room.InsertPlayer under concurrent writers: wrk with 64 connections replaces the player lists of
# 50 rooms in turn (PUT /api/room/<id>/player, bench/room_players.lua), then every stored room is
# checked: still there, its code, key player and material untouched, and its list one that was
# sent whole ("<room>:<n>,<n+1>,<n+2>"). The rooms live in a database of their own on the private
# test instance.
# Usage: bench/room_players.sh [connections] [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
connections=${1:-64}
seconds=${2:-10}
database=quiz_test_bench_room

build_release
bench_database "$database"
sql "$database" -e "INSERT INTO room (ID, kode, player, keyPlayer, ID_materi)
  SELECT seq, CONCAT('R', seq), CONCAT(seq, ':0,1,2'), CONCAT('K', seq), seq % 7 FROM seq_1_to_50"

sample_copy "log.request.output = off" "log.info.output = off" "log.warn.output = off" \
  "db.spec = quiz:\${QUIZ_DB_PASSWORD}@unix($socket)/$database"
QUIZ_DB_PASSWORD=$password start_server 9484

echo "== 50 rooms, $connections connections, $seconds s"
out=$(wrk -t2 -c"$connections" -d"${seconds}s" -s "$root/bench/room_players.lua" http://127.0.0.1:9484)
echo "requests/s: $(awk '/Requests\/sec/ {print $2}' <<<"$out")"
grep -E "answers other than success|Non-2xx|Socket errors" <<<"$out" || true

# Every room whole: its own fields as made, its list one that was sent in one piece.
broken=$(sql -N "$database" -e "
  SELECT COUNT(*) FROM room
  WHERE kode <> CONCAT('R', ID) OR keyPlayer <> CONCAT('K', ID) OR ID_materi <> ID % 7
     OR player NOT REGEXP CONCAT('^', ID, ':[0-9]+,[0-9]+,[0-9]+\$')
     OR SUBSTRING_INDEX(SUBSTRING_INDEX(player, ',', 2), ',', -1) + 0
        <> SUBSTRING_INDEX(SUBSTRING_INDEX(player, ':', -1), ',', 1) + 1
     OR SUBSTRING_INDEX(player, ',', -1) + 0 <> SUBSTRING_INDEX(SUBSTRING_INDEX(player, ':', -1), ',', 1) + 2")
rooms=$(sql -N "$database" -e "SELECT COUNT(*) FROM room")
changed=$(sql -N "$database" -e "SELECT COUNT(*) FROM room WHERE player NOT LIKE '%:0,1,2'")
echo "rooms afterwards: $rooms of 50; lists changed: $changed; rooms not intact: $broken"
[[ "$rooms" == 50 && "$broken" == 0 ]]
