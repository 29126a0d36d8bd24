#!/usr/bin/env bash
# Sets up, builds and starts Lexoria.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "lexoria: no display found (DISPLAY and WAYLAND_DISPLAY are unset); start it inside a desktop session." >&2
  exit 2
fi
exec ./build/release/lexoria "$@"
