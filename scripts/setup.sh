#!/usr/bin/env bash
# Installs what Lexoria needs to build, run and test (Debian 12); quiet and quick when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-svg-dev libcurl4-openssl-dev libxcb1-dev libfontconfig-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libzip-dev zip libpsl-dev libidn2-dev libstemmer-dev
  libxlsxwriter-dev zlib1g-dev
  desktop-file-utils appstream dpkg-dev file lintian debootstrap librsvg2-bin
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xdg-utils xvfb xdotool xclip x11-utils imagemagick trayer curl python3 iproute2
  fonts-dejavu-core fonts-urw-base35
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
