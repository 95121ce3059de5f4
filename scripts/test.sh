#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds with the tests, starts the private
# test database and runs every test through ctest. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIZ_BUILD_TESTS=ON >/dev/null
cmake --build build-test -j"$(nproc)"

bash scripts/db.sh start test
trap 'bash "$root/scripts/db.sh" stop test' EXIT
QUIZ_TEST_DB_PASSWORD=$(cat .local/secrets/db-password-test)
QUIZ_TEST_DB_SOCKET="$root/.local/db/test/mysqld.sock"
QUIZ_TEST_DB_PORT="${QUIZ_DB_PORT:-3308}"
export QUIZ_TEST_DB_PASSWORD QUIZ_TEST_DB_SOCKET QUIZ_TEST_DB_PORT

cd build-test
ctest --output-on-failure --timeout 300 "$@"
