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
# The sample keeps idle database connections (db.pool.size); the tests of the application run
# once more without them, each action connecting and disconnecting.
ctest --output-on-failure --timeout 300 "$@"
echo "== the application's tests again, without the connection pool"
QUIZ_TEST_DB_POOL_SIZE=0 ctest --output-on-failure --timeout 300 -L app "$@"
