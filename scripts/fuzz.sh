#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time:
#   fuzz.sh <build dir> <seconds> [<dir of assembled test cartridges>]
# Seeds come from the test cartridges and core/fuzz/seeds/<target>/.
set -euo pipefail
dir=$(cd "$1" && pwd)
secs=${2:-20}
carts=${3:-$dir/carts}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for bin in "$dir"/core/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus=$(mktemp -d)
  case $name in
    fuzz_cart) cp "$carts"/*.bin "$corpus"/ 2>/dev/null || true ;;
  esac
  if [ -d "$root/core/fuzz/seeds/$name" ]; then cp "$root/core/fuzz/seeds/$name"/* "$corpus"/ 2>/dev/null || true; fi
  echo "== fuzzing $name for ${secs}s"
  if ! (cd "$corpus" && ASAN_OPTIONS=detect_leaks=1 "$bin" -max_total_time="$secs" -max_len=1048576 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" >"$corpus/log" 2>&1); then
    echo "fuzz target $name failed:"; tail -40 "$corpus/log"; status=1
  else
    grep -E 'stat::number_of_executed_runs|Done' "$corpus/log" | tail -2
  fi
  rm -rf "$corpus"
done
exit $status
