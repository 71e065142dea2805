#!/usr/bin/env bash
# Grids and detail lines a user draws on a plan and saves into the Revit
# file, in the real window: in a copy of a project the first plan is opened
# from its tab, the given tool (by its two-letter code) draws a line across
# the canvas (a grid gets a second one and a dimension between the two),
# and Ctrl+S writes it into the file. The editor is then
# started again on the saved file, the same plan opened: its canvas shows
# the same picture, and olefile finds only partition and Global streams
# changed. A text note placed afterwards is one the project offers no
# native prototype for: Ctrl+S refuses it with the writer's reason, and the
# file keeps the bytes of the first save.
# Needs Xvfb, openbox, xdotool, xwd and python3 with olefile and numpy;
# skips (exit 77) without them.
# Usage: annotation_save_window_checks.sh path/to/dorvek project.rvt CODE [screenshot-folder]
# (CODE: the tool's keys: "d l" for a detail line, in a Revit 2023 or 2026
# project that holds a plain plan detail line to copy; "g r" for a grid, in
# a project that holds a plain grid)
set -euo pipefail
binary="$1"
model="$2"
code="$3"
shots="${4:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwd xwdtopnm xwininfo pnmtopng cmp python3 sha256sum
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
python3 -c 'import olefile, numpy' 2>/dev/null || { echo "skip: python3 has no olefile or numpy"; exit 77; }
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/plan_window_input.sh"

copy="$work/project.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

# The window as a PNM picture, for the comparison below.
capture() { xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/$1.pnm"; }

# Opens the editor on the copy and its first plan from the view tabs, the
# pointer parked off the canvas.
open_plan() {
  start_editor "$copy"
  wait_log 'model open:' || fail "the project did not open"
  wait_log '3D picture' || fail "the project was never drawn"
  park_pointer
  settle_after_log '3D picture'
  mark_window
  click_at 343 177
  wait_window_change
  park_pointer
}

# The plan's canvas, from the line the plan logs once a tool runs over it.
canvas_of_plan() {
  eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
  window_origin
  pointer_to "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
  wait_log 'plan tools view:' || fail "the plan never ran the tool"
  log_last 'plan tools view:'
  read -r x0 y0 x1 y1 <<<"$(sed -E 's/.*canvas ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+).*/\1 \2 \3 \4/' <<<"$log_line")"
  for v in x0 y0 x1 y1; do printf -v "$v" '%.0f' "${!v}"; done
  view_line="$(sed -E 's/.*(plan tools view: .*) canvas.*/\1/' <<<"$log_line")"
}

open_plan
shot plan_open
capture before
# shellcheck disable=SC2086
type_code $code
canvas_of_plan
echo "canvas $x0 $y0 $x1 $y1; $view_line"
mx=$(((x0 + x1) / 2))
my=$(((y0 + y1) / 2))
# A line across the canvas's middle, a little off its centre.
click_at "$((mx - 150))" "$((my + 37))"
pointer_to "$((X + mx + 150))" "$((Y + my + 61))"
shot line_preview
mark_window
click_at "$((mx + 150))" "$((my + 61))"
wait_window_change
type_code Escape
park_pointer
grep 'plan tool' "$work/out.log" | tail -n 2
shot line_drawn
if [[ "$code" == "g r" ]]; then
  # A second grid 100 points below the first, and DI's dimension between
  # the two, which the editor keeps in a section of its own in the file.
  type_code g r
  click_at "$((mx - 150))" "$((my + 137))"
  mark_window
  click_at "$((mx + 150))" "$((my + 161))"
  wait_window_change
  type_code Escape
  grep -q 'plan tool .*: Ось 2: ' "$work/out.log" ||
    fail "the second grid was not drawn: $(grep 'plan tool' "$work/out.log" | tail -n 1)"
  type_code d i
  click_at "$mx" "$((my + 49))"
  click_at "$mx" "$((my + 149))"
  mark_window
  click_at "$((mx + 60))" "$((my + 100))"
  wait_window_change
  type_code Escape
  park_pointer
  grep -q 'plan tool .*: Размер DORVEK: ' "$work/out.log" ||
    fail "no dimension between the grids: $(grep 'plan tool' "$work/out.log" | tail -n 1)"
  shot dimension_drawn
fi
capture drawn
drawn_view="$view_line"

save_now
shot saved
sha256sum "$copy" >"$work/first_save.sha"
python3 - "$model" "$copy" <<'PY' || fail "olefile does not read the saved file as the original's"
import sys, olefile
def streams(path):
    ole = olefile.OleFileIO(path)
    return {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
a, b = streams(sys.argv[1]), streams(sys.argv[2])
# The editor's own sections (its dimensions) may be added beside Revit's.
added = sorted(n for n in set(b) - set(a) if n.startswith("DORVEK."))
if sorted(a) != sorted(set(b) - set(added)):
    sys.exit("the saved file's streams are not the original's: %s" % sorted(set(a) ^ set(b)))
if added:
    print("olefile: added " + ", ".join(added))
changed = sorted(n for n in a if a[n] != b[n])
if not changed:
    sys.exit("the save changed no stream")
other = [n for n in changed if not (n.startswith("Partitions/") or n.startswith("Global/"))]
if other:
    sys.exit("the save changed streams no record writer owns: %s" % other)
print("olefile: changed " + ", ".join(changed))
PY

# A text note, which this project has no native prototype for: the save
# refuses it and the file is left as the first save wrote it.
type_code t x
click_at "$((mx - 200))" "$((my - 120))"
type_code Escape
park_pointer
grep -q 'plan tool .*: Текст «' "$work/out.log" ||
  fail "no text note was placed: $(grep 'plan tool' "$work/out.log" | tail -n 2)"
shot note_placed
refusals="$(grep -c 'was refused' "$work/out.log" || true)"
press_keys ctrl s
for _ in $(seq 1200); do
  (($(grep -c 'was refused' "$work/out.log" || true) > refusals)) && break
  sleep 0.1
done
(($(grep -c 'was refused' "$work/out.log" || true) > refusals)) ||
  fail "the save of the note was not refused: $(grep -E 'saved|refused' "$work/out.log" | tail -n 2)"
# The refusal lists each edit it cannot write on a line of its own.
grep -A 3 'was refused' "$work/out.log" | tail -n 4
grep -qE '^• Текстовое примечание — no compatible ' "$work/out.log" ||
  fail "the refusal does not give the note writer's reason"
settle_now
shot note_refused
sha256sum -c --quiet "$work/first_save.sha" || fail "the refused save changed the file"
alive || fail "the editor ended"
stop_editor

# The saved file in a new editor: the same plan shows the same picture.
open_plan
# shellcheck disable=SC2086
type_code $code
canvas_of_plan
type_code Escape
park_pointer
shot reopened
capture reopened
[[ "$view_line" == "$drawn_view" ]] || fail "the plan opens at another view: $view_line, was $drawn_view"
python3 - "$work/before.pnm" "$work/drawn.pnm" "$work/reopened.pnm" "$x0" "$y0" "$x1" "$y1" <<'PY' || fail "the reopened plan does not show the saved picture"
import sys
import numpy as np
def read(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos + 1:pos + 1 + w * h * 3], np.uint8).reshape(h, w, 3)
x0, y0, x1, y1 = (int(v) for v in sys.argv[4:8])
before, drawn, reopened = (read(p)[y0:y1, x0:x1].astype(int) for p in sys.argv[1:4])
def differing(a, b):
    return int((np.abs(a - b).max(axis=2) > 24).sum())
line = differing(before, drawn)
left = differing(drawn, reopened)
print("the drawn line changed %d canvas pixels; the reopened plan differs in %d" % (line, left))
# The line is some hundred pixels long: a reopened plan without it, or
# with it elsewhere, differs in as many.
if line < 200:
    sys.exit("the drawn line shows in only %d pixels" % line)
if left > line // 10:
    sys.exit("the reopened plan differs from the saved one in %d pixels" % left)
PY
stop_editor
echo "annotation save window checks passed"
