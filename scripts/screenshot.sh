#!/usr/bin/env bash
# Starts `dorvek` in window mode on a virtual X display, checks that the editor
# window (class "DORVEK") is there and saves a screenshot of it as PNG.
# Needs Xvfb, xwininfo, xwd and netpbm (scripts/setup.sh installs them); with
# openbox installed the window gets the frame a window manager gives it.
# Usage: scripts/screenshot.sh [path/to/dorvek] [output.png] [model.rvt]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$root/build/release/src/main/dorvek}"
output="${2:-$root/build/screenshot/dorvek-window.png}"
for tool in Xvfb xwininfo xprop xdotool xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done
[[ -x "$binary" ]] || { echo "screenshot: no program at $binary" >&2; exit 1; }
mkdir -p "$(dirname "$output")"

source "$root/scripts/lib/virtual_display.sh"
xvfb_pid=""
app_pid=""
cleanup() {
  # Only this script's own unreaped processes: a number reaped is soon
  # another process's.
  own_process "$app_pid" && kill "$app_pid" 2>/dev/null
  own_process "$xvfb_pid" && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT
xvfb_log="$(mktemp)"
if ! start_virtual_display 1600x1000x24 "$xvfb_log"; then
  xvfb_pid="${virtual_display_pid:-}"
  echo "screenshot: the virtual display did not start: $(cat "$xvfb_log")" >&2
  exit 1
fi
xvfb_pid="$virtual_display_pid"

if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  trap 'cleanup; own_process "$wm_pid" && kill "$wm_pid" 2>/dev/null; true' EXIT
fi

log="$(mktemp)"
DORVEK_LOG=info "$binary" "${@:3}" 2>"$log" &
app_pid=$!
title=""
for _ in $(seq 100); do
  if ! own_running "$app_pid"; then
    wait "$app_pid" && rc=0 || rc=$?
    echo "screenshot: dorvek ended early with exit code $rc" >&2
    app_pid=""
    exit 1
  fi
  title="$(xdotool search --onlyvisible --classname '^dorvek$' 2>/dev/null | head -n 1 || true)"
  [[ -n "$title" ]] && break
  sleep 0.1
done
[[ -n "$title" ]] || { echo "screenshot: no editor window" >&2; exit 1; }
# The first frame comes once the interface fonts are baked.
for _ in $(seq 300); do grep -q 'interface fonts' "$log" && break; sleep 0.1; done
# With a model, wait until it is open and its 3D view drawn (or it failed).
if [[ $# -ge 3 ]]; then
  for _ in $(seq 1800); do
    grep -q -e '3D picture' -e 'the model did not open' "$log" && break
    sleep 0.1
  done
fi
sleep 1  # let a few frames be drawn
rm -f "$log"
xprop -id "$title" WM_NAME
xwininfo -id "$title" | grep -E 'Width|Height'
# The icon property starts with its width and height: 64, 64.
xprop -id "$title" _NET_WM_ICON | sed -n 1,2p
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$output"
echo "screenshot: $output"
