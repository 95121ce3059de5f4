#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer into
# fuzz/build/. Installs the Debian packages it needs when they are missing.
# Usage: fuzz/build.sh [target...]   (default: every *_fuzz.cpp)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
out="$here/build"

# Installs the Debian packages given that are not installed yet.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

ensure_packages clang-14 libclang-rt-14-dev libspdlog-dev libfmt-dev nlohmann-json3-dev libmariadb-dev

# The framework and model sources the targets reach (parsing, binding, decoding, writing, and
# the logging the binder warns through), and the expansion of database statements.
sources=(
  mvc/params/params.cpp mvc/params/multipart.cpp mvc/http/message.cpp
  mvc/json/parse.cpp mvc/json/writer.cpp
  mvc/record/json_decode.cpp mvc/record/instant.cpp
  mvc/binding/form_binding.cpp mvc/binding/bind.cpp
  mvc/log/log.cpp mvc/log/json_formatter.cpp mvc/config/conf_file.cpp
  mvc/text/ascii.cpp mvc/fs/read_file.cpp mvc/db/statement.cpp
)
for f in "$root"/models/*.cpp; do sources+=("models/$(basename "$f")"); done

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$here"/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -DSPDLOG_COMPILED_LIB -DSPDLOG_FMT_EXTERNAL -I"$root" $(pkg-config --cflags libmariadb))

# An object is stale when missing, older than this script, or older than any file it was built from.
stale() {
  local o=$1 dep
  [ -f "$o" ] && [ -f "$o.d" ] && [ "$here/build.sh" -ot "$o" ] || return 0
  for dep in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$o.d"); do
    [ "$dep" -nt "$o" ] && return 0
  done
  return 1
}

# Builds every target with compiler $1; objects are kept per compiler in fuzz/build/obj-<compiler>/.
build_with() {
  local cxx=$1 s o t
  local objdir="$out/obj-$cxx"
  mkdir -p "$objdir"
  local objects=()
  for s in "${sources[@]}"; do
    o="$objdir/${s//\//_}.o"
    if stale "$o"; then
      echo "compile $s"
      # Coverage instrumentation without libFuzzer's main.
      "$cxx" "${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" -MMD -MF "$o.d" -c "$root/$s" -o "$o" ||
        return 1
    fi
    objects+=("$o")
  done
  for t in "${targets[@]}"; do
    echo "build $t"
    "$cxx" "${flags[@]}" "$here/$t.cpp" "${objects[@]}" -o "$out/$t" -lspdlog -lfmt -lmariadb -lpthread || return 1
  done
  echo "compiler: $cxx; targets in $out"
}

# clang 14 is preferred. Should the sources use a C++20 feature it lacks (it rejects, for one,
# a lambda capturing a structured binding, which clang accepts from version 16), clang 16 (also
# a Debian package) is installed and used instead. FUZZ_CXX=<compiler> uses that one only.
if [ -n "${FUZZ_CXX:-}" ]; then
  build_with "$FUZZ_CXX"
elif ! build_with clang++-14; then
  echo "the build fails with clang++-14; retrying with clang++-16"
  ensure_packages clang-16 libclang-rt-16-dev
  build_with clang++-16
fi
