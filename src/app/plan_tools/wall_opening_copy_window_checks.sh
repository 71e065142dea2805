#!/usr/bin/env bash
# The copy and the mirror of a wall that holds a door, as a user makes them
# on a plan on a virtual X display: WA draws a wall 4000 mm long (a typed
# length) along the top of the level's plan, DR puts a door into it 1200 mm
# from its start (typed), the wall's start is dragged 500 mm out by its
# grip (the door stays, 2800 mm from the end) and its end onto the door
# (refused), the ribbon's "Копировать стену с проёмом" copies
# the wall with its door by two clicks, and MM mirrors the copy across a
# vertical axis by two more. Escape at each phase of the copy changes
# nothing. Ctrl+S saves; the editor's own reader (`dorvek --mcp`) opens the
# saved file: the drawn wall's door is 2800 mm from its end, the copy and
# its door stand at the clicks' offset, the mirrored wall and door at the
# reflection of the copy's. The layouts the save stored, read from the
# partitions with olefile and zlib, say the same to 1e-6 ft and put the
# mirror's door on the other hand (which the boxes of a thick wall's door
# cannot show), and olefile finds every stream but the partitions and
# Global byte for byte as they were.
# Needs Xvfb, openbox, xdotool, xwd and python3 with olefile; skips (exit 77)
# without them.
# Usage: wall_opening_copy_window_checks.sh path/to/dorvek project.rvt [screenshot-folder]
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
export DORVEK_ITEM_LABELS="$work/items.tsv" DORVEK_RIBBON_PLACES="$work/places.tsv"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/plan_window_input.sh"

copy="$work/project.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

start_editor "$copy"
wait_log 'model open:' || fail "the project did not open"
wait_log '3D picture' || fail "the project was never drawn"
park_pointer
settle_after_log '3D picture'
# The first level's plan, the first of the view tabs.
mark_window
click_at 343 177
wait_window_change
park_pointer

# The wall tool by its code; the plan logs its mapping once the pointer is over it.
type_code w a
eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
window_origin
pointer_to "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
wait_log 'plan tools view:' || fail "the plan never ran the wall tool"
log_last 'plan tools view:'
read -r scale x0 y0 x1 y1 <<<"$(sed -E 's/.*scale ([-0-9.]+) canvas ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+).*/\1 \2 \3 \4 \5/' <<<"$log_line")"
for v in x0 y0 x1 y1; do printf -v "$v" '%.0f' "${!v}"; done
# Screen points for a length in millimetres.
pts() { python3 -c 'import sys; print(round(float(sys.argv[1]) * float(sys.argv[2])))' "$1" "$scale"; }
wall_pts="$(pts 4000)"
((x0 + 80 + 2 * wall_pts + "$(pts 3000)" < x1 - 40)) ||
  fail "the canvas is too narrow for a wall, its copy and its mirror at $scale points a millimetre"
echo "canvas $x0 $y0 $x1 $y1 at $scale points a millimetre"

# The wall: its start clicked near the canvas's top left, 4000 typed along
# the pointer's direction (straight to the right).
wy=$((y0 + 110))
wx=$((x0 + 80))
click_at "$wx" "$wy"
pointer_to "$((X + wx + wall_pts / 2))" "$((Y + wy))"
mark_window
type_code 4 0 0 0 Return
wait_window_change
type_code Escape
grep -q 'plan tool 16: click at .*: Стена добавлена' "$work/out.log" ||
  fail "the typed length drew no wall: $(grep 'plan tool 16' "$work/out.log" | tail -n 2)"
shot wall_drawn

# The door at a typed 1200 mm from the wall's start; it becomes the selection.
type_code d r
pointer_to "$((X + wx + wall_pts / 2))" "$((Y + wy))"
mark_window
type_code 1 2 0 0 Return
wait_window_change
wait_log 'opening leaf [0-9-]*: centre ' || fail "no door was placed: $(grep 'status line:' "$work/out.log" | tail -n 1)"
log_last 'opening leaf [0-9-]+: centre '
door_mm="$(sed -E 's/.*centre ([-0-9.]+) mm from the wall start.*/\1/' <<<"$log_line")"
python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - 1200) > 0.01)' "$door_mm" ||
  fail "the door's centre is $door_mm mm from the wall start, not 1200 +- 0.01"
type_code Escape
park_pointer
shot door_placed

# The wall's start dragged 500 mm further out by its grip: a click on the
# wall away from its door selects it, the press on the grip at its start
# takes that end, and the pointer goes left with Shift held (level with the
# end that stays, whatever lies nearby to snap to) and is let go. The door
# stays where it was, 2800 mm from the end that did not move. Then the end
# dragged onto the door is refused in the status line with nothing changed.
drag_grip() {
  window_origin
  pointer_to "$((X + $1))" "$((Y + $2))"
  settle_mark
  xdotool mousedown 1
  drawn_after_input
  xdotool keydown shift
  local step
  for step in 1 2 3 4; do
    pointer_to "$((X + $1 + ($3 - $1) * step / 4))" "$((Y + $2 + 1))"
  done
  settle_mark
  xdotool mouseup 1
  drawn_after_input
  xdotool keyup shift
  settle
}
click_at "$((wx + "$(pts 3200)"))" "$wy"
mark_window
drag_grip "$wx" "$wy" "$((wx - "$(pts 500)"))"
wait_window_change
wait_log 'wall end drag: Длина стены изменена: ' ||
  fail "the start's grip did not lengthen the wall: $(grep 'status line:' "$work/out.log" | tail -n 1)"
shot wall_start_dragged
drag_grip "$((wx + wall_pts))" "$wy" "$((wx + "$(pts 1300)"))"
wait_log 'status line: Стена не изменена: проём оказался бы у её торца или за ним.' ||
  fail "the end dragged onto the door was not refused: $(grep 'status line:' "$work/out.log" | tail -n 1)"
[[ "$(grep -c 'wall end drag: ' "$work/out.log")" == 1 ]] || fail "the refused drag changed the model"
shot wall_end_refused
park_pointer

# The copy from the ribbon's Modify tab (its title names what is selected).
copy_tool() {
  local at
  at="$(awk -F'\t' '$1 == "tab" && ($2 == "Изменить" || index($2, "Изменить |") == 1) { split($3, b, " "); printf "%d %d\n", (b[1] + b[3]) / 2, (b[2] + b[4]) / 2; exit }' "$DORVEK_RIBBON_PLACES")"
  [[ -n "$at" ]] || fail "no ribbon tab \"Изменить\""
  # shellcheck disable=SC2086
  click_at $at
  park_pointer
  settle_now
  at="$(awk -F'\t' '{ gsub(/\n/, " ", $7) } $7 == "Копировать стену с проёмом" && $5 == 1 { printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2; exit }' "$DORVEK_ITEM_LABELS")"
  [[ -n "$at" ]] || fail "no enabled ribbon button \"Копировать стену с проёмом\""
  # shellcheck disable=SC2086
  click_at $at
  park_pointer
  wait_log 'status line: Укажите исходную точку копирования стены с проёмом.' ||
    fail "the status line does not show the copy's prompt: $(grep 'status line:' "$work/out.log" | tail -n 1)"
}
# Escape at each phase: nothing is copied (the saved walls below count it).
sx=$((wx + wall_pts + 40))
sy=$((wy + 60))
for phase in 0 1; do
  copy_tool
  ((phase == 0)) || click_at "$sx" "$sy"
  type_code Escape
done
grep -q 'plan tool 3: click at .*Скопированы' "$work/out.log" && fail "Escape copied the wall"
copy_tool
click_at "$sx" "$sy"
pointer_to "$((X + sx + wall_pts + "$(pts 1000)"))" "$((Y + sy))"
shot copy_preview
mark_window
click_at "$((sx + wall_pts + "$(pts 1000)"))" "$sy"
wait_window_change
log_last 'plan tool 3: click at '
[[ "$log_line" == *": Скопированы стена и её проёмы." ]] || fail "the wall was not copied: $log_line"
shot copied

# The mirror of the copy (now the selection) across a vertical axis beyond it.
mx=$((sx + 2 * wall_pts + "$(pts 2000)"))
type_code m m
wait_log 'status line: Укажите первую точку оси отражения.' || fail "MM does not start the mirror"
click_at "$mx" "$wy"
pointer_to "$((X + mx))" "$((Y + wy + 120))"
shot mirror_preview
mark_window
click_at "$mx" "$((wy + 120))"
wait_window_change
log_last 'plan tool 5: click at '
[[ "$log_line" == *": Отражено (копия): 1" ]] || fail "the copy was not mirrored: $log_line"
shot mirrored
park_pointer

save_now
shot saved
alive || fail "the editor ended"
stop_editor

# The clicks as the tools took them (after the snaps), and the saved file's
# new walls and doors as the editor's reader opens it.
python3 - "$binary" "$model" "$copy" "$work/out.log" <<'PY' || fail "the saved copy and mirror do not stand where they were made"
import json, math, re, subprocess, sys, zlib
import olefile
binary, original, saved, log_path = sys.argv[1:5]
log = open(log_path, encoding="utf-8", errors="replace").read()
def clicks(tool):
    return [(float(a), float(b)) for a, b in
            re.findall(r"plan tool %s: click at ([-0-9.]+) ([-0-9.]+) mm" % tool, log)]
copy_from, copy_to = clicks(3)[-2:]
axis_a, axis_b = clicks(5)[-2:]

def elements(path):
    proc = subprocess.Popen([binary, "--mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    ident = [0]
    def call(method, params):
        ident[0] += 1
        proc.stdin.write(json.dumps({"jsonrpc": "2.0", "id": ident[0], "method": method,
                                     "params": params}) + "\n")
        proc.stdin.flush()
        while True:
            line = proc.stdout.readline()
            if not line:
                sys.exit("the MCP server ended")
            reply = json.loads(line)
            if reply.get("id") == ident[0]:
                return reply
    def tool(name, arguments):
        reply = call("tools/call", {"name": name, "arguments": arguments})
        result = reply.get("result") or {}
        if result.get("isError") or "error" in reply:
            sys.exit("%s failed: %s" % (name, json.dumps(reply, ensure_ascii=False)[:400]))
        content = result.get("structuredContent")
        return content if content is not None else json.loads(result["content"][0]["text"])
    call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                        "clientInfo": {"name": "window-check", "version": "1"}})
    tool("dorvek_open_model", {"path": path})
    out, offset = {}, 0
    for category in ("Walls", "Doors"):
        offset = 0
        while True:
            found = tool("dorvek_query_elements", {"category": category, "limit": 500, "offset": offset})
            page = found.get("elements", [])
            for e in page:
                out[e["id"]] = (category, tool("dorvek_get_element", {"id": e["id"]}))
            offset += len(page)
            if not page or offset >= found.get("total", 0):
                break
    proc.stdin.close()
    proc.wait(timeout=60)
    return out

before, after = elements(original), elements(saved)
new = {k: v for k, v in after.items() if k not in before}
walls = [d for c, d in new.values() if c == "Walls"]
doors = [d for c, d in new.values() if c == "Doors"]
if len(walls) != 3 or len(doors) != 3:
    sys.exit("the saved file has %d new walls and %d new doors, not three of each" % (len(walls), len(doors)))
# The reader gives a wall saved with its openings no stored axis: its box
# stands for it. The walls run along x, so their boxes are their axes
# widened by their thickness, and a box mirrored across a vertical axis is
# a box again.
def box(element):
    b = element["bounds_m"]
    return (b["min"][0] * 1000, b["min"][1] * 1000, b["max"][0] * 1000, b["max"][1] * 1000)
def reflect(p):
    (ax, ay), (bx, by) = axis_a, axis_b
    l = math.hypot(bx - ax, by - ay)
    nx, ny = -(by - ay) / l, (bx - ax) / l
    k = 2 * (nx * (p[0] - ax) + ny * (p[1] - ay))
    return (p[0] - k * nx, p[1] - k * ny)
def reflected(b):
    (p0, q0), (p1, q1) = reflect(b[:2]), reflect(b[2:])
    return (min(p0, p1), min(q0, q1), max(p0, p1), max(q0, q1))
def moved(b, d):
    return tuple(v + d[k % 2] for k, v in enumerate(b))
def near(p, q, tol):
    return all(abs(a - b) <= tol for a, b in zip(p, q))
if abs(axis_a[0] - axis_b[0]) > 1e-6:
    sys.exit("the mirror axis from %s to %s is not vertical" % (axis_a, axis_b))
d = (copy_to[0] - copy_from[0], copy_to[1] - copy_from[1])
walls.sort(key=lambda w: box(w)[0])
drawn, copied, mirrored = walls
def door_on(wall):
    x0, y0, x1, y1 = box(wall)
    for door in doors:
        a0, b0, a1, b1 = box(door)
        if x0 < (a0 + a1) / 2 < x1 and y0 - 300 < (b0 + b1) / 2 < y1 + 300:
            return door
    sys.exit("no new door on the wall of box %s" % (box(wall),))
door = door_on(drawn)
x0, y0, x1, y1 = box(drawn)
# Its start went 500 mm out, to the pixel the pointer was let go at.
length = x1 - x0
if not 4400 < length < 4600:
    sys.exit("the drawn wall is %.3f mm long, not 4000 and the 500 of the drag" % length)
# Drawn from left to right, its start is its box's left end; the door
# stays 1200 mm from where the start was, 2800 from the end.
along = (box(door)[0] + box(door)[2]) / 2 - x0
if abs(length - along - 2800) > 0.5:
    sys.exit("the drawn wall's door is %.3f mm from its end, not 2800" % (length - along))
# The copy and its door moved by the clicks' offset; the mirror and its
# door the reflection of the copy and its door.
checks = [("copy", box(copied), moved(box(drawn), d)),
          ("copy's door", box(door_on(copied)), moved(box(door), d)),
          ("mirror", box(mirrored), reflected(box(copied))),
          ("mirror's door", box(door_on(mirrored)), reflected(box(door_on(copied))))]
for name, got, want in checks:
    if not near(got, want, 0.5):
        sys.exit("the %s's box is %s, not %s" % (name, got, want))
print("door %.3f mm along the drawn wall of %.3f mm; copy moved by (%.1f, %.1f) mm; mirror across x = %.1f mm"
      % (along, length, d[0], d[1], axis_a[0]))

# The walls' layouts as the save stored them (the editor's wall-openings
# record, UTF-16 in the partitions' gzip members), read without the editor:
# the door's centre 2800 mm from the drawn wall's end; the copy's axis the
# drawn one's moved by the offset; the mirror's each end of the copy's
# reflected, start for start, its door as far along and on the other hand.
def layouts(path):
    data = olefile.OleFileIO(path).openstream("Partitions/0").read()
    key = "wall-openings-v1:".encode("utf-16-le")
    out, at = [], data.find(b"\x1f\x8b\x08")
    while at >= 0:
        try:
            text = zlib.decompressobj(16 + zlib.MAX_WBITS).decompress(data[at:])
        except zlib.error:
            text = b""
        k = text.find(key)
        while k >= 0:
            body = text[k + len(key):k + len(key) + 8192]
            body = body[:len(body) // 2 * 2].decode("utf-16-le", "replace")
            out.append(json.JSONDecoder().raw_decode(body)[0])
            k = text.find(key, k + 1)
        at = data.find(b"\x1f\x8b\x08", at + 3)
    return out
records = sorted(layouts(saved), key=lambda r: min(r["axis"][0][0], r["axis"][1][0]))
if len(records) != 3 or any(len(r["openings"]) != 1 for r in records):
    sys.exit("the saved file holds %d wall layouts, not three with one door each" % len(records))
drawn_r, copy_r, mirror_r = records
ft = lambda p: (p[0] / 304.8, p[1] / 304.8)
door_r = drawn_r["openings"][0]
centre = (door_r["from"] + door_r["to"]) / 2 * 304.8
stored = math.dist(drawn_r["axis"][0][:2], drawn_r["axis"][1][:2]) * 304.8
if abs(stored - length) > 0.5 or abs(stored - centre - 2800) > 0.01:
    sys.exit("the stored door's centre is %.4f mm from the end of the drawn wall of %.4f mm, not 2800"
             % (stored - centre, stored))
df = ft(d)
for k in (0, 1):
    if not near(copy_r["axis"][k][:2], (drawn_r["axis"][k][0] + df[0], drawn_r["axis"][k][1] + df[1]), 1e-6):
        sys.exit("the stored copy's axis %s is not the drawn one's moved by %s ft" % (copy_r["axis"], df))
    want = ft(reflect((copy_r["axis"][k][0] * 304.8, copy_r["axis"][k][1] * 304.8)))
    if not near(mirror_r["axis"][k][:2], want, 1e-6):
        sys.exit("the stored mirror's axis %s is not the copy's reflected" % (mirror_r["axis"],))
copy_door, mirror_door = copy_r["openings"][0], mirror_r["openings"][0]
# Each wall names its own door's element: the same opening otherwise.
without_leaf = lambda o: {k: v for k, v in o.items() if k != "leaf"}
if without_leaf(copy_door) != without_leaf(door_r):
    sys.exit("the stored copy's door %s is not the drawn wall's %s" % (copy_door, door_r))
leaves = [o.get("leaf") for o in (door_r, copy_door, mirror_door)]
if None in leaves or len(set(leaves)) != 3:
    sys.exit("the three walls do not each name a door of their own: %s" % (leaves,))
if (mirror_door["from"], mirror_door["to"]) != (copy_door["from"], copy_door["to"]) or \
        mirror_door["flip"] == copy_door["flip"]:
    sys.exit("the stored mirror's door %s is not the copy's %s on the other hand" % (mirror_door, copy_door))
print("stored: door centre %.4f mm from the end; the mirror's door flip %s" % (stored - centre, mirror_door["flip"]))

def streams(path):
    ole = olefile.OleFileIO(path)
    return {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
s0, s1 = streams(original), streams(saved)
if sorted(s0) != sorted(set(s1) - {"DORVEK.ProjectData"}):
    sys.exit("the saved file's streams are not the original's: %s" % sorted(set(s0) ^ set(s1)))
changed = sorted(n for n in s0 if s0[n] != s1[n])
if any(not (n.startswith("Partitions/") or n.startswith("Global/")) for n in changed):
    sys.exit("streams other than the partitions and Global changed: %s" % changed)
print("olefile: changed " + ", ".join(changed))
PY
echo "wall opening copy window checks passed"
