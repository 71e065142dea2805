#!/usr/bin/env bash
# Ctrl+S in the editor window on a virtual X display: a copy of a small
# project opens, Ctrl+S saves it into its own file through the lock-guarded
# write (the lock file appears beside it, the previous content is kept as
# the backup), and the saved file is the project as it was (nothing was
# changed, so the baseline bytes are written). Then the file is changed
# behind the editor's back and Ctrl+S must refuse to overwrite it.
# Needs Xvfb, openbox and xdotool; skips (exit 77) without them.
# Usage: save_window_checks.sh path/to/dorvek model.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
for tool in Xvfb openbox xdotool xwd xwdtopnm pnmtopng cmp; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is missing"; exit 77; }
done
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f "$work/out.log" ]] && tail -n 30 "$work/out.log" >&2
  exit 1
}
[[ -n "$shots" ]] && mkdir -p "$shots"

export HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache" LOCALAPPDATA="$work/data" DORVEK_REVIEW_DIR="$work/reviews"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/virtual_display.sh"
display_started=0
start_virtual_display 1280x800x24 "$work/xvfb.log" && display_started=1
pids+=("$virtual_display_pid")
((display_started)) || fail "the virtual display did not start: $(cat "$work/xvfb.log")"
wm_started=0
start_window_manager "$work/openbox.log" && wm_started=1
pids+=("$window_manager_pid")
((wm_started)) || fail "the window manager did not start: $(cat "$work/openbox.log")"
export DORVEK_LANG=ru DORVEK_LOG=info ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1

copy="$work/Проект.rvt"
cp "$model" "$copy"
"$binary" "$copy" >"$work/out.log" 2>&1 &
app=$!
pids+=($app)
wid=""
for _ in $(seq 300); do
  wid="$(xdotool search --onlyvisible --classname '^dorvek$' 2>/dev/null | head -n 1 || true)"
  [[ -n "$wid" ]] && break
  kill -0 "$app" 2>/dev/null || fail "dorvek ended early"
  sleep 0.1
done
[[ -n "$wid" ]] || fail "no editor window"
wait_log() {
  for _ in $(seq 1200); do grep -q -- "$1" "$work/out.log" && return 0; sleep 0.1; done
  return 1
}
shot() {
  [[ -n "$shots" ]] || return 0
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$1.png"
}
# Ctrl+S held as a hand holds it, so the toolkit sees both keys down in one
# frame.
press_ctrl_s() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  xdotool keydown --window "$wid" ctrl
  xdotool keydown --window "$wid" s
  sleep 0.4
  xdotool keyup --window "$wid" s
  xdotool keyup --window "$wid" ctrl
}
wait_log 'model open' || fail "the model did not open"
# The first 3D picture takes seconds in a sanitized build, and keys pressed
# and released within one frame are lost to the toolkit: wait for it.
wait_log '3D picture' || fail "the model's 3D picture was not drawn"
sleep 1

press_ctrl_s
wait_log 'saved ' || fail "Ctrl+S did not save"
[[ -f "$copy.lock" ]] || fail "no lock file beside the saved model"
[[ -f "$work/Проект.backup.rvt" ]] || fail "no backup of the previous content"
cmp -s "$copy" "$model" || fail "the unchanged model was not saved as it was read"
cmp -s "$work/Проект.backup.rvt" "$model" || fail "the backup is not the previous content"
shot save_done

# Another program changed the file: the save must refuse it.
printf 'changed elsewhere' >"$copy"
press_ctrl_s
sleep 2
[[ "$(cat "$copy")" == "changed elsewhere" ]] || fail "a file changed on disk was overwritten"
[[ "$(grep -c 'saved ' "$work/out.log")" == 1 ]] || fail "the second save was reported as done"
kill -0 "$app" 2>/dev/null || fail "the editor ended"
shot save_refused
echo "save window checks passed"
