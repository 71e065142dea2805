#!/usr/bin/env bash
# A project opened twice in the editor window, on a virtual X display, with
# the snapshot cache taken from any size (DORVEK_MODEL_CACHE_MIN_BYTES=0):
# the first open decodes the file and stores the cache, the second is
# restored from it ("restored from the snapshot cache" in the log) and shows
# the same 3D view and the same plan, pixel for pixel. Then an agent deletes
# an element through the window's MCP endpoint, Ctrl+S saves and verifies,
# and the saved file opens decoded again (its bytes are another key), one
# element fewer: a stale cache never stands in for a changed file.
# Needs Xvfb, openbox, xdotool, xwd, netpbm and python3 with numpy; the
# agent's part needs the MCP SDK (npm ci --prefix tests/mcp_client).
# Usage: model_cache_window_checks.sh path/to/dorvek model.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwininfo xwd xwdtopnm pamcut pnmtopng pngtopnm python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
/usr/bin/python3 -c 'import numpy' 2>/dev/null || { echo "skip: numpy is missing"; exit 77; }

window_check_setup 1600x1000x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
export DORVEK_MODEL_CACHE_MIN_BYTES=0
# A large project (the benchmark's, grown past 40 MiB) is decoded for a
# minute or more on a loaded machine: ten seconds more for each MB.
wait_log_tenths=$((wait_log_tenths + $(stat -c %s "$model") / 10000))
cache="$LOCALAPPDATA/dorvek/last-model.cache"

cp "$model" "$work/model.rvt"
chmod u+w "$work/model.rvt"
cp "$work/model.rvt" "$work/before.rvt"

# window_geometry: sets X and Y (the window's upper-left corner on the
# screen), w and h (its size). A window that is gone is an editor that ended
# (a large model once took more memory than the machine had left): say so,
# rather than that a coordinate is unset.
window_geometry() {
  local info
  if ! info="$(xwininfo -id "$wid" 2>/dev/null)"; then
    alive && fail "the editor's window is gone"
    fail "the editor ended while it was being checked"
  fi
  eval "$(awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}
               /Width:/ {print "w=" $2} /Height:/ {print "h=" $2}' <<<"$info")"
}
click_at() {
  local X Y w h
  window_geometry
  pointer_to "$((X + $1))" "$((Y + $2))"
  press_button 1
}
# view_png OUT: the view's rectangle (right of the 300-point browser, under
# the bar, the ribbon and the tabs, above the control and status bars).
view_png() {
  local X Y w h
  window_geometry
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pamcut 310 200 $((w - 320)) $((h - 260)) |
    pnmtopng >"$1"
  [[ -n "$shots" ]] && cp "$1" "$shots/$(basename "$1")"
  return 0
}
# differing FIRST SECOND: the share of pixels off by more than 24 in a channel.
differing() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import subprocess, sys
import numpy as np
def load(path):
    data = subprocess.run(["pngtopnm", path], capture_output=True, check=True).stdout
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return np.frombuffer(parts[4][:w * h * 3], np.uint8).reshape(h, w, 3).astype(int)
a, b = load(sys.argv[1]), load(sys.argv[2])
if a.shape != b.shape:
    print(1.0)
else:
    print(round(float((np.abs(a - b).max(axis=2) > 24).mean()), 5))
PY
}
rest_pointer() {
  local X Y w h
  window_geometry
  settle_mark
  pointer_to "$((X + 150))" "$((Y + 600))"
  settle
}
# show_plan NAME: clicks the first plan's tab and keeps its picture as
# NAME_plan.png once the view no longer shows NAME_3d.png and two pictures a
# second apart are the same: a large model's plan is built after the click,
# up to minutes after the editor first rests, and a picture taken before
# would be the 3D view again, or a plan half drawn, so the two opens' plans
# would compare equal without either being drawn. (The window's title names
# the project only, not the view, so it cannot tell the tab.)
show_plan() {
  local off still waited=0
  click_at 343 177
  settle_now
  view_png "$work/$1_plan.png"
  while :; do
    sleep 1
    settle_now
    cp "$work/$1_plan.png" "$work/$1_before.png"
    view_png "$work/$1_plan.png"
    off="$(differing "$work/$1_3d.png" "$work/$1_plan.png")"
    still="$(differing "$work/$1_before.png" "$work/$1_plan.png")"
    /usr/bin/python3 -c "import sys; sys.exit(0 if float('$off') > 0.01 and float('$still') <= 0.0005 else 1)" &&
      break
    ((waited++ < 180)) || fail "the plan tab never showed a plan ($1)"
  done
}
elements_open() { grep -oE 'model open: [0-9]+ elements' "$work/out.log" | tail -n 1 | grep -oE '[0-9]+'; }
# open_and_draw NAME: the model opened, its 3D view and its first plan
# (the plan tab, as a user clicks it) kept as NAME_3d.png and NAME_plan.png.
open_and_draw() {
  start_editor "$work/model.rvt"
  wait_log 'model open:' || fail "the model never opened ($1)"
  wait_log '3D picture' || fail "the 3D view never drew a picture ($1)"
  settle_after_log '3D picture'
  # The pointer over the browser: a hover in the view would highlight what
  # it points at in one picture and not the other.
  rest_pointer
  view_png "$work/$1_3d.png"
  show_plan "$1"
}

open_and_draw first
grep -q 'restored from the snapshot cache' "$work/out.log" && fail "the first open came from a cache"
[[ -s "$cache" ]] || fail "the first open stored no snapshot cache at $cache"
first_elements="$(elements_open)"
echo "first open: decoded, $first_elements elements, cache of $(stat -c %s "$cache") bytes"
stop_editor

open_and_draw second
grep -q 'restored from the snapshot cache' "$work/out.log" ||
  fail "the second open of the unchanged file did not come from the cache"
[[ "$(elements_open)" == "$first_elements" ]] ||
  fail "the restored model has $(elements_open) elements, the decoded one $first_elements"
for view in 3d plan; do
  off="$(differing "$work/first_$view.png" "$work/second_$view.png")"
  echo "restored open, $view view: $off of the pixels differ from the decoded open"
  /usr/bin/python3 -c "import sys; sys.exit(0 if float('$off') <= 0.0005 else 1)" ||
    fail "the $view view of the restored model differs from the decoded one ($off)"
done

client_dir="$here/../../tests/mcp_client"
if [[ ! -d "$client_dir/node_modules/@modelcontextprotocol/sdk" ]] || ! command -v node >/dev/null; then
  echo "skipped the edit and save: the MCP SDK is not installed (npm ci --prefix tests/mcp_client)"
  stop_editor
  echo "model cache window checks passed (without the save)"
  exit 0
fi
# One issue on a seeded random element, whose element the agent deletes.
made="$(node "$client_dir/live_window_test.mjs" "$work/data/dorvek/mcp-sessions" issues-create 1 1)" ||
  fail "the agent could not delete an element"
echo "agent: $made"
press_ctrl_s
wait_log '] saved ' || fail "Ctrl+S did not save the edit of the restored model"
settle_after_log '] saved '
stop_editor
# The saved file as olefile reads it: every stream of the file before the
# save is there, and only the deleted element's partition, the element table
# and the streams a save of any edit rewrites differ.
/usr/bin/python3 - "$work/before.rvt" "$work/model.rvt" <<'PY' || fail "the saved file's streams are not those of a deletion"
import fnmatch, sys
import olefile
EXPECTED = ["Partitions/*", "Global/ElemTable", "Global/History", "Global/DocumentIncrementTable",
            "Global/Latest", "Global/ContentDocuments", "BasicFileInfo", "DORVEK.ProjectData",
            "RevitPreview4.0", "TransmissionData"]
def streams(path):
    assert olefile.isOleFile(path), f"{path} is not a compound file"
    with olefile.OleFileIO(path) as ole:
        return {"/".join(n): ole.openstream(n).read() for n in ole.listdir(streams=True)}
before, after = streams(sys.argv[1]), streams(sys.argv[2])
gone = sorted(set(before) - set(after))
changed = sorted(n for n in after if before.get(n) != after[n])
print(f"saved file: {len(after)} streams, changed: {', '.join(changed) or 'none'}")
if gone:
    sys.exit(f"streams lost: {gone}")
if not any(n.startswith("Partitions/") for n in changed):
    sys.exit("no partition changed")
unexpected = [n for n in changed if not any(fnmatch.fnmatchcase(n, p) for p in EXPECTED)]
if unexpected:
    sys.exit(f"streams a deletion does not touch changed: {unexpected}")
PY
start_editor "$work/model.rvt"
wait_log 'model open:' || fail "the saved model never opened"
grep -q 'restored from the snapshot cache' "$work/out.log" &&
  fail "the saved file was restored from the cache of the file before the save"
saved_elements="$(elements_open)"
echo "saved file: decoded, $saved_elements elements"
((saved_elements < first_elements)) ||
  fail "the saved file has $saved_elements elements, as many as before the deletion ($first_elements)"
alive || fail "the editor ended after opening the saved file"
stop_editor
echo "model cache window checks passed"
