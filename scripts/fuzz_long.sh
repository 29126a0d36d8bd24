#!/usr/bin/env bash
# Long fuzzing, not part of the test command: runs every libFuzzer target for the given time
# (or, with LEXORIA_FUZZ_RUNS=N, for N executions) side by side, at most -j targets at once
# (default: the number of cores, at most 6), each from its seed corpus and its own growing
# corpus kept in <build>/long/<target>/corpus between runs.
#   scripts/fuzz_long.sh [-j N] SECONDS [target ...]
# Prints per target the executions, the time taken and what it found; findings are kept in
# <build>/long/<target>/. Exits non-zero when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
if [ "${1:-}" = "-j" ]; then jobs="$2"; shift 2; fi
seconds="${1:?usage: scripts/fuzz_long.sh [-j N] SECONDS [target ...]}"
shift
source scripts/fuzz_common.sh
fuzz_build
[ $# -gt 0 ] && targets=("$@")

run_one() {
  local t="$1" dir="$build/long/$1"
  mkdir -p "$dir/corpus" "$dir/findings"
  fuzz_seed "$t" "$dir/corpus"
  local limit=(-max_total_time="$seconds")
  [ -n "${LEXORIA_FUZZ_RUNS:-}" ] && limit=(-runs="$LEXORIA_FUZZ_RUNS")
  local start=$SECONDS rc=0
  "$build/fuzz/$t" "${limit[@]}" -timeout=20 -rss_limit_mb=2048 -max_len="$(fuzz_max_len "$t")" \
    -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus" >"$dir/log" 2>&1 || rc=$?
  echo "$rc $(( SECONDS - start ))" >"$dir/result"
}
export -f run_one fuzz_seed fuzz_max_len
export build seconds LEXORIA_FUZZ_RUNS

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-24s %14s %8s %10s  %s\n' target executions seconds exec/s findings
for t in "${targets[@]}"; do
  dir="$build/long/$t"
  read -r rc took <"$dir/result"
  runs=$(grep -m1 '^stat::number_of_executed_units' "$dir/log" | awk '{print $2}')
  found=$(find "$dir/findings" -type f | wc -l)
  what="none"
  if [ "$rc" != 0 ] || [ "$found" != 0 ]; then
    status=1
    what="$found input(s) in $dir/findings (exit $rc): $(grep -m1 -E 'ERROR|runtime error' "$dir/log" || true)"
  fi
  printf '%-24s %14s %8s %10s  %s\n' "$t" "${runs:-?}" "$took" \
    "$([ -n "$runs" ] && [ "$took" -gt 0 ] && echo $(( runs / took )) || echo ?)" "$what"
done
exit $status
