#!/usr/bin/env bash
# The Debian package: builds it (scripts/package.sh) unless a .deb is given, checks what it holds
# and says with dpkg-deb and lintian, then installs it with apt into a clean Debian 12 root made
# by debootstrap (as root, with the Debian mirror reachable; LEXORIA_SKIP_CHROOT=1 leaves that
# out) and runs the installed program's --version there. Takes minutes: not part of ctest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root_dir="$(cd "$here/../.." && pwd)"
deb="${1:-}"
if [ -z "$deb" ]; then
  bash "$root_dir/scripts/package.sh" >/dev/null
  deb=$(ls -1t "$root_dir"/build/package/lexoria_*.deb | head -n 1)
fi
id=org.fennimore.Lexoria
fail() { echo "FAIL: $*"; exit 1; }

listing=$(dpkg-deb -c "$deb")
for f in ./usr/bin/lexoria "./usr/share/applications/$id.desktop" \
         "./usr/share/metainfo/$id.metainfo.xml" ./usr/share/man/man1/lexoria.1.gz \
         "./usr/share/icons/hicolor/scalable/apps/$id.svg" ./usr/share/doc/lexoria/copyright \
         ./usr/share/lexoria/installed \
         ./usr/share/doc/lexoria/changelog.gz; do
  grep -q " $f\$" <<<"$listing" || fail "package lacks $f"
done
for size in 16 24 32 48 64 128 256; do
  grep -q " ./usr/share/icons/hicolor/${size}x${size}/apps/$id.png\$" <<<"$listing" ||
    fail "package lacks the $size px icon"
done
info=$(dpkg-deb --info "$deb")
for field in "Package: lexoria" "Version: 1.0" "Section: web" "Maintainer: " "Description: "; do
  grep -q "^ $field" <<<"$info" || fail "control lacks \"$field\""
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6svg6 libcurl4 libzip4 libstemmer0d libxlsxwriter4 libc6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
if command -v lintian >/dev/null; then
  report=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ' || true)
  [ -z "$report" ] || fail "lintian: $report"
fi
echo "deb: contents, control and lintian fine"

if [ "${LEXORIA_SKIP_CHROOT:-0}" = 1 ] || [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null; then
  echo "deb: clean-root install skipped"
  exit 0
fi
work=$(mktemp -d)
cleanup() {
  for m in dev/pts dev proc; do umount "$work/root/$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cache="${LEXORIA_DEBOOTSTRAP_CACHE:-/var/cache/lexoria-debootstrap}"
mkdir -p "$cache"
debootstrap --variant=minbase --cache-dir="$cache" bookworm "$work/root" http://deb.debian.org/debian \
  >"$work/debootstrap.log" 2>&1 || fail "debootstrap: $(tail -n 5 "$work/debootstrap.log")"
mount -t proc proc "$work/root/proc"
cp "$deb" "$work/root/tmp/lexoria.deb"
chroot "$work/root" sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/lexoria.deb' \
  >"$work/apt.log" 2>&1 || fail "install in a clean root: $(tail -n 10 "$work/apt.log")"
chroot "$work/root" dpkg -s lexoria | grep -q '^Status: install ok installed' || fail "dpkg does not list it"
out=$(chroot "$work/root" env -u DISPLAY /usr/bin/lexoria --version 2>&1) || fail "installed program: $out"
[ "$out" = "Lexoria 1.0" ] || fail "installed program said: $out"
echo "deb: installs into a clean Debian 12 root and runs there"
