#!/usr/bin/env bash
# The view and project-data dialogs in the editor window on a virtual X
# display, as a user works them: each opens from its typed code or its
# ribbon button, takes one change (a wall type duplicated, a category hidden
# in the 3D view, a view template saved, a global parameter added, the
# standard project parameters loaded, the work plane's grid step, an object
# style looked at, the selection filter and select by code shown), Ctrl+S
# saves the project, and the saved file is checked with tools nobody
# here wrote: olefile finds every stream but the editor's own sections
# byte-identical, python's json reads the project data section with the
# changes. The saved file then opens again and the dialogs show the changes.
# A screenshot of each dialog is kept.
# Needs Xvfb, openbox and xdotool; skips (exit 77) without them.
# Usage: view_dialogs_window_checks.sh path/to/dorvek model.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwd xwdtopnm pnmtopng cmp
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
export DORVEK_ITEM_LABELS="$work/items.tsv"

# The centre of the first enabled item of the last frame labelled exactly
# $1, and whether it is selected ("-" for a button).
item_at() {
  awk -F'\t' -v want="$1" '$7 == want && $5 == 1 { printf "%d %d %s\n", $1 + $3 / 2, $2 + $4 / 2, $6; exit }' \
    "$DORVEK_ITEM_LABELS"
}
click_item() {
  local at x y X Y
  at="$(item_at "$1")"
  [[ -n "$at" ]] || { shot "no_item_$(date +%s%N)"; fail "no item labelled \"$1\" in the window"; }
  read -r x y _ <<<"$at"
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
  pointer_to "$((X + x))" "$((Y + y))"
  press_button 1
}
# The wheel turned down over the item labelled $1 until an item labelled $2
# is shown (a list that scrolls: items scrolled out are not recorded).
scroll_until_item() {
  local at x y X Y
  at="$(item_at "$1")"
  [[ -n "$at" ]] || fail "no item labelled \"$1\" to scroll over"
  read -r x y _ <<<"$at"
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
  pointer_to "$((X + x))" "$((Y + y))"
  for _ in $(seq 12); do
    [[ -n "$(item_at "$2")" ]] && return 0
    press_button 5
  done
  wait_item "$2"
}
# Waits (up to 20 s) until an item labelled $1 is shown.
wait_item() {
  for _ in $(seq 200); do
    [[ -n "$(item_at "$1")" ]] && return 0
    alive || fail "the editor ended while waiting for \"$1\""
    sleep 0.1
  done
  shot "missing_$(date +%s%N)"
  fail "no item labelled \"$1\" appeared"
}
# A two-letter code typed as a user types it, the letters as text input.
type_code() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  settle_mark
  xdotool type --window "$wid" --delay 150 "$1"
  settle
}
type_text() {
  settle_mark
  xdotool type --delay 60 "$1"
  settle
}

copy="$work/project.rvt"
cp "$model" "$copy"
chmod u+w "$copy"
start_editor "$copy"
wait_log 'model open' || fail "the model did not open"
wait_log '3D picture' || fail "the model's 3D picture was not drawn"
settle_now

# The wall's type duplicated from its type properties: the wall clicked in
# the 3D view, "Изменить тип", "Копировать…", the proposed name taken.
read -r fx fy <<<"$(face_point 320 200 1490 860)" || true
[[ -n "${fy:-}" ]] || fail "no wall face to click in the 3D view"
eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
pointer_to "$((X + fx))" "$((Y + fy))"
press_button 1
wait_item "Изменить тип"
click_item "Изменить тип"
wait_item "Копировать…"
click_item "Копировать…"
wait_item "Создать"
shot view_dialogs_duplicate_type
click_item "Создать"
wait_item "Закрыть"
click_item "Закрыть"

# Visibility and graphics of the 3D view: the walls hidden, "ОК".
type_code VV
wait_item "Категории модели"
shot view_dialogs_visibility
[[ "$(item_at "Стены" | cut -d' ' -f3)" == 1 ]] || fail "the walls are not shown ticked in the visibility dialog"
click_item "Стены"
[[ "$(item_at "Стены" | cut -d' ' -f3)" == 0 ]] || fail "the walls' box did not untick"
click_item "ОК"

# View templates: the view's settings saved as "Plan A".
type_code VT
wait_item "Например: АР — Кладочный план"
click_item "Например: АР — Кладочный план"
type_text "Plan A"
click_item "Сохранить"
scroll_until_item "Применить к виду: Чистый чертёж (без аннотаций)" "Применить к виду: Plan A"
shot view_dialogs_templates
click_item "Закрыть"

# Manage: a global parameter added; the object styles and select by code
# looked at.
click_item "Управление"
click_item "Глобальные параметры"
wait_item "Имя…"
click_item "Имя…"
type_text "Grid_step"
click_item "Значение"
type_text "6000"
click_item "+ Добавить"
shot view_dialogs_global_parameters
click_item "Закрыть"
# The project parameters: the standard set loaded in one click.
click_item "Параметры проекта"
wait_item "Загрузить стандарт ADSK (RU)"
click_item "Загрузить стандарт ADSK (RU)"
wait_item "ADSK_Позиция"
shot view_dialogs_project_parameters
click_item "Закрыть"
click_item "Стили объектов"
wait_item "Сбросить цвета"
shot view_dialogs_object_styles
click_item "Закрыть"
click_item "Выбор по коду"
wait_item "Коды элементов"
shot view_dialogs_select_by_code
click_item "Отмена"

# Architecture: the work plane's grid step. At this width its panel is
# folded into the band's last "▾" button.
click_item "Архитектура"
last="$(awk -F'\t' '$7 == "▾" && $5 == 1 { at = sprintf("%d %d", $1 + $3 / 2, $2 + $4 / 2) } END { print at }' "$DORVEK_ITEM_LABELS")"
[[ -n "$last" ]] || fail "the ribbon folds no panel"
read -r x y <<<"$last"
eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
pointer_to "$((X + x))" "$((Y + y))"
press_button 1
wait_item "Задать"
click_item "Задать"
wait_item "2000 мм"
click_item "2000 мм"
shot view_dialogs_work_plane
click_item "Закрыть"

press_ctrl_s
wait_log '] saved ' || fail "Ctrl+S did not save"
alive || fail "the editor ended after the save"
stop_editor

# Only the editor's own sections changed; the project data reads with the
# changes.
/usr/bin/python3 - "$model" "$copy" <<'PY' || fail "the saved file is not what the dialogs left"
import json, sys
import olefile
before, after = olefile.OleFileIO(sys.argv[1]), olefile.OleFileIO(sys.argv[2])
def streams(ole):
    return {'/'.join(path): ole.openstream(path).read() for path in ole.listdir()}
a, b = streams(before), streams(after)
changed = sorted(n for n in set(a) | set(b) if a.get(n) != b.get(n))
others = [n for n in changed if not n.startswith('DORVEK.')]
assert not others, f'streams changed besides the editor sections: {others}'
assert 'DORVEK.ProjectData' in changed, f'the project data section was not written: {changed}'
section = json.loads(b['DORVEK.ProjectData'].decode('utf-8'))
data = section['pro_data']
views = data.get('view_categories', {})
assert any('Стены' in hidden for hidden in views.values()), f'no view hides the walls: {views}'
assert any(t['name'] == 'Plan A' for t in data['custom_templates']), data['custom_templates']
params = [(p['name'], p['value']) for p in data['global_params']]
assert ('Grid_step', '6000') in params, params
assert data['annot']['workplane_step_mm'] == 2000.0, data['annot']
duplicates = section['project_params'].get('duplicated_types', {})
names = [d['name'] for d in (duplicates.values() if isinstance(duplicates, dict) else [e[-1] for e in duplicates])]
assert len(names) == 1 and names[0].endswith(' 2'), duplicates
defs = section['project_params']['defs']
rows = defs.values() if isinstance(defs, dict) else [d[-1] if isinstance(d, list) else d for d in defs]
captions = {d['caption'] for d in rows}
assert {'ADSK_Позиция', 'Об Огнестойкость', 'Элемент АИ'} <= captions, captions
assert len(captions) >= 23, captions
print('saved file: changed streams', changed)
PY

# The saved project again: the dialogs show what was saved.
start_editor "$copy"
wait_log 'model open' || fail "the saved model did not open"
wait_log '3D picture' || fail "the saved model's 3D picture was not drawn"
settle_now
type_code VV
wait_item "Категории модели"
[[ "$(item_at "Стены" | cut -d' ' -f3)" == 0 ]] || fail "the reopened 3D view shows the walls again"
shot view_dialogs_visibility_reopened
click_item "Отмена"
type_code VT
wait_item "Применить к виду: Чистый чертёж (без аннотаций)"
scroll_until_item "Применить к виду: Чистый чертёж (без аннотаций)" "Применить к виду: Plan A"
click_item "Закрыть"
click_item "Управление"
click_item "Параметры проекта"
wait_item "ADSK_Позиция"
shot view_dialogs_project_parameters_reopened
click_item "Закрыть"
echo "view dialogs window checks passed"
