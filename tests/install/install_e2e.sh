#!/usr/bin/env bash
# The installed program as a user meets it: installed files in their places and valid, --help and
# --version without a display, the data in the XDG data folder when the program's own folder is
# read-only, one running copy per data folder, the theme icon on the window.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xsearch.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"
build="$1"
id="$2"
for tool in cmake Xvfb xdotool trayer xwininfo xprop desktop-file-validate appstreamcli file; do
  command -v "$tool" >/dev/null || { echo "skip: $tool missing"; exit 77; }
done

work=$(mktemp -d)
chmod 755 "$work"
pids=()
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# --- Installed files -------------------------------------------------------------------------
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"
share="$prefix/share"
for f in bin/lexoria "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
         share/man/man1/lexoria.1.gz "share/icons/hicolor/scalable/apps/$id.svg" \
         share/lexoria/installed; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/lexoria" ] || fail "installed program is not executable"
for size in 16 24 32 48 64 128 256; do
  png="$share/icons/hicolor/${size}x${size}/apps/$id.png"
  kind=$(file "$png")
  [[ "$kind" == *"PNG image data, $size x $size"* ]] || fail "icon $size: $kind"
done
desktop-file-validate "$share/applications/$id.desktop" >"$work/dfv.log" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/dfv.log")"
# Not even a hint: one main category, so menus list the program once.
[ ! -s "$work/dfv.log" ] || fail "desktop-file-validate: $(cat "$work/dfv.log")"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >"$work/asv.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/asv.log")"
grep -q '^Icon='"$id"'$' "$share/applications/$id.desktop" || fail "desktop entry names another icon"
grep -q '<launchable type="desktop-id">'"$id"'.desktop</launchable>' "$share/metainfo/$id.metainfo.xml" ||
  fail "metainfo launches another desktop entry"
if command -v man >/dev/null; then
  page=$(man -l "$share/man/man1/lexoria.1.gz" 2>&1)
  [[ "$page" == *"--version"* ]] || fail "man page does not render: $page"
fi

# The prefix is read-only for the user the program runs as.
home="$work/home"
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$home" "$work/run"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod -R a-w "$prefix"
  as_user=()
fi
# No session bus, and an address that says so: with none set, the accessibility bridge has the
# D-Bus library fork a launcher beside the running threads, and such a child can hang for good
# in a sanitizer build's allocator, holding the start-up with it.
user_env=(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$work/run"
          LC_ALL=C.UTF-8 XDG_DATA_DIRS="$share:/usr/share"
          DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus")
# A sanitizer build reads its suppressions as that user too, and the source tree may be private
# to its owner: give it copies it can read.
for var in LSAN_OPTIONS TSAN_OPTIONS; do
  options="${!var:-}"
  if [[ "$options" =~ suppressions=([^:]*) ]] && [ -f "${BASH_REMATCH[1]}" ]; then
    copy="$work/${var%_OPTIONS}.supp"
    cp "${BASH_REMATCH[1]}" "$copy"
    chmod 644 "$copy"
    user_env+=("$var=${options//${BASH_REMATCH[1]}/$copy}")
  fi
done
lexoria=("${as_user[@]}" "${user_env[@]}" "$prefix/bin/lexoria")
"${as_user[@]}" test -w "$prefix/bin" && fail "the prefix is writable for the test user"

# --- Command line without a display ----------------------------------------------------------
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "${lexoria[@]}" --version 2>&1); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "Lexoria 1.0" ] || fail "--version: status $rc, said: $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "${lexoria[@]}" --help 2>&1); rc=$?
[ "$rc" -eq 0 ] && [[ "$out" == "Usage: lexoria"* ]] && [[ "$out" == *"--version"* ]] ||
  fail "--help: status $rc, said: $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "${lexoria[@]}" --no-such-option 2>&1); rc=$?
[ "$rc" -eq 2 ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] ||
  fail "unknown option: status $rc, said: $out"

# --- The window, as the user -----------------------------------------------------------------
# -noreset: like a desktop's server, which always has clients, it does not reset itself (and
# refuse connections for a moment) each time the last client of a step leaves.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
wait_for 10 xwininfo -root || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb
trayer --edge top --align right --widthtype pixel --width 200 --height 32 >"$work/trayer.log" 2>&1 &
pids+=($!)

start_program() { # log name, extra arguments
  local log="$1"; shift
  "${lexoria[@]}" "$@" >"$work/$log.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
}
ended() { ! kill -0 "$1" 2>/dev/null; }
data="$home/.local/share/Fennimore/lexoria"
words="$data/mywords.txt"

# On the kPad tab ($1 Ctrl+Tabs from the first one), types a word in Manual Entry, clicks "&Add"
# and leaves the tab, which writes the word file.
add_pad_word() { # tabs, word
  local win
  win=$(visible_window)
  focus_window "$win"
  for ((t = 0; t < $1; t++)); do xdotool key ctrl+Tab; done
  # Manual Entry's field; the pages are laid out in dialog units of the fixed test font.
  xdotool mousemove --window "$win" 310 342 click 1
  xdotool type --delay 10 "$2"
  # A click, not Alt+A: a mnemonic's animated click would land after the tab switch.
  xdotool mousemove --window "$win" 482 342 click 1
  xdotool key ctrl+Tab
}
has_words() { [ "$(od -An -c "$words" | tr -d ' \n')" = "$1" ]; }

start_program first
wait_for 20 visible_window || fail "installed program shows no window: $(cat "$work/first.log")"
win=$(visible_window)
[ -d "$data" ] || fail "no data folder at $data"
[ "$(stat -c %a "$data")" = 700 ] || fail "data folder is not private: $(stat -c %a "$data")"
# The window carries the theme's icon (several sizes), not only the built-in 32 px one. The icon
# is set just after the first paint, so it may come a moment after the window.
# The whole property: xprop cuts long ones short, and a 256 px picture is a long one.
window_icons() { xprop -len 100000000 -id "$1" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)'; }
has_icon() { [[ "$(window_icons "$1")" == *"$2"* ]]; }
wait_for 20 has_icon "$win" "Icon (64 x 64)" ||
  fail "window icon is not the theme icon: $(window_icons "$win")"
# A first run opens on Help!; the pad is seven tabs on.
add_pad_word 7 "important keyword"
wait_for 10 has_words 'importantkeyword\r\n' || fail "pad word not saved in $words: $(od -c "$words" 2>&1)"
[ -e "$prefix/bin/mywords.txt" ] && fail "a data file was written beside the program"

# A second start brings the running window back (from the tray) and ends with status 0.
wait_for 20 xsearch --class trayer || fail "trayer did not start"
focus_window "$win"
xdotool key alt+t
wait_for 10 no_visible_window || fail "&Tray did not hide the window"
first_pid=$app_pid
start_program second
second_pid=$app_pid
wait_for 15 ended "$second_pid" || fail "second start still running"
wait "$second_pid"; rc=$?
[ "$rc" -eq 0 ] || fail "second start ended with status $rc: $(cat "$work/second.log")"
wait_for 10 visible_window || fail "second start did not bring the first window back"
kill -0 "$first_pid" || fail "the first copy ended"
[ "$(xsearch --onlyvisible --name '^Lexoria' | wc -l)" -eq 1 ] || fail "a second window was opened"

focus_window "$(visible_window)"
xdotool key alt+q
wait_for 5 ended "$first_pid" || fail "&Quit did not end the program"
# The tab in front at the end (Options, just past the pad) is kept for the next start.
conf="$home/.config/Fennimore/lexoria.conf"
grep -qx 'Tab=Options' "$conf" || fail "the last tab was not kept: $(cat "$conf")"

# A copy that was killed leaves its lock; the next start takes it over.
start_program killed
wait_for 20 visible_window || fail "no window for the kill run: $(cat "$work/killed.log")"
kill -KILL "$app_pid"
wait_for 5 ended "$app_pid" || fail "kill -KILL did not end the program"
[ -e "$data/lexoria.lock" ] || fail "the killed copy left no lock file to take over"

# The restart reads the pad word back: a second word joins it in the file.
start_program restart
wait_for 20 visible_window || fail "restart after a kill shows no window: $(cat "$work/restart.log")"
# It opens on Options again; the pad is eleven tabs on, round the end of the strip.
add_pad_word 11 "second word"
wait_for 10 has_words 'importantkeyword\r\nsecondword\r\n' ||
  fail "restart lost the pad word: $(od -c "$words")"
focus_window "$(visible_window)"
xdotool key alt+q
wait_for 5 ended "$app_pid" || fail "&Quit did not end the restarted program"

# Without the theme's icon the window has the built-in one, at every size desktops ask for.
lexoria=("${as_user[@]}" "${user_env[@]}" XDG_DATA_DIRS="$work/none" "$prefix/bin/lexoria")
start_program builtin
wait_for 20 visible_window || fail "no window without the icon theme: $(cat "$work/builtin.log")"
builtin_sizes=$(for s in 16 22 24 32 48 64 128 256; do echo "Icon ($s x $s)"; done)
builtin_icons() { [ "$(window_icons "$1" | sort -u -t'(' -k2n)" = "$builtin_sizes" ]; }
wait_for 20 builtin_icons "$(visible_window)" ||
  fail "built-in icon sizes expected, got: $(window_icons "$(visible_window)")"
kill "$app_pid"
wait_for 5 ended "$app_pid" || fail "the built-in icon run did not end"

# --- A prefix the user may write (an install into ~/.local) ----------------------------------
# An installed copy keeps its data in the XDG data folder even there; the same executable copied
# by hand into a folder of its own stays portable.
own="$work/own"
cmake --install "$build" --prefix "$own/prefix" >"$work/install-own.log" 2>&1 ||
  fail "cmake --install into a user prefix: $(cat "$work/install-own.log")"
mkdir -p "$own/home" "$own/portable"
cp "$own/prefix/bin/lexoria" "$own/portable/lexoria"
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$own"
"${as_user[@]}" test -w "$own/prefix/bin" || fail "the user prefix is not writable for the test user"
# The lock file, there while a copy runs, is in its data folder.
own_data="$own/home/.local/share/Fennimore/lexoria"
for run in "$own/prefix/bin:$own_data" "$own/portable:$own/portable"; do
  copy="${run%%:*}"
  expected="${run#*:}"
  lexoria=("${as_user[@]}" "${user_env[@]}" HOME="$own/home" "$copy/lexoria")
  start_program own
  wait_for 20 visible_window || fail "no window from $copy: $(cat "$work/own.log")"
  wait_for 10 test -e "$expected/lexoria.lock" ||
    fail "the copy in $copy keeps no data in $expected: $(ls -a "$copy")"
  [ "$copy" = "$own/prefix/bin" ] && [ -e "$copy/lexoria.lock" ] &&
    fail "the copy installed into a user prefix keeps its data in bin/"
  focus_window "$(visible_window)"
  xdotool key alt+q
  wait_for 5 ended "$app_pid" || fail "&Quit did not end the copy in $copy"
done

echo "install e2e: all checks passed"
