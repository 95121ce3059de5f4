#!/usr/bin/env bash
# Builds the Debian package: a Release build in build-release/ without the tests, then
# `cpack -G DEB` there. Prints the path of the package (build-release/quiz-server_*.deb).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/build-release.sh
cd build-release
cpack -G DEB >/dev/null
ls "$PWD"/quiz-server_*.deb
