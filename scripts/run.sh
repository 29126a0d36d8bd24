#!/usr/bin/env bash
# Sets up, builds and starts Lexoria.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release >/dev/null
# The program itself says in one line when there is no display; --help, --version and
# --update-lists need none.
exec ./build/release/lexoria "$@"
