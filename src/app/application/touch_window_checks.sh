#!/usr/bin/env bash
# The window's layouts by size and a plug-in run, as a user meets them on a
# virtual X display with a window manager:
# - the example plug-in dorvek-selection, installed with --install-plugin,
#   runs from its button on the "Плагины" tab and its summary of the
#   selection shows in the status line;
# - a window 900 points wide is a tablet: no ribbon, the touch project
#   controls with the command groups (compared with a reference picture);
#   a tap on "Файл" opens the tablet File menu (compared too); "Виды" opens
#   the views sheet from the bottom, and at 960 points beside the view; on
#   "Изменить" the plan's cursor-coordinates switch leads the groups and a
#   tap on it is stored; "Коллизии" opens the clash window and closes it
#   again;
# - a window 420 points wide is a phone: its top controls and the five
#   action buttons at the bottom (compared with references); "Коллизии"
#   opens the clash window as a sheet from the bottom, 84 % of the height;
# - the tablet File menu's "Экспорт" and the reason of a greyed entry;
# - the start card without a model on a tablet and on a phone (compared);
# - "Установить плагин…" in the window "Плагины": a refused package and an
#   installed one, as the window shows them.
# Screenshots of every step go to the screenshot folder.
# Needs Xvfb, openbox, xdotool, xwininfo, xwd and netpbm; skips (exit 77) without.
# - every ribbon command on a tablet, found by its label through the tab
#   chooser and the scrolling command groups, drawn enabled or greyed as the
#   ribbon's own table says, the first enabled one of each tab clicked; on a
#   phone, which has no ribbon, its action buttons and edit panel by label;
#   each layout against its reference within 1.5 % of its pixels.
# Usage: touch_window_checks.sh path/to/dorvek path/to/dorvek-selection model.rvt
#          reference-dir [screenshot-folder [path/to/dorvek_ribbon_table]]
set -Eeuo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
binary="$1"
plugin="$2"
model="$3"
references="$4"
shots="${5:-}"
table="${6:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwininfo xwd xwdtopnm pnmtopng pngtopnm pamcut python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
# Where the tablet's export submenu shows its sheet-set row, and the
# window "Плагины" with its install button, in window points.
EXPORT_X=340 SHEETS_Y=271
WINDOW_X=60 WINDOW_Y=60 INSTALL_X=110 INSTALL_Y=97

# At debug level the editor says when it is at rest after an input (settle).
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
# The window writes the text it draws here: whether the clash window shows.
export DORVEK_DRAWN_TEXT="$work/drawn.txt"
# The "Коллизии" toggles of the tablet's and the phone's controls.
TABLET_CLASHES_X=309 PHONE_CLASHES_X=137
# Each frame's labelled items (src/ui/item_labels.hpp): taps find their
# buttons by label there.
export DORVEK_ITEM_LABELS="$work/items.tsv"

# 1. The example plug-in as its author builds and installs it: a package
# folder with its manifest and the program under its .exe name.
package="$work/build/package"
mkdir -p "$package"
cp "$plugin" "$package/dorvek-selection.exe"
cat >"$package/dorvek.plugin.json" <<'JSON'
{"api_version": 1, "id": "dorvek.selection", "name": "DORVEK Selection", "version": "1.0.0",
 "commands": [{"id": "summarize", "title": "Сводка выделения",
               "executable": "dorvek-selection.exe"}]}
JSON
"$binary" --install-plugin "$package/dorvek.plugin.json" >"$work/install.log" 2>&1 ||
  fail "the plug-in did not install: $(cat "$work/install.log")"
"$binary" --list-plugins | grep -q '"summarize"' || fail "--list-plugins does not list the plug-in"
# Two packages for the window's install button: one whose program is
# missing (refused) and a good one; the stand-in open dialog answers with
# each line of $work/answers in turn (the good one by its folder).
write_report_package() {
  mkdir -p "$1"
  cat >"$1/dorvek.plugin.json" <<'JSON'
{"api_version": 1, "id": "dorvek.report", "name": "DORVEK Report", "version": "0.1.0",
 "commands": [{"id": "report", "title": "Отчёт", "executable": "report.exe"}]}
JSON
}
write_report_package "$work/build/broken"
write_report_package "$work/build/report"
cp "$plugin" "$work/build/report/report.exe"
mkdir -p "$work/bin"
printf '%s\n' "$work/build/broken/dorvek.plugin.json" "$work/build/report" >"$work/answers"
cat >"$work/bin/zenity" <<SH
#!/bin/sh
head -n 1 "$work/answers"
sed -i 1d "$work/answers"
SH
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"

geometry() {
  xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}'
}
# Taps the centre of the item the last frame labelled so (the first of that
# label whose top-left corner is at or right of $2 points, 0 when not given).
click_label() {
  local at
  for _ in $(seq 50); do
    at="$(awk -F'\t' -v want="$1" -v from="${2:-0}" \
      '$7 == want && $1 >= from { printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2; exit }' \
      "$DORVEK_ITEM_LABELS" 2>/dev/null || true)"
    [[ -n "$at" ]] && break
    sleep 0.1
  done
  [[ -n "$at" ]] || fail "no item labelled \"$1\" in the window"
  # shellcheck disable=SC2086
  click_at $at
}
# Every enabled button the last frame labelled lies across the window's
# width, where a finger reaches it ($1 names the layout in the failure).
expect_buttons_within() {
  eval "$(geometry)"
  local out
  out="$(awk -F'\t' -v width="$WIDTH" \
    '$5 == 1 && $3 > 0 && ($1 < -0.5 || $1 + $3 > width + 0.5) { print $7 " at " $1 "+" $3 }' \
    "$DORVEK_ITEM_LABELS" 2>/dev/null || true)"
  [[ -s "$DORVEK_ITEM_LABELS" ]] || fail "the $1 layout labelled no buttons"
  [[ -z "$out" ]] || fail "buttons of the $1 layout run past the window's $WIDTH points: $out"
  echo "$1: $(awk -F'\t' '$5 == 1' "$DORVEK_ITEM_LABELS" | wc -l) enabled labelled buttons within the window"
}
park_pointer() {
  local X Y
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
  pointer_to "$((X + $1))" "$((Y + $2))"
}
type_keys() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  settle_mark
  xdotool key --window "$wid" --clearmodifiers "$@"
  settle
}
# Resizes the window and waits until it has that size and has drawn it.
resize_to() {
  local w="$1" h="$2"
  settle_mark
  xdotool windowsize "$wid" "$w" "$h"
  for _ in $(seq 100); do
    eval "$(geometry)"
    [[ "$WIDTH" == "$w" && "$HEIGHT" == "$h" ]] && break
    sleep 0.1
  done
  eval "$(geometry)"
  [[ "$WIDTH" == "$w" && "$HEIGHT" == "$h" ]] || fail "the window is ${WIDTH}x${HEIGHT}, not ${w}x${h}"
  settle
}
# The share (0-1) of a region's pixels that differ from a reference picture
# by more than 24 levels in a channel; 1 when the sizes differ or there is no
# reference. DORVEK_UPDATE_REFERENCES=1 writes the region as the reference.
share_off() {
  local x="$1" y="$2" w="$3" h="$4" reference="$5" name="$6"
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pamcut "$x" "$y" "$w" "$h" >"$work/crop.ppm"
  [[ -n "$shots" ]] && artefact_png <"$work/crop.ppm" >"$shots/$name.png"
  if [[ "${DORVEK_UPDATE_REFERENCES:-}" == 1 ]]; then
    pnmtopng <"$work/crop.ppm" >"$reference"
  fi
  if ! pngtopnm "$reference" >"$work/reference.ppm" 2>/dev/null; then
    echo 1
    return 0
  fi
  python3 "$window_checks_lib/share_off.py" "$work/crop.ppm" "$work/reference.ppm"
}
# Fails unless the region matches its reference within `limit` (share off).
expect_like() {
  local name="$1" limit="$2"
  shift 2
  local off
  off="$(share_off "$@" "$references/$name.png" "$name")"
  echo "$name: share of pixels off the reference $off"
  python3 -c "import sys; sys.exit(0 if float('$off') <= $limit else 1)" ||
    fail "$name does not look as its reference does (share off $off)"
}
# Mean difference (0-255) of a region between now and the picture saved
# before as $work/before.ppm.
region_changed() {
  local x="$1" y="$2" w="$3" h="$4"
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pamcut "$x" "$y" "$w" "$h" >"$work/after.ppm"
  python3 - "$work/before.ppm" "$work/after.ppm" <<'PY'
import sys
def read(path):
    parts = open(path, 'rb').read().split(maxsplit=4)
    return parts[4]
a, b = read(sys.argv[1]), read(sys.argv[2])
n = min(len(a), len(b))
print(round(sum(abs(x - y) for x, y in zip(a[:n], b[:n])) / max(n, 1), 2))
PY
}
save_before() {
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pamcut "$@" >"$work/before.ppm"
}

start_editor "$model"
wait_log 'model open:' || fail "the model never opened"
wait_log '3D picture' || fail "the model was not drawn"
settle_after_log '3D picture'
eval "$(geometry)"
echo "desktop window ${WIDTH}x${HEIGHT}"

# 2. The plug-in from its ribbon button: a wall picked in the 3D view first,
# then the "Плагины" tab and the plug-in's button; the plug-in asks this
# window for its selection over MCP and its line shows in the status bar.
click_at 700 640
click_at 959 46
shot plugins_tab
save_before 0 "$((HEIGHT - 24))" "$WIDTH" 24
click_at 421 81
wait_log 'plug-in command started: dorvek.selection/summarize' ||
  fail "the plug-in's button did not start its command"
wait_log 'plug-in result' || fail "the plug-in command never ended"
grep -q 'plug-in result (ok): Выбрано элементов: 1. ID: [0-9]' "$work/out.log" ||
  fail "the plug-in did not report the selection: $(grep 'plug-in result' "$work/out.log")"
settle_after_log 'plug-in result'
shot plugin_result
changed="$(region_changed 0 "$((HEIGHT - 24))" "$WIDTH" 24)"
echo "status bar after the plug-in: changed by $changed"
python3 -c "import sys; sys.exit(0 if float('$changed') > 0.5 else 1)" ||
  fail "the plug-in's result does not show in the status bar ($changed)"
grep -q 'dorvek_get_selection' "$work/out.log" || echo "note: the MCP call is not logged"
# Escape clears the selection before the tablet pictures, which show no
# selected wall.
press_key Escape

# 3. A tablet: 900 points wide, no ribbon, the touch controls and the
# command groups at the top.
resize_to 900 700
shot tablet_model
expect_like tablet_controls 0.015 0 0 900 120
expect_buttons_within tablet
# A tap on "Файл" opens the tablet File menu.
click_at 27 24
shot tablet_file_menu
expect_like tablet_file_menu 0.06 0 0 420 320
# Its "Экспорт" holds the Dynamo graph and the sheet set as PDF, both greyed
# (neither has landed), then the formats; hovering the sheet set says why.
click_at 40 254
shot tablet_export_menu
expect_like tablet_export_menu 0.06 0 230 700 260
# The reason shows after the hover's pause, which the editor waits out on
# a timer before it rests.
park_pointer "$EXPORT_X" "$SHEETS_Y"
shot tablet_export_reason
expect_like tablet_export_reason 0.06 0 230 900 120
# A tap beside the menu closes it.
click_at 800 300
# "Виды" opens the views sheet from the bottom below 940 points...
click_at 79 24
shot tablet_views_bottom
expect_like tablet_views_bottom 0.015 0 "$((700 - 322))" 900 322
# ...and beside the view at 960.
resize_to 960 700
shot tablet_views_side
expect_like tablet_views_side 0.015 0 120 270 300
click_at 79 24
# "Свойства" opens the inspector's properties page beside the view, with
# its heading and "Готово", whose tap closes it again.
click_label "Свойства"
shot tablet_inspector_properties
expect_like tablet_inspector_properties 0.015 0 50 270 650
click_label "Готово"
shot tablet_inspector_closed
expect_like tablet_inspector_closed 0.015 0 50 270 650
# On "Изменить", chosen from the tab list, the command groups start with the
# plan's cursor-coordinates switch; a tap on it is in the editor settings at
# once.
click_at 35 91
click_at 70 610
click_at 120 91
shot tablet_cursor_coordinates
python3 - "$LOCALAPPDATA/dorvek/editor-settings.json" <<'PY' ||
import json, sys
sys.exit(0 if json.load(open(sys.argv[1])).get("show plan cursor coordinates") is True else 1)
PY
  fail "a tap on the tablet's cursor-coordinates switch stored nothing"
# "Коллизии" opens the clash window over the view and closes it again.
click_at "$TABLET_CLASHES_X" 24
shot tablet_clash_window
grep -qF "Запустить проверку" "$work/drawn.txt" || fail "the tablet's «Коллизии» did not open the window"
click_at "$TABLET_CLASHES_X" 24
grep -qF "Запустить проверку" "$work/drawn.txt" && fail "a second «Коллизии» did not close the window"
# The pointer goes back over "Виды", where the phone's controls expect it.
park_pointer 79 24

# 4. A phone: 420 points wide, the controls at the top and the five action
# buttons at the bottom; no view control bar.
resize_to 420 760
shot phone_model
expect_like phone_controls 0.015 0 0 420 50
expect_like phone_actions 0.015 0 "$((760 - 49))" 420 49
expect_buttons_within phone
# "Коллизии" on a phone: the clash window as a bottom sheet of fixed height
# min(0.84 × 760, 660) = 638 points, its top edge a row in the frame's border
# colour #C5CFD6 at 760 − 638 = 122.
click_at "$PHONE_CLASHES_X" 24
shot phone_clash_sheet
grep -qF "Запустить проверку" "$work/drawn.txt" || fail "the phone's «Коллизии» did not open the sheet"
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/sheet.ppm"
python3 - "$work/sheet.ppm" <<'PY' || fail "the clash sheet's top edge is not 638 points above the bottom"
import sys
import numpy as np
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
px = np.frombuffer(parts[4], np.uint8, w * h * 3).reshape(h, w, 3).astype(np.int16)
# A row of the border: four fifths of its points within 12 levels of it.
near = (np.abs(px - np.array([0xC5, 0xCF, 0xD6], np.int16)) <= 12).all(axis=2)
rows = [int(y) for y in np.flatnonzero(near.sum(axis=1) >= 0.8 * w)]
print("border rows", rows)
sys.exit(0 if any(120 <= y <= 123 for y in rows) else 1)
PY
click_at "$PHONE_CLASHES_X" 24
grep -qF "Запустить проверку" "$work/drawn.txt" && fail "a second «Коллизии» did not close the sheet"
alive || fail "the editor ended in the layout checks"
stop_editor

# 5. The start card without a model, whole, on a tablet and on a phone
# (where the card keeps its least width and the quick-create buttons their
# row).
start_editor
resize_to 900 700
park_pointer 890 690
shot tablet_start
expect_like tablet_start 0.015 0 0 900 700
resize_to 400 800
park_pointer 395 795
shot phone_start
expect_like phone_start 0.015 0 0 400 800
expect_buttons_within phone_start
alive || fail "the editor ended on the start card"
resize_to 900 700

# 6. "Установить плагин…" in the window "Плагины" (from the tablet File
# menu): the open dialog (a stand-in zenity that answers from a list) gives a
# package whose program is missing, which is refused with the reason in the
# window and the status bar and leaves nothing installed, then a good package
# folder's manifest, which installs and is listed at once.
click_at 27 24
click_at 40 113
shot plugins_window
click_at "$INSTALL_X" "$INSTALL_Y"
wait_log 'plug-in result (error)' || fail "the refused package gave no result"
grep -q 'plug-in result (error): .*report.exe' "$work/out.log" ||
  fail "the refusal does not say why: $(grep 'plug-in result' "$work/out.log")"
"$binary" --list-plugins | grep -q '"dorvek.report"' && fail "the refused package was installed"
settle_after_log 'plug-in result (error)'
shot plugin_refused
# The list below the (red) reason still holds only the first plug-in; the
# rows above show temporary paths and are left out.
expect_like plugin_refused 0.06 "$WINDOW_X" "$((WINDOW_Y + 111))" 600 50
click_at "$INSTALL_X" "$INSTALL_Y"
wait_log 'plug-in result (ok): Установлен плагин DORVEK Report.' ||
  fail "the good package did not install: $(grep 'plug-in result' "$work/out.log")"
settle_after_log 'plug-in result (ok)'
shot plugin_installed
# The success line and the new plug-in with its command above the first one.
expect_like plugin_installed 0.06 "$WINDOW_X" "$((WINDOW_Y + 85))" 600 110
"$binary" --list-plugins | grep -q '"dorvek.report"' || fail "--list-plugins does not list the new plug-in"
alive || fail "the editor ended in the plug-in installation"
stop_editor

# 7. The ribbon on a tablet and what stands for it on a phone, by label. The
# list is the ribbon's own table (dorvek_ribbon_table). A tablet shows the
# chosen tab's panels as groups of touch buttons in a row that scrolls
# sideways: each tab is chosen by its label in the tab chooser, every
# button of the table must be in the row (drawn enabled or greyed as the
# table says), the row's last button must come into the window when the row
# is scrolled to its end, and the first enabled command of each tab is
# clicked and must show a reaction. Clicking every command, as the desktop
# check does, would add minutes for the same buttons and commands: here one
# a tab. A phone has no ribbon: its five action buttons and the commands of
# its edit panel are found by label, and one is clicked.
touch_ribbon_sweep() {
[[ -x "$table" ]] || { echo "skipped the touch ribbon sweep: no ribbon table program"; return 0; }
"$table" >"$work/table.tsv" || fail "the ribbon table program failed"
[[ -s "$work/table.tsv" ]] || fail "the ribbon table is empty"
# From here the stand-in file dialog says it was asked, then cancels.
cat >"$work/bin/zenity" <<SH
#!/bin/sh
echo "\$*" >>"$work/dialogs.log"
exit 1
SH
: >"$work/dialogs.log"
# A copy: "Сохранить исходный RVT" writes into the project's own file.
cp "$model" "$work/touch_project.rvt"
chmod u+w "$work/touch_project.rvt"
start_editor "$work/touch_project.rvt"
wait_log 'model open:' || fail "the model never opened (touch ribbon)"
wait_log '3D picture' || fail "the model was not drawn (touch ribbon)"
settle_after_log '3D picture'
# The centre of the item the last frame labelled $1 whose height is within
# $2..$3 points.
item_at() {
  awk -F'\t' -v want="$1" -v lo="$2" -v hi="$3" \
    '$7 == want && $4 >= lo && $4 <= hi { printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2; exit }' \
    "$DORVEK_ITEM_LABELS"
}
chooser_at() {
  awk -F'\t' '$7 ~ / \xe2\x96\xbe$/ { printf "%d %d %d %d\n", $1 + $3 / 2, $2 + $4 / 2, $2, $1; exit }' \
    "$DORVEK_ITEM_LABELS"
}
# The row scrolled by wheel notches with Shift held (sideways): $1 notches,
# 4 towards the start, 5 towards the end.
scroll_groups() {
  local button="$1" notches="$2" cx cy top
  read -r cx cy top _ <<<"$(chooser_at)"
  park_pointer 450 "$cy"
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  settle_mark
  xdotool keydown shift
  xdotool click --repeat "$notches" --delay 15 "$button"
  xdotool keyup shift
  settle
}
# The window without the command groups' row (a clicked button keeps its
# pressed look, which is no reaction): the top bar with its status text into
# $1_top.ppm, everything under the row into $1_below.ppm.
outside_row() {
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$1.ppm"
  pamcut 0 0 900 64 <"$1.ppm" >"$1_top.ppm"
  pamcut 0 120 900 580 <"$1.ppm" >"$1_below.ppm"
}
# The right end of the row of touch buttons whose top is at $1.
row_end() {
  awk -F'\t' -v top="$1" '($2 - top) ^ 2 <= 4 && $4 >= 44 { r = $1 + $3 > r ? $1 + $3 : r } END { printf "%d", r }' \
    "$DORVEK_ITEM_LABELS"
}
# A phone first, in the state the project opened in: no ribbon; its five
# action buttons, then "Правка" and the commands of its edit panel, each by
# label, the panel closed again by "Правка".
resize_to 400 800
park_pointer 395 795
settle_now
shot touch_ribbon_phone
# The top bar and the action buttons (the status line under them names the
# load's time).
expect_like phone_controls_400 0.015 0 0 400 50
expect_like phone_actions_400 0.015 0 716 400 50
local action
for action in "Выбор" "Замер" "Правка" "Свойства" "Срез"; do
  [[ -n "$(item_at "$action" 40 80)" ]] || { shot touch_phone_missing; fail "the phone shows no \"$action\""; }
done
# shellcheck disable=SC2046
click_at $(item_at "Правка" 40 80)
park_pointer 395 795
settle_now
shot touch_ribbon_phone_edits
local edits
edits="$(awk -F'\t' '$4 >= 44 && $2 < 800 - 60 && $2 > 60' "$DORVEK_ITEM_LABELS" | wc -l)"
((edits >= 11)) || fail "the phone's edit panel shows $edits commands, not its 11"
# Its first enabled command, clicked: a status text or a changed window.
local before_status fit
before_status="$(grep -c 'command status: ' "$work/out.log" || true)"
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/before.ppm"
fit="$(awk -F'\t' '$5 == 1 && $4 >= 44 && $2 > 60 && $2 < 740 && $7 != "Готово" { printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2; exit }' "$DORVEK_ITEM_LABELS")"
[[ -n "$fit" ]] || fail "the phone's edit panel has no enabled command"
# shellcheck disable=SC2086
click_at $fit
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/after.ppm"
(($(grep -c 'command status: ' "$work/out.log" || true) > before_status)) || ! cmp -s "$work/before.ppm" "$work/after.ppm" ||
  fail "the phone's first enabled edit command showed no reaction"
# shellcheck disable=SC2046
click_at $(item_at "Правка" 40 80)
park_pointer 395 795
echo "phone: 5 action buttons and $edits edit commands found by label, one clicked"
resize_to 900 700
park_pointer 890 690
settle_now
shot touch_ribbon_tablet
# The command groups' row under the top bar (the bar ends with the status
# text, which names the load's time).
expect_like tablet_ribbon 0.015 0 64 900 56
local tab plan missing sample widest_right=0 widest_tab="" clicked=0 reacted=0 found=0 greyed=0 silent=()
mapfile -t tabs < <(cut -f1 "$work/table.tsv" | awk '!seen[$0]++')
for tab in "${tabs[@]}"; do
  local cx cy top x0 at
  read -r cx cy top x0 <<<"$(chooser_at)"
  [[ -n "$cx" ]] || { shot touch_ribbon_no_chooser; fail "the tablet shows no tab chooser"; }
  click_at "$cx" "$cy"
  at="$(item_at "$tab" 20 40)"
  [[ -n "$at" ]] || { shot touch_ribbon_no_tab; fail "the tab chooser offers no \"$tab\""; }
  # shellcheck disable=SC2086
  click_at $at
  park_pointer 890 690
  settle_now
  read -r cx cy top x0 <<<"$(chooser_at)"
  ((x0 >= 0)) || fail "tablet / $tab: the chosen tab does not show from its first panel"
  # The tab's buttons against the table: each of its labels as often as the
  # table lists it, in the row's order of that label, with its state.
  plan="$(python3 - "$work/table.tsv" "$DORVEK_ITEM_LABELS" "$tab" "$top" <<'PY'
import sys
table, items, tab, top = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
rows = [l.rstrip('\n').split('\t') for l in open(table, encoding='utf-8')]
rows = [r for r in rows if r[0] == tab]
shown = {}
for line in open(items, encoding='utf-8'):
    x, y, w, h, enabled, selected, text = line.rstrip('\n').split('\t', 6)
    if abs(float(y) - top) <= 2 and float(h) >= 44:
        shown.setdefault(text, []).append((float(x), float(w), enabled))
        # The table names the select tool by its name; its touch button
        # reads the text of its ribbon button, drawn selected while it runs.
        if selected == '1':
            shown.setdefault('Выбор элементов', []).append((float(x), float(w), enabled))
problems, seen, sample = [], {}, ''
right = max((x + w for v in shown.values() for x, w, _ in v), default=0)
for _, title, label, enabled, reason in rows:
    n = seen.get(label, 0)
    seen[label] = n + 1
    hits = shown.get(label, [])
    if n >= len(hits):
        problems.append(f'missing "{label}" ({title})')
        continue
    x, w, drawn = hits[n]
    if drawn != enabled:
        problems.append(f'"{label}" drawn {"enabled" if drawn == "1" else "greyed"}, the table says otherwise')
    # The sample is one the window shows whole, without scrolling.
    if enabled == '1' and not sample and label != 'Выбор элементов' and x >= 0 and x + w <= 900:
        sample = f'{x + w / 2:.0f}\t{label}'
greyed = sum(1 for r in rows if r[3] == '0')
print(f'{len(rows)}\t{greyed}\t{right:.0f}\t{sample}\t' + '; '.join(problems))
PY
)"
  local count grey right label problems
  IFS=$'\t' read -r count grey right sample label problems <<<"$plan"
  [[ -z "$problems" ]] || { shot touch_ribbon_mismatch; fail "tablet / $tab: $problems"; }
  found=$((found + count))
  greyed=$((greyed + grey))
  # The widest row is scrolled to its end once, after the sweep.
  if ((right > widest_right)); then
    widest_right="$right"
    widest_tab="$tab"
  fi
  if [[ -n "$sample" ]]; then
    local asked answers
    asked="$(wc -l <"$work/dialogs.log")"
    answers="$(grep -c 'command status: ' "$work/out.log" || true)"
    outside_row "$work/before"
    click_at "$sample" "$cy"
    park_pointer 890 690
    alive || fail "the editor ended after \"$label\" on the tablet's \"$tab\""
    clicked=$((clicked + 1))
    # A command that starts a job (a save, an export) shows its end when the
    # job is done, which on a busy machine is after the click's frames: the
    # window is looked at again for a few seconds before it counts as silent.
    local reaction=""
    for _ in $(seq 20); do
      outside_row "$work/after"
      if (($(wc -l <"$work/dialogs.log") > asked)); then
        reaction="asked for a file"
      elif (($(grep -c 'command status: ' "$work/out.log" || true) > answers)); then
        reaction="status «$(grep 'command status: ' "$work/out.log" | tail -n 1 | sed 's/.*command status: //')»"
      elif ! cmp -s "$work/before_top.ppm" "$work/after_top.ppm" ||
        ! cmp -s "$work/before_below.ppm" "$work/after_below.ppm"; then
        reaction="the window changed"
      fi
      [[ -n "$reaction" ]] && break
      sleep 0.25
    done
    if [[ -n "$reaction" ]]; then
      echo "tablet: $tab / $label: $reaction"
    else
      shot "touch_ribbon_silent_$clicked"
      silent+=("$tab / $label")
    fi
    reacted=$((reacted + 1))
    # Escape ends what the command started; windows close by their button.
    type_keys Escape
    for _ in $(seq 5); do
      at="$(awk -F'\t' 'index($7, "× ") == 1 || $7 == "×" || $7 == "Закрыть панель" { printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2; exit }' "$DORVEK_ITEM_LABELS")"
      [[ -n "$at" ]] || break
      # shellcheck disable=SC2086
      click_at $at
      park_pointer 890 690
    done
    at="$(item_at "Выйти из команды" 44 80)"
    # shellcheck disable=SC2086
    [[ -z "$at" ]] || click_at $at
    park_pointer 890 690
  fi
done
((${#silent[@]} == 0)) || fail "tablet commands that showed no reaction: ${silent[*]}"
# The widest row reaches its last button when scrolled sideways to its end.
if ((widest_right > 900)); then
  read -r cx cy top x0 <<<"$(chooser_at)"
  click_at "$cx" "$cy"
  # shellcheck disable=SC2046
  click_at $(item_at "$widest_tab" 20 40)
  park_pointer 890 690
  settle_now
  read -r cx cy top x0 <<<"$(chooser_at)"
  local end="$widest_right"
  for _ in $(seq 12); do
    scroll_groups 5 40
    end="$(row_end "$top")"
    ((end <= 900)) && break
  done
  shot touch_ribbon_row_end
  ((end <= 900)) || fail "tablet / $widest_tab: the row's end stays at $end points, past the window"
  echo "tablet / $widest_tab: the row of $widest_right points scrolled to its end at $end"
fi
echo "tablet ribbon: ${#tabs[@]} tabs, $found buttons found by label ($greyed greyed as the table says), $clicked clicked"
alive || fail "the editor ended in the touch ribbon sweep"
stop_editor
}
touch_ribbon_sweep
echo "touch window checks passed"
