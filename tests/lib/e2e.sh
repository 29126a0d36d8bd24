# Clean-up and waiting for the end-to-end scripts (sourced).
#
# A script keeps its scratch folder in $work and the processes it starts in the array pids, and
# sets `trap cleanup EXIT`.

# Ends every started process (TERM, then KILL for any still there after a second: a program that
# failed a check may be the one that does not end on TERM) and removes $work, read-only parts too.
cleanup() {
  local p alive
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}

# Waits up to $1 seconds (in tenths) for a command to succeed.
wait_for() {
  local limit=$(( $1 * 10 )) i; shift
  for ((i = 0; i < limit; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Without a window manager the keyboard goes where focus was set (or under the pointer).
focus_window() {
  xdotool windowfocus --sync "$1" 2>/dev/null
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT / 2))
}
