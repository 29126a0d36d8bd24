#!/usr/bin/env bash
# Builds the Debian package: build/package/lexoria_<version>_<arch>.deb (installs to /usr).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLEXORIA_TESTS=OFF -DLEXORIA_BENCH=OFF >/dev/null
cmake --build build/package
cd build/package
cpack -G DEB
ls -1 "$PWD"/*.deb
