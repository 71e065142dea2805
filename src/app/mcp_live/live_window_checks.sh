#!/usr/bin/env bash
# An agent driving a running editor window through the official MCP SDK
# client, on a virtual X display: the window serves its 50 tools, in their
# documented order, over its
# loopback endpoint (pinned by its instance id); a click on a model face
# selects an element that dorvek_get_selection then names; a parameter edit
# changes the open model, undo (naming the document and revision) restores
# it and redo brings it back; a stranger's instance gets 409; 16 clients at
# once all get answers; the save tool writes the edit natively into the
# model's file (olefile opens it, only partitions, the element table and
# the editor's sections changed, the old file kept as the backup) and,
# opened again in the window, holds the edit; a review
# issue created, previewed, claimed, completed and undone; a review opening
# in a native wall of a Revit 2023 project refused at once without Revit's
# bridge; a link attached
# in the links window through the desktop's open dialog, listed to the agent
# and its element shown on the 3D view and outlined on a plan; `dorvek --mcp` pinned to the window through the
# client configuration's environment lists the same tools to the MCP
# Inspector's CLI; in the English window the agent tags a house's windows and
# the plan draws each tag with the window's own text, never "OK".
# Screenshots go to the folder given.
# Needs Xvfb, openbox, xdotool, xwininfo, xwd, netpbm, node, the SDK and the
# Inspector CLI in tests/mcp_client/node_modules; skips (exit 77) without.
# Usage: live_window_checks.sh path/to/dorvek model.rvt [screenshot-folder] [inspector-dir]
# (the Inspector's folder defaults to tests/mcp_client, where npm ci installs it)
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
client_dir="$here/../../../tests/mcp_client"
# The Inspector is installed beside the SDK (tests/mcp_client/package.json).
inspector="${4:-$client_dir}"
source "$here/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xprop xwininfo xwd xwdtopnm pnmtopng node python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
[[ -f "$client_dir/node_modules/@modelcontextprotocol/sdk/package.json" ]] ||
  { echo "skip: the MCP SDK is not installed (npm ci --prefix tests/mcp_client)"; exit 77; }
[[ -x "$inspector/node_modules/.bin/mcp-inspector-cli" ]] ||
  { echo "skip: the MCP Inspector CLI is not installed in $inspector (npm ci --prefix tests/mcp_client)"; exit 77; }

window_check_setup 1600x1000x24
# At debug level the editor says when it is at rest after an input (settle).
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
# The agent's calls below run in a sanitized build on a loaded machine.
wait_log_tenths=1800

# A copy: the agent's edits must never reach the corpus file.
cp "$model" "$work/model.rvt"
# The corpus is read-only and the copy keeps its mode; a save refuses a file
# marked read-only.
chmod u+w "$work/model.rvt"
start_editor "$work/model.rvt"
wait_log 'model open:' || fail "the model never opened"
wait_log '3D picture' || fail "the 3D view never drew a picture"
settle_after_log '3D picture'
shot live_model_open
sessions="$work/data/dorvek/mcp-sessions"
ls "$sessions"/*.session.json >/dev/null 2>&1 || fail "the window registered no MCP session"
agent() { node "$client_dir/live_window_test.mjs" "$sessions" "$@"; }

# 1. The catalogue of the window.
tools="$(agent list)" || fail "tools/list failed"
echo "tools/list: $(python3 -c "import json,sys; print(len(json.loads(sys.argv[1])))" "$tools") tools"

# 2. A click on a model face (below the bar, the 130-point ribbon and the
# tabs): the agent sees that element selected.
eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
read -r face_x face_y <<<"$(face_point 310 200 $((WIDTH - 10)) $((HEIGHT - 60)))" || true
[[ -n "${face_y:-}" ]] || fail "no model face to click in the 3D view"
pointer_to "$((X + face_x))" "$((Y + face_y))"
press_button 1
pointer_to "$((X + 150))" "$((Y + 400))"
shot live_clicked
selection="$(agent selection)" || fail "dorvek_get_selection failed"
echo "after the click: $selection"
id="$(python3 -c "import json,sys; s=json.loads(sys.argv[1]); print(s['ids'][0] if s['count']==1 else '')" "$selection")"
[[ -n "$id" ]] || fail "the click selected no single element: $selection"

# 3. The agent edits the clicked element; undo and redo go through the
# window's own history.
edit="$(agent edit "$id" "Проверено агентом")" || fail "the edit, undo or redo failed"
echo "edit of #$id: $edit"
# The window shows the agent's change as its own: the title marks the
# document as changed (in the next frame it draws).
for _ in $(seq 50); do
  title="$(xprop -id "$wid" _NET_WM_NAME 2>/dev/null || true)"
  grep -q '\*' <<<"$title" && break
  sleep 0.1
done
shot live_edited
grep -q '\*' <<<"$title" || fail "the window does not show the agent's change: $title"

# 4. Pinning, many clients, the native save of the agent's edit into the
# model's file: the old file is kept as the backup, the new one opens with
# olefile and holds the comment, and the title loses its mark.
cp "$work/model.rvt" "$work/original.rvt"
guards="$(agent guards "$work/model.rvt")" || fail "the instance check, the 16 clients or the save failed"
echo "guards: $guards"
alive || fail "the editor ended while agents used it"
cmp -s "$work/original.rvt" "$work/model.backup.rvt" || fail "the save kept no backup of the file"
cmp -s "$work/original.rvt" "$work/model.rvt" && fail "the save left the file as it was"
/usr/bin/python3 - "$work/model.rvt" "$work/original.rvt" <<'PY' || fail "the saved file is not what the save should write"
import sys
import olefile
saved, original = olefile.OleFileIO(sys.argv[1]), olefile.OleFileIO(sys.argv[2])
streams = lambda f: {"/".join(p) for p in f.listdir()}
changed = [s for s in streams(original) if s not in streams(saved) or
           saved.openstream(s).read() != original.openstream(s).read()]
allowed = ("Partitions/", "Global/", "DORVEK.")
bad = [s for s in changed if not s.startswith(allowed)]
print("saved file: %d streams, changed: %s" % (len(streams(saved)), ", ".join(sorted(changed))))
sys.exit(1 if bad or not changed else 0)
PY
for _ in $(seq 50); do
  title="$(xprop -id "$wid" _NET_WM_NAME 2>/dev/null || true)"
  grep -q '\*' <<<"$title" || break
  sleep 0.1
done
shot live_saved
grep -q '\*' <<<"$title" && fail "the window still shows the saved document as changed: $title"
# The saved file opened again in the window holds the agent's comment.
reopened="$(agent reopen "$work/model.rvt" "$id" "Проверено агентом")" ||
  fail "the saved file, opened again, does not hold the agent's edit"
echo "reopened: $reopened"

# 5. The review queue: the agent anchors a queued issue to the clicked
# element, previews its edit, shows it to the user, claims it, completes it
# (the edit checked natively on a copy of the real model first) and undoes
# the completed batch.
review="$(agent review "$id")" || fail "the review issue flow failed"
echo "review: $review"
shot live_reviewed

# 6. A link attached as a user attaches it: the "Вставить" tab's
# "Связанные файлы Revit" opens the links window, "Подключить RVT…" shows the
# desktop's open dialog, the project typed into it is read in the background
# (the window shows how far), the agent's dorvek_list_links lists it with its
# elements, and its element chosen in the window and shown frames the 3D
# view on that element and outlines it in orange. Needs zenity.
linked="$(dirname "$model")/2019_walls-tutorial.rvt"
if command -v zenity >/dev/null && [[ -f "$linked" ]]; then
  click() {
    pointer_to "$((X + $1))" "$((Y + $2))"
    press_button 1
  }
  # Pixels of the highlight orange (235, 105, 30) in the view, within 30,
  # 35 and 35 levels (the 3D view shades it), or within TOLERANCE levels in
  # each channel.
  orange() {
    xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
    python3 - "$work/frame.ppm" "${1:-}" <<'PY'
import sys
import numpy as np
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pixels = np.frombuffer(parts[4], np.uint8, w * h * 3).reshape(h, w, 3).astype(np.int32)
tr, tg, tb = (int(sys.argv[2]),) * 3 if sys.argv[2] else (30, 35, 35)
view = pixels[200:h - 60, 310:w - 10]
near = ((np.abs(view[..., 0] - 235) < tr) & (np.abs(view[..., 1] - 105) < tg) &
        (np.abs(view[..., 2] - 30) < tb))
print(int(near.sum()))
PY
  }
  eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
  ((WIDTH == 1500)) || fail "the window is $WIDTH points wide, not the 1500 the ribbon positions assume"
  orange_before="$(orange)"
  # The tab, then the button, where the 1500-point ribbon lays them out.
  click 518 46
  click 256 80
  pointer_to "$((X + 150))" "$((Y + 600))"
  shot links_window_empty
  # The window opens centred, 620 x 440: its first button under the caption.
  links_x=$((WIDTH / 2 - 310))
  links_y=$((HEIGHT / 2 - 220))
  click "$((links_x + 60))" "$((links_y + 53))"
  wait_for_dialog 600 || { shot links_no_dialog; fail "\"Подключить RVT…\" showed no open dialog"; }
  dialog_ready || fail "the open dialog never took the keyboard"
  type_dialog_path "$linked" ctrl+l
  wait_log "link .* attached: .*2019_walls-tutorial.rvt" || fail "the chosen file was not attached"
  pointer_to "$((X + 150))" "$((Y + 600))"
  shot links_window_reading
  listed="$(agent links 2019_walls-tutorial.rvt)" || fail "the agent does not see the attached link"
  echo "links: $listed"
  # The read link's elements show in the frames after the read was taken.
  settle_now
  shot links_window_read
  # The link's one element, the first row of its list, chosen; then
  # "Показать" under the list.
  click "$((links_x + 90))" "$((links_y + 194))"
  click "$((links_x + 36))" "$((links_y + 404))"
  pointer_to "$((X + 150))" "$((Y + 600))"
  shot links_element_shown
  orange_after="$(orange)"
  echo "links: $orange_before orange pixels in the 3D view before the element was shown, $orange_after after"
  ((orange_after > orange_before + 500)) || fail "the linked element is not outlined on the 3D view"
  # The first level's plan, opened from its tab, outlines it from above in
  # the same orange, unshaded (the plan's hovered wall is another orange);
  # the 3D view's tab brings the model view back.
  click 343 177
  pointer_to "$((X + 150))" "$((Y + 600))"
  settle_now
  shot links_element_on_plan
  orange_plan="$(orange 8)"
  echo "links: $orange_plan orange pixels on the plan with the element shown"
  ((orange_plan > 300)) || fail "the linked element is not outlined on the plan"
  click 425 177
  pointer_to "$((X + 150))" "$((Y + 600))"
  settle_now
  alive || fail "the editor ended while a link was attached"
else
  echo "skipped the links window: no zenity or no $linked"
fi

# 7. The MCP Inspector's CLI over stdio, forwarded to this window by the
# environment of the client configuration.
session_file="$(ls "$sessions"/*.session.json | head -n 1)"
port="$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['port'])" "$session_file")"
instance="$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['instance'])" "$session_file")"
listed="$(timeout 120 "$inspector/node_modules/.bin/mcp-inspector-cli" --cli \
  -e DORVEK_MCP_MODE=live -e "DORVEK_MCP_PORT=$port" -e "DORVEK_MCP_INSTANCE=$instance" \
  -e "LOCALAPPDATA=$LOCALAPPDATA" -e "HOME=$HOME" -e ASAN_OPTIONS=detect_leaks=0 \
  "$binary" --mcp --method tools/list)" || fail "the Inspector's CLI could not list the tools"
same="$(python3 -c "
import json, sys
listed = [t['name'] for t in json.loads(sys.argv[1])['tools']]
print('yes' if listed == json.loads(sys.argv[2]) else 'no')" "$listed" "$tools")"
[[ "$same" == yes ]] || fail "the Inspector lists other tools than the SDK client"
echo "MCP Inspector CLI: the same 50 tools in the same order"
# 8. Window tags in the English window, as the plan draws them: the agent
# shows the plan of 2019_LittleHouse's level with a window and tags its
# windows there. The texts the plan draws then (DORVEK_DRAWN_TEXT) gain the
# tag of each window, which names the window (its mark, else its type) or,
# for a window made in the editor, gives its own code ("WN-1"): never "OK",
# the dialog button whose Russian text the window code shares.
house="$(dirname "$model")/2019_LittleHouse.rvt"
if [[ -f "$house" ]]; then
  stop_editor
  cp "$house" "$work/house.rvt"
  chmod u+w "$work/house.rvt"
  rm -f "$sessions"/*.session.json
  export DORVEK_LANG=en DORVEK_DRAWN_TEXT="$work/drawn_tags.txt"
  start_editor "$work/house.rvt"
  wait_log 'model open:' || fail "the house never opened (window tags)"
  wait_log '3D picture' || fail "the house was never drawn (window tags)"
  for _ in $(seq 100); do ls "$sessions"/*.session.json >/dev/null 2>&1 && break; sleep 0.1; done
  settle_mark
  shown="$(agent plan-with Окна)" || fail "the agent could not show a plan with the house's window"
  level="$(python3 -c "import json,sys; print(json.loads(sys.argv[1])['level'])" "$shown")"
  pointer_to "$((X + 150))" "$((Y + 600))"
  settle
  shot window_tags_untagged
  cp "$work/drawn_tags.txt" "$work/drawn_untagged.txt"
  settle_mark
  tagged="$(agent tag-level "$level" Окна)" || fail "the agent could not tag the house's windows"
  echo "window tags on level $level: $tagged"
  settle
  shot window_tags_plan
  stop_editor
  [[ -n "$shots" ]] && cp "$work/drawn_tags.txt" "$shots/drawn_window_tags.txt"
  python3 - "$work/drawn_untagged.txt" "$work/drawn_tags.txt" <<'PY' ||
import sys
before, after = ([l.rstrip('\n') for l in open(p, encoding='utf-8')] for p in sys.argv[1:3])
added = list(after)
for text in before:
    if text in added: added.remove(text)
# The status bar's count of unsaved changes grows with the tags' step.
added = [t for t in added if 'unsaved' not in t]
print('texts the tags added:', added)
bad = [t for t in added if t.upper() == 'OK' or t.upper().startswith('OK-') or '确定' in t]
sys.exit(1 if not added or bad else 0)
PY
    fail "the plan shows no window tag, or one drawn as the dialog button (see above)"
  unset DORVEK_DRAWN_TEXT
  export DORVEK_LANG=ru
else
  echo "skipped the window tags: no $house"
fi

# 7. A review opening in a native wall of a Revit 2023 project, with Revit's
# bridge not running: the agent is told, at once, what to start, and the
# model stays as it was. The bridge's fixed port is held for the check, so
# that no test's stand-in bridge answers on it meanwhile.
project2023="$(dirname "$model")/2023_unwrapElement.rvt"
if [[ -f "$project2023" ]]; then
  stop_editor
  cp "$project2023" "$work/native-cut.rvt"
  chmod u+w "$work/native-cut.rvt"
  rm -f "$sessions"/*.session.json
  start_editor "$work/native-cut.rvt"
  wait_log 'model open:' || fail "the Revit 2023 project never opened (native cut)"
  for _ in $(seq 100); do ls "$sessions"/*.session.json >/dev/null 2>&1 && break; sleep 0.1; done
  cut="$(flock /tmp/dorvek-k7v-48884.lock node "$client_dir/live_window_test.mjs" "$sessions" native-cut)" ||
    fail "the native opening without a bridge was not refused with its text in time"
  echo "native cut without a bridge: $cut"
  shot live_native_cut_refused
  stop_editor
else
  echo "skipped the native cut: no $project2023"
fi
echo "live window checks passed"
