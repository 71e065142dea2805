#!/usr/bin/env bash
# A floor's offset changed in the editor window on a virtual X display, as a
# user does it: in a copy of a Revit 2023 project the File menu's "Перекрытия
# и крыши…" lists the floor, its "Смещение…" opens the floor offset window,
# -150 typed into its field and Enter apply it (the status line says so), and
# Ctrl+S writes it. olefile then finds only partition and Global streams
# changed. The editor is started again on the saved file: the floor offset
# window lists the floor at -150 mm. There 300 typed and "Сохранить новую
# копию RVT…" write a new copy through the save dialog (which offers
# "project_перекрытие_FLOOR.rvt"), leaving the open project's file as it
# was; the copy, opened in turn, lists the floor at 300 mm, and a rectangle
# typed on the floor's level and type is refused with the floor writer's
# reason, the file left as it was.
# Screenshots of each step go to the screenshot folder.
# Needs Xvfb, openbox, xdotool, zenity, netpbm and python3 with olefile; skips
# (exit 77) without them.
# Usage: floor_offset_window_checks.sh path/to/dorvek project.rvt FLOOR_ID [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
floor="$3"
shots="${4:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwininfo xwd xwdtopnm pnmtopng zenity sha256sum python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
python3 -c 'import olefile' 2>/dev/null || { echo "skip: python3 has no olefile"; exit 77; }
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
# The window writes the text it draws here (the status line among it) and
# each frame's labelled items (src/ui/item_labels.hpp): menu entries,
# buttons and the offset field are found by their labels there.
export DORVEK_DRAWN_TEXT="$work/drawn.txt" DORVEK_ITEM_LABELS="$work/items.tsv"

copy="$work/project.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

# wait_item LABEL: waits until a frame drew the enabled item.
wait_item() {
  for _ in $(seq 150); do
    [[ -n "$(item_centre "$1")" ]] && return 0
    sleep 0.1
  done
  return 1
}
# only_records_changed BEFORE AFTER: olefile finds the same streams, and
# only partition and Global ones changed.
only_records_changed() {
  python3 - "$1" "$2" <<'PY'
import sys, olefile
def streams(path):
    ole = olefile.OleFileIO(path)
    return {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
a, b = streams(sys.argv[1]), streams(sys.argv[2])
assert set(a) == set(b), sorted(set(a) ^ set(b))
changed = sorted(n for n in a if a[n] != b[n])
print("changed streams:", changed)
assert changed, "nothing was written"
assert all(n.startswith(("Partitions/", "Global/")) for n in changed), changed
PY
}
# listed_at MM: the offset window's list shows the floor at MM millimetres.
listed_at() {
  awk -F'\t' -v id="#$floor · " 'index($7, id) == 1' "$DORVEK_ITEM_LABELS" | grep -q " · $1 мм\$" ||
    fail "the list shows floor $floor as: $(awk -F'\t' -v id="#$floor · " 'index($7, id) == 1 {print $7}' "$DORVEK_ITEM_LABELS")"
  grep -qF "Текущее смещение от уровня: $1 мм" "$work/drawn.txt" ||
    fail "the window does not show $1 mm as the current offset"
}
# settled_item LABEL: the centre of the item once a window that has just
# appeared has been laid out: its first frame places it before it knows its
# size, and the editor rests after it until the next input, so the pointer
# is nudged first.
settled_item() {
  wait_item "$1" || return 1
  local x y
  read -r x y <<<"$(xdotool getmouselocation | sed -E 's/x:([0-9]+) y:([0-9]+).*/\1 \2/')"
  pointer_to "$((x + 1))" "$y"
  settle_now
  item_centre "$1"
}
# open_list: the File menu's "Перекрытия и крыши…".
open_list() {
  local item
  for _ in 1 2 3; do
    item="$(item_centre "Файл")"
    [[ -n "$item" ]] || fail "no item labelled \"Файл\" in the window"
    # shellcheck disable=SC2086
    click_at $item
    settle_now
    item="$(item_centre "Перекрытия и крыши…")"
    if [[ -n "$item" ]]; then
      # shellcheck disable=SC2086
      click_at $item
      wait_item "floor_roof_$floor" && break
    fi
    xdotool key Escape
  done
  wait_item "floor_roof_$floor" || { shot no_floor_row; fail "the list offers no floor $floor"; }
}
# offset_window_opened: waits for the floor offset window's field.
offset_window_opened() {
  settled_item floor_offset_mm >/dev/null ||
    { shot no_offset_window; fail "the floor offset window did not open: $(grep -F "floor" "$work/out.log" | tail -n 3)"; }
}

start_editor "$copy"
wait_log 'model open' || fail "the project did not open"
settle_after_log 'model open'
# A row of the list selects its floor, and the properties palette offers the
# floor offset window for it.
open_list
item="$(settled_item "floor_roof_$floor")" || fail "the list lost floor $floor"
# shellcheck disable=SC2086
click_at $item
shot floor_selected
item="$(settled_item "Изменить смещение перекрытия…")" ||
  { shot no_palette_button; fail "the palette offers no floor offset window for floor $floor"; }
# shellcheck disable=SC2086
click_at $item
offset_window_opened
shot offset_window
# The field has the keyboard already; a click keeps it there.
# shellcheck disable=SC2086
click_at $(item_centre floor_offset_mm)
xdotool type --delay 40 -- "-150"
settle_now
shot offset_typed
press_key Return
drawn "Смещение перекрытия #$floor изменено на -150 мм." ||
  { shot not_applied; fail "the status line does not say the offset was applied: $(grep -F "Смещение" "$work/drawn.txt")"; }
shot applied
press_ctrl_s
wait_log '] saved ' || { shot not_saved; fail "Ctrl+S did not save: $(grep -E 'refused|error' "$work/out.log" | tail -n 3)"; }
settle_now
shot saved
stop_editor

only_records_changed "$model" "$copy" || fail "olefile finds more changed than the floor's records"

# Opened again, the floor stands at its new offset.
start_editor "$copy"
wait_log 'model open' || fail "the saved project did not open"
settle_after_log 'model open'
# This time through the row's own button.
open_list
item="$(settled_item "floor_offset_$floor")" || fail "the list offers no offset of floor $floor"
# shellcheck disable=SC2086
click_at $item
offset_window_opened
shot reopened
listed_at -150

# 300 into a new copy; the open project's file keeps its bytes.
sha256sum "$copy" >"$work/saved.sha"
# shellcheck disable=SC2086
click_at $(item_centre floor_offset_mm)
xdotool type --delay 40 -- "300"
settle_now
item="$(settled_item "Сохранить новую копию RVT…")" || fail "the copy button is not offered for 300 mm"
# shellcheck disable=SC2086
click_at $item
wait_for_dialog 600 || { shot no_save_dialog; fail "no save dialog for the copy"; }
dialog_ready || fail "the save dialog never took the keyboard"
pgrep -a zenity | grep -qF "project_перекрытие_$floor.rvt" ||
  fail "the save dialog does not offer \"project_перекрытие_$floor.rvt\": $(pgrep -a zenity)"
second="$work/second.rvt"
type_dialog_path "$second"
dialog_gone || fail "the save dialog stayed open"
wait_file "$second" || { shot copy_not_written; fail "no copy at $second"; }
drawn "Смещение перекрытия $floor записано в $second." ||
  { shot copy_status; fail "the status line does not name the copy: $(grep -F "Смещение" "$work/drawn.txt")"; }
shot copy_written
stop_editor
sha256sum -c --quiet "$work/saved.sha" || fail "the open project's file changed with the copy"
only_records_changed "$copy" "$second" || fail "olefile finds more changed in the copy than the floor's records"

start_editor "$second"
wait_log 'model open' || fail "the copy did not open"
settle_after_log 'model open'
open_list
item="$(settled_item "floor_offset_$floor")" || fail "the copy's list offers no offset of floor $floor"
# shellcheck disable=SC2086
click_at $item
offset_window_opened
shot copy_reopened
listed_at 300

# A rectangle on the floor's level and type goes to the library's floor
# writer: a project no shipped calibration fits gets the writer's own
# reason, and the file keeps its bytes.
sha256sum "$second" >"$work/second.sha"
item="$(settled_item "Отмена")" || fail "the floor offset window offers no \"Отмена\""
# shellcheck disable=SC2086
click_at $item
settle_now
open_list
item="$(settled_item "floor_roof_$floor")" || fail "the copy's list lost floor $floor"
# shellcheck disable=SC2086
click_at $item
settle_now
# The form under the list's rows is in the window as it opens for the
# selected floor: typed into without scrolling.
for field in "rect_x1 0" "rect_y1 0" "rect_x2 3000" "rect_y2 2000"; do
  read -r name value <<<"$field"
  item="$(settled_item "$name")" || { shot no_rect_form; fail "the list offers no field $name"; }
  # shellcheck disable=SC2086
  click_at $item
  xdotool type --delay 40 -- "$value"
  settle_now
done
shot rect_typed
item="$(settled_item "Добавить в проект")" || fail "the rectangle's button is not offered"
# shellcheck disable=SC2086
click_at $item
drawn "Не удалось создать нативное перекрытие" ||
  { shot rect_not_refused; fail "the rectangle was not refused: $(grep -F "Перекрыт" "$work/drawn.txt" | tail -n 3)"; }
# The writer's refusal in the interface's language, its own text kept after it
# (the notice wraps it: its first words are on one line).
drawn "Для нативного прямоугольного перекрытия нужны совместимые" ||
  { shot rect_reason_ru; fail "the refusal is not in Russian: $(grep -F "Перекрытие 1" "$work/drawn.txt" | tail -n 2)"; }
drawn "native rectangular floors require a compatible Revit 2023 level and floor type" ||
  { shot rect_reason; fail "the refusal does not give the writer's reason: $(grep -F "Перекрытие 1" "$work/drawn.txt" | tail -n 2)"; }
shot rect_refused
stop_editor
sha256sum -c --quiet "$work/second.sha" || fail "the refused rectangle changed the file"
echo "floor $floor: -150 mm applied, saved and read back; 300 mm written into a copy and read back;" \
  "a rectangle refused with the floor writer's reason"
