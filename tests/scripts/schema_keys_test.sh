#!/usr/bin/env bash
# A database made before the later keys existed gets them at the next start of the private
# server; rows that already break a unique key are kept and the start says so in one line.
# Runs against the running test instance (scripts/test.sh starts it); skipped without it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[[ -n "${QUIZ_TEST_DB_SOCKET:-}" ]] || { echo "no test database (run through scripts/test.sh)"; exit 77; }

sql() { bash "$root/scripts/db.sh" client test --batch --skip-column-names -e "$1"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() {
  sql "DELETE FROM mahasiswa WHERE email LIKE 'keys-test-%'; DELETE FROM leaderboard WHERE ID_materi = 424242;
       DELETE FROM admin WHERE username = 'keys-test-admin'" || true
}
trap cleanup EXIT
cleanup

# The old form of the tables: without the later keys, and rows that break the unique ones.
sql "ALTER TABLE mahasiswa DROP KEY IF EXISTS uq_mahasiswa_email;
     ALTER TABLE leaderboard DROP KEY IF EXISTS uq_leaderboard_materi_player;
     ALTER TABLE leaderboard DROP KEY IF EXISTS idx_leaderboard_materi_skor;
     ALTER TABLE admin DROP PRIMARY KEY;
     INSERT INTO admin (username, password) VALUES ('keys-test-admin', 'a'), ('keys-test-admin', 'b');
     INSERT INTO mahasiswa (email, nama) VALUES ('keys-test-a', 'Satu'), ('keys-test-a', 'Dua');
     INSERT INTO leaderboard (skor, ID_materi, ID_player) VALUES (5, 424242, 1), (9, 424242, 2)"

start_log=$(bash "$root/scripts/db.sh" start test 2>&1)
warnings=$(grep -c "unique key" <<<"$start_log" || true)
[[ "$warnings" == 1 ]] || fail "expected one line about the unique keys, got $warnings: $start_log"
grep -q "table mahasiswa of quiz_test keeps rows that share a value of unique key uq_mahasiswa_email" <<<"$start_log" \
  || fail "the line does not name the table and the key: $start_log"
grep -q "table admin of quiz_test keeps rows that share a value of primary key (username)" <<<"$start_log" \
  || fail "no line about the admin table's primary key: $start_log"
[[ $(sql "SELECT COUNT(*) FROM mahasiswa WHERE email = 'keys-test-a'") == 2 ]] || fail "rows were lost"
[[ $(sql "SHOW INDEX FROM leaderboard WHERE Key_name = 'uq_leaderboard_materi_player'" | wc -l) -ge 1 ]] \
  || fail "the leaderboard key, which no row breaks, was not added"
[[ $(sql "SHOW INDEX FROM leaderboard WHERE Key_name = 'idx_leaderboard_materi_skor'" | wc -l) == 2 ]] \
  || fail "the leaderboard's plain key on (ID_materi, skor) was not added"

# Once the duplicates are gone the next start adds the key and says nothing about it.
sql "DELETE FROM mahasiswa WHERE email = 'keys-test-a' AND nama = 'Dua'; DELETE FROM admin WHERE password = 'b'"
start_log=$(bash "$root/scripts/db.sh" start test 2>&1)
! grep -q "unique key\|primary key" <<<"$start_log" || fail "unexpected line: $start_log"
[[ $(sql "SHOW INDEX FROM admin WHERE Key_name = 'PRIMARY'" | wc -l) == 1 ]] || fail "admin's primary key not added"
[[ $(sql "SHOW INDEX FROM mahasiswa WHERE Key_name = 'uq_mahasiswa_email'" | wc -l) -ge 1 ]] || fail "key not added"
