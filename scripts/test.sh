#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the normal build (warnings as errors), each
# fuzz target for a short time, the worker tests under ThreadSanitizer, then the whole suite
# again under AddressSanitizer + UndefinedBehaviorSanitizer.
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
  # The cross-thread code: page links, workers, fetches and lookups on the tabs.
  [ -f build/tsan/build.ninja ] || cmake --preset tsan >/dev/null
  cmake --build --preset tsan --target platform_test net_test keywords_ui_test
  ctest --preset tsan -j "$jobs" -R '^(platform_test|net_test|keywords_ui_test)$'
fi

if [ "${LEXORIA_SKIP_ASAN:-0}" != 1 ]; then
  bash scripts/build.sh asan
  ctest --preset asan -j "$jobs"
fi
