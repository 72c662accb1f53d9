#!/usr/bin/env bash
# Sets everything up, builds, and starts the windowed program on the named
# cartridge, or on the built-in welcome cartridge when none is named.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
# Only the program and what it needs, not the tests.
cmake --build build/release -j"$(nproc)" --target kestrovia
if [ -x build/release/gtk/kestrovia ]; then
  exec build/release/gtk/kestrovia "$@"
fi
echo "The windowed program is not built yet; running the welcome cartridge headless instead." >&2
exec build/release/headless/kes-headless "$@"
