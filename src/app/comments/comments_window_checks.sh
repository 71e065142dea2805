#!/usr/bin/env bash
# The comments of a model as a user writes them, on a virtual X display: the
# "Комментирование" tab's "Чат модели" opens the panel with the draft
# anchored to the clicked wall; a text typed and "В очередь" queue it; the
# issue shown again and the selection cleared, its box is outlined in the
# anchor orange on the 3D view; "Точка / область" and a click on the model
# mark a point, painted as the circle-and-cross marker where it was clicked;
# on the plan the issues' elements are marked in their state colour and a
# dragged rectangle marks an area, outlined there; Ctrl+S
# saves, the history (read by python3 json) holds the three issues with the
# picked placements and the saved bytes' digest as their source; opened
# again, the panel lists them and "Показать" brings the 3D view back, turned
# away first, in the direction and projection the issue stored (within 1e-6);
# eight more issues written on elements clicked in the 3D view are
# queued with "В очередь" and, after the agent's save, claimed with its.
# Screenshots go to the folder given.
# Needs Xvfb, openbox, xdotool, xwininfo, xwd, netpbm and python3 with numpy;
# skips (exit 77) without.
# Usage: comments_window_checks.sh path/to/dorvek model.rvt [screenshot-folder [agent]]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
# "agent": only the agent's issues through a save, for any project;
# "untitled": an IFC file's unsaved project and its first save; "two": two
# windows on one project.
mode="${4:-all}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xprop xwininfo xwd xwdtopnm pnmtopng python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
/usr/bin/python3 -c 'import numpy' 2>/dev/null || { echo "skip: numpy is missing"; exit 77; }

window_check_setup 1600x1000x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1

cp "$model" "$work/model.rvt"
chmod u+w "$work/model.rvt"

window_geometry() {
  eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
}
click() {
  pointer_to "$((X + $1))" "$((Y + $2))"
  press_button 1
}
# Out of the way of every view and panel: over the project browser.
rest_pointer() { pointer_to "$((X + 150))" "$((Y + 600))"; }
# type_text TEXT: typed into the focused text box, then waits for the editor.
type_text() {
  settle_mark
  xdotool type --delay 40 "$1"
  settle
}
# orange X0 Y0 X1 Y1: pixels of the anchor outline's (224, 91, 13) in that
# part of the window.
orange() {
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
  /usr/bin/python3 - "$work/frame.ppm" "$@" <<'PY'
import sys
import numpy as np
data = open(sys.argv[1], 'rb').read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
img = np.frombuffer(parts[4][:w * h * 3], np.uint8).reshape(h, w, 3).astype(int)
x0, y0, x1, y1 = map(int, sys.argv[2:6])
part = img[y0:y1, x0:x1]
near = (abs(part[..., 0] - 224) < 16) & (abs(part[..., 1] - 91) < 16) & (abs(part[..., 2] - 13) < 16)
print(int(near.sum()))
PY
}
# slate X0 Y0 X1 Y1: pixels of the markers of draft and queued issues,
# (42, 78, 100) at alpha 165: over the plan's white or its black lines alike
# blue well above green well above red, a hue the plan has nowhere else.
slate() {
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
  /usr/bin/python3 - "$work/frame.ppm" "$@" <<'PY'
import sys
import numpy as np
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
img = np.frombuffer(parts[4][:w * h * 3], np.uint8).reshape(h, w, 3).astype(int)
x0, y0, x1, y1 = map(int, sys.argv[2:6])
part = img[y0:y1, x0:x1]
r, g, b = part[..., 0], part[..., 1], part[..., 2]
near = (b > g) & (g > r + 10) & (b > r + 20)
print(int(near.sum()))
PY
}
history() { ls "$DORVEK_REVIEW_DIR"/*.json 2>/dev/null | grep -v '\.lock' | head -n 1; }

client_dir="$here/../../../tests/mcp_client"
have_sdk() { [[ -d "$client_dir/node_modules/@modelcontextprotocol/sdk" ]] && command -v node >/dev/null; }

# An agent on the window's MCP endpoint queues issues on random elements
# through dorvek_create_issue and deletes the last one's element; Ctrl+S,
# the file opened again, and every issue is listed with its anchor ids and
# claimed with a protected claim but the deleted element's, which is refused.
# Needs the MCP SDK (npm ci --prefix tests/mcp_client).
# Each token's SHA-256 is what the history keeps of it, the token never.
agent_issues() {
  sessions="$work/data/dorvek/mcp-sessions"
  agent() { node "$client_dir/live_window_test.mjs" "$sessions" "$@"; }
  # A fixed seed by default, so a failure comes back; DORVEK_CHECK_SEED picks others.
  seed="${DORVEK_CHECK_SEED:-1}"
  echo "the agent's issues on elements picked with seed $seed"
  made="$(agent issues-create 10 "$seed")" || fail "the agent could not queue its issues"
  echo "agent: $made"
  /usr/bin/python3 -c 'import json, sys; assert json.loads(sys.argv[1])["deleted"]' "$made" ||
    fail "the agent deleted none of its issues' elements"
  # The issues queued in the panel before are claimed with the agent's.
  made="$(/usr/bin/python3 -c '
import json, sys
made = json.loads(sys.argv[1])
made["issues"] = json.loads(sys.argv[2]) + made["issues"]
# A panel issue on the element the agent deleted loses it too.
made["deleted"] = [i["id"] for i in made["issues"] if i["element"] == made["deleted_element"]]
print(json.dumps(made))' "$made" "${panel_issues:-[]}")"
  press_ctrl_s
  wait_log '] saved ' || fail "Ctrl+S did not save the agent's issues"
  settle_after_log '] saved '
  stop_editor
  start_editor "$work/model.rvt"
  wait_log 'model open:' || fail "the model saved with the agent's issues never opened"
  wait_log '3D picture' || fail "the 3D view never drew a picture after the agent's issues"
  claimed="$(agent issues-claim "$made")" || fail "the agent's issues are not claimable after the save"
  echo "claims: $claimed"
  /usr/bin/python3 "$here/check_agent_claims.py" "$DORVEK_REVIEW_DIR" "$work/model.rvt" "$made" "$claimed" ||
    fail "the history does not hold the agent's claims"
  # Every record of the history holds the keys the file format documents,
  # in their order, each of its type.
  /usr/bin/python3 "$here/../../review_issues/check_history_keys.py" \
    "$here/../../review_issues/history_format.md" "$(history)" ||
    fail "the history's keys are not the documented ones"
}

# "untitled": an IFC file opened makes an unsaved project, which has no
# Revit file to be written into: an agent's three issues on it stay in its
# history when its save is refused. On a new project's three issues, a
# change while another process holds the history's lock is refused with the
# busy text and a stale version with its own; saved under a new name, the
# issues move into the saved path's history: it
# takes the untitled one over: adopted_from names it, the ids and next_id go
# on from it, the issues follow the saved bytes, and the untitled history's
# file is left as it was.
untitled_issues() {
  sessions="$work/data/dorvek/mcp-sessions"
  before="$(ls "$DORVEK_REVIEW_DIR"/*.json 2>/dev/null | grep -v '\.lock' || true)"
  [[ -z "$before" ]] || fail "a review history before any issue: $before"
  # The IFC file's project: three issues on its elements, but no Revit file
  # to write it into, so its save is refused and its history stays as it is.
  ifc_made="$(node "$client_dir/live_window_test.mjs" "$sessions" issues-queue 3)" ||
    fail "the agent could not write its issues on the IFC file's project"
  echo "on the IFC file's project: $ifc_made"
  ifc_history="$(history)"
  [[ -n "$ifc_history" ]] || fail "the IFC file's issues wrote no history"
  cp "$ifc_history" "$work/ifc_history.json"
  refusal="$(node "$client_dir/live_window_test.mjs" "$sessions" save-as "$work/ifc.rvt" refused)" ||
    fail "the IFC file's project was saved as a Revit file"
  echo "its save refused: $refusal"
  cmp -s "$ifc_history" "$work/ifc_history.json" || fail "a refused save changed the history"
  [[ ! -e "$work/ifc.rvt" ]] || fail "a refused save left a file"
  # A new project: three issues on areas of it, saved under a new name.
  made="$(node "$client_dir/live_window_test.mjs" "$sessions" issues-queue 3 new)" ||
    fail "the agent could not write its issues on the untitled project"
  echo "agent: $made"
  untitled_key="$(/usr/bin/python3 -c 'import json, sys; print(json.loads(sys.argv[1])["model_id"])' "$made")"
  untitled_file="$(grep -l "\"model_id\": \"$untitled_key\"" "$DORVEK_REVIEW_DIR"/*.json | head -n 1)"
  [[ -n "$untitled_file" ]] || fail "the untitled project's issues wrote no history"
  # Another process holds the history's lock: the window's change is
  # refused with the busy text and the history left as it was.
  cp "$untitled_file" "$work/before_busy.json"
  /usr/bin/python3 - "${untitled_file%.json}.lock" "$work/locked" "$work/unlock" <<'PY' &
import fcntl, os, sys, time
lock = open(sys.argv[1], "a+")
fcntl.flock(lock, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
for _ in range(600):
    if os.path.exists(sys.argv[3]):
        break
    time.sleep(0.1)
PY
  holder=$!
  for _ in $(seq 100); do [[ -e "$work/locked" ]] && break; sleep 0.1; done
  [[ -e "$work/locked" ]] || fail "the other process never took the history's lock"
  busy="$(node "$client_dir/live_window_test.mjs" "$sessions" create-refused)" ||
    fail "an issue was written while another process held the history's lock"
  touch "$work/unlock"
  wait "$holder"
  echo "while another process held the lock: $busy"
  [[ "$busy" == "Review history is busy: "* ]] || fail "the refusal under the lock is not the busy text"
  cmp -s "$untitled_file" "$work/before_busy.json" || fail "a refused change wrote the history"
  # A version the window moved on since the agent read it is refused.
  stale="$(node "$client_dir/live_window_test.mjs" "$sessions" stale-cancel)" ||
    fail "a stale version was not refused"
  echo "stale: $stale"
  /usr/bin/python3 -c '
import json, sys
s = json.loads(sys.argv[1])
want = "Review issue %d changed (expected version %d, current %d)." % (s["id"], s["version"], s["version"] + 1)
assert s["refusal"] == want, (s["refusal"], want)' "$stale" || fail "the stale version's refusal is not its text"
  cp "$untitled_file" "$work/untitled.json"
  node "$client_dir/live_window_test.mjs" "$sessions" save-as "$work/saved.rvt" ||
    fail "the agent could not save the untitled project under a new name"
  settle_now
  alive || fail "the editor ended during the save of the untitled project"
  /usr/bin/python3 - "$DORVEK_REVIEW_DIR" "$work/saved.rvt" "$made" "$work/untitled.json" "$ifc_made" <<'PY' || fail "the saved path's history did not take the untitled one over"
import glob, hashlib, json, os, sys
folder, saved, made = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
files = [f for f in glob.glob(os.path.join(folder, "*.json")) if ".lock" not in f]
histories = {json.load(open(f, encoding="utf-8"))["model_id"]: f for f in files}
untitled_key, ifc_key = made["model_id"], json.loads(sys.argv[5])["model_id"]
assert untitled_key.startswith("unsaved-") and ifc_key.startswith("unsaved-"), (untitled_key, ifc_key)
assert untitled_key != ifc_key, "the new project kept the IFC project's key"
assert untitled_key in histories and ifc_key in histories and len(histories) == 3, sorted(histories)
del histories[ifc_key]
untitled = json.load(open(histories[untitled_key], encoding="utf-8"))
adopted = json.load(open(next(f for k, f in histories.items() if k != untitled_key), encoding="utf-8"))
digest = hashlib.sha256(open(saved, "rb").read()).hexdigest()
assert adopted["adopted_from"] == untitled_key, adopted.get("adopted_from")
assert adopted["next_id"] == untitled["next_id"] == 4, (adopted["next_id"], untitled["next_id"])
assert [i["id"] for i in adopted["issues"]] == [e["id"] for e in made["issues"]] == [1, 2, 3]
for n, issue in enumerate(adopted["issues"]):
    assert issue["anchor"]["kind"] == "area" and issue["anchor"]["min_m"] == [n, 0, 0], issue["anchor"]
    assert issue["status"] == "queued" and issue["source_id"] == digest, issue
    assert issue["anchor"] == untitled["issues"][n]["anchor"], (issue, untitled["issues"][n])
assert open(histories[untitled_key], "rb").read() == open(sys.argv[4], "rb").read(), \
    "the untitled history changed when its issues moved"
print("adopted from %s: ids %s, next id %d, the saved bytes' digest as source"
      % (untitled_key, [i["id"] for i in adopted["issues"]], adopted["next_id"]))
PY
}

# "two": two editor windows on one project, the history between them. The
# agent of the first queues three issues; the second claims one of them, so
# that the first's cancel at the version it listed is refused as stale. The
# first's Ctrl+S holds the history's lock while it writes: caught holding it
# (the kernel's lock table names the lock file) and stopped there, the
# second's new issue is refused with the busy text and written nowhere; let
# go, the first's save ends.
two_windows() {
  sessions="$work/data/dorvek/mcp-sessions"
  first="$app"
  "$binary" "$work/model.rvt" >"$work/second.log" 2>&1 &
  second=$!
  pids+=("$second")
  for _ in $(seq 600); do grep -q 'model open:' "$work/second.log" && break; sleep 0.1; done
  grep -q 'model open:' "$work/second.log" || fail "the second window never opened the model"
  for _ in $(seq 300); do
    [[ "$(grep -l "\"pid\":$second," "$sessions"/*.session.json 2>/dev/null)" ]] && break
    sleep 0.1
  done
  on() { local pid="$1"; shift; DORVEK_CHECK_PID="$pid" node "$client_dir/live_window_test.mjs" "$sessions" "$@"; }
  made="$(on "$first" issues-queue 3)" || fail "the first window's agent could not queue its issues"
  echo "first window: $made"
  # The first window as it shows its three queued issues, before any moved
  # on, raised above the second.
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  window_geometry
  rest_pointer
  settle_now
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/states_before.ppm"
  claimed="$(on "$second" claim-first)" || fail "the second window could not claim the first's issue"
  echo "claimed in the second window: $claimed"
  read -r id version <<<"$(/usr/bin/python3 -c 'import json, sys; c = json.loads(sys.argv[1]); print(c["id"], c["version"])' "$claimed")"
  stale="$(on "$first" cancel-stale "$id" "$version")" || fail "the first window took a version the second had moved on"
  echo "stale in the first window: $stale"
  [[ "$stale" == "Review issue $id changed (expected version $version, current $((version + 1)))." ]] ||
    fail "the stale version's refusal is not its text"
  lock="${DORVEK_REVIEW_DIR}/$(basename "$(history)" .json).lock"
  [[ -e "$lock" ]] || fail "no lock file beside the history"
  caught=""
  for attempt in 1 2 3; do
    before="$(grep -c '] saved ' "$work/out.log" || true)"
    press_ctrl_s &
    presser=$!
    # The first window's save is stopped the moment the kernel lists its lock.
    if /usr/bin/python3 - "$lock" "$first" <<'PY'; then
import os, signal, sys, time
# The kernel names a lock's file by its device and inode.
st, pid = os.stat(sys.argv[1]), int(sys.argv[2])
key = " %02x:%02x:%d " % (os.major(st.st_dev), os.minor(st.st_dev), st.st_ino)
def held():
    with open("/proc/locks") as f:
        return any(key in line and " FLOCK " in line for line in f)
deadline = time.monotonic() + 20
while time.monotonic() < deadline:
    if held():
        os.kill(pid, signal.SIGSTOP)
        if held():
            sys.exit(0)
        os.kill(pid, signal.SIGCONT)
    time.sleep(0.0005)
sys.exit(1)
PY
      caught=1
      busy="$(on "$second" create-refused)" || { kill -CONT "$first"; fail "the second window wrote an issue while the first held the lock"; }
      kill -CONT "$first"
    fi
    wait "$presser" || true
    for _ in $(seq 600); do (($(grep -c '] saved ' "$work/out.log" || true) > before)) && break; sleep 0.1; done
    [[ -n "$caught" ]] && break
  done
  [[ -n "$caught" ]] || fail "the first window's save never held the history's lock"
  echo "while the first window saved: $busy"
  [[ "$busy" == "Review history is busy: "* ]] || fail "the refusal under the lock is not the busy text"
  (($(grep -c '] saved ' "$work/out.log" || true) > before)) || fail "the first window's save did not end once let go"
  grep -q -F 'не записать' "$(history)" && fail "the refused issue was written into the history"
  alive || fail "the first window ended"
  alive "$second" || fail "the second window ended"
  shot two_windows_saved
  # The first window's markers in the colour of each state: its issues moved
  # on to processing, applied and rejected and one more queued, the pixels
  # of each state's hue counted over the window, against the window while
  # all three were queued.
  states="$(on "$first" states)" || fail "the first window's agent could not move its issues on"
  echo "issues by state: $states"
  # The panel reads the history again every 2 seconds.
  sleep 2.5
  rest_pointer
  settle_now
  shot comments_marker_states
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/states_after.ppm"
  /usr/bin/python3 - "$work/states_before.ppm" "$work/states_after.ppm" <<'PY' || fail "the markers are not drawn in their state colours"
import sys
import numpy as np
def frame(path):
    parts = open(path, 'rb').read().split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    img = np.frombuffer(parts[4][:w * h * 3], np.uint8).reshape(h, w, 3).astype(int)
    return img[..., 0], img[..., 1], img[..., 2]
# Each colour drawn at its alpha over the view keeps its hue's order: the
# applied (40, 143, 75) green above both, the processing (210, 116, 26)
# orange red above green above blue, the rejected (165, 68, 160) purple red
# and blue above green, the queued (42, 78, 100) slate blue above green
# above red.
hues = {
    "applied": lambda r, g, b: (g > r + 40) & (g > b + 25),
    "processing": lambda r, g, b: (r > g + 45) & (g > b + 45),
    "rejected": lambda r, g, b: (r > g + 45) & (b > g + 45),
    "queued": lambda r, g, b: (b > g) & (g > r + 10) & (b > r + 20),
}
before, after = frame(sys.argv[1]), frame(sys.argv[2])
counts = {k: (int(f(*before).sum()), int(f(*after).sum())) for k, f in hues.items()}
print("marker pixels by state, before and after: %s" % counts)
for state in ("applied", "processing", "rejected"):
    assert counts[state][1] > counts[state][0] + 40, state
# Three of the four queued markers took other colours.
assert counts["queued"][0] > counts["queued"][1] + 40, "queued"
PY
  echo "two windows: the stale version and the busy lock refused, the save ended"
}

if [[ "$mode" == untitled ]]; then
  have_sdk || { echo "skip: the MCP SDK is not installed (npm ci --prefix tests/mcp_client)"; exit 77; }
  cp "$model" "$work/shared.ifc"
  start_editor "$work/shared.ifc"
  wait_log 'model open:' || fail "the IFC file never opened"
  settle_now
  untitled_issues
  echo "comments window checks passed (the untitled project)"
  exit 0
fi

start_editor "$work/model.rvt"
wait_log 'model open:' || fail "the model never opened"
wait_log '3D picture' || fail "the 3D view never drew a picture"
settle_after_log '3D picture'
if [[ "$mode" == two ]]; then
  have_sdk || { echo "skip: the MCP SDK is not installed (npm ci --prefix tests/mcp_client)"; exit 77; }
  two_windows
  echo "comments window checks passed (two windows)"
  exit 0
fi
if [[ "$mode" == agent ]]; then
  have_sdk || { echo "skip: the MCP SDK is not installed (npm ci --prefix tests/mcp_client)"; exit 77; }
  agent_issues
  alive || fail "the editor ended during the agent's issues"
  echo "comments window checks passed (the agent's issues)"
  exit 0
fi
window_geometry
((WIDTH == 1500)) || fail "the window is $WIDTH points wide, not the 1500 the positions below assume"
# The 3D view's canvas left of the comments dock (323 points wide).
view3d=(290 190 1170 860)
before="$(orange "${view3d[@]}")"

# 1. A wall clicked, then "Комментирование" → "Чат модели": the panel opens
# with the draft anchored to the wall; the text typed and "В очередь" queue it.
read -r face_x face_y <<<"$(face_point 300 200 1170 860)" || true
[[ -n "${face_y:-}" ]] || fail "no model face to click in the 3D view"
click "$face_x" "$face_y"
click 180 46
click 112 85
rest_pointer
shot comments_panel_open
click 1340 107
type_text "Wall check one"
shot comments_draft_written
# "В очередь", the editor's primary button under the text box.
click 1216 180
rest_pointer
shot comments_queued
file="$(history)"
[[ -n "$file" ]] || fail "the queued comment wrote no review history"
/usr/bin/python3 - "$file" <<'PY' || fail "the history does not hold the queued comment"
import json, sys
db = json.load(open(sys.argv[1], encoding="utf-8"))
issues = db["issues"]
assert len(issues) == 1, issues
issue = issues[0]
assert issue["status"] == "queued" and issue["text"] == "Wall check one", issue
assert issue["anchor"]["kind"] == "elements" and len(issue["anchor"]["elements"]) == 1, issue["anchor"]
print("queued #%d on element %d" % (issue["id"], issue["anchor"]["elements"][0]["id"]))
PY

# 2. "Показать" on the card focuses the issue; with the selection cleared
# (a click beside the model) the wall is no longer left to the selection
# highlight: its box is outlined in the anchor orange.
click 1212 305
click 600 540
rest_pointer
shot comments_issue_outlined
outlined="$(orange "${view3d[@]}")"
echo "3D view: $before anchor-orange pixels before, $outlined with the shown issue's box"
((outlined > before + 300)) || fail "the shown issue's anchor is not outlined on the 3D view"

# 3. "Точка / область", then a click on the outer wall: the draft's anchor
# is that point, drawn as the circle and cross where it was clicked; the
# comment goes to the drafts.
read -r wall_x wall_y <<<"$(face_point 960 560 1160 760)" || true
[[ -n "${wall_y:-}" ]] || fail "no face of the outer wall to pick"
click 264 85
click "$wall_x" "$wall_y"
rest_pointer
shot comments_point_picked
marker="$(orange $((wall_x - 14)) $((wall_y - 14)) $((wall_x + 15)) $((wall_y + 15)))"
echo "the point marker: $marker anchor-orange pixels within 14 points of the click"
((marker > 40)) || fail "the picked point is not marked where it was clicked"
click 1340 107
type_text "Point on the outer wall"
click 1291 180
rest_pointer

# 4. On the plan of Level 1 the wall of the queued issue is marked in the
# colour of its state; a dragged rectangle marks an area, outlined there; it
# is queued.
click 343 177
settle_now
plan=(290 190 1170 860)
shot comments_plan_markers
markers="$(slate "${plan[@]}")"
echo "plan: $markers pixels of the queued and draft issues' markers"
((markers > 300)) || fail "the issues' elements are not marked on the plan in their state colour"
click 264 85
plan_before="$(orange "${plan[@]}")"
pointer_to "$((X + 520))" "$((Y + 420))"
settle_mark
xdotool mousedown 1
drawn_after_input
for step in 1 2 3 4; do
  pointer_to "$((X + 520 + step * 40))" "$((Y + 420 + step * 30))"
done
settle_mark
xdotool mouseup 1
settle
rest_pointer
shot comments_area_picked
plan_after="$(orange "${plan[@]}")"
echo "plan: $plan_before anchor-orange pixels before the area was dragged, $plan_after after"
((plan_after > plan_before + 200)) || fail "the picked area is not outlined on the plan"
click 1340 107
type_text "Area on the plan"
click 1216 180
rest_pointer
shot comments_three_issues

# 5. Ctrl+S: the history follows the saved file.
press_ctrl_s
wait_log '] saved ' || fail "Ctrl+S did not save"
settle_after_log '] saved '
/usr/bin/python3 - "$(history)" "$work/model.rvt" <<'PY' || fail "the history after the save is not what the three comments made"
import hashlib, json, sys
db = json.load(open(sys.argv[1], encoding="utf-8"))
digest = hashlib.sha256(open(sys.argv[2], "rb").read()).hexdigest()
issues = {i["id"]: i for i in db["issues"]}
assert sorted(issues) == [1, 2, 3], sorted(issues)
assert [issues[i]["status"] for i in (1, 2, 3)] == ["queued", "draft", "queued"], issues
point, area = issues[2]["anchor"], issues[3]["anchor"]
assert point["kind"] == "area" and point["min_m"] == point["max_m"] and not point.get("polygon_m"), point
assert issues[2]["view"]["camera"]["placement"] == "model_surface", issues[2]["view"]
assert area["kind"] == "area" and len(area["polygon_m"]) == 4, area
assert issues[3]["view"]["camera"]["placement"] == "level_plane", issues[3]["view"]
assert len({p[2] for p in area["polygon_m"]}) == 1, "the corners lie at the level's elevation"
sources = {i["source_id"] for i in db["issues"]}
print("after the save: 3 issues, source ids %s, saved bytes %s" % (sorted(sources), digest))
assert sources == {digest}, "the issues do not follow the saved bytes"
PY

# 6. The saved file opened again: the panel lists the three issues (newest
# first), none asks for a new anchor, and "Показать" on the wall's issue,
# pressed from the plan, brings its 3D view back.
stop_editor
start_editor "$work/model.rvt"
wait_log 'model open:' || fail "the saved model never opened"
wait_log '3D picture' || fail "the saved model's 3D view never drew a picture"
settle_after_log '3D picture'
window_geometry
# The 3D view turned away first (Shift and a middle drag orbit it), so that
# "Показать" has to bring the stored direction back.
xwd -id "$wid" -silent >"$work/unturned.xwd"
pointer_to "$((X + 700))" "$((Y + 500))"
settle_mark
xdotool keydown shift mousedown 2
drawn_after_input
for step in 1 2 3 4 5 6; do
  pointer_to "$((X + 700 + step * 25))" "$((Y + 500 + step * 8))"
done
settle_mark
xdotool mouseup 2 keyup shift
settle
rest_pointer
xwd -id "$wid" -silent >"$work/turned.xwd"
cmp -s "$work/unturned.xwd" "$work/turned.xwd" && fail "the 3D view did not turn with Shift and a middle drag"
click 343 177
click 180 46
click 112 85
rest_pointer
shot comments_reopened
grep -q 'review.*refus\|source changed' "$work/out.log" && fail "the reopened history refused its issues"
# The selected wall's shaded face, (34, 81, 122), is only in the 3D view.
selected_face() {
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
  /usr/bin/python3 - "$work/frame.ppm" <<'PY'
import sys
import numpy as np
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
img = np.frombuffer(parts[4][:w * h * 3], np.uint8).reshape(h, w, 3).astype(int)[190:860, 290:1170]
print(int(((abs(img[..., 0] - 34) < 8) & (abs(img[..., 1] - 81) < 8) & (abs(img[..., 2] - 122) < 8)).sum()))
PY
}
on_plan="$(selected_face)"
# "Показать" on the oldest card, the last of the three.
click 1212 428
rest_pointer
shot comments_reopened_shown
in_3d="$(selected_face)"
echo "reopened: $on_plan pixels of the selected wall's face on the plan, $in_3d once its issue is shown"
((on_plan < 100 && in_3d > 5000)) || fail "\"Показать\" did not bring the wall's 3D view back"
# The focused issue's element, selected, is marked in (230, 115, 12) two
# pixels wide (the commonest run of its pixels across a row), around the
# wall's selected face where the anchor projects.
/usr/bin/python3 - "$work/frame.ppm" <<'PY' || fail "the focused element is not marked in its colour two pixels wide"
import collections, sys
import numpy as np
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
img = np.frombuffer(parts[4][:w * h * 3], np.uint8).reshape(h, w, 3).astype(int)[190:860, 290:1170]
def near(rgb, tolerance):
    return ((abs(img[..., 0] - rgb[0]) < tolerance) & (abs(img[..., 1] - rgb[1]) < tolerance) &
            (abs(img[..., 2] - rgb[2]) < tolerance))
mark, face = near((230, 115, 12), 10), near((34, 81, 122), 8)
runs = collections.Counter()
for row in mark:
    d = np.diff(np.concatenate(([0], row.astype(int), [0])))
    for start, end in zip(np.nonzero(d == 1)[0], np.nonzero(d == -1)[0]):
        runs[end - start] += 1
def box(mask):
    ys, xs = np.nonzero(mask)
    return xs.min(), ys.min(), xs.max(), ys.max()
print("focused marker: %d pixels, runs across rows %s, box %s, the face's %s"
      % (mark.sum(), runs.most_common(3), box(mark), box(face)))
assert mark.sum() > 300 and runs.most_common(1)[0][0] == 2, runs
assert all(abs(a - b) <= 12 for a, b in zip(box(mark), box(face))), (box(mark), box(face))
PY
# The camera comes back in the direction and projection the issue stored
# when it was written, within 1e-6 (the target and distance are framed on
# the anchor's box).
/usr/bin/python3 - "$work/out.log" "$(history)" <<'PY' || fail "the restored camera is not the one the issue stored"
import json, re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
found = re.findall(r"comment view restored: yaw (\S+) pitch (\S+) orthographic (\d)", text)
assert found, "no line for the restored view"
yaw, pitch, ortho = float(found[-1][0]), float(found[-1][1]), found[-1][2] == "1"
issue = {i["id"]: i for i in json.load(open(sys.argv[2], encoding="utf-8"))["issues"]}[1]
camera = issue["view"]["camera"]
print("stored yaw %.9g pitch %.9g orthographic %s, restored yaw %.9g pitch %.9g orthographic %s"
      % (camera["yaw_rad"], camera["pitch_rad"], camera["orthographic"], yaw, pitch, ortho))
assert abs(camera["yaw_rad"] - yaw) <= 1e-6 and abs(camera["pitch_rad"] - pitch) <= 1e-6, camera
assert camera["orthographic"] == ortho, camera
PY
alive || fail "the editor ended during the checks"

# 7. Eight more issues through "В очередь", so that ten went through it: in
# the 3D view as "Показать" left it, a face picked in a cell of a grid over
# it, in an order the seed shuffles, clicked (the untouched draft follows the
# selection), a text typed and "В очередь" pressed. Python's json reads each
# queued on the element under its click; after the agent's save they are
# claimed with the agent's issues, their anchors unchanged.
cells="$(/usr/bin/python3 -c '
import random, sys
cells = [(290 + 220 * i, 190 + 223 * j) for i in range(4) for j in range(3)]
random.Random(int(sys.argv[1])).shuffle(cells)
print(" ".join("%d,%d" % c for c in cells))' "${DORVEK_CHECK_SEED:-1}")"
# The faces are found on one frame: the view does not move while they are
# clicked.
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/cells.ppm"
written=0
for cell in $cells; do
  ((written < 8)) || break
  x0="${cell%,*}" y0="${cell#*,}"
  read -r face_x face_y <<<"$(python3 "$window_checks_lib/face_point.py" "$work/cells.ppm" \
    "$x0" "$y0" $((x0 + 220)) $((y0 + 223)))" || true
  [[ -n "${face_y:-}" ]] || continue
  click "$face_x" "$face_y"
  click 1340 107
  type_text "N$written"
  click 1216 180
  rest_pointer
  written=$((written + 1))
done
shot comments_ten_queued
panel_issues="$(/usr/bin/python3 - "$(history)" "$written" <<'PY'
import json, sys
db = json.load(open(sys.argv[1], encoding="utf-8"))
written = int(sys.argv[2])
assert written == 8, "only %d faces to click in the 3D view" % written
issues = sorted(db["issues"], key=lambda i: i["id"])
queued = [i for i in issues if i["status"] == "queued"]
assert len(queued) == 10, [(i["id"], i["status"], i["text"]) for i in issues]
# The wall's issue queued first and the eight, all on one element each
# (the area's issue has none to compare).
texts = ["Wall check one"] + ["N%d" % n for n in range(8)]
made = []
for text, issue in zip(texts, [issues[0]] + issues[3:]):
    assert issue["text"] == text and issue["status"] == "queued", issue
    assert issue["anchor"]["kind"] == "elements", issue["anchor"]
    elements = [e["id"] for e in issue["anchor"]["elements"]]
    assert len(elements) == 1, elements
    made.append({"id": issue["id"], "element": elements[0]})
assert len(made) == 9 and len(issues) == 11, (made, len(issues))
print(json.dumps(made))
PY
)" || fail "the history does not hold the eight issues queued with \"В очередь\""
echo "queued with \"В очередь\": $panel_issues"

# 8. The agent's issues through a save, in the window the user left.
if ! have_sdk; then
  echo "skipped the agent's issues: the MCP SDK is not installed (npm ci --prefix tests/mcp_client)"
else
  agent_issues
fi
alive || fail "the editor ended during the agent's issues"
echo "comments window checks passed"
