#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address + undefined sanitizers, undefined behaviour fatal)
# and runs each one for a short time from its seed corpus: scripts/fuzz.sh [seconds per target,
# default 15]. LEXORIA_FUZZ_BUILD names the build folder (default build/fuzz). Long runs:
# scripts/fuzz_long.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-15}"
source scripts/fuzz_common.sh
fuzz_build

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for t in "${targets[@]}"; do
  corpus="$work/$t/corpus"
  mkdir -p "$work/$t/artifacts"
  fuzz_seed "$t" "$corpus"
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$(fuzz_max_len "$t")" -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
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
