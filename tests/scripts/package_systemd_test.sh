#!/usr/bin/env bash
# The Debian package under a real systemd: boots a Debian 12 container (systemd-nspawn), installs
# the package and mariadb-server there with apt, makes the database, sets the password and db.spec
# as an operator would, then `systemctl enable --now quiz-server`, asks the server for / and
# /api/jenis-soal, and stops it through systemd. The unit runs with its whole sandbox, which
# package_test.sh can only check on paper.
#
# Usage: package_systemd_test.sh [quiz-server_*.deb] [--keep]
#   Without a package it takes build-release/quiz-server_*.deb, made by scripts/package.sh when
#   missing. --keep (or QUIZ_NSPAWN_KEEP=1) leaves the container's root directory for a look.
# Needs root, the network to Debian's mirror, debootstrap and systemd-container (it installs
# both), and a few minutes. Not part of ctest. The base system is made once and kept under
# .local/nspawn/ of the work tree, with apt's downloads, so a second run is quick.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }

deb="" keep=${QUIZ_NSPAWN_KEEP:-0}
for arg in "$@"; do
  case "$arg" in
    --keep) keep=1 ;;
    -*) fail "unknown option $arg" ;;
    *) deb=$(realpath "$arg") ;;
  esac
done
[[ $(id -u) == 0 ]] || fail "booting a container needs root"

mirror=${QUIZ_NSPAWN_MIRROR:-http://deb.debian.org/debian}
cache=$root/.local/nspawn
base=$cache/bookworm
mkdir -p "$cache/apt-archives" "$cache/roots"
export DEBIAN_FRONTEND=noninteractive

for tool in debootstrap systemd-nspawn; do
  command -v "$tool" >/dev/null && continue
  step "installing debootstrap and systemd-container"
  apt-get install -y -q -o DPkg::Lock::Timeout=300 debootstrap systemd-container </dev/null >"$cache/tools.log" 2>&1 \
    || fail "apt-get install: $(tail -20 "$cache/tools.log")"
  break
done

if [[ -z "$deb" ]]; then
  deb=$(ls "$root"/build-release/quiz-server_*.deb 2>/dev/null | tail -1 || true)
  if [[ -z "$deb" ]]; then
    step "building the package (scripts/package.sh)"
    deb=$(bash "$root/scripts/package.sh" | tail -1)
  fi
fi
[[ -f "$deb" ]] || fail "no package at $deb"

# ---- the base system, made once; runs of the same work tree take turns making it.
exec 9>"$cache/base.lock"
flock -w 900 9 || fail "another run held $cache/base.lock for 15 minutes"
if [[ ! -x "$base/lib/systemd/systemd" ]]; then
  step "debootstrap bookworm into $base (once; a few minutes)"
  rm -rf "$base.new"
  debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,curl,ca-certificates \
    bookworm "$base.new" "$mirror" >"$cache/debootstrap.log" 2>&1 \
    || fail "debootstrap: $(tail -20 "$cache/debootstrap.log")"
  mv "$base.new" "$base"
fi
flock -u 9

# ---- a copy of the base, booted.
name=quiz-pkg-$$
machine=$cache/roots/$name
work=$(mktemp -d)
nspawn_pid=""
leader=""

cleanup() {
  local status=$?
  if [[ -n "$nspawn_pid" ]] && kill -0 "$nspawn_pid" 2>/dev/null; then
    [[ -n "$leader" ]] && nsenter -t "$leader" -a -- /bin/systemctl poweroff >/dev/null 2>&1 || kill -TERM "$nspawn_pid" 2>/dev/null || true
    for _ in $(seq 60); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 1; done
    kill -KILL "$nspawn_pid" 2>/dev/null || true
    wait "$nspawn_pid" 2>/dev/null || true
  fi
  rm -rf "/run/systemd/nspawn/propagate/$name"
  if [[ $keep == 1 ]]; then
    echo "kept the container's root directory: $machine (boot it again: systemd-nspawn -b -D $machine --register=no --keep-unit)"
  else
    rm -rf "$machine"
  fi
  (( status == 0 )) || { echo "console of the container:" >&2; tail -20 "$work/console" >&2 || true; }
  rm -rf "$work"
}
trap cleanup EXIT

step "booting $name"
cp -a --reflink=auto "$base" "$machine"
cp "$deb" "$machine/root/"
# Host network, as apt needs the mirror: the database listens on its socket only and the server
# on 127.0.0.1 at a port of its choosing, so nothing clashes with the host's servers. No
# systemd-machined or system bus on the host: --register=no --keep-unit.
setsid systemd-nspawn --quiet --boot --directory="$machine" --machine="$name" --register=no --keep-unit \
  --console=pipe --bind="$cache/apt-archives:/var/cache/apt/archives" </dev/null >"$work/console" 2>&1 &
nspawn_pid=$!
for _ in $(seq 100); do
  leader=$(ps -o pid= --ppid "$nspawn_pid" | head -1 | tr -d ' ')
  [[ -n "$leader" && $(readlink "/proc/$leader/exe" 2>/dev/null) == */systemd ]] && break
  leader=""
  kill -0 "$nspawn_pid" 2>/dev/null || fail "systemd-nspawn ended: $(cat "$work/console")"
  sleep 0.2
done
[[ -n "$leader" ]] || fail "no systemd in the container after 20 s"

# A command inside the container, in all its namespaces.
inside() { nsenter -t "$leader" -a -- /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
# systemctl answers once the container's bus is up; then it waits for the boot to finish.
state=""
for _ in $(seq 100); do
  state=$(inside timeout 120 systemctl is-system-running --wait 2>&1 || true)
  [[ $state == *"connect to bus"* ]] || break
  sleep 0.2
done
[[ $state == running ]] || fail "the container's systemd is $state: $(inside systemctl --failed --no-pager --plain 2>&1)"

# ---- install: the database's own settings first, so its first start already has them.
step "apt-get install mariadb-server $(basename "$deb") in the container"
mkdir -p "$machine/etc/mysql/mariadb.conf.d"
printf '[mariadbd]\n# The quiz server needs lower-case table names.\nlower_case_table_names = 1\nskip-networking\n' \
  >"$machine/etc/mysql/mariadb.conf.d/60-quiz-server.cnf"
inside sh -c "apt-get update -q && apt-get install -y -q --no-install-recommends mariadb-server /root/$(basename "$deb")" \
  >"$work/apt.log" 2>&1 || fail "apt-get install: $(tail -20 "$work/apt.log")"
[[ $(inside systemctl is-active mariadb) == active ]] || fail "mariadb is not active after its installation"
[[ $(inside systemctl is-enabled quiz-server 2>&1) == disabled ]] || fail "the installation enabled the service"

# ---- first start, as the README has it.
step "database, password, db.spec; systemctl enable --now quiz-server"
password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
inside mariadb -e "CREATE DATABASE quiz CHARACTER SET utf8mb4;
  CREATE USER quiz@localhost IDENTIFIED BY '$password'; GRANT ALL ON quiz.* TO quiz@localhost"
inside sh -c 'mariadb quiz < /usr/share/quiz-server/schema/schema.sql'
inside mariadb quiz -e "INSERT INTO jenis_soal VALUES (1, 'Pilihan Ganda')"
inside sed -i "s|^QUIZ_DB_PASSWORD=.*|QUIZ_DB_PASSWORD=$password|" /etc/quiz-server/environment
conf=/etc/quiz-server/app.conf
# Each setting replaces every line of its key and goes first in the file. The server expands
# ${QUIZ_DB_PASSWORD} from the unit's environment file.
# shellcheck disable=SC2016
for line in 'db.spec = quiz:${QUIZ_DB_PASSWORD}@unix(/run/mysqld/mysqld.sock)/quiz?timeout=5s' \
  "http.addr = 127.0.0.1" "http.port = 0"; do
  key=${line%% =*}
  inside sed -i "/^[[:space:]]*${key//./\\.}[[:space:]]*[=:]/d" "$conf"
  inside sed -i "1i $line" "$conf"
done

inside systemctl enable --now quiz-server >"$work/enable.log" 2>&1 || fail "systemctl enable --now: $(cat "$work/enable.log")"
journal() { inside journalctl -u quiz-server --no-pager -o cat; }
port=""
for _ in $(seq 100); do
  port=$(journal | sed -n 's/^Listening on .*:\([0-9]*\).*/\1/p' | tail -1)
  [[ -n "$port" ]] && break
  [[ $(inside systemctl is-active quiz-server) == failed ]] && break
  sleep 0.1
done
[[ -n "$port" ]] || fail "the service did not start: $(inside systemctl status quiz-server --no-pager 2>&1 | tail -20)"
[[ $(inside systemctl is-active quiz-server) == active ]] || fail "the service is not active: $(journal | tail -20)"

# The sandbox in force on the running process, not only in the unit file.
pid=$(inside systemctl show -P MainPID quiz-server)
status=$(inside cat "/proc/$pid/status")
for want in "NoNewPrivs:	1" "Seccomp:	2" "CapEff:	0000000000000000" "CapBnd:	0000000000000000"; do
  grep -qxF "$want" <<<"$status" || fail "the server runs without '$want': $(grep -E 'NoNewPrivs|Seccomp|Cap' <<<"$status")"
done
[[ $(inside stat -c %U "/proc/$pid") == quiz-server ]] || fail "the server does not run as quiz-server"
# LimitNOFILE=65536, or the closest that systemd can set: without CAP_SYS_RESOURCE (a container
# can lack it) it cannot raise the hard limit above its own.
open_files() { inside sed -n 's/^Max open files *\([0-9]*\) *\([0-9]*\).*/\1 \2/p' "/proc/$1/limits"; }
read -r init_soft init_hard < <(open_files 1)
want=$(( init_hard < 65536 ? init_hard : 65536 ))
[[ $(open_files "$pid") == "$want $want" ]] || fail "LimitNOFILE is not in force: $(open_files "$pid") instead of $want $want"
(( want == 65536 )) || echo "note: LimitNOFILE=65536 is cut to $want, the hard limit of the container's init (soft $init_soft)"

step "GET / and GET /api/jenis-soal on port $port"
page=$(inside curl -s --compressed -w '\n%{http_code}' "http://127.0.0.1:$port/")
[[ ${page##*$'\n'} == 200 && $page == *"<!DOCTYPE html>"* ]] || fail "GET /: $page"
answer=$(inside curl -s --compressed -w '\n%{http_code}' "http://127.0.0.1:$port/api/jenis-soal")
[[ $answer == $'[{"ID":1,"Nama":"Pilihan Ganda"}]\n200' ]] || fail "GET /api/jenis-soal: $answer"
inside grep -q '/api/jenis-soal' /var/log/quiz-server/requests.json || fail "the request log in /var/log/quiz-server has no line"
! journal | grep -qF "$password" || fail "the server logged the database password"

# ---- stop: SIGTERM, a graceful exit well within TimeoutStopSec, and a clean result.
step "systemctl stop quiz-server"
timeout_stop=$(inside systemctl show -P TimeoutStopUSec quiz-server)
started=$(date +%s%N)
inside systemctl stop quiz-server
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
result=$(inside systemctl show -P Result quiz-server)
exit_status=$(inside systemctl show -P ExecMainStatus quiz-server)
[[ $result == success && $exit_status == 0 ]] || fail "stop: Result=$result ExecMainStatus=$exit_status: $(journal | tail -10)"
journal | grep -q "Quiz server stopped normally" || fail "no graceful stop in the journal: $(journal | tail -10)"
[[ $(inside systemctl is-active quiz-server) == inactive ]] || fail "the service is still $(inside systemctl is-active quiz-server)"

# systemd's warnings about the unit: a sandbox option the container cannot give shows up here.
inside journalctl -b --no-pager -o cat -p warning _PID=1 >"$work/warnings" 2>&1 || true
! grep -qi 'quiz-server' "$work/warnings" || fail "systemd warned about the unit: $(grep -i quiz-server "$work/warnings")"
echo "package systemd test passed: $(basename "$deb"), stopped in ${elapsed_ms} ms (TimeoutStopSec $timeout_stop)"
