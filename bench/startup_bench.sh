#!/usr/bin/env bash
# Start-up benchmark: lexoria against a minimal Qt dialog with ten tabs and two buttons, on a
# private Xvfb, each run in a fresh program folder and settings home, the two alternating.
# Prints the medians and the ratios lexoria / reference for the time to the first painted
# window and the resident memory 3 s after the start.
#
#   bench/startup_bench.sh [build dir (default build/ci)] [runs (default 11)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/ci}
runs=${2:-11}
lexoria="$build/lexoria"
reference="$build/bench/startup/startup_reference"
probe="$build/bench/startup/startup_probe"
for f in "$lexoria" "$reference" "$probe"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --build $build)"; exit 2; }
done
command -v Xvfb >/dev/null || { echo "Xvfb missing"; exit 2; }

work=$(mktemp -d)
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY

# One run: a fresh program folder and settings home; prints "<ms> <kB>".
run() { # program
  local dir
  dir=$(mktemp -d "$work/run.XXXXXX")
  mkdir -p "$dir/program" "$dir/config" "$dir/data" "$dir/runtime"
  chmod 700 "$dir/runtime"
  cp "$1" "$dir/program/"
  XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/runtime" \
    "$probe" "$dir/program/$(basename "$1")"
  rm -rf "$dir"
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

run "$reference" >/dev/null # warm the file cache for both
run "$lexoria" >/dev/null
: >"$work/lex" && : >"$work/ref"
for ((i = 0; i < runs; i++)); do
  run "$lexoria" >>"$work/lex"
  run "$reference" >>"$work/ref"
done
lt=$(cut -d' ' -f1 "$work/lex" | median); lr=$(cut -d' ' -f2 "$work/lex" | median)
rt=$(cut -d' ' -f1 "$work/ref" | median); rr=$(cut -d' ' -f2 "$work/ref" | median)
# Each run against the reference run just after it: on a shared machine whose speed drifts, the
# two halves of a pair see the same machine.
pt=$(paste -d' ' "$work/lex" "$work/ref" | awk '{print $1 / $3}' | median)
awk -v lt="$lt" -v rt="$rt" -v lr="$lr" -v rr="$rr" -v pt="$pt" -v n="$runs" 'BEGIN {
  printf "runs: %d each, alternating, medians\n", n
  printf "first painted window: lexoria %.1f ms, reference %.1f ms, ratio %.2f (goal <= 1.30)\n", lt, rt, lt / rt
  printf "                      median of the %d per-pair ratios %.2f\n", n, pt
  printf "RSS at 3 s:           lexoria %.1f MB, reference %.1f MB, ratio %.2f (goal <= 1.30)\n", lr / 1024, rr / 1024, lr / rr
}'
