#!/usr/bin/env bash
# The clash window in the editor on a virtual X display, as a user reviews
# clashes: while it is closed the strip at the right edge offers its button
# (its tooltip read, a click opens the window, "Скрыть" closes it again);
# "Анализ" → "Коллизии" opens it on a project with clashes,
# "Запустить проверку" fills the list, the list is grouped by category pair
# and by level, a click on a row aims the 3D view at the clash, "Изолировать
# пару" hides the rest of the model (with the window put away, no pixel of
# the model shows outside the pair's projected boxes, nor any other element
# within them) and "Восстановить вид" brings the view back. The editor must stay up throughout; each step is kept as a
# screenshot, and the aimed, isolated and restored views must differ from
# one another as pictures. Then the list is saved as CSV through the report
# menu and compared with a headless MCP run of the same project, and last a
# Navisworks report is imported and shown grouped by its XML groups.
# Needs Xvfb, openbox, xdotool, zenity, python3 and netpbm; skips (exit 77)
# without them.
# Usage: clash_window_checks.sh path/to/dorvek model.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwininfo xwd xwdtopnm pnmtopng cmp zenity python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
# The window writes the text it draws here: the status line and the list's
# group headers are read from it.
export DORVEK_DRAWN_TEXT="$work/drawn.txt"
[[ -n "$shots" ]] || shots="$work/shots"
mkdir -p "$shots"

copy="$work/Проект.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

hover_at() {
  local X Y
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
  pointer_to "$((X + $1))" "$((Y + $2))"
}
click_at() {
  hover_at "$1" "$2"
  press_button 1
}

# Where things are in the 1500-point layout: the "Анализ" tab, its
# "Коллизии" button, and in the floating window (its default place on this
# screen) the run button, the grouping combo box with its entries, the first
# row of the flat list and the buttons of the detail pane.
analyze_x=625 analyze_y=46
clashes_x=230 clashes_y=85
run_x=709 run_y=161
group_x=1208 group_y=200
entry_x=1178 flat_y=225 by_pair_y=242 by_level_y=258
row_x=825 row_y=280
isolate_x=1309 isolate_y=304
restore_x=780 restore_y=116
report_x=1359 report_y=116 import_y=130 csv_y=186
# The opening strip's button (38 points wide at the right edge, halfway
# down the 920-point window) and the floating window's "Скрыть".
strip_x=1481 strip_y=460
hide_x=1420 hide_y=117

start_editor "$copy"
wait_log 'model open' || fail "the model did not open"
wait_log '3D picture' || fail "the model's 3D picture was not drawn"
settle_now

hover_at "$strip_x" "$strip_y"
shot clash_opening_strip
grep -qF "Коллизии (Navisworks-инспектор)" "$work/drawn.txt" ||
  fail "the opening strip's button shows no tooltip"
click_at "$strip_x" "$strip_y"
grep -qF "Запустить проверку" "$work/drawn.txt" || fail "the opening strip did not open the window"
click_at "$hide_x" "$hide_y"
grep -qF "Запустить проверку" "$work/drawn.txt" && fail "«Скрыть» did not close the window"

click_at "$analyze_x" "$analyze_y"
click_at "$clashes_x" "$clashes_y"
shot clash_window_open
click_at "$run_x" "$run_y"
# The check runs as a job: its rows come in a later frame.
wait_log 'clash check:' || fail "the check did not come back"
settle_after_log 'clash check:'
alive || fail "the editor ended when the check ran"
shot clash_list_flat

click_at "$group_x" "$group_y"
click_at "$entry_x" "$by_pair_y"
shot clash_list_by_category_pair
click_at "$group_x" "$group_y"
click_at "$entry_x" "$by_level_y"
shot clash_list_by_level
click_at "$group_x" "$group_y"
click_at "$entry_x" "$flat_y"

# The first click brings the window forward, the second picks the row.
click_at "$row_x" "$row_y"
click_at "$row_x" "$row_y"
shot clash_focus
click_at "$isolate_x" "$isolate_y"
shot clash_isolate
# The isolated pair as a user sees it with the window put away and the
# pointer off the canvas (no hover label): inside the canvas every pixel
# outside the pair's projected boxes (grown by a few pixels for the edges
# drawn over the faces and their smoothing) is the background, bar the
# navigation cube's corner and the opening strip; the boxes hold some of
# the model, and nowhere on the canvas is an element in the model's own
# greys rather than the selected pair's blue. The editor says at debug
# level where the canvas, the cube and the boxes lie in window pixels.
click_at "$hide_x" "$hide_y"
hover_at 120 300
wait_log 'clash pair isolated in window pixels' || fail "the isolated pair's boxes were not told"
settle_now
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/isolated.ppm"
pnmtopng <"$work/isolated.ppm" >"$shots/clash_isolate_pair_alone.png"
python3 - "$work/isolated.ppm" "$work/out.log" "$strip_x" "$strip_y" <<'PY' ||
import re, sys
import numpy as np
parts = open(sys.argv[1], "rb").read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
frame = np.frombuffer(parts[4], dtype=np.uint8, count=w * h * 3).reshape(h, w, 3)
lines = [l for l in open(sys.argv[2], encoding="utf-8", errors="replace")
         if "clash pair isolated in window pixels:" in l]
told = lines[-1].split("clash pair isolated in window pixels:")[1]
canvas = [int(v) for v in re.search(r"canvas (-?\d+) (-?\d+) (-?\d+) (-?\d+)", told).groups()]
cube = [int(v) for v in re.search(r"cube (-?\d+) (-?\d+)", told).groups()]
boxes = [[int(v) for v in m] for m in re.findall(r"box -?\d+ (-?\d+) (-?\d+) (-?\d+) (-?\d+)", told)]
strip_x, strip_y = int(sys.argv[3]), int(sys.argv[4])
print("canvas", canvas, "cube", cube, "boxes", boxes)
assert len(boxes) == 2, "not both elements of the pair have a box"
# Anything darker than near-white is drawn model: the background is white.
model = frame.min(axis=2) < 240
looked = np.zeros((h, w), dtype=bool)
def region(x0, y0, x1, y1, value):
    looked[max(y0, 0):max(min(y1, h), 0), max(x0, 0):max(min(x1, w), 0)] = value
# Two pixels in from each edge: the rectangle is rounded out to whole
# pixels, and the panels beside the canvas draw their borders over its rim.
region(canvas[0] + 2, canvas[1] + 2, canvas[2] - 2, canvas[3] - 2, True)
canvas_pixels = int(looked.sum())
region(cube[0] - 90, cube[1] - 90, cube[0] + 91, cube[1] + 91, False)
region(strip_x - 30, strip_y - 30, strip_x + 31, strip_y + 31, False)
in_boxes = np.zeros((h, w), dtype=bool)
margin = 6
for b in boxes:
    in_boxes[max(b[1] - margin, 0):max(min(b[3] + margin, h), 0),
             max(b[0] - margin, 0):max(min(b[2] + margin, w), 0)] = True
in_canvas = np.zeros((h, w), dtype=bool)
in_canvas[max(canvas[1], 0):min(canvas[3], h), max(canvas[0], 0):min(canvas[2], w)] = True
looked &= ~in_boxes
stray = np.argwhere(looked & model)
pair = int((in_boxes & in_canvas & model).sum())
print(f"{int(looked.sum())} of {canvas_pixels} canvas pixels outside the boxes looked at, "
      f"{len(stray)} of the model; {pair} model pixels inside the boxes")
assert looked.sum() > 0.3 * canvas_pixels, "the boxes leave little of the canvas to look at"
assert pair > 50, "the isolated pair is not drawn inside its boxes"
assert not len(stray), "model pixels outside the pair's boxes, e.g. " + ", ".join(
    f"({x}, {y}) {tuple(int(c) for c in frame[y, x])}" for y, x in stray[:5])
# Inside the boxes as well: the isolated pair is the selection, drawn in its
# blue, so a pixel in the model's own greys is another element (one hosted
# in the pair's wall lies within its box) that should have been hidden.
looked |= in_boxes & in_canvas
region(cube[0] - 90, cube[1] - 90, cube[0] + 91, cube[1] + 91, False)
region(strip_x - 30, strip_y - 30, strip_x + 31, strip_y + 31, False)
wide = frame.astype(np.int16)
grey = model & (wide.max(axis=2) - wide.min(axis=2) < 24)
others = np.argwhere(looked & grey)
print(f"{len(others)} pixels in the model's greys on the canvas")
assert not len(others), "elements besides the pair are drawn, e.g. " + ", ".join(
    f"({x}, {y}) {tuple(int(c) for c in frame[y, x])}" for y, x in others[:5])
PY
  fail "the isolated view shows more than the pair"
click_at "$strip_x" "$strip_y"
grep -qF "Запустить проверку" "$work/drawn.txt" || fail "the opening strip did not open the window again"
click_at "$restore_x" "$restore_y"
shot clash_restore
# The camera comes back as it was saved before the first aim, within 1e-6.
python3 - "$work/out.log" <<'PY' || fail "the restored camera is not the saved one"
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
def last(kind):
    found = re.findall(r"clash view " + kind + r": (.*)", text)
    assert found, "no line for the " + kind + " view"
    return [float(v) for v in re.findall(r"-?[0-9.]+(?:e[-+]?[0-9]+)?", found[-1])]
saved, restored = last("saved"), last("restored")
print("saved", saved, "restored", restored)
assert len(saved) == len(restored) == 6
assert all(abs(a - b) <= 1e-6 for a, b in zip(saved, restored))
PY
alive || fail "the editor ended during the 3D actions"

# The window's rows as a user takes them away: "Отчёт" → "Экспорт ведомости
# CSV…", a path typed into the desktop's save dialog. The same copy of the
# project is then opened headless over MCP and its `dorvek_find_clashes` at
# its defaults must give the same rows: pairs, kinds, points and depths.
click_at "$report_x" "$report_y"
shot clash_report_menu
csv_out="$work/window_clashes.csv"
click_at "$report_x" "$csv_y"
wait_for_dialog 600 || { shot clash_csv_no_dialog; fail "the CSV entry showed no save dialog"; }
dialog_ready || fail "the CSV entry's save dialog never took the keyboard"
type_dialog_path "$csv_out"
for _ in $(seq 600); do [[ -s "$csv_out" ]] && break; sleep 0.1; done
[[ -s "$csv_out" ]] || { shot clash_csv_not_written; fail "the CSV export wrote no file at $csv_out"; }
settle_now
shot clash_csv_written
headless_out="$work/headless_clashes.json"
python3 - "$copy" >"$work/mcp_in.jsonl" <<'PY'
import json, sys
calls = [
    {"jsonrpc": "2.0", "id": 1, "method": "initialize",
     "params": {"protocolVersion": "2025-03-26", "capabilities": {},
                "clientInfo": {"name": "clash-window-check", "version": "1"}}},
    {"jsonrpc": "2.0", "method": "notifications/initialized"},
    {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
     "params": {"name": "dorvek_open_model", "arguments": {"path": sys.argv[1]}}},
    {"jsonrpc": "2.0", "id": 3, "method": "tools/call",
     "params": {"name": "dorvek_find_clashes", "arguments": {"limit": 200}}},
]
for call in calls:
    print(json.dumps(call, ensure_ascii=False))
PY
# Headless for sure: in auto mode the session would forward the calls to the
# running window (and its open would replace the window's model).
DORVEK_MCP_MODE=headless "$binary" --mcp <"$work/mcp_in.jsonl" >"$headless_out" 2>"$work/mcp.log" ||
  fail "the headless MCP run failed: $(tail -n 5 "$work/mcp.log")"
python3 - "$csv_out" "$headless_out" <<'PY' || fail "the window's rows differ from the headless run's"
import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8-sig"), delimiter=";"))
reply = [json.loads(line) for line in open(sys.argv[2], encoding="utf-8") if line.strip()]
found = next(r for r in reply if r.get("id") == 3)["result"]
assert not found.get("isError"), found
answer = json.loads(found["content"][0]["text"])
assert answer["total"] == answer["returned"], "more clashes than one answer holds"
kinds = {"Жёсткое": "Hard", "Внутри": "Inside", "Зазор": "Clearance", "Дубликат": "Duplicate"}
def window_row(r):
    return (int(r["ID 1"]), int(r["ID 2"]), kinds.get(r["Тип"], r["Тип"]))
window = {window_row(r): r for r in rows}
headless = {(c["a_id"], c["b_id"], c["kind"]): c for c in answer["clashes"]}
print(f"window {len(rows)} rows, headless {answer['total']}")
assert rows, "the window listed no clashes: nothing was compared"
assert len(window) == len(rows), "a pair is listed twice in the window"
assert window.keys() == headless.keys(), (sorted(window), sorted(headless))
for key, c in headless.items():
    r = window[key]
    point = [float(r[k].replace(",", ".")) for k in ("X (м)", "Y (м)", "Z (м)")]
    assert all(abs(p - q) <= 0.0006 for p, q in zip(point, c["point_m"])), (key, point, c["point_m"])
    depth = float(r["Глубина/Зазор (мм)"].replace(",", "."))
    expected = c["distance_mm"] if c["kind"] == "Clearance" else c["penetration_mm"]
    assert abs(depth - expected) <= 0.06, (key, depth, expected)
PY

# A colleague's Navisworks report of the same clashes in two groups, read
# through "Отчёт" → "Импорт XML (Navisworks)…" and the desktop's open
# dialog: the list shows the imported test grouped by its XML groups.
report_in="$work/Фасад.xml"
cat >"$report_in" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<exchange units="m"><batchtest name="Проверка"><clashtests>
<clashtest name="Фасад" test_type="hard" tolerance="0.002"><clashresults>
<clashgroup name="Окна уровня 2"><clashresults>
<clashresult name="Конфликт1" status="new"><clashpoint><pos3f x="454.0" y="175.1" z="5.5"/></clashpoint>
<clashobjects><clashobject><objectattribute><name>Element ID</name><value>261723</value></objectattribute><layer>Стены</layer></clashobject>
<clashobject><objectattribute><name>Element ID</name><value>282954</value></objectattribute><layer>Обобщённые модели</layer></clashobject></clashobjects></clashresult>
<clashresult name="Конфликт2" status="active"><clashpoint><pos3f x="454.0" y="177.6" z="5.5"/></clashpoint>
<clashobjects><clashobject><objectattribute><name>Element ID</name><value>261723</value></objectattribute></clashobject>
<clashobject><objectattribute><name>Element ID</name><value>284306</value></objectattribute></clashobject></clashobjects></clashresult>
</clashresults></clashgroup>
<clashgroup name="Парапет"><clashresults>
<clashresult name="Конфликт3" status="reviewed"><clashpoint><pos3f x="454.0" y="180.1" z="5.5"/></clashpoint>
<clashobjects><clashobject><objectattribute><name>Element ID</name><value>261723</value></objectattribute></clashobject>
<clashobject><objectattribute><name>Element ID</name><value>284335</value></objectattribute></clashobject></clashobjects></clashresult>
</clashresults></clashgroup>
</clashresults></clashtest></clashtests></batchtest></exchange>
XML
click_at "$report_x" "$report_y"
click_at "$report_x" "$import_y"
wait_for_dialog 600 || { shot clash_import_no_dialog; fail "the XML import entry showed no open dialog"; }
dialog_ready || fail "the XML import entry's open dialog never took the keyboard"
type_dialog_path "$report_in" ctrl+l
dialog_closed=""
for _ in $(seq 200); do
  xdotool search --onlyvisible --classname '^zenity$' >/dev/null 2>&1 || { dialog_closed=1; break; }
  sleep 0.1
done
[[ -n "$dialog_closed" ]] || fail "the open dialog of the XML import stayed open"
for _ in $(seq 100); do
  grep -qF "Окна уровня 2" "$work/drawn.txt" 2>/dev/null && grep -qF "Парапет" "$work/drawn.txt" &&
    grep -qF "Импортирован XML-отчёт" "$work/drawn.txt" && break
  sleep 0.1
done
settle_now
shot clash_list_by_xml_group
grep -qF "Импортирован XML-отчёт Navisworks (3 коллизий) из «Фасад.xml»." "$work/drawn.txt" ||
  fail "the status line does not tell the 3 imported results"
grep -qF "Окна уровня 2" "$work/drawn.txt" && grep -qF "Парапет" "$work/drawn.txt" ||
  fail "the imported list is not grouped by the report's XML groups"
alive || fail "the editor ended when the report was imported"

if cmp -s "$shots/clash_focus.png" "$shots/clash_isolate.png"; then
  fail "isolating the pair changed nothing on the screen"
fi
if cmp -s "$shots/clash_isolate.png" "$shots/clash_restore.png"; then
  fail "restoring the view changed nothing on the screen"
fi
if cmp -s "$shots/clash_list_flat.png" "$shots/clash_list_by_category_pair.png"; then
  fail "grouping by category pair changed nothing in the list"
fi
echo "clash window checks passed"
