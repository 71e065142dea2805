#!/usr/bin/env bash
# The project dialogs as a user sees them on a virtual X display, each
# against its reference picture (the dialog's own rectangle, where it opens
# centred in the window, within 3 % of its pixels):
# - in a window of 1500 x 920 points, each opened the way a user opens it:
#   by its typed code (UN, LL, VV, VT, KS, FR) or by its button on the
#   "Управление" tab, and the visibility dialog also from the 3D view's
#   context menu; Escape closes each again;
# - in the tablet layout (900 x 700 points, no ribbon), the dialogs that
#   have a typed code, opened by it;
# - the settings row over the tab of the sheet the editor gives a project
#   without sheets (2022_ModelCreation beside the model), a paper format
#   picked in it saved by Ctrl+S and checked with olefile and json, the
#   sheet exported as PDF through the save dialog and checked with pdfinfo,
#   and the new-sheet button's answer in a project of another release.
# DORVEK_UPDATE_REFERENCES=1 writes the pictures as the references.
# Needs Xvfb, openbox, xdotool, xwininfo, xwd and netpbm; skips (exit 77) without.
# Usage: project_dialogs_window_checks.sh path/to/dorvek model.rvt reference-dir
#          [screenshot-folder]
set -Eeuo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
binary="$1"
model="$2"
references="$3"
shots="${4:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwininfo xwd xwdtopnm pnmtopng pngtopnm pamcut python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
export DORVEK_ITEM_LABELS="$work/items.tsv" DORVEK_DRAWN_TEXT="$work/drawn.txt"
# A dialog may differ from its reference by this share of its pixels: the
# text of the 3D view behind a translucent edge, a caret's blink.
LIMIT=0.03

geometry() {
  xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}'
}
window_origin() {
  xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}'
}
click_at() {
  local X Y
  eval "$(window_origin)"
  pointer_to "$((X + $1))" "$((Y + $2))"
  press_button "${3:-1}"
}
click_label() {
  local at=""
  for _ in $(seq 50); do
    at="$(item_centre "$1")"
    [[ -n "$at" ]] && break
    sleep 0.1
  done
  [[ -n "$at" ]] || { shot "no_item_$(date +%s%N)"; fail "no item labelled \"$1\" in the window"; }
  # shellcheck disable=SC2086
  click_at $at
}
type_code() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  settle_mark
  xdotool type --window "$wid" --delay 150 "$1"
  settle
}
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
# The pointer rests on the status bar, so that no dialog row is hovered.
park_pointer() {
  local X Y
  eval "$(window_origin)"
  eval "$(geometry)"
  pointer_to "$((X + 4))" "$((Y + HEIGHT - 6))"
  settle
}
# The share (0-1) of a region's pixels that differ from a reference picture
# by more than 24 levels in a channel; 1 when the sizes differ or there is
# no reference. With DORVEK_UPDATE_REFERENCES=1 the region becomes the
# reference, unless a seventh argument says it is only compared.
share_off() {
  local x="$1" y="$2" w="$3" h="$4" reference="$5" name="$6" compare_only="${7:-}"
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pamcut "$x" "$y" "$w" "$h" >"$work/crop.ppm"
  [[ -n "$shots" ]] && artefact_png <"$work/crop.ppm" >"$shots/$name.png"
  if [[ "${DORVEK_UPDATE_REFERENCES:-}" == 1 && -z "$compare_only" ]]; then
    pnmtopng <"$work/crop.ppm" >"$reference"
  fi
  if ! pngtopnm "$reference" >"$work/reference.ppm" 2>/dev/null; then
    echo 1
    return 0
  fi
  python3 "$window_checks_lib/share_off.py" "$work/crop.ppm" "$work/reference.ppm"
}
# expect_dialog NAME WIDTH HEIGHT [REFERENCE]: the dialog of that size,
# centred in the window, looks as its reference does; Escape then closes it.
expect_dialog() {
  local name="$1" w="$2" h="$3" reference="${4:-$1}" off
  park_pointer
  eval "$(geometry)"
  local compare_only=""
  [[ "$reference" != "$name" ]] && compare_only=1
  off="$(share_off "$(((WIDTH - w) / 2))" "$(((HEIGHT - h) / 2))" "$w" "$h" \
    "$references/$reference.png" "$name" $compare_only)"
  echo "$name: share of pixels off the reference $off"
  python3 -c "import sys; sys.exit(0 if float('$off') <= $LIMIT else 1)" || {
    shot "${name}_window"
    fail "$name does not look as its reference does (share off $off)"
  }
  press_key Escape
  settle
  off="$(share_off "$(((WIDTH - w) / 2))" "$(((HEIGHT - h) / 2))" "$w" "$h" \
    "$references/$reference.png" "${name}_closed" compare_only)"
  python3 -c "import sys; sys.exit(0 if float('$off') > 0.2 else 1)" ||
    fail "Escape did not close $name (share off its reference $off)"
}

copy="$work/project.rvt"
cp "$model" "$copy"
chmod u+w "$copy"
start_editor "$copy"
wait_log 'model open' || fail "the model did not open"
wait_log '3D picture' || fail "the model's 3D picture was not drawn"
resize_to 1500 920
settle_now

# Name, typed code, size: the dialogs a code opens.
coded=(
  "units UN 460 320"
  "levels LL 520 400"
  "visibility VV 580 540"
  "view_templates VT 560 420"
  "shortcuts KS 560 500"
  "find_replace FR 380 170"
)
for row in "${coded[@]}"; do
  read -r name code w h <<<"$row"
  type_code "$code"
  expect_dialog "dialog_$name" "$w" "$h"
done

# The visibility dialog from the 3D view's context menu.
click_at 750 500 3
settle
click_label "Видимость / графика…"
settle
expect_dialog dialog_visibility_from_menu 580 540 dialog_visibility

# Name, size and ribbon button (its label's lines joined by a space): the
# dialogs of the "Управление" tab.
ribbon=(
  "materials 720 480 Материалы"
  "object_styles 460 420 Стили объектов"
  "snaps 340 280 Привязки (Snaps)"
  "project_parameters 840 540 Параметры проекта"
  "global_parameters 560 380 Глобальные параметры"
  "phases 540 400 Стадии"
  "project_information 460 380 Сведения о проекте"
  "select_by_code 380 130 Выбор по коду"
)
for row in "${ribbon[@]}"; do
  read -r name w h label <<<"$row"
  click_label "Управление"
  settle
  click_label "$label"
  settle
  expect_dialog "dialog_$name" "$w" "$h"
done

# The tablet layout: a new window, so that each dialog opens centred in it
# as on a tablet, not where the desktop window left it.
stop_editor
start_editor "$copy"
wait_log 'model open' || fail "the model did not open on the tablet"
wait_log '3D picture' || fail "the model's 3D picture was not drawn on the tablet"
resize_to 900 700
settle_now
for row in "${coded[@]}"; do
  read -r name code w h <<<"$row"
  type_code "$code"
  expect_dialog "tablet_dialog_$name" "$w" "$h"
done
stop_editor

# An editor sheet's settings row, over the tab of the sheet the editor gives
# a project without sheets of its own: it looks as its reference does, a
# paper format picked in it is saved by Ctrl+S into the project data alone,
# and the reopened sheet shows it.
sheetless="$(dirname "$model")/2022_ModelCreation.rvt"
if [[ -f "$sheetless" ]]; then
  sheet_copy="$work/sheetless.rvt"
  cp "$sheetless" "$sheet_copy"
  chmod u+w "$sheet_copy"
  open_editor_sheet() {
    start_editor "$sheet_copy"
    wait_log 'model open' || fail "the sheetless project did not open"
    wait_log '3D picture' || fail "the sheetless project's 3D picture was not drawn"
    resize_to 1500 920
    settle_now
    # The browser's search for the sheet's number keeps its row in sight.
    click_at 150 197
    settle_mark
    xdotool type --window "$wid" --delay 150 "101"
    settle
    click_label "$sheet_row"
    wait_log "sheet 'Лист А-101" || fail "the browser's row did not open the editor's sheet"
    settle_now
    park_pointer
  }
  # The row's box: from left of the sheet number's label, around every
  # item named from the number's line to the last button's.
  row_box() {
    python3 - "$DORVEK_ITEM_LABELS" <<'PY'
import sys
rows = [r for r in (l.rstrip('\n').split('\t') for l in open(sys.argv[1], encoding='utf-8'))
        if len(r) == 7]
boxes = {r[6]: [float(v) for v in r[:4]] for r in rows}
number, last = boxes['Номер листа'], boxes['+ Новый лист']
left, top, bottom = number[0] - 48, number[1] - 4, last[1] + last[3] + 4
inside = [[float(v) for v in r[:4]] for r in rows]
inside = [b for b in inside if b[0] >= left and top <= b[1] and b[1] + b[3] <= bottom]
right = max(b[0] + b[2] for b in inside) + 4
print(int(left), int(top), int(right - left), int(bottom - top))
PY
  }
  sheet_row="А-101 — План этажа (Level 1)"
  open_editor_sheet
  read -r rx ry rw rh <<<"$(row_box)"
  off="$(share_off "$rx" "$ry" "$rw" "$rh" "$references/sheet_settings_row.png" sheet_settings_row)"
  echo "sheet settings row: share of pixels off the reference $off"
  python3 -c "import sys; sys.exit(0 if float('$off') <= $LIMIT else 1)" || {
    shot sheet_settings_row_window
    fail "the sheet settings row does not look as its reference does (share off $off)"
  }
  click_label "А4 (297×210)"
  settle
  click_label "А3 (420×297)"
  settle
  park_pointer
  [[ -n "$(item_centre "А3 (420×297)")" ]] || fail "the row does not read the format picked"
  press_ctrl_s
  wait_log '] saved ' || fail "Ctrl+S did not save the sheet's format"
  stop_editor
  /usr/bin/python3 - "$sheetless" "$sheet_copy" <<'PY' || fail "the saved file is not what the row left"
import json, sys
import olefile
def streams(path):
    with olefile.OleFileIO(path) as ole:
        return {'/'.join(p): ole.openstream(p).read() for p in ole.listdir()}
a, b = streams(sys.argv[1]), streams(sys.argv[2])
changed = sorted(n for n in set(a) | set(b) if a.get(n) != b.get(n))
others = [n for n in changed if not n.startswith('DORVEK.')]
assert not others, f'streams changed besides the editor sections: {others}'
data = json.loads(b['DORVEK.ProjectData'].decode('utf-8'))['pro_data']
assert data.get('sheet_formats') == {'0': 'A3'}, data.get('sheet_formats')
print('saved sheet row: changed streams', changed)
PY
  open_editor_sheet
  [[ -n "$(item_centre "А3 (420×297)")" ]] || {
    shot sheet_settings_row_reopened
    fail "the reopened sheet does not read the saved format"
  }
  # "Экспорт PDF…" asks where to write the sheet, on its A3 paper; the
  # project is of Revit 2022, so "+ Новый лист" says that a new sheet is
  # made only in a Revit 2023 project, and adds none.
  if command -v zenity >/dev/null && command -v pdfinfo >/dev/null; then
    sheet_pdf="$work/sheet.pdf"
    dialog=""
    for _ in 1 2 3; do
      click_label "Экспорт PDF…"
      wait_for_dialog 100 && break
      pgrep -P "$app" -x zenity >/dev/null && { wait_for_dialog 600; break; }
    done
    [[ -n "$dialog" ]] || { shot sheet_export_no_dialog; fail "\"Экспорт PDF…\" showed no save dialog"; }
    pgrep -a zenity | grep -qF "А-101 - План этажа" ||
      fail "the save dialog does not offer the sheet's number and title: $(pgrep -a zenity)"
    dialog_ready || fail "the sheet's save dialog never took the keyboard"
    type_dialog_path "$sheet_pdf"
    for _ in $(seq 600); do [[ -s "$sheet_pdf" ]] && break; sleep 0.1; done
    [[ -s "$sheet_pdf" ]] || { shot sheet_export_not_written; fail "no sheet PDF at $sheet_pdf"; }
    pdfinfo "$sheet_pdf" | grep -q "1190.55 x 841.89 pts" ||
      fail "the sheet PDF is not A3: $(pdfinfo "$sheet_pdf" | grep 'Page size')"
    echo "sheet settings row: the PDF export wrote an A3 page"
    settle_now
    click_label "+ Новый лист"
    settle
    park_pointer
    settle_now
    [[ -n "$(item_centre "Создать лист")" ]] && fail "a Revit 2022 project opened the new-sheet window"
    grep -qF "Новый лист Revit создаётся только в проекте Revit 2023." "$work/drawn.txt" ||
      { shot sheet_new_sheet; fail "\"+ Новый лист\" did not say why no sheet is made"; }
  else
    echo "skipped the sheet export: no zenity or no pdfinfo"
  fi
  stop_editor
else
  echo "skipped the sheet settings row: no $sheetless"
fi
echo "project dialogs: every dialog looks as its reference does, on the desktop and the tablet"
