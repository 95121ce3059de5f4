#!/usr/bin/env bash
# The Debian package from the build under test: built with cpack, installed on this machine with
# apt, checked (files, system user, conffiles, secrets, the unit through systemd-analyze), its
# binary started the way the unit starts it against the test database, stopped with SIGTERM,
# upgraded over an edited conffile, removed and purged.
# Usage: package_test.sh <build directory>. Needs root, apt and the test database (scripts/test.sh
# starts it); skipped otherwise, and when a quiz-server package that this test did not install is
# on the machine. Runs of several work trees on one machine take turns through a lock.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[[ -n "${QUIZ_TEST_DB_SOCKET:-}" ]] || skip "no test database (run through scripts/test.sh)"
[[ $(id -u) == 0 ]] || skip "installing a package needs root"
for tool in apt-get dpkg-deb cpack systemd-analyze setpriv curl; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done

mkdir -p /run/lock
exec 9>/run/lock/quiz-server-package-test.lock
flock -w 300 9 || fail "another package test held the lock for 5 minutes"

package=quiz-server
user=quiz-server
unit=/lib/systemd/system/quiz-server.service
conf=/etc/quiz-server/app.conf
secrets=/etc/quiz-server/environment
# Present while this test has the package installed: a run killed before its clean-up leaves it,
# and the next run purges what that one left.
marker=/var/lib/quiz-server-package-test
database=quiz_test_package
work=$(mktemp -d)
server_pid=""
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -y -q -o DPkg::Lock::Timeout=300 "$@" </dev/null >>"$work/apt.log" 2>&1 \
  || fail "apt-get $*: $(tail -20 "$work/apt.log")"; }
installed() { [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]]; }
known() { dpkg-query -W "$package" >/dev/null 2>&1 && [[ $(dpkg-query -W -f='${db:Status-Status}' "$package") != not-installed ]]; }
sql() { bash "$root/scripts/db.sh" client test --batch --skip-column-names -e "$1"; }

cleanup() {
  [[ -n "$server_pid" ]] && kill -KILL "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  if [[ -e "$marker" ]]; then
    known && apt-get -y -q -o DPkg::Lock::Timeout=300 purge "$package" </dev/null >/dev/null 2>&1 || true
    grep -qx "user-made" "$marker" && userdel "$user" 2>/dev/null || true
    rm -f "$marker"
  fi
  sql "DROP DATABASE IF EXISTS $database" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

if known; then
  [[ -e "$marker" ]] || skip "a $package package that this test did not install is on this machine"
  cleanup
  work=$(mktemp -d)
fi

# ---- build and inspect the package
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || fail "cpack: $(tail -20 "$work/cpack.log")"
deb=$(ls "$work"/pkg/quiz-server_*.deb)
dpkg-deb -f "$deb" Depends >"$work/depends"
for lib in libmariadb3 libsodium23 libssl3 libstdc++6 adduser; do
  grep -q "\b$lib\b" "$work/depends" || fail "Depends lacks $lib: $(cat "$work/depends")"
done
dpkg-deb --info "$deb" conffiles >"$work/conffiles"
for file in "$conf" /etc/logrotate.d/quiz-server; do
  grep -qx "$file" "$work/conffiles" || fail "$file is not a conffile: $(cat "$work/conffiles")"
done

# ---- install
getent passwd "$user" >/dev/null && echo "user-existed" >"$marker" || echo "user-made" >"$marker"
apt_get install "$deb"
installed || fail "the package is not installed"
for path in /usr/bin/quiz-server /usr/share/quiz-server/framework/conf/app.conf \
  /usr/share/quiz-server/framework/templates/errors/404.html /usr/share/quiz-server/modules/static/conf/routes \
  /usr/share/quiz-server/quiz/conf/routes /usr/share/quiz-server/quiz/app/views/App/Index.html \
  /usr/share/quiz-server/schema/schema.sql /usr/share/quiz-server/schema/schema-keys.sql "$unit" "$conf"; do
  [[ -f "$path" ]] || fail "$path is missing"
done
[[ $(readlink /usr/share/quiz-server/quiz/conf/app.conf) == "$conf" ]] || fail "conf/app.conf does not lead to $conf"
[[ $(readlink /usr/share/quiz-server/quiz/log) == /var/log/quiz-server ]] || fail "quiz/log does not lead to /var/log"
IFS=: read -r _ _ uid gid _ home shell < <(getent passwd "$user") || fail "no user $user"
(( uid < 1000 )) || fail "$user is not a system user (uid $uid)"
[[ $shell == */nologin || $shell == /bin/false ]] || fail "$user has a login shell: $shell"
[[ $(stat -c '%U:%G %a' /var/log/quiz-server) == "$user:$user 750" ]] || fail "log directory: $(stat -c '%U:%G %a' /var/log/quiz-server)"

# The secrets: readable by root and the service's group only, with a session key that was never printed.
[[ $(stat -c '%U:%G %a' "$secrets") == "root:$user 640" ]] || fail "secrets file: $(stat -c '%U:%G %a' "$secrets")"
key=$(sed -n 's/^QUIZ_APP_SECRET=//p' "$secrets")
(( ${#key} >= 64 )) || fail "no session key was made"
! grep -qF "$key" "$work/apt.log" || fail "the session key was printed during the installation"

# ---- the unit
systemd-analyze verify "$unit" >"$work/verify.log" 2>&1 || fail "systemd-analyze verify: $(cat "$work/verify.log")"
[[ ! -s "$work/verify.log" ]] || fail "systemd-analyze verify warns: $(cat "$work/verify.log")"
# systemd's own measure of the sandbox: 1.1 of 10 ("OK") when written; 2.0 or more means an
# option went missing.
systemd-analyze security --offline=yes --threshold=20 "$unit" >"$work/security.log" 2>&1 \
  || fail "systemd-analyze security: $(tail -3 "$work/security.log")"
unit_value() { sed -n "s/^$1=//p" "$unit" | tail -1; }
for option in NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes Restart=on-failure \
  KillSignal=SIGTERM User=$user; do
  grep -qx "$option" "$unit" || fail "the unit lacks $option"
done
cancel=$(sed -n 's/^app\.cancel\.timeout *= *\([0-9]*\).*/\1/p' "$conf" | tail -1)
stop=$(unit_value TimeoutStopSec)
(( stop > cancel && stop <= cancel + 30 )) || fail "TimeoutStopSec=$stop is not a little above app.cancel.timeout=$cancel"

# ---- first start, as an operator would: load the schema, set db.spec and the password.
sql "DROP DATABASE IF EXISTS $database; CREATE DATABASE $database CHARACTER SET utf8mb4; USE $database;
     $(cat /usr/share/quiz-server/schema/schema.sql)
     INSERT INTO jenis_soal VALUES (1, 'Pilihan Ganda');"
password=$(cat "$root/.local/secrets/db-password-test")
sed -i "s|^QUIZ_DB_PASSWORD=.*|QUIZ_DB_PASSWORD=$password|" "$secrets"
# Each setting replaces every line of its key and goes first in the file.
for line in "db.spec = quiz:\${QUIZ_DB_PASSWORD}@tcp(127.0.0.1:$QUIZ_TEST_DB_PORT)/$database?timeout=5s" \
  "http.addr = 127.0.0.1" "http.port = 0"; do
  key=${line%% =*}
  sed -i "/^[[:space:]]*${key//./\\.}[[:space:]]*[=:]/d" "$conf"
  sed -i "1i $line" "$conf"
done

# The unit's user, group, environment file, working directory and command line. The sandbox
# itself needs systemd as PID 1; systemd-analyze checked it above.
exec_start=$(unit_value ExecStart)
read -r -a command <<<"$exec_start"
environment=()
while IFS= read -r line; do
  [[ $line =~ ^[A-Za-z_][A-Za-z0-9_]*= ]] && environment+=("$line")
done <"$(unit_value EnvironmentFile)"
(cd "$(unit_value WorkingDirectory)" &&
  exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "${environment[@]}" \
    setpriv --reuid="$(unit_value User)" --regid="$(unit_value Group)" --init-groups --no-new-privs -- \
    "${command[@]}") >"$work/server.out" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^Listening on .*:\([0-9]*\).*/\1/p' "$work/server.out")
  [[ -n "$port" ]] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n "$port" ]] || fail "the installed server did not start: $(cat "$work/server.out")"
[[ $(stat -c %u "/proc/$server_pid") == "$uid" ]] || fail "the server does not run as $user"

page=$(curl -s --compressed -w '\n%{http_code}' "http://127.0.0.1:$port/")
[[ ${page##*$'\n'} == 200 && $page == *"<!DOCTYPE html>"* ]] || fail "GET /: $page"
answer=$(curl -s --compressed -w '\n%{http_code}' "http://127.0.0.1:$port/api/jenis-soal")
[[ $answer == $'[{"ID":1,"Nama":"Pilihan Ganda"}]\n200' ]] || fail "GET /api/jenis-soal: $answer"
grep -q '/api/jenis-soal' /var/log/quiz-server/requests.json || fail "the request log in /var/log/quiz-server has no line"
[[ $(stat -c %U /var/log/quiz-server/requests.json) == "$user" ]] || fail "the request log is not the service user's"
! grep -qF "$key" "$work/server.out" || fail "the server printed the session key"

kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=""
[[ $status == 0 ]] || fail "after SIGTERM the server exited with $status: $(tail -5 "$work/server.out")"
grep -q "Server exiting" "$work/server.out" || fail "no graceful stop in the output: $(tail -5 "$work/server.out")"

# ---- upgrade over the edited conffile: the operator's settings and the secrets stay.
cp "$conf" "$work/app.conf.edited"
cp "$secrets" "$work/secrets.before"
apt_get install --reinstall "$deb"
cmp -s "$conf" "$work/app.conf.edited" || fail "the upgrade replaced the edited $conf"
cmp -s "$secrets" "$work/secrets.before" || fail "the upgrade changed the secrets"
[[ ! -e $conf.dpkg-new && ! -e $conf.dpkg-dist ]] || fail "the upgrade left a new version of $conf beside it"

# ---- remove keeps the configuration until purge; purge leaves nothing.
apt_get remove "$package"
[[ ! -e /usr/bin/quiz-server && ! -e /usr/share/quiz-server && ! -e "$unit" ]] || fail "remove left program files"
[[ -f "$conf" && -f "$secrets" ]] || fail "remove took the configuration"
apt_get purge "$package"
known && fail "the package is still known to dpkg after purge"
for path in /etc/quiz-server /var/log/quiz-server /etc/logrotate.d/quiz-server /usr/share/doc/quiz-server; do
  [[ ! -e $path ]] || fail "purge left $path"
done
echo "package test passed: $(basename "$deb")"
