#!/usr/bin/env bash
# Runs the quiz server on localhost:9000 with the sample deployment: installs what is missing,
# builds, starts the private MariaDB (schema, and demo data on the first run) and serves until
# Ctrl-C, which stops the server gracefully and the private database with it.
# Extra arguments go to quiz-server; QUIZ_RUN_MODE picks the section of app.conf (default dev).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/build-release.sh

bash scripts/db.sh start dev
trap 'bash "$root/scripts/db.sh" stop dev' EXIT

# Secrets are made on the first run and kept out of git; they are never printed.
secrets=.local/secrets
mkdir -p "$secrets" && chmod 700 "$secrets"
if [ ! -s "$secrets/app-secret" ]; then
  (umask 077 && head -c 48 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$secrets/app-secret")
fi
QUIZ_DB_PASSWORD=$(cat "$secrets/db-password-dev")
QUIZ_APP_SECRET=$(cat "$secrets/app-secret")
QUIZ_DB_SOCKET="$root/.local/db/dev/mysqld.sock"
export QUIZ_DB_PASSWORD QUIZ_APP_SECRET QUIZ_DB_SOCKET

# Not exec: the trap above stops the database once the server has ended.
build-release/quiz-server -srcPath deploy -importPath quiz -runMode "${QUIZ_RUN_MODE:-dev}" "$@"
