#!/usr/bin/env bash
# Drawing rate of the windowed program: runs the welcome cartridge (or the
# named one) for a number of fields on a private X server at 200% with the
# line plotter and sound off, every field drawn, and prints the figure.
#   bench/bench_gtk.sh [build dir] [fields] [depth] [cartridge]
set -euo pipefail
build=${1:-build/release}
fields=${2:-5000}
depth=${3:-24}
rom=${4:-}
conf=$(mktemp)
trap 'rm -f "$conf"' EXIT
printf 'view = 200\nplotter = line\nsound = off\nframeskip = 1\nstatusbar = off\n' > "$conf"
KES_AUDIO_DEVICE=null GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  KES_GTK_FIELDS=$fields KES_GTK_BENCH=1 \
  xvfb-run -a -s "-screen 0 1280x1024x$depth -nolisten tcp" \
  "$build/gtk/kestrovia" -c "$conf" ${rom:+"$rom"} 2>&1 | grep '^bench:'
