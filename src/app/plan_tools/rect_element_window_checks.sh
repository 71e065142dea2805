#!/usr/bin/env bash
# Beam systems, reinforcing meshes, toposurfaces and shaft, face and dormer
# openings drawn on a plan as a user draws them, in the real window: in a
# copy of a project the first plan is opened from its tab and each tool is
# started from its ribbon button (BS by its code; the openings from their
# folded panel). Escape at each phase adds nothing. Two corners then draw a
# beam system (shown overhead on the plan) and a reinforcing mesh, each
# reported with what it made, and Ctrl+S writes them: olefile finds the original's streams with only
# partition and Global streams changed, and the editor's own reader opens
# the saved file with the new elements. A toposurface and the three
# openings drawn next carry plan linework this project's native writers
# take no copy of: Ctrl+S refuses them, naming them, and the file keeps
# the bytes of the first save.
# Needs Xvfb, openbox, xdotool, xwd and python3 with olefile; skips (exit
# 77) without them.
# Usage: rect_element_window_checks.sh path/to/dorvek project.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwd xwdtopnm xwininfo pnmtopng cmp python3 sha256sum
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
python3 -c 'import olefile' 2>/dev/null || { echo "skip: python3 has no olefile"; exit 77; }
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
export DORVEK_ITEM_LABELS="$work/items.tsv" DORVEK_RIBBON_PLACES="$work/places.tsv"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/plan_window_input.sh"

copy="$work/project.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

# The number of elements the editor's own reader finds in a file over MCP.
elements_of() {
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
print(tool("dorvek_query_elements", {"limit": 1}).get("total", 0))
proc.stdin.close()
proc.wait(timeout=60)
PY
}

# A ribbon tab's button by its label (line breaks as spaces), enabled; with
# a third argument, first the folded panel of that title.
ribbon_tool() {
  local at
  at="$(awk -F'\t' -v t="$1" '$1 == "tab" && $2 == t { split($3, b, " "); printf "%d %d\n", (b[1] + b[3]) / 2, (b[2] + b[4]) / 2; exit }' "$DORVEK_RIBBON_PLACES")"
  [[ -n "$at" ]] || fail "no ribbon tab \"$1\""
  # shellcheck disable=SC2086
  click_at $at
  park_pointer
  settle_now
  if [[ -n "${3:-}" ]]; then
    at="$(awk -F'\t' -v t="$3" '$1 == "panel" && $2 == t { split($3, b, " "); printf "%d %d\n", (b[1] + b[3]) / 2, (b[2] + b[4]) / 2; exit }' "$DORVEK_RIBBON_PLACES")"
    [[ -n "$at" ]] || fail "no folded panel \"$3\" on the tab \"$1\""
    # shellcheck disable=SC2086
    click_at $at
    settle_now
  fi
  at="$(awk -F'\t' -v l="$2" '{ gsub(/\n/, " ", $7) } $7 == l && $4 >= 60 && $4 <= 68 && $5 == 1 { printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2; exit }' "$DORVEK_ITEM_LABELS")"
  [[ -n "$at" ]] || fail "no enabled ribbon button \"$2\" on the tab \"$1\""
  # shellcheck disable=SC2086
  click_at $at
  park_pointer
}

before="$(elements_of "$model")" || fail "the editor's reader does not open the original"
start_editor "$copy"
wait_log 'model open:' || fail "the project did not open"
wait_log '3D picture' || fail "the project was never drawn"
park_pointer
settle_after_log '3D picture'
mark_window
click_at 343 177
wait_window_change
park_pointer
shot plan_open

# The plan's canvas, from the line the plan logs once a tool runs over it.
type_code b s
eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
window_origin
pointer_to "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
wait_log 'plan tools view:' || fail "the plan never ran the beam system tool"
wait_log 'status line: Укажите два угла области.$' ||
  fail "the status line does not show the beam system's prompt: $(grep 'status line:' "$work/out.log" | tail -n 1)"
log_last 'plan tools view:'
read -r x0 y0 x1 y1 <<<"$(sed -E 's/.*canvas ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+).*/\1 \2 \3 \4/' <<<"$log_line")"
for v in x0 y0 x1 y1; do printf -v "$v" '%.0f' "${!v}"; done
type_code Escape
echo "canvas $x0 $y0 $x1 $y1"

# Each kind: how it starts (its code, or its ribbon tab, button and folded
# panel) and what it reports.
kinds=(
  "code|b s|В системе построено балок: [0-9]+\\."
  "ribbon|Конструкция;Распределенная;|Арматурная сетка площадью [0-9.]+ м² построена\\."
  "ribbon|Формы и генплан;Топоповерхность;|Топоповерхность TIN \\([0-9.]+ м², рельеф \\+1\\.8 м\\) и горизонтали добавлены в 3D и на план\\."
  "ribbon|Архитектура;Шахта;Проем|Создано 3D-обрамление проёма \\([0-9.]+ м²\\) и разметка на плане\\."
  "ribbon|Архитектура;По грани;Проем|Создано 3D-обрамление проёма \\([0-9.]+ м²\\) и разметка на плане\\."
  "ribbon|Архитектура;Слуховое окно;Проем|Создано 3D-обрамление проёма \\([0-9.]+ м²\\) и разметка на плане\\."
)
how_of() { IFS='|' read -r how spec message <<<"$1"; }
start_kind() {
  if [[ "$how" == code ]]; then
    # shellcheck disable=SC2086
    type_code $spec
  else
    IFS=';' read -r tab label panel <<<"$spec"
    ribbon_tool "$tab" "$label" "$panel"
  fi
}

# Escape at each phase of every kind adds nothing.
for entry in "${kinds[@]}"; do
  how_of "$entry"
  for phase in 0 1; do
    start_kind
    ((phase == 0)) || click_at "$(((x0 + x1) / 2))" "$(((y0 + y1) / 2))"
    type_code Escape
  done
done
park_pointer
grep -E 'plan tool 35: click at .*: (В системе|Арматурная|Топоповерхность|Создано|3D-проём)' "$work/out.log" &&
  fail "Escape left an element"

# Each kind from two corners, one after the other along the canvas's top.
draw_kind() {
  local k="$1" entry="$2"
  how_of "$entry"
  local ax=$((x0 + 60 + 170 * k)) ay=$((y0 + 60))
  start_kind
  click_at "$ax" "$ay"
  pointer_to "$((X + ax + 120))" "$((Y + ay + 90))"
  shot "preview_$k"
  mark_window
  click_at "$((ax + 120))" "$((ay + 90))"
  wait_window_change
  type_code Escape
  park_pointer
  log_last 'plan tool 35: click at '
  [[ "$log_line" =~ :\ ${message}$ ]] || fail "kind $k did not report /$message/: $log_line"
  echo "kind $k: ${log_line##*snap [0-9]: }"
}
# The beams stand at the bar's 2700 mm, above the plan's cutting plane:
# the plan draws them overhead, in the rectangle they were drawn in.
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/before_beams.pnm"
draw_kind 0 "${kinds[0]}"
beams="$(sed -E 's/.*балок: ([0-9]+)\.$/\1/' <<<"$log_line")"
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/beams.pnm"
python3 - "$work/before_beams.pnm" "$work/beams.pnm" "$((x0 + 60))" "$((y0 + 60))" <<'PY' ||
import sys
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
    return int(fields[1]), data[pos + 1:]
(w, a), (_, b) = read(sys.argv[1]), read(sys.argv[2])
x, y = int(sys.argv[3]), int(sys.argv[4])
changed = 0
for row in range(y, y + 91):
    for col in range(x, x + 121):
        i = 3 * (row * w + col)
        changed += max(abs(a[i + k] - b[i + k]) for k in range(3)) > 24
print("the beam system changed %d plan pixels in its rectangle" % changed)
sys.exit(changed < 150)
PY
  fail "the beam system does not show on the plan"
draw_kind 1 "${kinds[1]}"
shot structural_drawn

save_now
shot saved
sha256sum "$copy" >"$work/first_save.sha"
python3 - "$model" "$copy" <<'PY' || fail "olefile does not read the saved file as the original's"
import sys, olefile
def streams(path):
    ole = olefile.OleFileIO(path)
    return {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
a, b = streams(sys.argv[1]), streams(sys.argv[2])
if sorted(a) != sorted(b):
    sys.exit("the saved file's streams are not the original's: %s" % sorted(set(a) ^ set(b)))
changed = sorted(n for n in a if a[n] != b[n])
other = [n for n in changed if not (n.startswith("Partitions/") or n.startswith("Global/"))]
if not changed or other:
    sys.exit("the save changed %s" % (other or "no stream"))
if a.get("BasicFileInfo") != b.get("BasicFileInfo"):
    sys.exit("BasicFileInfo changed")
print("olefile: changed " + ", ".join(changed))
PY

# The toposurface and the openings, then a save refused for their linework.
for k in 2 3 4 5; do draw_kind "$k" "${kinds[$k]}"; done
shot openings_drawn
refusals="$(grep -c 'was refused' "$work/out.log" || true)"
press_keys ctrl s
for _ in $(seq 1200); do
  (($(grep -c 'was refused' "$work/out.log" || true) > refusals)) && break
  sleep 0.1
done
(($(grep -c 'was refused' "$work/out.log" || true) > refusals)) ||
  fail "the save of the openings was not refused: $(grep -E 'saved|refused' "$work/out.log" | tail -n 2)"
grep -A 6 'was refused' "$work/out.log" | tail -n 6
grep -qE '^• (Линия детализации|Текстовое примечание)' "$work/out.log" ||
  fail "the refusal does not name the openings' linework or notes"
settle_now
shot openings_refused
sha256sum -c --quiet "$work/first_save.sha" || fail "the refused save changed the file"
type_code Escape
alive || fail "the editor ended"
stop_editor

after="$(elements_of "$copy")" || fail "the editor's reader does not reopen the saved file"
echo "the editor's reader finds $before elements in the original, $after in the saved file"
# Each beam of the system and the mesh, each a DirectShape of its own.
((after == before + beams + 1)) ||
  fail "the saved file holds $after elements, the original $before, and $beams beams and a mesh were saved"
echo "rect element window checks passed"
