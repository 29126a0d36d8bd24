#!/usr/bin/env bash
# End-to-end run of the real window: tray hide and show, settings file, renamed executable,
# and a screenshot of the window when LEXORIA_SCREENSHOT names a file.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xsearch.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/e2e.sh"
exe="$1"
for tool in Xvfb xdotool trayer xwininfo python3 ss; do
  command -v "$tool" >/dev/null || { echo "skip: $tool missing"; exit 77; }
done

work=$(mktemp -d)
pids=()
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  # The program's windows as the display has them, and where the keyboard is.
  for w in $(xsearch --name '.' 2>/dev/null); do
    echo "window $w \"$(xdotool getwindowname "$w" 2>/dev/null)\" $(xwininfo -id "$w" 2>/dev/null | grep -o 'Map State: [A-Za-z]*')"
  done | grep -i -e lexoria -e kwtool
  echo "focus: $(xdotool getwindowfocus 2>/dev/null)"
  # What the last program run said, for the cause.
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -c 4000 "$log"; }; done
  exit 1
}

# Without a display, or with one nothing answers on, the program says so in one line.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" 2>&1); rc=$?
[ "$rc" -eq 2 ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && [[ "$out" == *"no display found"* ]] ||
  fail "no display: status $rc, said: $out"
out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:999 "$exe" 2>&1); rc=$?
[ "$rc" -eq 2 ] && [[ "$out" == *'cannot open the display ":999"'* ]] ||
  fail "dead display: status $rc, said: $out"

# Xvfb picks a free display itself and tells its number.
# -noreset: like a desktop's server, which always has clients, it does not reset itself (and
# refuse connections for a moment) each time the last client of a step leaves.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
wait_for 10 xdpyinfo || wait_for 10 xwininfo -root || fail "Xvfb did not start"

mkdir -p "$work/program" "$work/config"
cp "$exe" "$work/program/lexoria"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
# No session bus, and an address that says so: with none set, the accessibility bridge has the
# D-Bus library fork a launcher beside the running threads, and such a child can hang for good
# in a sanitizer build's allocator, holding the start-up with it.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"

start_trayer() {
  trayer --edge top --align right --widthtype pixel --width 200 --height 32 >>"$work/trayer.log" 2>&1 &
  trayer_pid=$!
  pids+=($trayer_pid)
}
start_trayer

start_program() { # name
  "$work/program/$1" >"$work/$1.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
}

any_window() { xsearch --name '^Lexoria' | head -n 1 | grep .; }

# The tray icon is the program's window embedded in trayer's panel.
tray_icon() {
  local w
  for w in $(xwininfo -root -tree 2>/dev/null |
             awk '/"panel"/ {p = 1; next} p && /^     0x/ {p = 0} p && /"lexoria"|"kwtool"/ {print $1}'); do
    if xwininfo -id "$w" 2>/dev/null | grep -q "Map State: IsViewable"; then echo "$w"; return 0; fi
  done
  return 1
}
no_tray_icon() { ! tray_icon; }

# The tray host is up before the program starts: one that comes up after it counts as a host
# that came back, which gets the icon even while the window is shown.
wait_for 20 xsearch --class trayer || fail "trayer did not start: $(cat "$work/trayer.log")"
start_program lexoria
wait_for 20 visible_window || fail "window did not appear: $(cat "$work/lexoria.log")"
win=$(visible_window)
[ -n "${LEXORIA_SCREENSHOT:-}" ] && import -window "$win" "$LEXORIA_SCREENSHOT"

conf="$XDG_CONFIG_HOME/Fennimore/lexoria.conf"
# Written once the window has been painted.
wait_for 20 grep -q '^First%20Time=0' "$conf" || fail "First Time not 0 after the first start in $conf"

# "&Tray": the window hides and the icon appears.
tray_icon && fail "tray icon shown while the window is visible"
focus_window "$win"
xdotool key alt+t
wait_for 10 no_visible_window || fail "window not hidden by &Tray"
wait_for 10 tray_icon || fail "no tray icon while hidden"

# The tray host restarts while the window is hidden: the icon comes back.
kill "$trayer_pid"
wait_for 10 no_tray_icon || fail "icon outlived its tray host"
start_trayer
wait_for 15 tray_icon || fail "icon not back after the tray host restarted"
icon=$(tray_icon)

# The icon's menu: "&Show..." brings the window back and removes the icon.
eval "$(xdotool getwindowgeometry --shell "$icon")"
before=$(xsearch --onlyvisible --class lexoria 2>/dev/null | wc -l)
menu_open() { [ "$(xsearch --onlyvisible --class lexoria 2>/dev/null | wc -l)" -gt "$before" ]; }
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
wait_for 5 menu_open || fail "the icon's menu did not open"
xdotool key s
wait_for 10 visible_window || fail "&Show... did not bring the window back"
wait_for 10 no_tray_icon || fail "icon still there after &Show..."

# "&Quit" ends the program within a second or two.
win=$(visible_window)
focus_window "$win"
xdotool key alt+q
wait_for 5 sh -c "! kill -0 $app_pid" || fail "program still running after &Quit"

# A renamed executable starts with fresh settings (its own file) in the same folder.
cp "$work/program/lexoria" "$work/program/kwtool"
echo "seo" > "$work/program/mywords.txt"
start_program kwtool
wait_for 20 visible_window || fail "renamed program did not start"
wait_for 10 test -f "$XDG_CONFIG_HOME/Fennimore/kwtool.conf" || fail "renamed program has no settings file of its own"
win=$(visible_window)
# The tray host goes away while the window is shown: "&Tray" must not hide the window where
# nothing could bring it back. The first Ctrl+Tab opens the Overture tab (it names the partner
# in the title). A button's mnemonic clicks it a moment later, in order: once the box of
# "&Wipe Cache" is up, "&Tray" before it has been handled.
focus_window "$win"
xdotool key ctrl+Tab
titled() { xsearch --onlyvisible --name '^Lexoria \[' | grep -q .; }
wait_for 10 titled || fail "the Overture tab did not name the partner in the title"
kill "$trayer_pid"
no_trayer() { ! xsearch --class trayer; }
wait_for 10 no_trayer || fail "trayer did not end"
focus_window "$win"
xdotool key alt+t alt+w
wipe_box() { xsearch --onlyvisible --name '^Lexoria$' | head -n 1 | grep .; }
wait_for 10 wipe_box || fail "no box for &Wipe Cache"
wait_for 5 titled || fail "window unreachable after &Tray without a tray host"
focus_window "$(wipe_box)"
xdotool key Escape
no_wipe_box() { ! wipe_box; }
wait_for 10 no_wipe_box || fail "the box of &Wipe Cache did not close"
# A fresh store is a first run (Help first); the pad is the eighth tab. Ctrl+Tab to it and on:
# leaving it writes back the word file it found in the program folder.
focus_window "$win"
for _ in 2 3 4 5 6 7 8; do xdotool key ctrl+Tab; done
crlf_words() { [ "$(od -An -c "$work/program/mywords.txt" | tr -d ' \n')" = 'seo\r\n' ]; }
wait_for 10 crlf_words || fail "renamed program did not load and save mywords.txt: $(od -c "$work/program/mywords.txt")"
xdotool key Escape
wait_for 5 sh -c "! kill -0 $app_pid" || fail "Escape did not end the program"

# Quitting while a lookup waits on a server that never answers: the program ends at once.
python3 "$(dirname "$0")/silent_server.py" >"$work/silent.port" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$work/silent.port" || fail "silent server did not start"
port=$(cat "$work/silent.port")
printf '[keywords]\noverture_inventory = 127.0.0.1:%s\n' "$port" >"$work/program/endpoints.ini"
printf '[Settings]\nFirst%%20Time=0\n[Overture]\nCount=1\n1=seo\n' >"$conf"
start_program lexoria
wait_for 20 visible_window || fail "window did not appear for the lookup run"
win=$(visible_window)
focus_window "$win"
connected() { [ "$(ss -Htn state established "( sport = :$port )" 2>/dev/null | wc -l)" -gt 0 ]; }
# The HTTP library is loaded by the first lookup, not at start.
http_library_loaded() { grep -q 'libcurl' "/proc/$app_pid/maps"; }
http_library_loaded && fail "the HTTP library was loaded before any lookup"
# Nor the zip library (and the crypto library it brings): only a list download reads a zip.
grep -qE 'libzip|libcrypto' "/proc/$app_pid/maps" && fail "the zip library was loaded at start"
# Nor the stemmers and the spreadsheet library: only grouping and an export need them.
grep -qE 'libstemmer|libxlsxwriter' "/proc/$app_pid/maps" && fail "a Live export library was loaded at start"
xdotool key Return
wait_for 10 connected || fail "Enter on the Overture tab started no lookup"
http_library_loaded || fail "a lookup ran without the HTTP library mapped"
xdotool key alt+q
wait_for 2 sh -c "! kill -0 $app_pid" || fail "program hangs on quit while a lookup runs"
rm -f "$work/program/endpoints.ini"

# A kill while a password prompt is open: the prompt goes and the program ends cleanly.
python3 "$(dirname "$0")/silent_server.py" auth >"$work/auth.port" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$work/auth.port" || fail "auth server did not start"
printf '[keywords]\noverture_inventory = 127.0.0.1:%s\n' "$(cat "$work/auth.port")" >"$work/program/endpoints.ini"
printf '[Settings]\nFirst%%20Time=0\n[Overture]\nCount=1\n1=seo\n' >"$conf"
start_program lexoria
wait_for 20 visible_window || fail "window did not appear for the password run"
win=$(visible_window)
focus_window "$win"
prompt_open() { xsearch --onlyvisible --name '^Enter Network Password$' | grep -q .; }
xdotool key Return
wait_for 10 prompt_open || fail "no password prompt for a 401 reply"
kill -TERM "$app_pid"
wait_for 5 sh -c "! kill -0 $app_pid" || fail "program hangs when killed with the password prompt open"
wait "$app_pid"; rc=$?
[ "$rc" -eq 0 ] || fail "kill with the prompt open ended with status $rc: $(tail -c 3000 "$work/lexoria.log")"
rm -f "$work/program/endpoints.ini"

# A logout or kill (SIGTERM) ends the program like "&Quit": the shown tab's cache is written.
printf '[Settings]\nFirst%%20Time=0\n' >"$conf"
rm -f "$work/program/Overture.sfk"
start_program lexoria
wait_for 20 visible_window || fail "window did not appear for the SIGTERM run"
kill -TERM "$app_pid"
wait_for 5 sh -c "! kill -0 $app_pid" || fail "SIGTERM did not end the program"
wait "$app_pid"; rc=$?
[ "$rc" -eq 0 ] || fail "SIGTERM ended the program with status $rc"
[ -f "$work/program/Overture.sfk" ] || fail "SIGTERM lost the Overture cache file"

# The keyboard where the offscreen platform cannot show it: the Ranks tab in front, its lists'
# hosts the silent server, so an update hangs until it is stopped.
: >"$work/ranks.ini"
for key in tranco tranco_id majestic commoncrawl_index commoncrawl crux; do
  printf '%s = http://127.0.0.1:%s/%s\n' "$key" "$port" "$key" >>"$work/ranks.ini"
done
{ echo '[ranks]'; cat "$work/ranks.ini"; } >"$work/program/endpoints.ini"
printf '[Settings]\nFirst%%20Time=0\n[Window]\nTab=Ranks\n' >"$conf"
rm -f "$work/program/ranks-sites.txt"
start_program lexoria
wait_for 20 visible_window || fail "window did not appear for the keyboard run"
win=$(visible_window)
focus_window "$win"
# The sites box has the keyboard. Tab leaves it for Go rather than typing a tab, so the second
# name goes nowhere and Enter (Go) keeps just the first.
xdotool type --delay 20 a.example
xdotool key Tab
xdotool type --delay 20 b.example
xdotool key Return
sites_kept() { [ "$(cat "$work/program/ranks-sites.txt" 2>/dev/null)" = a.example ]; }
wait_for 10 sites_kept || fail "Tab in the sites box did not leave it: ranks-sites.txt holds $(od -c "$work/program/ranks-sites.txt" 2>&1 | head -n 3)"

# Shift+F10 opens the menu the Menu key opens, at the same place; Escape closes it and the
# window stays.
xdotool key shift+Tab
shown_windows() { xsearch --onlyvisible --class lexoria 2>/dev/null | sort; }
shown_before=$(shown_windows)
menu_window() { comm -13 <(printf '%s\n' "$shown_before") <(shown_windows) | head -n 1 | grep .; }
no_menu_window() { ! menu_window; }
menu_place() { xwininfo -id "$(menu_window)" | awk '/Absolute upper-left|Width:|Height:/ {printf "%s ", $NF}'; }
xdotool key Menu
wait_for 5 menu_window || fail "the Menu key opened no menu in the sites box"
by_menu_key=$(menu_place)
xdotool key Escape
wait_for 5 no_menu_window || fail "Escape did not close the Menu key's menu"
xdotool key shift+F10
wait_for 5 menu_window || fail "Shift+F10 opened no menu in the sites box"
[ "$(menu_place)" = "$by_menu_key" ] || fail "Shift+F10 opened a menu at $(menu_place), the Menu key at $by_menu_key"
xdotool key Escape
wait_for 5 no_menu_window || fail "Escape did not close the menu of Shift+F10"
kill -0 "$app_pid" && visible_window >/dev/null || fail "closing the menu closed the window"

# Escape while the update runs stops it (its connection closes) and the window stays: a second
# update starts from it. Idle again, Escape ends the program.
focus_window "$win"
xdotool key alt+u
wait_for 10 connected || fail "Update lists did not reach the lists' host"
xdotool key Escape
not_connected() { ! connected; }
wait_for 10 not_connected || fail "Escape did not stop the update"
xdotool key alt+u
wait_for 10 connected || fail "the window did not stay after Escape stopped the update"
xdotool key Escape
wait_for 10 not_connected || fail "Escape did not stop the second update"
# The connection closes before the stopped update's worker has ended: until then the tab is
# still busy and Escape only stops it again, so Escape is pressed until the window is idle.
escape_ends_program() { xdotool key Escape; wait_for 1 sh -c "! kill -0 $app_pid"; }
wait_for 10 escape_ends_program || fail "Escape on the idle window did not end the program"
rm -f "$work/program/endpoints.ini"

# "Minimize" on: the window hides right after it is first shown, the icon is there.
start_trayer
wait_for 20 xsearch --class trayer || fail "trayer did not start again"
printf '[Settings]\nFirst%%20Time=0\nMinimize=1\n' > "$conf"
start_program lexoria
wait_for 20 tray_icon || fail "no tray icon with Minimize on"
wait_for 5 any_window || fail "no window at all"
visible_window | grep -q . && fail "window visible with Minimize on"
kill "$app_pid"

echo "e2e window: all checks passed"
