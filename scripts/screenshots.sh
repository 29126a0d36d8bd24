#!/usr/bin/env bash
# Makes the pictures of the README's "On your desktop": the real program under Xvfb, in a
# temporary program folder with a few words in its keyword pad, no network.
#
#   bash scripts/screenshots.sh [path/to/lexoria]    (default: build/release/lexoria)
#
# docs/main-window-1.5x.png: the window at a scale factor of 1.5 (QT_SCALE_FACTOR=1.5).
# docs/main-window-dark.png: the window under a dark desktop palette, from a desktop colour
# file that Qt's built-in desktop theme reads, as on a desktop with a dark theme.
set -uo pipefail
cd "$(dirname "$0")/.."
source tests/lib/xsearch.sh
source tests/lib/e2e.sh
exe="${1:-build/release/lexoria}"
[ -x "$exe" ] || { echo "no program at $exe: build it first (bash scripts/build.sh release)"; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup.sh installs it"; exit 1; }
done

work=$(mktemp -d)
pids=()
trap cleanup EXIT
fail() { echo "screenshots: $*"; for log in "$work"/*.log; do [ -s "$log" ] && tail -c 2000 "$log"; done; exit 1; }

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
wait_for 10 xwininfo -root || fail "Xvfb did not start"

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data"
mkdir -p "$work/program" "$XDG_CONFIG_HOME/Fennimore" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
# No session bus: nothing to talk to, and no launcher forked for one.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
cp "$exe" "$work/program/lexoria"
printf '%s\r\n' "keyword research" "seo tools" "search volume" "long tail keywords" \
  "meta keywords" "link popularity" "site ranking" "keyword density" >"$work/program/mywords.txt"

# A dark desktop's colours, as a KDE Plasma desktop keeps them in kdeglobals: Qt's own desktop
# theme reads them from there (no plugin needed) and gives the program that palette, the same
# way a user's dark theme does.
mkdir -p "$work/dark"
cat >"$work/dark/kdeglobals" <<'EOF'
[Colors:Window]
BackgroundNormal=43,45,48
BackgroundAlternate=50,52,56
ForegroundNormal=230,230,230
ForegroundInactive=150,152,156
[Colors:View]
BackgroundNormal=30,31,34
BackgroundAlternate=40,42,46
ForegroundNormal=230,230,230
ForegroundInactive=150,152,156
ForegroundLink=110,170,240
ForegroundVisited=180,140,230
[Colors:Button]
BackgroundNormal=60,63,68
ForegroundNormal=230,230,230
ForegroundInactive=150,152,156
[Colors:Selection]
BackgroundNormal=61,111,180
ForegroundNormal=255,255,255
[Colors:Tooltip]
BackgroundNormal=30,31,34
ForegroundNormal=230,230,230
EOF

# Shows the window on the keyword pad, with the environment settings after $1 (NAME=value)
# and the program options after "--", and saves it as $1 once two pictures in a row are the same (it has
# finished painting).
shoot() {
  local out="$1" k win settings=(); shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do settings+=("$1"); shift; done
  shift
  printf '[Settings]\nFirst%%20Time=0\n[Window]\nTab=kPad\n' >"$XDG_CONFIG_HOME/Fennimore/lexoria.conf"
  env "${settings[@]}" "$work/program/lexoria" "$@" >"$work/lexoria.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  wait_for 20 visible_window || fail "the window did not appear"
  win=$(visible_window)
  # The pointer away from the window: no hover marks in the picture.
  xdotool mousemove 1590 1190
  for ((k = 0; k < 50; k++)); do
    import -window "$win" "$work/a.png" 2>/dev/null
    import -window "$win" "$work/b.png" 2>/dev/null
    [ -s "$work/a.png" ] && cmp -s "$work/a.png" "$work/b.png" && break
  done
  [ -s "$work/a.png" ] || fail "no picture of the window"
  # Few colours: text stays sharp, the file small.
  convert "$work/a.png" -dither None -colors 48 -define png:compression-level=9 "PNG8:$out"
  kill "$pid"
  wait_for 10 sh -c "! kill -0 $pid" || fail "the program did not end"
  echo "$out: $(identify -format '%wx%h' "$out"), $(( $(stat -c %s "$out") / 1024 )) KB"
}

shoot docs/main-window-1.5x.png QT_SCALE_FACTOR=1.5 --
# The desktop theme is picked by the session's desktop; KDE_SESSION_VERSION=5 says where its
# files are (the XDG config folders, here $work/dark first).
shoot docs/main-window-dark.png QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5 \
  XDG_CONFIG_DIRS="$work/dark" --
