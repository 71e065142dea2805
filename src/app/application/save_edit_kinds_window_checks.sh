#!/usr/bin/env bash
# Edits made in the editor window and saved with Ctrl+S, on a virtual X
# display: in a copy of the walls tutorial the free wall is clicked in the
# 3D view and given a height in the "Свойства" palette (typed "3000"),
# Ctrl+S; then the same wall, clicked again, is deleted with the Delete
# key, Ctrl+S. After each save the file is read by a reader nobody here
# wrote (olefile: the same streams, only partitions and the element table
# changed, BasicFileInfo byte for byte) and reopened by the editor's own
# reader (`dorvek --mcp`): exactly one wall's height differs from the
# original, 3 m; after the delete that wall is gone and nothing else is.
# Needs Xvfb, openbox, xdotool, xwd and python3 with olefile; skips (exit 77)
# without them.
# Usage: save_edit_kinds_window_checks.sh path/to/dorvek walls-tutorial.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwd xwdtopnm xwininfo pnmtopng cmp python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
python3 -c 'import olefile' 2>/dev/null || { echo "skip: python3 has no olefile"; exit 77; }
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1

copy="$work/Стены.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

# The window's top-left corner on the screen, into X and Y.
window_origin() {
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
}
click_at() {
  window_origin
  pointer_to "$((X + $1))" "$((Y + $2))"
  press_button 1
}
park_pointer() {
  window_origin
  pointer_to "$((X + 150))" "$((Y + 400))"
}
mark_window() {
  xwd -id "$wid" -silent >"$work/input_before.xwd" 2>/dev/null || true
  settle_mark
}
wait_window_change() {
  for _ in $(seq 100); do
    xwd -id "$wid" -silent >"$work/input_after.xwd" 2>/dev/null || true
    cmp -s "$work/input_before.xwd" "$work/input_after.xwd" || break
    alive || break
    sleep 0.2
  done
  settle
}
# Keys pressed together, each held as a hand holds it.
press_keys() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  mark_window
  local key
  for key in "$@"; do
    settle_mark
    xdotool keydown "$key"
    drawn_after_input
  done
  settle_mark
  for ((k = $#; k >= 1; k--)); do xdotool keyup "${!k}"; done
  wait_window_change
}
type_into_field() {
  click_at "$1" "$2"
  press_keys ctrl a
  settle_mark
  xdotool type --delay 120 "$3"
  settle
  press_keys Return
  park_pointer
}
# The view and palette rectangles of the window, as the palette check
# lays them out.
layout() {
  eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
  local ribbon=130 body_top=$((32 + 130)) body_bottom=$((HEIGHT - 24))
  view=(310 $((70 + ribbon)) $((WIDTH - 10)) $((HEIGHT - 60)))
  palette_top="$(python3 -c "print(round($body_top + ($body_bottom - $body_top) * 0.45))")"
}
# Clicks the wall's face nearest the 3D view's centre.
select_wall() {
  local x y
  read -r x y <<<"$(face_point "${view[@]}")" || true
  [[ -n "${y:-}" ]] || fail "no wall face to click in the 3D view"
  mark_window
  click_at "$x" "$y"
  wait_window_change
  park_pointer
}
saves=0
# Ctrl+S, and waits for the background save to end (and the window to take
# up the saved file again).
save_now() {
  press_keys ctrl s
  saves=$((saves + 1))
  wait_log_tenths=1200
  for _ in $(seq 1200); do
    (($(grep -c '] saved ' "$work/out.log" || true) >= saves)) && break
    grep -qE 'refused|could not' "$work/out.log" && break
    sleep 0.1
  done
  (($(grep -c '] saved ' "$work/out.log" || true) >= saves)) ||
    fail "save $saves did not finish: $(grep -E 'refused|error|could not' "$work/out.log" | tail -n 3)"
  settle_now
}
# olefile: the saved file has the original's streams, BasicFileInfo byte for
# byte, and only partitions and the element table changed.
olefile_compare() {
  python3 - "$model" "$copy" <<'PY'
import sys, olefile
def streams(path):
    ole = olefile.OleFileIO(path)
    return {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
a, b = streams(sys.argv[1]), streams(sys.argv[2])
if sorted(a) != sorted(b):
    sys.exit("the saved file's streams are not the original's: %s" % sorted(set(a) ^ set(b)))
changed = [n for n in a if a[n] != b[n]]
if a.get("BasicFileInfo") != b.get("BasicFileInfo"):
    sys.exit("BasicFileInfo changed")
other = [n for n in changed if not n.startswith("Partitions/") and n != "Global/ElemTable"]
if other:
    sys.exit("streams changed that the edit does not need: %s" % other)
if not any(n.startswith("Partitions/") for n in changed):
    sys.exit("no partition changed")
print("olefile: changed " + ", ".join(sorted(changed)))
PY
}
# The walls of a file as the editor's own reader opens it over MCP: one
# line "wall-id parameter-id shown-value" per parameter, sorted.
walls_of() {
  python3 - "$binary" "$1" <<'PY'
import json, subprocess, sys
binary, path = sys.argv[1], sys.argv[2]
proc = subprocess.Popen([binary, "--mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL, text=True)
ident = 0
def call(method, params):
    global ident
    ident += 1
    proc.stdin.write(json.dumps({"jsonrpc": "2.0", "id": ident, "method": method,
                                 "params": params}) + "\n")
    proc.stdin.flush()
    while True:
        line = proc.stdout.readline()
        if not line:
            sys.exit("the MCP server ended")
        reply = json.loads(line)
        if reply.get("id") == ident:
            return reply
def tool(name, arguments):
    reply = call("tools/call", {"name": name, "arguments": arguments})
    result = reply.get("result") or {}
    if result.get("isError") or "error" in reply:
        sys.exit("%s failed: %s" % (name, json.dumps(reply, ensure_ascii=False)[:400]))
    content = result.get("structuredContent")
    if content is None:
        content = json.loads(result["content"][0]["text"])
    return content
call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                    "clientInfo": {"name": "window-check", "version": "1"}})
tool("dorvek_open_model", {"path": path})
rows = []
offset = 0
while True:
    found = tool("dorvek_query_elements", {"category": "Walls", "limit": 500, "offset": offset})
    page = found.get("elements", [])
    for e in page:
        detail = tool("dorvek_get_element", {"id": e["id"]})
        rows.append("%d -" % e["id"])
        for p in detail.get("parameters", []):
            rows.append("%d %s %s" % (e["id"], p.get("id"), " ".join(str(p.get("display")).split())))
    offset += len(page)
    if not page or offset >= found.get("total", 0):
        break
proc.stdin.close()
proc.wait(timeout=60)
print("\n".join(sorted(rows)))
PY
}

walls_of "$model" >"$work/walls.original" || fail "the editor's reader does not list the original's walls"
[[ -s "$work/walls.original" ]] || fail "the original has no walls for the editor's reader"

start_editor "$copy"
wait_log 'model open:' || fail "the walls tutorial did not open"
wait_log '3D picture' || fail "the walls tutorial was never drawn"
layout
park_pointer
settle_after_log '3D picture'
select_wall
shot selected

# A palette parameter edit: the height field of the constraints section.
type_into_field 190 $((palette_top + 268)) "3000"
shot height_typed
save_now
shot height_saved
olefile_compare || fail "the saved height does not read back in olefile"
walls_of "$copy" >"$work/walls.height" || fail "the editor's reader does not reopen the saved height"
# Exactly one wall's parameters changed, one of them to 3000 mm.
read -r edited walls_changed typed_shown < <(python3 - "$work/walls.original" "$work/walls.height" <<'PY'
import sys
a, b = (set(open(f, encoding="utf-8").read().split("\n")) for f in sys.argv[1:3])
new = sorted(b - a)
walls = sorted({line.split()[0] for line in (a ^ b) if line})
shown = any("3000" in line.replace(" ", "").replace("\u00a0", "") for line in new)
print(walls[0] if walls else "none", len(walls), int(shown))
PY
)
((walls_changed == 1)) || fail "the save changed $walls_changed walls, not one: $(diff "$work/walls.original" "$work/walls.height" | head -n 6)"
((typed_shown == 1)) || fail "wall $edited does not read back 3000 mm: $(diff "$work/walls.original" "$work/walls.height" | head -n 6)"
echo "wall $edited saved 3000 mm high and read back by the editor's reader"

# A delete of the same wall: the save opened the saved file again, so it is
# clicked again, then the Delete key.
settle_after_log '3D picture'
park_pointer
select_wall
press_keys Delete
shot deleted
save_now
olefile_compare || fail "the saved delete does not read back in olefile"
walls_of "$copy" >"$work/walls.deleted" || fail "the editor's reader does not reopen the saved delete"
grep -v -e "^$edited " -e '^$' "$work/walls.height" >"$work/walls.expected" || true
grep -v '^$' "$work/walls.deleted" >"$work/walls.left" || true
cmp -s "$work/walls.expected" "$work/walls.left" ||
  fail "after the delete the walls are not the others: $(diff "$work/walls.expected" "$work/walls.left" | head -n 6)"
echo "wall $edited deleted, saved, and gone on reopening"
alive || fail "the editor ended"
stop_editor
echo "save edit kinds window checks passed"
