#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the normal build (warnings as errors), each
# fuzz target for a short time, then the whole suite again under ThreadSanitizer and under
# AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
bash scripts/build.sh ci
ctest --preset ci -j "$jobs"

if [ -f scripts/fuzz.sh ] && [ "${LEXORIA_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz.sh "${LEXORIA_FUZZ_SECONDS:-15}"
fi

if [ "${LEXORIA_SKIP_TSAN:-0}" != 1 ]; then
  # Every test, the real window end to end included.
  bash scripts/build.sh tsan
  ctest --preset tsan -j "$jobs"
fi

if [ "${LEXORIA_SKIP_ASAN:-0}" != 1 ]; then
  bash scripts/build.sh asan
  ctest --preset asan -j "$jobs"
fi
