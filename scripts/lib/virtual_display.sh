# Sourced by the scripts that run the real window on a virtual X display.
#
# start_virtual_display SIZE LOG
#   Starts Xvfb on a display number the server picks itself (-displayfd), so
#   scripts running side by side in the test suite never share a display (a
#   random number collided now and then, and the second script then drove the
#   first one's server). Exports DISPLAY and sets virtual_display_pid; returns
#   non-zero when the server did not come up within 30 s.
start_virtual_display() {
  local size="$1" log="$2" number_file
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$number_file" >"$log" 2>&1 &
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
