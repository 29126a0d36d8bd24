# Window searches for the end-to-end scripts (sourced).
#
# xdotool ends with an X error, printing nothing, when a window goes while it searches the tree;
# a starting Qt program makes and drops a few. Such a search is asked again, so that "no window"
# means no window.

# Prints the windows that `xdotool search ARGS...` finds; fails when there are none.
xsearch() {
  local out err k
  err=$(mktemp)
  for ((k = 0; k < 20; k++)); do
    out=$(xdotool search "$@" 2>"$err")
    grep -q 'X Error' "$err" || break
  done
  rm -f "$err"
  [ -n "$out" ] && printf '%s\n' "$out"
}

# The first window of the program's title that is shown; fails when there is none.
visible_window() { xsearch --onlyvisible --name '^Lexoria' | head -n 1 | grep .; }
no_visible_window() { ! visible_window >/dev/null; }
