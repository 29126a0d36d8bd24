#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address + undefined sanitizers) and runs each one for a
# bounded time: scripts/fuzz.sh [seconds per target, default 20].
# LEXORIA_FUZZ_BUILD names the build folder (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
build="${LEXORIA_FUZZ_BUILD:-build/fuzz}"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DLEXORIA_FUZZ=ON -DLEXORIA_TESTS=OFF -DLEXORIA_BENCH=OFF >/dev/null
fi

targets=()
for src in fuzz/*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
ninja -C "$build" "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for t in "${targets[@]}"; do
  corpus="$work/$t/corpus"
  mkdir -p "$corpus" "$work/$t/artifacts"
  # Seeds: the program's own fixtures of the kind the target reads.
  case "$t" in
    archive_*) find tests/data -name '*.sfk' -exec cp {} "$corpus" \; ;;
    *rules*) find tests/data/keywords -name '*.html' -exec cp {} "$corpus" \; ;;
  esac
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
      "$corpus" 2>"$work/$t/log"; then
    tail -n 60 "$work/$t/log" >&2
    mkdir -p "$build/fuzz-findings/$t"
    cp "$work/$t/artifacts/"* "$build/fuzz-findings/$t/" 2>/dev/null || true
    echo "fuzz: $t FAILED; inputs kept in $build/fuzz-findings/$t" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$work/$t/log" || true
  fi
done
exit $status
