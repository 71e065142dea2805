#!/usr/bin/env bash
# The wall tool on a plan as a user draws with it, on a virtual X display:
# in a copy of a project with walls the level's plan is opened from its tab,
# WA starts the wall tool (the status line shows its prompt), and a click a
# few points off the end of one wall and another a few points off the end
# of a second wall draw a new wall between them through the end-point snap.
# Escape at each phase of every plan tool leaves the model as it was.
# Ctrl+S saves; the editor's own reader (`dorvek --mcp`) opens the saved
# file: the new wall's stored axis ends equal the two walls' stored axis
# ends within 1e-6 ft, and olefile finds the original's streams with
# BasicFileInfo byte for byte. After the save an angle and a radius are
# measured and a second save is refused for them, DL draws a detail line
# between the same ends, DR places a door into the drawn wall 1200 mm
# from its start, typed, and RM draws a room from two corners. Sections
# and elevations are drawn and opened before the save, and the GOST
# annotations drawn then are read back from the editor's section of the
# saved file, with a live tag tied to a wall; a camera opens its
# perspective view, and the save says what it kept and left.
# Needs Xvfb, openbox, xdotool, xwd and python3 with olefile; skips (exit 77)
# without them.
# Usage: plan_tools_window_checks.sh path/to/dorvek project.rvt [screenshot-folder]
# (a project whose template wall the native writer copies, e.g. the walls
# sample of Revit 2020)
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
# Where the window lays out its ribbon tabs and buttons, for the clicks on them.
export DORVEK_ITEM_LABELS="$work/items.tsv" DORVEK_RIBBON_PLACES="$work/places.tsv"
# While it holds a number, every frame lasts that many milliseconds longer.
export DORVEK_FRAME_DELAY_FILE="$work/frame_delay"

copy="$work/project.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/plan_window_input.sh"

# double_click_until_log X Y TEXT: a double click at the window point, in
# selection, until the log shows TEXT. A loaded machine can take the two
# presses as two single clicks (the second lands frames later): the user
# then double-clicks again, once.
double_click_until_log() {
  local try
  for try in 1 2; do
    window_origin
    pointer_to "$((X + $1))" "$((Y + $2))"
    settle_now
    xdotool click --repeat 2 --delay 60 1
    settle_now
    wait_log "$3" && return 0
  done
  return 1
}

# The straight walls of a file as the editor's own reader opens it over MCP:
# one line "id level x1 y1 x2 y2" (metres, the stored axis) per wall.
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
offset = 0
while True:
    found = tool("dorvek_query_elements", {"category": "Walls", "limit": 500, "offset": offset})
    page = found.get("elements", [])
    for e in page:
        detail = tool("dorvek_get_element", {"id": e["id"]})
        axis = detail.get("wall_axis_m")
        if axis:
            level = (detail.get("level") or "-").replace(" ", "_")
            print(e["id"], level, *("%.12f" % v for v in axis["start"][:2] + axis["end"][:2]))
    offset += len(page)
    if not page or offset >= found.get("total", 0):
        break
proc.stdin.close()
proc.wait(timeout=60)
PY
}

walls_of "$model" >"$work/walls.original" || fail "the editor's reader does not list the original's walls"
[[ -s "$work/walls.original" ]] || fail "the original has no straight walls for the editor's reader"
echo "$(wc -l <"$work/walls.original") straight walls in the original"

start_editor "$copy"
wait_log 'model open:' || fail "the project did not open"
wait_log '3D picture' || fail "the project was never drawn"
park_pointer
settle_after_log '3D picture'
# The first level's plan, the first of the view tabs.
level_name="$(awk 'NR == 1 {print $2}' "$work/walls.original" | tr _ ' ')"
mark_window
click_at 343 177
wait_window_change
park_pointer
shot plan_open

# The wall tool by its code; the plan logs where it shows what once the
# pointer is over it.
type_code w a
eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
window_origin
pointer_to "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
shot wall_tool
wait_log 'plan tools view:' || fail "the plan never ran the wall tool"
# The status line says what the tool wants, not what the opening reported.
wait_log 'status line: Укажите начало стены.$' ||
  fail "the status line does not show the wall tool's prompt: $(grep 'status line:' "$work/out.log" | tail -n 1)"
log_last 'plan tools view:'
read -r plan_level cx cy scale x0 y0 x1 y1 <<<"$(sed -E 's/.*plan tools view: level ([0-9]+) centre ([-0-9.]+) ([-0-9.]+) mm scale ([-0-9.]+) canvas ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+).*/\1 \2 \3 \4 \5 \6 \7 \8/' <<<"$log_line")"
# Whole points, for the shell's arithmetic.
for v in x0 y0 x1 y1; do printf -v "$v" '%.0f' "${!v}"; done
echo "plan of level $plan_level: centre $cx $cy mm, $scale points a millimetre, canvas $x0 $y0 $x1 $y1"

# Two wall ends on this level that lie inside the canvas, far enough from
# every other wall end for the snap to take exactly them, and from each
# other for a wall between them: the first is an end of one wall, the
# second of another, and no wall runs between them yet.
read -r ax ay bx by sx1 sy1 sx2 sy2 <<<"$(python3 - "$work/walls.original" "$level_name" "$cx" "$cy" "$scale" "$x0" "$y0" "$x1" "$y1" <<'PY'
import math, sys
path, level = sys.argv[1], sys.argv[2].replace(" ", "_")
cx, cy, s, x0, y0, x1, y1 = (float(v) for v in sys.argv[3:10])
walls = []
for line in open(path):
    parts = line.split()
    if parts[1] == level:
        walls.append((int(parts[0]), [float(v) * 1000 for v in parts[2:6]]))
def screen(p):
    return ((x0 + x1) / 2 + (p[0] - cx) * s, (y0 + y1) / 2 - (p[1] - cy) * s)
ends = [(wid, (a[0], a[1])) for wid, a in walls] + [(wid, (a[2], a[3])) for wid, a in walls]
def isolated(p):
    # Other ends at the same point (walls joined there) are the same snap.
    for _, q in ends:
        d = math.dist(p, q)
        if 1e-6 < d and d * s < 30:
            return False
    sx, sy = screen(p)
    return x0 + 40 < sx < x1 - 40 and y0 + 40 < sy < y1 - 40
good = [(wid, p) for wid, p in ends if isolated(p)]
def joined(pa, pb):
    # A wall already runs between them: the new one would lie on it.
    return any(min(math.dist(pa, (a[0], a[1])) + math.dist(pb, (a[2], a[3])),
                   math.dist(pb, (a[0], a[1])) + math.dist(pa, (a[2], a[3]))) < 1 for _, a in walls)
best = None
for i, (wa, pa) in enumerate(good):
    for wb, pb in good[i + 1:]:
        d = math.dist(pa, pb)
        if wa != wb and d * s > 60 and not joined(pa, pb) and (best is None or d < best[0]):
            best = (d, pa, pb)
if best is None:
    sys.exit("no two free wall ends on the plan")
_, pa, pb = best
sa, sb = screen(pa), screen(pb)
print(*("%.9f" % v for v in pa + pb), *("%d" % round(v) for v in sa + sb))
PY
)"
[[ -n "${sy2:-}" ]] || fail "no two wall ends to draw between"
echo "drawing from the wall end ($ax, $ay) mm at ($sx1, $sy1) to ($bx, $by) mm at ($sx2, $sy2)"

# Each click lands a few points off the end: the snap puts it on the end.
mark_window
click_at "$((sx1 + 3))" "$((sy1 + 2))"
shot wall_first_point
pointer_to "$((X + sx2 - 2))" "$((Y + sy2 + 3))"
shot wall_preview
mark_window
click_at "$((sx2 - 2))" "$((sy2 + 3))"
wait_window_change
shot wall_drawn
grep -q 'plan tool 16: click at .* snap 0: Стена добавлена' "$work/out.log" ||
  fail "the second click did not add a wall on a snapped end: $(grep 'plan tool' "$work/out.log" | tail -n 3)"
# Escape leaves the chain the tool goes on with.
type_code Escape
park_pointer

# Escape at each phase of every tool the plan runs, its earlier phases
# taken by clicks on the plan's middle (the offset and split tools have one
# phase: a click there would edit, and so would a room's first click inside
# closed walls): the saved walls below show that nothing but the new wall
# changed.
for tool in "m v 1" "c o 1" "r o 2" "m m 1" "a r 1" "o f 0" "s l 0" "t r 0" "a l 0" "d l 1" "l i 1" "d i 2" "t x 0" "s b 1" "r m 0"; do
  read -r k1 k2 clicks <<<"$tool"
  for ((phase = 0; phase <= clicks; phase++)); do
    type_code "$k1" "$k2"
    for ((k = 0; k < phase; k++)); do
      click_at "$(((x0 + x1) / 2 + 40 * k))" "$(((y0 + y1) / 2))"
    done
    type_code Escape
  done
done
park_pointer
shot after_escapes

# A section and an elevation from the ribbon's "Вид" tab: Escape at each
# phase makes no view; then two clicks draw a section line and one click
# an elevation marker, each view named and numbered after the four compass
# elevations, with its points the clicks' in feet; a double click on the
# section line opens its view. The save below shows that neither went into
# the file.
ribbon_tool() {
  local at
  at="$(awk -F'\t' -v t="$1" '$1 == "tab" && $2 == t { split($3, b, " "); printf "%d %d\n", (b[1] + b[3]) / 2, (b[2] + b[4]) / 2; exit }' "$DORVEK_RIBBON_PLACES")"
  [[ -n "$at" ]] || fail "no ribbon tab \"$1\""
  # shellcheck disable=SC2086
  click_at $at
  park_pointer
  settle_now
  at="$(awk -F'\t' -v l="$2" '$7 == l && $4 >= 60 && $4 <= 68 && $5 == 1 { printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2; exit }' "$DORVEK_ITEM_LABELS")"
  [[ -n "$at" ]] || fail "no enabled ribbon button \"$2\" on the tab \"$1\""
  # shellcheck disable=SC2086
  click_at $at
  park_pointer
}
for phase in 0 1; do
  ribbon_tool Вид Разрез
  wait_log 'status line: Укажите начало линии разреза.$' ||
    fail "the status line does not show the section tool's prompt: $(grep 'status line:' "$work/out.log" | tail -n 1)"
  ((phase == 0)) || click_at "$(((x0 + x1) / 2))" "$((y0 + 80))"
  type_code Escape
done
ribbon_tool Вид Фасад
type_code Escape
grep -q 'plan view [0-9]* made' "$work/out.log" && fail "Escape made a view: $(grep 'plan view' "$work/out.log")"
ribbon_tool Вид Разрез
sxa=$(((3 * x0 + x1) / 4))
sxb=$(((x0 + 3 * x1) / 4))
sy=$((y0 + 80))
click_at "$sxa" "$sy"
pointer_to "$((X + sxb))" "$((Y + sy))"
shot section_preview
mark_window
click_at "$sxb" "$sy"
wait_window_change
shot section_made
wait_log 'plan view 5 made: section' || fail "no section view was made: $(grep 'plan tool 39' "$work/out.log" | tail -n 2)"
grep -q 'plan tool 39: click at .*: Создан «Разрез 1»: двойной щелчок по линии разреза' "$work/out.log" ||
  fail "the section was not reported as «Разрез 1»: $(grep 'plan tool 39' "$work/out.log" | tail -n 1)"
ribbon_tool Вид Фасад
ex=$(((x0 + x1) / 2))
ey=$((y1 - 60))
pointer_to "$((X + ex))" "$((Y + ey))"
shot elevation_preview
click_at "$ex" "$ey"
wait_log 'plan view 6 made: elevation' || fail "no elevation view was made: $(grep 'plan tool 40' "$work/out.log" | tail -n 2)"
grep -q 'plan tool 40: click at .*: Создан «Фасад 1»: двойной щелчок по марке открывает его.$' "$work/out.log" ||
  fail "the elevation was not reported as «Фасад 1»: $(grep 'plan tool 40' "$work/out.log" | tail -n 1)"
# Each view's points are its clicks (after the snaps) in feet.
python3 - "$work/out.log" <<'PY' || fail "a view does not stand where it was clicked"
import re, sys
log = open(sys.argv[1], encoding="utf-8", errors="replace").read()
clicks = {t: [(float(a), float(b)) for a, b in re.findall(r"plan tool %s: click at ([-0-9.]+) ([-0-9.]+) mm" % t, log)]
          for t in ("39", "40")}
made = {k: [float(v) for v in m] for k, *m in re.findall(
    r"plan view \d+ made: (section|elevation) from ([-0-9.]+) ([-0-9.]+) to ([-0-9.]+) ([-0-9.]+) ft", log)}
section, elevation = clicks["39"][-2:], clicks["40"][-1]
want = [section[0][0] / 304.8, section[0][1] / 304.8, section[1][0] / 304.8, section[1][1] / 304.8]
if max(abs(a - b) for a, b in zip(made["section"], want)) > 1e-6:
    sys.exit("section %s, clicked %s" % (made["section"], want))
if max(abs(made["elevation"][0] - elevation[0] / 304.8), abs(made["elevation"][1] - elevation[1] / 304.8)) > 1e-6:
    sys.exit("elevation %s, clicked %s" % (made["elevation"], elevation))
print("section and elevation stand at their clicks")
PY
# The section line opens its view by a double click in selection.
double_click_until_log "$(((sxa + sxb) / 2))" "$sy" 'view 5 opened from its plan marker: Разрез: Разрез 1' ||
  fail "a double click on the section line did not open it: $(grep 'opened from' "$work/out.log" | tail -n 1)"
shot section_view
# Back to the plan, the first tab.
click_at 343 177
park_pointer
settle_now
# Again with every frame 600 ms longer (a large model, a loaded machine):
# the frames that read the two presses begin further apart than a double
# click may last, so only the times the window system gave the presses make
# them a double click. It opens the view at its first try.
opened_section() { grep -c 'view 5 opened from its plan marker: Разрез: Разрез 1' "$work/out.log" || true; }
opened_before="$(opened_section)"
window_origin
pointer_to "$((X + (sxa + sxb) / 2))" "$((Y + sy))"
settle_now
echo 600 >"$DORVEK_FRAME_DELAY_FILE"
delay_from="$(last_frame)"
xdotool click --repeat 2 --delay 60 1
for _ in $(seq 150); do
  (($(opened_section) > opened_before)) && break
  sleep 0.1
done
rm -f "$DORVEK_FRAME_DELAY_FILE"
slow_frames="$(awk -v from="$delay_from" '/frame [0-9]+ drawn in/ {
  for (i = 1; i + 4 <= NF; i++) if ($i == "frame" && $(i + 2) == "drawn" && $(i + 1) > from && $(i + 4) >= 600) n++
} END {print n + 0}' "$work/out.log")"
(($(opened_section) > opened_before)) ||
  fail "with slow frames ($slow_frames of 600 ms or more) a double click on the section line did not open it: $(grep 'mouse button 0 pressed' "$work/out.log" | tail -n 2 | tr '\n' ' ')"
((slow_frames >= 1)) || fail "the frames were not slowed ($slow_frames of 600 ms or more)"
echo "a double click on slow frames opened the section ($slow_frames frames of 600 ms or more)"
settle_now
shot section_view_slow_frames
click_at 343 177
park_pointer
settle_now

# The GOST annotations from the ribbon's "Аннотации" tab: Escape at each
# phase adds nothing; then each is drawn in the canvas's lower left and
# reported with the bar's defaults. The save below writes them into the
# editor's own part of the file and is not refused for them.
gx=$((x0 + 200))
gy=$((y1 - 260))
annotations=(
  "Уклон в точке|27|2|Отметка уклона i = 2.0% добавлена."
  "Цветовая область|28|2|Добавлена область: Штриховка 45°."
  "Область маскировки|28|2|Добавлена область: Маскировка (белая)."
  "Облако изменений|29|2|Облако изменений «Изм. 1» добавлено на план."
  "Утеплитель|30|2|Утеплитель (ширина 150 мм) добавлен."
  "Стрелка севера|31|1|Стрелка севера (0°) размещена на плане."
)
for entry in "${annotations[@]}"; do
  IFS='|' read -r label number clicks message <<<"$entry"
  for ((phase = 0; phase < clicks; phase++)); do
    ribbon_tool Аннотации "$label"
    ((phase == 0)) || click_at "$gx" "$gy"
    type_code Escape
  done
done
# Only the first clicks of the two-point tools went to a tool: none of them adds anything.
grep -E 'plan tool (2[789]|3[01]): click at .*: .*(добавлен|размещена)' "$work/out.log" &&
  fail "Escape left an annotation"
k=0
for entry in "${annotations[@]}"; do
  IFS='|' read -r label number clicks message <<<"$entry"
  ax_=$((gx + 70 * k))
  ribbon_tool Аннотации "$label"
  click_at "$ax_" "$gy"
  if ((clicks == 2)); then
    pointer_to "$((X + ax_ + 50))" "$((Y + gy + 60))"
    shot "annotation_preview_$number"
    mark_window
    click_at "$((ax_ + 50))" "$((gy + 60))"
    wait_window_change
  fi
  log_last "plan tool $number: click at "
  [[ "$log_line" == *": $message" ]] ||
    fail "\"$label\" did not report \"$message\": $log_line"
  k=$((k + 1))
done
type_code Escape
# A spot elevation by its code, on empty plan: the level's height.
type_code e l
wait_log 'status line: Щёлкните элемент или точку на плане для постановки высотной отметки (EL).$' ||
  fail "EL does not start the spot elevation: $(grep 'status line:' "$work/out.log" | tail -n 1)"
mark_window
click_at "$gx" "$((gy + 130))"
wait_window_change
log_last 'plan tool 26: click at '
[[ "$log_line" =~ :\ Высотная\ отметка\ (\+|-|±)[0-9]+\.[0-9]{3}\ м\ добавлена\ на\ план\.$ ]] ||
  fail "the spot elevation was not reported: $log_line"
type_code Escape
park_pointer
shot annotations_placed

# A live tag by its code on the middle of a wall of the original: Escape
# adds none; the click ties the tag to that wall, and the save below keeps
# it in the editor's section, saying that Revit gets no tag of it.
read -r tag_wall tx ty <<<"$(python3 - "$work/walls.original" "$level_name" "$cx" "$cy" "$scale" "$x0" "$y0" "$x1" "$y1" <<'PY'
import sys
path, level = sys.argv[1], sys.argv[2].replace(" ", "_")
cx, cy, s, x0, y0, x1, y1 = (float(v) for v in sys.argv[3:10])
for line in open(path):
    parts = line.split()
    if parts[1] != level:
        continue
    a = [float(v) * 1000 for v in parts[2:6]]
    mx, my = (a[0] + a[2]) / 2, (a[1] + a[3]) / 2
    sx, sy = (x0 + x1) / 2 + (mx - cx) * s, (y0 + y1) / 2 - (my - cy) * s
    if x0 + 60 < sx < x1 - 60 and y0 + 60 < sy < y1 - 60:
        print(parts[0], round(sx), round(sy))
        break
PY
)"
[[ -n "${ty:-}" ]] || fail "no wall of the original shows its middle on the plan"
type_code t g
wait_log 'status line: Щёлкните элемент на плане для живой марки ГОСТ (TG).$' ||
  fail "TG does not start the live tag: $(grep 'status line:' "$work/out.log" | tail -n 1)"
type_code Escape
grep -q 'plan tool 25: click at' "$work/out.log" && fail "Escape placed a live tag"
type_code t g
mark_window
click_at "$tx" "$ty"
wait_window_change
log_last 'plan tool 25: click at '
[[ "$log_line" =~ :\ Живая\ марка\ ГОСТ\ «[^»]+»\ привязана\ к\ элементу\ #${tag_wall}\.$ ]] ||
  fail "the live tag is not tied to wall $tag_wall: $log_line"
type_code Escape
park_pointer
shot live_tag_placed

# A camera from the ribbon's "Вид" tab: Escape at each phase makes no
# view; then the observer's click and the target's open the perspective
# view "Камера 1" from there, eyes 1650 mm over the level; back to the plan.
for phase in 0 1; do
  ribbon_tool Вид "3D камера"
  wait_log 'status line: 3D-камера: укажите точку расположения наблюдателя на плане.$' ||
    fail "the status line does not show the camera's prompt: $(grep 'status line:' "$work/out.log" | tail -n 1)"
  ((phase == 0)) || click_at "$(((x0 + x1) / 2))" "$((y1 - 120))"
  type_code Escape
done
grep -q 'camera view -[0-9]* made' "$work/out.log" && fail "Escape made a camera"
ribbon_tool Вид "3D камера"
click_at "$(((x0 + x1) / 2))" "$((y1 - 40))"
pointer_to "$((X + (x0 + x1) / 2 + 60))" "$((Y + (y0 + y1) / 2))"
shot camera_preview
mark_window
click_at "$(((x0 + x1) / 2 + 60))" "$(((y0 + y1) / 2))"
wait_window_change
wait_log "saved 3D view 'Камера 1' opened: perspective camera" ||
  fail "the camera did not open its perspective view: $(grep -E 'camera view|3D view' "$work/out.log" | tail -n 2)"
grep -q 'plan tool 33: click at .*: Открыт перспективный вид «Камера 1» (высота глаз +1.65 м). Камеры пока живут в сеансе' "$work/out.log" ||
  fail "the camera was not reported as «Камера 1»: $(grep 'plan tool 33' "$work/out.log" | tail -n 1)"
python3 - "$work/out.log" <<'PY' || fail "the camera does not stand where it was clicked"
import re, sys
log = open(sys.argv[1], encoding="utf-8", errors="replace").read()
clicks = [(float(a), float(b)) for a, b in re.findall(r"plan tool 33: click at ([-0-9.]+) ([-0-9.]+) mm", log)][-2:]
made = [float(v) for v in re.search(r"camera view -1 made: eye ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) target ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ft", log).groups()]
want = [clicks[0][0] / 304.8, clicks[0][1] / 304.8, clicks[1][0] / 304.8, clicks[1][1] / 304.8]
got = [made[0], made[1], made[3], made[4]]
if max(abs(a - b) for a, b in zip(got, want)) > 1e-6 or abs(made[2] - made[5] - 150 / 304.8) > 1e-9:
    sys.exit("camera %s, clicked %s" % (made, want))
print("the camera stands at its clicks, looking 150 mm down")
PY
settle_now
shot camera_view
click_at 343 177
park_pointer
settle_now

# Back on the plan the camera is drawn where it stands, in its own blue
# beside the observer's click, and a double click there opens its view.
eye_x="$(((x0 + x1) / 2))" eye_y="$((y1 - 40))"
# The 41 × 41 points about the eye, as plain numbers.
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null |
  pamcut -left "$((eye_x - 20))" -top "$((eye_y - 20))" -width 41 -height 41 |
  pnmtoplainpnm >"$work/camera_on_plan.txt"
shot camera_on_plan
python3 - "$work/camera_on_plan.txt" <<'PY' || fail "the plan does not show the camera at its eye"
import sys
values = [int(v) for v in open(sys.argv[1]).read().split()[4:]]
ink = sum(1 for k in range(0, len(values) - 2, 3)
          if max(abs(values[k] - 24), abs(values[k + 1] - 90), abs(values[k + 2] - 157)) <= 12)
if ink < 20:
    sys.exit("%d pixels of the camera's blue within 20 points of its eye" % ink)
print("%d pixels of the camera's blue about its eye" % ink)
PY
double_click_until_log "$eye_x" "$eye_y" 'camera view -1 opened from the plan: ' ||
  fail "a double click on the camera did not open its view: $(grep 'opened from' "$work/out.log" | tail -n 1)"
click_at 343 177
park_pointer
settle_now

save_now
shot saved
grep -q 'status line: Сохранено .* Живые марки (1) записаны только в раздел DORVEK файла: .* Виды, нарисованные на плане (3), в файл не записаны' "$work/out.log" ||
  fail "the save does not say what it kept in its section or left in the session: $(grep 'status line: Сохранено' "$work/out.log" | tail -n 1)"

# An angle and a radius from the ribbon's "Аннотации" tab, the editor's own
# measurements: three clicks give the angle, two the radius, each reported
# with the value the clicks (after the snaps) make. Revit's file has no
# place for them: Ctrl+S then refuses the save and names them, and the
# file stays as the save before wrote it (the checks below read it).
mx0=$(((x0 + x1) / 2 + 150))
my0=$((y1 - 200))
ribbon_tool Аннотации Угловой
wait_log 'status line: Укажите первую точку стороны угла.$' ||
  fail "the status line does not show the angle tool's prompt: $(grep 'status line:' "$work/out.log" | tail -n 1)"
click_at "$((mx0 + 120))" "$my0"
click_at "$mx0" "$my0"
pointer_to "$((X + mx0 + 40))" "$((Y + my0 - 110))"
shot angle_preview
mark_window
click_at "$((mx0 + 40))" "$((my0 - 110))"
wait_window_change
shot angle_placed
ribbon_tool Аннотации Радиальный
click_at "$mx0" "$((my0 + 60))"
mark_window
click_at "$((mx0 + 90))" "$((my0 + 100))"
wait_window_change
shot radius_placed
python3 - "$work/out.log" <<'PY' || fail "an angle or a radius does not measure its clicks"
import math, re, sys
log = open(sys.argv[1], encoding="utf-8", errors="replace").read()
def clicks(tool):
    return re.findall(r"plan tool %s: click at ([-0-9.]+) ([-0-9.]+) mm, snap \d+: (.*)" % tool, log)
angle, radius = clicks("37")[-3:], clicks("38")[-2:]
first, vertex, second = ([float(v) for v in c[:2]] for c in angle)
a1 = math.atan2(first[1] - vertex[1], first[0] - vertex[0])
a2 = math.atan2(second[1] - vertex[1], second[0] - vertex[0])
degrees = abs(math.degrees(math.atan2(math.sin(a2 - a1), math.cos(a2 - a1))))
want = "Размер для плана и экспорта: %.1f°. Запись этого типа размера в RVT недоступна." % degrees
if angle[2][2] != want:
    sys.exit("the angle says %r, its clicks make %.3f°" % (angle[2][2], degrees))
centre, rim = ([float(v) for v in c[:2]] for c in radius)
said = re.fullmatch(r"Размер для плана и экспорта: R ([0-9.]+) мм\. Запись этого типа размера в RVT недоступна\.", radius[1][2])
if not said or abs(float(said.group(1)) - math.dist(centre, rim)) > 0.5:
    sys.exit("the radius says %r, its clicks are %.3f mm apart" % (radius[1][2], math.dist(centre, rim)))
print("angle %.1f° and radius %.1f mm as their clicks make them" % (degrees, math.dist(centre, rim)))
PY
type_code Escape
press_keys ctrl s
for _ in $(seq 600); do grep -q 'the save of .* was refused: ' "$work/out.log" && break; sleep 0.1; done
grep -A 3 'the save of .* was refused: ' "$work/out.log" | grep -q '• Размеры (2) — ' ||
  fail "the save with two measurements was not refused naming them: $(grep -E 'refused|saved' "$work/out.log" | tail -n 2)"
shot measurements_refused
# The notice closes by Escape.
type_code Escape
park_pointer

# After the save, a detail line between the same two wall ends, by the
# same snap: the native detail lines take Revit 2023 and 2026 projects
# only, so it is drawn once the checks of the saved walls below have their
# file.
type_code d l
wait_log 'status line: Укажите начало линии детализации.$' ||
  fail "the status line does not show the detail line tool's prompt"
click_at "$((sx1 + 3))" "$((sy1 + 2))"
pointer_to "$((X + sx2 - 2))" "$((Y + sy2 + 3))"
shot detail_line_preview
mark_window
click_at "$((sx2 - 2))" "$((sy2 + 3))"
wait_window_change
grep -q 'plan tool 18: click at .* snap 0: Линия детализации: ' "$work/out.log" ||
  fail "the detail line was not drawn between the snapped ends: $(grep 'plan tool' "$work/out.log" | tail -n 2)"
type_code Escape
park_pointer

# A door into the wall drawn since opening, at a typed 1200 mm from its
# start: DR starts the placement, the pointer rests on the wall's middle,
# 1200 and Enter put the door's centre there. Escape first drops a typed
# value, then leaves the tool.
wall_mm="$(python3 -c 'import math, sys; print("%.0f" % math.dist(*[[float(v) for v in sys.argv[i:i + 2]] for i in (1, 3)]))' "$ax" "$ay" "$bx" "$by")"
((wall_mm >= 2200)) || fail "the drawn wall is $wall_mm mm long: too short for a door 1200 mm from its start"
type_code d r
mx=$(((sx1 + sx2) / 2))
my=$(((sy1 + sy2) / 2))
window_origin
pointer_to "$((X + mx))" "$((Y + my))"
shot door_preview
type_code 1 2
type_code Escape
type_code 1 2 0 0
shot door_typed
mark_window
type_code Return
wait_window_change
shot door_placed
wait_log 'opening leaf [0-9-]*: centre ' || fail "no door was placed: $(grep 'status line:' "$work/out.log" | tail -n 1)"
log_last 'opening leaf [0-9-]+: centre '
door_mm="$(sed -E 's/.*centre ([-0-9.]+) mm from the wall start.*/\1/' <<<"$log_line")"
python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - 1200) > 0.01)' "$door_mm" ||
  fail "the door's centre is $door_mm mm from the wall start, not 1200 +- 0.01"
echo "door placed at $door_mm mm from the start of the drawn wall"
type_code Escape
park_pointer

# A room from two corners in the canvas's lower left corner, by its code:
# the first click finds no walls closed round it (or the room they close),
# the second makes the room of the rectangle and its label.
type_code r m
wait_log 'status line: Укажите первый угол помещения для расчёта площади и учёта в ведомости.$' ||
  fail "the status line does not show the room tool's prompt: $(grep 'status line:' "$work/out.log" | tail -n 1)"
click_at "$((x0 + 30))" "$((y1 - 130))"
pointer_to "$((X + x0 + 130))" "$((Y + y1 - 30))"
shot room_preview
mark_window
click_at "$((x0 + 130))" "$((y1 - 30))"
wait_window_change
shot room_placed
grep -qE 'plan tool 35: click at .*: Помещение «[^»]+» (добавлено|определено)' "$work/out.log" ||
  fail "no room was made: $(grep 'plan tool 35' "$work/out.log" | tail -n 2)"
type_code Escape
park_pointer
alive || fail "the editor ended"
stop_editor

walls_of "$copy" >"$work/walls.saved" || fail "the editor's reader does not reopen the saved file"
python3 - "$work/walls.original" "$work/walls.saved" "$ax" "$ay" "$bx" "$by" <<'PY' || fail "the saved wall is not where the snap put it"
import sys
old_lines = [line.split() for line in open(sys.argv[1])]
saved = [line.split() for line in open(sys.argv[2])]
old = {w[0] for w in old_lines}
new = [w for w in saved if w[0] not in old]
# Every wall of the original is still there with its axis as it was.
kept = {w[0]: w for w in saved}
moved = [w[0] for w in old_lines if kept.get(w[0]) != w]
if moved:
    sys.exit("walls of the original changed or went: %s" % moved[:5])
a = [float(v) / 304.8 for v in sys.argv[3:5]]  # feet
b = [float(v) / 304.8 for v in sys.argv[5:7]]
if len(new) != 1:
    sys.exit("the saved file has %d new walls, not one" % len(new))
axis = [float(v) / 0.3048 for v in new[0][2:6]]
error = max(abs(axis[0] - a[0]), abs(axis[1] - a[1]), abs(axis[2] - b[0]), abs(axis[3] - b[1]))
print("new wall %s: its axis ends are %.3g ft from the snapped wall ends" % (new[0][0], error))
if error > 1e-6:
    sys.exit("the new wall's ends are %.3g ft off the walls' ends" % error)
PY
python3 - "$model" "$copy" "$tag_wall" <<'PY' || fail "olefile does not read the saved file as the original's"
import json, sys, olefile
def streams(path):
    ole = olefile.OleFileIO(path)
    return {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
a, b = streams(sys.argv[1]), streams(sys.argv[2])
# The annotations drawn before the save go into the editor's own section,
# the one stream the save adds.
if sorted(a) != sorted(set(b) - {"DORVEK.ProjectData"}) or "DORVEK.ProjectData" not in b:
    sys.exit("the saved file's streams are not the original's and the editor's section: %s"
             % sorted(set(a) ^ set(b)))
gost = json.loads(b["DORVEK.ProjectData"].decode("utf-8")).get("gost", {})
counts = {k: len(gost.get(k, [])) for k in
          ("spot_elevations", "spot_slopes", "filled_regions", "revision_clouds", "insulations",
           "north_arrows")}
if counts != {"spot_elevations": 1, "spot_slopes": 1, "filled_regions": 2, "revision_clouds": 1,
              "insulations": 1, "north_arrows": 1}:
    sys.exit("the editor's section holds %s annotations" % counts)
tags = gost.get("live_tags", [])
if len(tags) != 1 or str(tags[0].get("target_id")) != sys.argv[3] or "target_at" not in tags[0]:
    sys.exit("the editor's section holds the live tags %s, not one on wall %s" % (tags, sys.argv[3]))
print("the editor's section holds the drawn annotations: %s" % counts)
if a.get("BasicFileInfo") != b.get("BasicFileInfo"):
    sys.exit("BasicFileInfo changed")
print("olefile: changed " + ", ".join(sorted(n for n in a if a[n] != b[n])))
PY
echo "plan tools window checks passed"
