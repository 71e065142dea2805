# Sourced by the checks that drive the real editor window on a virtual X
# display with a window manager. Each check sets `binary` (the editor) and
# `shots` (a screenshot folder, may be empty) before calling
# window_check_setup; everything it starts is stopped when the script ends.
source "$(dirname "${BASH_SOURCE[0]}")/virtual_display.sh"

# window_check_require TOOL...
#   Skips the check (exit 77) when a tool it drives the window with is missing.
window_check_require() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is missing"; exit 77; }
  done
}

# window_check_setup SCREEN
#   Makes the check's work folder (`work`), gives the editor a home and data
#   folders of its own there (so neither the window manager nor the recent
#   files, the language choice or review issues depend on or reach the
#   caller's home), and starts the virtual display of SCREEN (e.g.
#   1600x1000x24) with openbox on it.
window_check_setup() {
  work="$(mktemp -d)"
  pids=()
  trap window_check_cleanup EXIT
  [[ -n "${shots:-}" ]] && mkdir -p "$shots"
  export HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
  export XDG_CACHE_HOME="$work/cache" LOCALAPPDATA="$work/data" DORVEK_REVIEW_DIR="$work/reviews"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  local started=0
  start_virtual_display "$1" "$work/xvfb.log" && started=1
  pids+=("$virtual_display_pid")
  ((started)) || fail "the virtual display did not start: $(cat "$work/xvfb.log")"
  started=0
  start_window_manager "$work/openbox.log" && started=1
  pids+=("$window_manager_pid")
  ((started)) || fail "the window manager did not start: $(cat "$work/openbox.log")"
}

window_check_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

# fail TEXT: ends the check with TEXT and the end of the editor's log.
fail() {
  echo "FAIL: $*" >&2
  [[ -f "${work:-}/out.log" ]] && tail -n 30 "$work/out.log" >&2
  exit 1
}

app=""
wid=""
# start_editor ARGS...
#   Starts the editor with ARGS, its output in $work/out.log, and waits for
#   its window (`wid`) and for the interface fonts, which are baked before
#   the first frame (slowly in a sanitized build).
start_editor() {
  "$binary" "$@" >"$work/out.log" 2>&1 &
  app=$!
  pids+=("$app")
  wid=""
  for _ in $(seq 300); do
    wid="$(xdotool search --onlyvisible --classname '^dorvek$' 2>/dev/null | head -n 1 || true)"
    [[ -n "$wid" ]] && break
    kill -0 "$app" 2>/dev/null || fail "dorvek ended early"
    sleep 0.1
  done
  [[ -n "$wid" ]] || fail "no editor window"
  for _ in $(seq 300); do grep -q 'interface fonts' "$work/out.log" && break; sleep 0.1; done
  sleep 1
}
stop_editor() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}
alive() { kill -0 "$app" 2>/dev/null; }

# wait_log PATTERN
#   Waits for a line of the editor's log, up to wait_log_tenths tenths of a
#   second (a sanitized build on a loaded machine reads slowly).
wait_log_tenths=1200
wait_log() {
  for _ in $(seq "$wait_log_tenths"); do grep -q -- "$1" "$work/out.log" && return 0; sleep 0.1; done
  return 1
}

# shot NAME: the window as it shows now, as NAME.png in the screenshot folder.
shot() {
  [[ -n "${shots:-}" ]] || return 0
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$1.png"
}

# wait_for_dialog TENTHS
#   Waits up to TENTHS tenths of a second for the desktop's dialog program
#   (zenity) to show its window; sets `dialog` to it.
dialog=""
wait_for_dialog() {
  for _ in $(seq "$1"); do
    dialog="$(xdotool search --onlyvisible --classname '^zenity$' 2>/dev/null | head -n 1 || true)"
    [[ -n "$dialog" ]] && return 0
    sleep 0.1
  done
  return 1
}
