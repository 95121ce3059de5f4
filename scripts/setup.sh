#!/usr/bin/env bash
# Installs every build, test and run-time dependency from Debian packages.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  libboost-dev libboost-system-dev
  libmariadb-dev mariadb-server mariadb-client
  libssl-dev zlib1g-dev libsodium-dev
  libspdlog-dev libfmt-dev nlohmann-json3-dev libkainjow-mustache-dev prometheus-cpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  curl wrk openssl
  galera-4 rsync iproute2 haproxy
  chromium chromium-driver python3
  adduser systemd
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Debian package starts a system-wide server on install; the project runs
# its own private one, so the system one is not needed.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet mariadb 2>/dev/null; then
  : # leave an operator's own server alone
fi
