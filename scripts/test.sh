#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the normal build, then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, then each fuzz target for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
bash scripts/build.sh ci
ctest --preset ci -j "$jobs"

if [ "${LEXORIA_SKIP_ASAN:-0}" != 1 ]; then
  bash scripts/build.sh asan
  ctest --preset asan -j "$jobs"
fi

if [ -f scripts/fuzz.sh ] && [ "${LEXORIA_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz.sh "${LEXORIA_FUZZ_SECONDS:-20}"
fi
