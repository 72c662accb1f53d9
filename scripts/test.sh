#!/usr/bin/env bash
# Sets everything up and runs every test: the optimised build, the build with
# the address and undefined-behaviour sanitizers, and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export KES_AUDIO_DEVICE=${KES_AUDIO_DEVICE:-null}

build() {   # build <dir> <cmake options...> [-- <targets...>]
  local dir=$1; shift
  local opts=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=("$@")
  cmake -S . -B "$dir" "${opts[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
  else
    cmake --build "$dir" -j"$jobs"
  fi
}

# The sanitizer builds are compiled lightly optimised with line tables only:
# that halves their build time and keeps usable stack traces.
light=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1")

build build/release -DCMAKE_BUILD_TYPE=Release
build build/asan -DKES_SANITIZE=ON "${light[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
passed=0
failed=0
for dir in build/release build/asan; do
  echo "== tests in $dir"
  log=$(mktemp)
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600 | tee "$log" || status=1
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -n "$line" ]; then
    f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
    n=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
    failed=$((failed + f))
    passed=$((passed + n - f))
  else
    status=1
  fi
  rm -f "$log"
done

if ls core/fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  fuzzers=()
  for f in core/fuzz/fuzz_*.cpp; do fuzzers+=("$(basename "$f" .cpp)"); done
  CC=clang CXX=clang++ build build/fuzz -DKES_FUZZ=ON -DKES_TESTS=OFF -DKES_FRONTENDS=OFF \
    "${light[@]}" -- "${fuzzers[@]}"
  bash scripts/fuzz.sh build/fuzz "${KES_FUZZ_SECONDS:-20}" build/release/carts || status=1
fi
echo "tests: $passed passed, $failed failed"
exit $status
