#!/usr/bin/env bash
# Edits of every kind the editor saves, each made in the editor window as a
# user makes it and saved with Ctrl+S, on a virtual X display, in a copy of
# the walls tutorial:
# - a wall's parameter: the free wall clicked in the 3D view and given a
#   height in the "Свойства" palette (typed "3000");
# - a type's parameter: "Изменить тип" on the palette, the type comments
#   typed in the type's dialog;
# - a rename: the same dialog's "Переименовать…", a new type name typed;
# - the project information: "Управление", "Сведения о проекте", the client
#   typed and applied;
# - a move and a copy: on the first level's plan the wall clicked, MV (then
#   CO) and two clicks on the plan;
# - a delete: on the plan a wall clicked again, the Delete key.
# After each save the file is read by a reader nobody here wrote (olefile:
# the same streams, only partitions and the element table changed,
# BasicFileInfo byte for byte) and reopened by the editor's own reader
# (`dorvek --mcp`): exactly what the edit changed differs from the file
# before it (the project information, which that reader lists with no
# element, is found in the saved partitions' inflated frames by Python's
# zlib instead).
# Needs Xvfb, openbox, xdotool, xwd and python3 with olefile; skips (exit 77)
# without them.
# Usage: save_edit_kinds_window_checks.sh path/to/dorvek walls-tutorial.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/plan_window_input.sh"
window_check_require Xvfb openbox xdotool xwd xwdtopnm xwininfo pnmtopng cmp python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
python3 -c 'import olefile' 2>/dev/null || { echo "skip: python3 has no olefile"; exit 77; }
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
export DORVEK_ITEM_LABELS="$work/items.tsv"

copy="$work/Стены.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

click_at() {
  window_origin
  pointer_to "$((X + $1))" "$((Y + $2))"
  press_button 1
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
click_label() {
  local at=""
  for _ in $(seq 50); do
    at="$(item_centre "$1")"
    [[ -n "$at" ]] && break
    sleep 0.1
  done
  [[ -n "$at" ]] || { shot "no_item_$(date +%s%N)"; fail "no item labelled \"$1\" in the window"; }
  mark_window
  # shellcheck disable=SC2086
  click_at $at
  wait_window_change
}
# Types $2 into the field labelled $1 and confirms it with Enter.
type_into_label() {
  click_label "$1"
  press_keys ctrl a
  settle_mark
  xdotool type --delay 120 "$2"
  settle
  press_keys Return
}
# The file as it was before the edit under way, for the comparisons after
# its save.
keep_before() { cp "$copy" "$work/before.rvt"; }
# olefile: the saved file has the streams of the file before the edit,
# BasicFileInfo byte for byte, and only partitions and the element table
# changed; and the stream $1 where one is named, which the edit may add or
# change.
olefile_compare() {
  python3 - "$work/before.rvt" "$copy" "${1:-}" <<'PY'
import sys, olefile
def streams(path):
    ole = olefile.OleFileIO(path)
    return {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
a, b = streams(sys.argv[1]), streams(sys.argv[2])
extra = sys.argv[3]
if extra:
    a.pop(extra, None)
    b.pop(extra, None)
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
# Whether the saved partitions hold the text $1 (as UTF-16 or UTF-8) in
# their frames inflated by Python's zlib, where the file before the edit
# held it nowhere.
text_saved_in_partitions() {
  python3 - "$work/before.rvt" "$copy" "$1" <<'PY'
import sys, zlib, olefile
def inflated(path):
    ole = olefile.OleFileIO(path)
    out = []
    for p in ole.listdir(streams=True, storages=False):
        if p[0] != "Partitions":
            continue
        data = ole.openstream(p).read()
        at = data.find(b"\x1f\x8b\x08")
        while at >= 0:
            z = zlib.decompressobj(16 + zlib.MAX_WBITS)
            try:
                out.append(z.decompress(data[at:]))
                at = data.find(b"\x1f\x8b\x08", len(data) - len(z.unused_data))
            except zlib.error:
                at = data.find(b"\x1f\x8b\x08", at + 1)
    return b"".join(out)
text = sys.argv[3]
forms = [text.encode("utf-16-le"), text.encode("utf-8")]
if any(f in inflated(sys.argv[1]) for f in forms):
    sys.exit("the file before the edit already holds %r" % text)
if not any(f in inflated(sys.argv[2]) for f in forms):
    sys.exit("no saved partition holds %r" % text)
print("zlib: the saved partitions hold %r" % text)
PY
}
# The walls of a file and their types as the editor's own reader opens it
# over MCP, one line each, sorted: "wall-id parameter-id shown-value",
# "wall-id axis x1 y1 x2 y2" (metres), "wall-id type type-id", and for each
# wall type "t<type-id> name type-name" and "t<type-id> parameter-id
# shown-value".
listing_of() {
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
def shown(p):
    return " ".join(str(p.get("display")).split())
call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                    "clientInfo": {"name": "window-check", "version": "1"}})
tool("dorvek_open_model", {"path": path})
rows = []
types = set()
offset = 0
while True:
    found = tool("dorvek_query_elements", {"category": "Walls", "limit": 500, "offset": offset})
    page = found.get("elements", [])
    for e in page:
        detail = tool("dorvek_get_element", {"id": e["id"]})
        rows.append("%d -" % e["id"])
        for p in detail.get("parameters", []):
            rows.append("%d %s %s" % (e["id"], p.get("id"), shown(p)))
        axis = detail.get("wall_axis_m")
        if axis:
            rows.append("%d axis %s" % (e["id"], " ".join(
                "%.9f" % v for v in axis["start"][:2] + axis["end"][:2])))
        if detail.get("type_id") is not None:
            rows.append("%d type %d" % (e["id"], detail["type_id"]))
            types.add(detail["type_id"])
    offset += len(page)
    if not page or offset >= found.get("total", 0):
        break
for t in sorted(types):
    detail = tool("dorvek_get_element", {"id": t})
    rows.append("t%d name %s" % (t, " ".join(str(detail.get("name")).split())))
    for p in detail.get("parameters", []):
        rows.append("t%d %s %s" % (t, p.get("id"), shown(p)))
proc.stdin.close()
proc.wait(timeout=60)
print("\n".join(sorted(rows)))
PY
}
# The keys (first words) of the lines two listings differ in, sorted, on
# one line.
changed_keys() {
  python3 - "$1" "$2" <<'PY'
import sys
a, b = (set(open(f, encoding="utf-8").read().split("\n")) for f in sys.argv[1:3])
print(" ".join(sorted({line.split()[0] for line in (a ^ b) if line})))
PY
}
# The axis "x1 y1 x2 y2" of wall $2 in listing $1.
axis_of() { awk -v w="$2" '$1 == w && $2 == "axis" {print $3, $4, $5, $6}' "$1"; }
# Saves with Ctrl+S, reopens the saved file in the editor's own reader into
# listing $1 and compares the streams with olefile (the stream $3 may
# change too); fails naming $2.
save_and_list() {
  save_now
  shot "$1_saved"
  olefile_compare "${3:-}" || fail "the saved $2 does not read back in olefile"
  listing_of "$copy" >"$work/listing.$1" || fail "the editor's reader does not reopen the saved $2"
}

listing_of "$model" >"$work/listing.original" || fail "the editor's reader does not list the original's walls"
grep -q ' type ' "$work/listing.original" || fail "the original has no walls for the editor's reader"

start_editor "$copy"
wait_log 'model open:' || fail "the walls tutorial did not open"
wait_log '3D picture' || fail "the walls tutorial was never drawn"
layout
park_pointer
settle_after_log '3D picture'
select_wall
shot selected

# A palette parameter edit: the height field of the constraints section.
keep_before
type_into_field 190 $((palette_top + 268)) "3000"
shot height_typed
save_and_list height "height"
# Exactly one wall's parameters changed, one of them to 3000 mm.
read -r edited walls_changed typed_shown < <(python3 - "$work/listing.original" "$work/listing.height" <<'PY'
import sys
a, b = (set(open(f, encoding="utf-8").read().split("\n")) for f in sys.argv[1:3])
new = sorted(b - a)
keys = sorted({line.split()[0] for line in (a ^ b) if line})
shown = any("3000" in line.replace(" ", "").replace("\u00a0", "") for line in new)
print(keys[0] if keys else "none", len(keys), int(shown))
PY
)
((walls_changed == 1)) || fail "the save changed $walls_changed walls or types, not one wall: $(diff "$work/listing.original" "$work/listing.height" | head -n 6)"
((typed_shown == 1)) || fail "wall $edited does not read back 3000 mm: $(diff "$work/listing.original" "$work/listing.height" | head -n 6)"
echo "wall $edited saved 3000 mm high and read back by the editor's reader"
wall_type="$(awk -v w="$edited" '$1 == w && $2 == "type" {print $3}' "$work/listing.height")"
[[ -n "$wall_type" ]] || fail "wall $edited has no type for the editor's reader"

# A type parameter: the type's dialog from the palette's "Изменить тип", its
# comments typed. The save opened the saved file again, so the wall is
# clicked again.
settle_after_log '3D picture'
park_pointer
select_wall
keep_before
click_label "Изменить тип"
shot type_dialog
type_comments="DORVEK type check"
type_into_label "row: Комментарии к типоразмеру" "$type_comments"
click_label "ОК"
park_pointer
shot type_comments_typed
save_and_list type_parameter "type comments"
keys="$(changed_keys "$work/listing.height" "$work/listing.type_parameter")"
[[ "$keys" == "t$wall_type" ]] ||
  fail "the type comments changed [$keys], not type $wall_type alone: $(diff "$work/listing.height" "$work/listing.type_parameter" | head -n 6)"
grep -qx "t$wall_type -1010105 $type_comments" "$work/listing.type_parameter" ||
  fail "type $wall_type does not read back its comments: $(grep "^t$wall_type -1010105" "$work/listing.type_parameter")"
echo "type $wall_type saved its comments and read them back"

# A rename: the same dialog's "Переименовать…", the new name typed in the
# rename window, which takes the keys as it opens.
settle_after_log '3D picture'
park_pointer
select_wall
keep_before
click_label "Изменить тип"
click_label "Переименовать…"
type_name="DORVEK wall type"
press_keys ctrl a
settle_mark
xdotool type --delay 120 "$type_name"
settle
press_keys Return
shot renamed
click_label "ОК"
park_pointer
save_and_list rename "rename"
keys="$(changed_keys "$work/listing.type_parameter" "$work/listing.rename")"
[[ "$keys" == "t$wall_type" ]] ||
  fail "the rename changed [$keys], not type $wall_type alone: $(diff "$work/listing.type_parameter" "$work/listing.rename" | head -n 6)"
grep -qx "t$wall_type name $type_name" "$work/listing.rename" ||
  fail "type $wall_type is not named \"$type_name\": $(grep "^t$wall_type name" "$work/listing.rename")"
echo "type $wall_type renamed, saved and read back"

# The project information: its dialog from the "Управление" tab, the
# client typed and applied.
settle_after_log '3D picture'
park_pointer
keep_before
click_label "Управление"
click_label "Сведения о проекте"
client="DORVEK client check"
click_label "Заказчик"
press_keys ctrl a
settle_mark
xdotool type --delay 120 "$client"
settle
shot client_typed
click_label "Применить"
park_pointer
wait_log 'Сведения о проекте обновлены' ||
  fail "the project information was not applied: $(grep 'status line:' "$work/out.log" | tail -n 1)"
# The dialog keeps its fields that Revit has no place for in the editor's
# own section of the file, which the apply may write.
save_and_list project_information "project information" DORVEK.ProjectData
text_saved_in_partitions "$client" || fail "the saved client does not read back in the partitions"
keys="$(changed_keys "$work/listing.rename" "$work/listing.project_information")"
[[ -z "$keys" ]] || fail "the project information changed walls or types: [$keys]"
echo "the client saved in the project information"

# A move and a copy on the first level's plan: a wall clicked at the middle
# of its axis, the tool's code, a click on the plan and one 80 points to the
# right of it.
park_pointer
# The first level's plan, the first of the view tabs (a save's reopening
# shows the 3D view again).
open_plan() {
  mark_window
  click_at 343 177
  wait_window_change
  park_pointer
}
open_plan
shot plan_open
# Where the plan shows what: the plan logs it while a tool runs over it.
plan_mapping() {
  type_code w a
  eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
  window_origin
  pointer_to "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
  wait_log 'plan tools view:' || fail "the plan never ran a tool"
  # The first Escape ends the chain the tool is in, the second the tool.
  type_code Escape
  type_code Escape
  park_pointer
  log_last 'plan tools view:'
  read -r plan_level cx cy scale x0 y0 x1 y1 <<<"$(sed -E 's/.*plan tools view: level ([0-9]+) centre ([-0-9.]+) ([-0-9.]+) mm scale ([-0-9.]+) canvas ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+).*/\1 \2 \3 \4 \5 \6 \7 \8/' <<<"$log_line")"
  echo "plan of level $plan_level: centre $cx $cy mm, $scale points a millimetre"
}
plan_mapping
# A wall of listing $1 whose middle lies on the canvas away from its edges,
# a point of its drawn outline beside that middle (the plan picks what its
# lines draw, not the face between them) and a free point 150 points off
# its axis, where a click snaps to nothing: "wall-id x y free-x free-y" in
# window points.
wall_on_plan() {
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
  python3 - "$1" "$cx" "$cy" "$scale" "$x0" "$y0" "$x1" "$y1" "$work/frame.ppm" <<'PY'
import math, sys
cx, cy, s, x0, y0, x1, y1 = (float(v) for v in sys.argv[2:9])
parts = open(sys.argv[9], "rb").read().split(maxsplit=4)
w, h, pixels = int(parts[1]), int(parts[2]), parts[4]
def dark(x, y):
    i = (y * w + x) * 3
    return 0 <= x < w and 0 <= y < h and max(pixels[i:i + 3]) < 120
def screen(x, y):
    return (x0 + x1) / 2 + (x - cx) * s, (y0 + y1) / 2 - (y - cy) * s
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) != 6 or f[1] != "axis" or f[0].startswith("t"):
        continue
    a = [float(v) * 1000 for v in f[2:6]]
    ax, ay = screen(a[0], a[1])
    bx, by = screen(a[2], a[3])
    mx, my = (ax + bx) / 2, (ay + by) / 2
    if not (x0 + 100 < mx < x1 - 100 and y0 + 100 < my < y1 - 100):
        continue
    length = math.hypot(bx - ax, by - ay)
    nx, ny = -(by - ay) / length, (bx - ax) / length
    for step in range(0, 120):
        px, py = round(mx + nx * step), round(my + ny * step)
        if dark(px, py):
            print(f[0], px, py, round(mx + nx * 150), round(my + ny * 150))
            sys.exit(0)
PY
}
# The tool $1 (its code's two keys) on the wall at ($3, $4): click it, the
# code, a click on the free point ($5, $6) and one 80 points to the right
# of it.
transform_wall() {
  mark_window
  click_at "$3" "$4"
  wait_window_change
  shot "$1$2_selected"
  type_code "$1" "$2"
  mark_window
  click_at "$5" "$6"
  click_at "$(($5 + 80))" "$6"
  wait_window_change
  park_pointer
}
# Whether wall $3's axis in listing $2 is its axis in listing $1 moved by
# 80 points to the right (within half a point): prints the move in metres.
moved_by_clicks() {
  python3 - "$(axis_of "$1" "$3")" "$(axis_of "$2" "$3")" "$scale" <<'PY'
import sys
a = [float(v) for v in sys.argv[1].split()]
b = [float(v) for v in sys.argv[2].split()]
s = float(sys.argv[3])  # points a millimetre
want = 80 / s / 1000
d = [b[i] - a[i] for i in range(4)]
print("moved by %s m" % " ".join("%.9f" % v for v in d))
if abs(d[0] - d[2]) > 1e-7 or abs(d[1] - d[3]) > 1e-7:
    sys.exit("the ends moved apart")
if abs(d[0] - want) > 0.5 / s / 1000 or abs(d[1]) > 0.5 / s / 1000:
    sys.exit("not the clicked %.6f m to the right" % want)
PY
}

read -r moved mx my fx fy <<<"$(wall_on_plan "$work/listing.project_information")"
[[ -n "${fy:-}" ]] || fail "no wall in the middle of the plan"
keep_before
transform_wall m v "$mx" "$my" "$fx" "$fy"
shot moved
grep -q 'status line: Перемещено: 1$' "$work/out.log" ||
  fail "the move tool did not move: $(grep 'status line:' "$work/out.log" | tail -n 2)"
save_and_list move "move"
keys="$(changed_keys "$work/listing.project_information" "$work/listing.move")"
[[ "$keys" == "$moved" ]] || fail "the move changed [$keys], not wall $moved alone"
moved_by_clicks "$work/listing.project_information" "$work/listing.move" "$moved" ||
  fail "wall $moved did not move as clicked"
echo "wall $moved moved, saved and read back"

open_plan
plan_mapping
read -r source sx sy fx fy <<<"$(wall_on_plan "$work/listing.move")"
[[ -n "${fy:-}" ]] || fail "no wall in the middle of the plan after the move"
keep_before
transform_wall c o "$sx" "$sy" "$fx" "$fy"
shot copied
grep -q 'status line: Скопировано: 1$' "$work/out.log" ||
  fail "the copy tool did not copy: $(grep 'status line:' "$work/out.log" | tail -n 2)"
save_and_list copy "copy"
keys="$(changed_keys "$work/listing.move" "$work/listing.copy")"
read -r -a new_walls <<<"$keys"
((${#new_walls[@]} == 1)) && ! grep -q "^${new_walls[0]} " "$work/listing.move" ||
  fail "the copy changed [$keys], not one new wall"
python3 - "$(axis_of "$work/listing.move" "$source")" "$(axis_of "$work/listing.copy" "${new_walls[0]}")" "$scale" <<'PY' ||
import sys
a = [float(v) for v in sys.argv[1].split()]
b = [float(v) for v in sys.argv[2].split()]
s = float(sys.argv[3])
want = 80 / s / 1000
d = [b[i] - a[i] for i in range(4)]
if abs(d[0] - d[2]) > 1e-7 or abs(d[1] - d[3]) > 1e-7 or abs(d[0] - want) > 0.5 / s / 1000 or abs(d[1]) > 0.5 / s / 1000:
    sys.exit("the copy lies %s from its source, not %.6f m to the right" % (d, want))
PY
  fail "the copy of wall $source is not where it was clicked"
echo "wall $source copied as ${new_walls[0]}, saved and read back"
# A delete on the plan: the copy's source clicked again, the Delete key.
open_plan
plan_mapping
read -r doomed dx dy _ _ <<<"$(wall_on_plan "$work/listing.copy")"
[[ -n "${dy:-}" ]] || fail "no wall in the middle of the plan after the copy"
keep_before
mark_window
click_at "$dx" "$dy"
wait_window_change
park_pointer
press_keys Delete
shot deleted
save_and_list deleted "delete"
grep -v -e "^$doomed " -e '^t' -e '^$' "$work/listing.copy" >"$work/walls.expected" || true
grep -v -e '^t' -e '^$' "$work/listing.deleted" >"$work/walls.left" || true
cmp -s "$work/walls.expected" "$work/walls.left" ||
  fail "after the delete the walls are not the others: $(diff "$work/walls.expected" "$work/walls.left" | head -n 6)"
echo "wall $doomed deleted, saved, and gone on reopening"
alive || fail "the editor ended"
stop_editor
echo "save edit kinds window checks passed"
