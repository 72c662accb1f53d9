#!/usr/bin/env bash
# Sets everything up and runs every test: the optimised build, the build with
# the address and undefined-behaviour sanitizers, and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export KES_AUDIO_DEVICE=${KES_AUDIO_DEVICE:-null}

build() {   # build <dir> <cmake options...>
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

build build/release
build build/asan -DKES_SANITIZE=ON

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for dir in build/release build/asan; do
  echo "== tests in $dir"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600 || status=1
done

if ls core/fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  CC=clang CXX=clang++ build build/fuzz -DKES_FUZZ=ON -DKES_TESTS=OFF -DKES_FRONTENDS=OFF
  bash scripts/fuzz.sh build/fuzz "${KES_FUZZ_SECONDS:-20}" build/release/carts || status=1
fi
exit $status
