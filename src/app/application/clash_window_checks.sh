#!/usr/bin/env bash
# The clash window in the editor on a virtual X display, as a user reviews
# clashes: "Анализ" → "Коллизии" opens it on a project with clashes,
# "Запустить проверку" fills the list, the list is grouped by category pair
# and by level, a click on a row aims the 3D view at the clash, "Изолировать
# пару" hides the rest of the model and "Восстановить вид" brings the view
# back. The editor must stay up throughout; each step is kept as a
# screenshot, and the aimed, isolated and restored views must differ from
# one another as pictures.
# Needs Xvfb, openbox, xdotool and netpbm; skips (exit 77) without them.
# Usage: clash_window_checks.sh path/to/dorvek model.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwininfo xwd xwdtopnm pnmtopng cmp
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
[[ -n "$shots" ]] || shots="$work/shots"
mkdir -p "$shots"

copy="$work/Проект.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

click_at() {
  local X Y
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
  pointer_to "$((X + $1))" "$((Y + $2))"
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

start_editor "$copy"
wait_log 'model open' || fail "the model did not open"
wait_log '3D picture' || fail "the model's 3D picture was not drawn"
settle_now

click_at "$analyze_x" "$analyze_y"
click_at "$clashes_x" "$clashes_y"
shot clash_window_open
click_at "$run_x" "$run_y"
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
click_at "$restore_x" "$restore_y"
shot clash_restore
alive || fail "the editor ended during the 3D actions"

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
