# Sourced by the scripts that run the real window on a virtual X display.
#
# start_virtual_display SIZE LOG
#   Starts Xvfb on a display number the server picks itself (-displayfd), so
#   scripts running side by side in the test suite never share a display (a
#   random number collided now and then, and the second script then drove the
#   first one's server). Exports DISPLAY and sets virtual_display_pid; returns
#   non-zero when the server did not come up within 30 s. -noreset: without it
#   the server resets when its last client leaves (the readiness probe below),
#   and a client connecting during the reset is refused.
start_virtual_display() {
  local size="$1" log="$2" number_file
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -noreset -screen 0 "$size" -nolisten tcp 3>"$number_file" >"$log" 2>&1 &
  virtual_display_pid=$!
  local number=""
  for _ in $(seq 300); do
    number="$(tr -dc "0-9" <"$number_file")"
    [[ -n "$number" ]] && break
    kill -0 "$virtual_display_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  [[ -n "$number" ]] || return 1
  export DISPLAY=":$number"
  for _ in $(seq 300); do xwininfo -root >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# start_window_manager LOG
#   Starts openbox on DISPLAY and waits (up to 30 s a try, three tries) until
#   it manages windows; sets window_manager_pid. On a loaded machine (the
#   whole test suite beside it on two cores) it can take many seconds, and a
#   start that fails at once is tried again. Returns non-zero when it never
#   came up; LOG holds what it said.
window_manager_ready() {
  # Captured first: under pipefail an early-exiting grep -q would fail the
  # pipe with xprop's SIGPIPE.
  grep -q 'window id #' <<<"$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null || true)"
}
start_window_manager() {
  local log="$1"
  : >"$log"
  for _ in 1 2 3; do
    openbox --sm-disable >>"$log" 2>&1 &
    window_manager_pid=$!
    for _ in $(seq 300); do
      window_manager_ready && return 0
      kill -0 "$window_manager_pid" 2>/dev/null || break
      sleep 0.1
    done
    window_manager_ready && return 0
    kill "$window_manager_pid" 2>/dev/null || true
    sleep 0.5
  done
  return 1
}
