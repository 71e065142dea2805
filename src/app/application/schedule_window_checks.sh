#!/usr/bin/env bash
# The schedule and legend tabs as a user meets them, on a virtual X display
# with a window manager: the ribbon's "Вид" tab opens a category schedule
# from "Ведомости"; its panel's "Поля" button shows the column chooser, and
# ticking "Комментарии" adds that column; a click on a Mark cell edits the
# door's mark in place; "Экспорт XLSX…" shows the
# desktop's save dialog, and the workbook written to the path typed into it
# is read back by openpyxl with the CSV's cells (tests/xlsx_peer). A save
# onto the open model's own file is refused and the file is kept. "Легенды"
# opens the model legend. Screenshots of every step go to the screenshot
# folder.
# Needs Xvfb, openbox, xdotool, xprop, xwd, netpbm and zenity; skips (exit 77)
# without.
# Usage: schedule_window_checks.sh path/to/dorvek model.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
peer="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../tests/xlsx_peer" && pwd)"
window_check_require Xvfb openbox xdotool xprop xwininfo xwd xwdtopnm pnmtopng zenity python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1

park_pointer() { pointer_to 5 995; }
# wait_log_within TENTHS PATTERN: wait_log with a shorter wait.
wait_log_within() {
  local tenths="$1"
  shift
  for _ in $(seq "$tenths"); do grep -q -- "$1" "$work/out.log" && return 0; sleep 0.1; done
  return 1
}

# A copy of the model, so that the refused save onto it can be checked.
cp "$model" "$work/model.rvt"
chmod u+w "$work/model.rvt"
start_editor "$work/model.rvt"
wait_log 'model open:' || fail "the model never opened"
settle_now
shot schedule_start
wait_log '3D picture' || fail "the 3D view never drew a picture"
eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2}')"
# The ribbon's tab and buttons where the 1500-point window lays them out.
((WIDTH == 1500)) || fail "the window is $WIDTH points wide, not the 1500 the ribbon positions assume"
click_at 855 46
park_pointer
shot schedule_view_tab
click_at 656 86
wait_log "schedule 'Двери' built" || fail "the ribbon's schedule button built no door schedule"
park_pointer
shot schedule_doors
click_at 621 207
park_pointer
shot schedule_fields_picker
dialog_gone() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --classname '^zenity$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
# save_through_dialog X Y PATH: presses the export button at X, Y and types
# PATH into the save dialog it shows.
save_through_dialog() {
  click_at "$1" "$2"
  wait_for_dialog 600 || fail "the export button showed no save dialog"
  dialog_ready || fail "the save dialog never took the keyboard"
  [[ -n "$shots" ]] && { xwd -id "$dialog" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/schedule_save_dialog.png"; }
  type_dialog_path "$3"
  if [[ "${4:-}" == replace ]]; then
    # The dialog asks before it names a file that is there, in a window of
    # its own: replace it once the question holds the keyboard.
    local question="" windows
    for _ in $(seq 200); do
      windows="$(xdotool search --onlyvisible --classname '^zenity$' 2>/dev/null || true)"
      question="$(grep -vxF -- "$dialog" <<<"$windows" | head -n 1 || true)"
      [[ -n "$question" || -z "$windows" ]] && break
      sleep 0.1
    done
    [[ -n "$question" ]] || fail "the save dialog did not ask before it replaced $3"
    dialog="$question"
    dialog_ready || fail "the replace question never took the keyboard"
    [[ -n "$shots" ]] && xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/schedule_replace_question.png"
    xdotool key alt+r
  fi
  dialog_gone || fail "the save dialog stayed after a name was typed"
}
save_through_dialog 1452 207 "$work/doors.xlsx"
wait_log "schedule file written: $work/doors.xlsx" || fail "the XLSX was not written"
park_pointer
shot schedule_xlsx_written
save_through_dialog 1355 207 "$work/doors.csv"
wait_log "schedule file written: $work/doors.csv" || fail "the CSV was not written"
# openpyxl and ExcelJS find the CSV's cells in the workbook, four doors and
# the totals under the header.
read_back="$(/usr/bin/python3 "$peer/check_schedules.py" "$work/doors.xlsx" 2>&1 || true)"
grep -q '"rows": 6, "problems": \[\]' <<<"$read_back" || fail "the saved workbook does not read as its CSV: $read_back"
# Ticking "Комментарии" in the chooser appends that column.
click_at 602 253
wait_log "schedule 'Двери' built: 4 rows, 8 columns" || fail "ticking Комментарии added no column"
park_pointer
shot schedule_comments_column
# A click on the first door's Mark cell edits it in place: the typed mark
# is set on that door and the table shows it.
click_at 903 386
wait_log "schedule cell 0:3 opened for typing" || fail "a click on the Mark cell opened no field"
# The field takes the keyboard on the frame after it opens: pointer moves
# give the editor frames until it says the field has it.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  grep -q "schedule cell 0:3 takes the keyboard" "$work/out.log" && break
  pointer_to 700 600
  pointer_to 710 610
  settle_now
done
wait_log "schedule cell 0:3 takes the keyboard" || fail "the opened Mark field never took the keyboard"
shot schedule_mark_field
# The desktop dialogs of the saves above may have left the keyboard with no
# window: give it back to the editor before typing.
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
# Key by key: these keys are on the display's keymap, so no key is bound
# for the moment of its press (which a busy editor may read too late).
xdotool key --delay 60 shift+d minus 9
settle_mark
# Enter held as a hand holds it: a press and release sent back to back can
# reach a busy editor within one frame.
press_enter() {
  xdotool keydown Return
  sleep 0.3
  xdotool keyup Return
}
press_enter
settle
if ! wait_log_within 100 "schedule edit: Спецификация: обновлён параметр «Марка» у 1 эл."; then
  # Once more from the click, should the field have lost the keys.
  shot schedule_mark_not_set
  click_at 903 386
  settle_now
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  xdotool key --delay 60 ctrl+a shift+d minus 9
  settle_mark
  press_enter
  settle
fi
wait_log "schedule edit: Спецификация: обновлён параметр «Марка» у 1 эл." ||
  fail "the typed mark was not set: $(grep -E 'schedule|typed|key' "$work/out.log" | grep -v frame | tail -n 12)"
wait_log "schedule 'Двери' built: 4 rows, 8 columns, 4 elements" || fail "the edited schedule was not rebuilt"
park_pointer
shot schedule_mark_edited
# A save onto the open model's own file is refused and the file is kept.
cp "$work/model.rvt" "$work/model_before.rvt"
save_through_dialog 1452 207 "$work/model.rvt" replace
wait_log "the schedule file was not written" || fail "a schedule saved over the open model was not refused"
cmp -s "$work/model.rvt" "$work/model_before.rvt" || fail "the refused save changed the open model's file"
settle_now
shot schedule_refused_over_model
xdotool key Escape
# The model legend from the ribbon's "Легенды".
click_at 713 86
settle_now
park_pointer
shot legend_tab
alive || fail "the editor ended in the schedule checks"
stop_editor
echo "schedule window checks passed"
