#!/usr/bin/env bash
# The view menus as a user uses them, in the real window: each menu opened
# with a click and each entry found by the text it reads and clicked where
# it is drawn (the frame's item record gives the places). In the 3D view the
# control bar's style menu shows the view's style as its one selected entry
# (compared with a reference picture) and switches the style; its
# hide/isolate menu asks for a selection first, then hides the selected
# element and shows it again. An element's right-click menu offers the
# selection, hiding, isolation and visual style submenus only with a
# selection, and each entry does what it reads: the instances selected in
# the view and in the project, the element and its category hidden and
# isolated (shown again by the bar), the style switched by its code entry. On
# the plan the snap override submenu shows only while a tool runs, and its
# entries set the next click's snap. Screenshots of every menu go to the
# screenshot folder.
# Needs Xvfb, openbox, xdotool, xwd and netpbm; skips (exit 77) without them.
# Usage: view_menus_window_checks.sh path/to/dorvek model.rvt reference-dir [screenshot-folder]
set -euo pipefail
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
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/plan_window_input.sh"

# The last frame's record line of the item labelled exactly LABEL (any
# state); empty when the frame drew none.
item_line() {
  awk -F'\t' -v want="$1" '$7 == want { print; exit }' "$DORVEK_ITEM_LABELS" 2>/dev/null || true
}
# Fails unless the last frame drew LABEL, enabled. A loaded machine may
# still be drawing the frames a menu's opening asked for (a submenu opens
# after a hover delay): the entry is looked for again for up to 10 s.
expect_entry() {
  local line tries
  for ((tries = 0; tries < 100; tries++)); do
    line="$(item_line "$1")"
    [[ -n "$line" ]] && break
    sleep 0.1
  done
  [[ -n "$line" ]] || { shot "missing_${2// /_}"; fail "the $2 shows no entry \"$1\""; }
  [[ "$(cut -f5 <<<"$line")" == 1 ]] || fail "the entry \"$1\" of the $2 is greyed"
}
# Fails when the last frame drew LABEL.
expect_no_entry() {
  [[ -z "$(item_line "$1")" ]] || { shot "unexpected_${2// /_}"; fail "the $2 shows \"$1\""; }
}
# A click on the entry labelled LABEL where the last frame drew it.
choose() {
  local at
  expect_entry "$1" "$2"
  at="$(item_centre "$1")"
  # shellcheck disable=SC2086
  click_at $at
}
# A right click at window point X Y, its press and release in frames of
# their own.
right_click_at() {
  window_origin
  pointer_to "$((X + $1))" "$((Y + $2))"
  right_click_here
}
# How many status lines the editor showed so far that match REGEX whole.
status_count() { sed -nE 's/^.*status line: //p' "$work/out.log" | grep -cxE -- "$1" || true; }
# Runs the rest of the arguments, then waits until the status line shows a
# text matching REGEX once more than before.
expect_status() {
  local regex="$1" before
  shift
  before="$(status_count "$regex")"
  "$@"
  for _ in $(seq 200); do
    (($(status_count "$regex") > before)) && return 0
    sleep 0.1
  done
  fail "the status line never read \"$regex\" (last: $(grep 'status line:' "$work/out.log" | tail -n 1))"
}
# The number of the last status line that matched REGEX with one group of
# digits.
status_number() { sed -nE 's/^.*status line: //p' "$work/out.log" | grep -xE -- "$1" | tail -n 1 | grep -oE '[0-9]+' | tail -n 1; }
# The number the control bar shows as temporarily hidden (0 without it).
hidden_count() {
  local n
  n="$(grep -oE 'Временное скрытие: [0-9]+' "$work/drawn.txt" 2>/dev/null | head -n 1 | grep -oE '[0-9]+$' || true)"
  echo "${n:-0}"
}
# The selection count the status bar shows (":N").
selected_count() {
  awk -F'\t' '$7 ~ /^:[0-9]+$/ { print substr($7, 2); exit }' "$DORVEK_ITEM_LABELS"
}
# The control bar's style button, whose label names the view's style.
style_button() {
  cut -f7 "$DORVEK_ITEM_LABELS" | sed -n 's/^◩ //p' | head -n 1
}

start_editor "$model"
wait_log 'model open:' || fail "the model never opened"
wait_log '3D picture' || fail "the 3D view never drew a picture"
park_pointer
settle_after_log '3D picture'
eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
view=(310 200 $((WIDTH - 10)) $((HEIGHT - 60)))

# 1. The control bar's style menu: the view's style is its one selected
# entry; a click on another switches the view, and the button names it.
[[ "$(style_button)" == "Тонирование с кромками" ]] ||
  fail "the style button reads \"$(style_button)\", not the view's style"
choose "◩ Тонирование с кромками" "control bar"
park_pointer
shot bar_style_menu
styles=("Каркас" "Скрытые линии" "Тонирование" "Тонирование с кромками")
selected=()
for s in "${styles[@]}"; do
  expect_entry "$s" "style menu"
  [[ "$(item_line "$s" | cut -f6)" == 1 ]] && selected+=("$s")
done
[[ "${selected[*]:-}" == "Тонирование с кромками" ]] ||
  fail "the style menu selects \"${selected[*]:-}\", not only the view's style"
# The open menu against its reference picture: the entries' rows and 8
# points around them.
read -r mx my mw mh <<<"$(awk -F'\t' -v a="Каркас" -v b="Тонирование с кромками" '
  $7 == a { x = $1; y = $2 } $7 == b { r = $1 + $3; e = $2 + $4 }
  END { printf "%d %d %d %d\n", x - 8, y - 8, r - x + 16, e - y + 16 }' "$DORVEK_ITEM_LABELS")"
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pamcut "$mx" "$my" "$mw" "$mh" >"$work/menu.ppm"
[[ -n "$shots" ]] && artefact_png <"$work/menu.ppm" >"$shots/view_style_menu.png"
if [[ "${DORVEK_UPDATE_REFERENCES:-}" == 1 ]]; then
  pnmtopng <"$work/menu.ppm" >"$references/view_style_menu.png"
fi
pngtopnm "$references/view_style_menu.png" >"$work/menu_reference.ppm" 2>/dev/null ||
  fail "no reference picture $references/view_style_menu.png"
menu_off="$(python3 "$window_checks_lib/share_off.py" "$work/menu.ppm" "$work/menu_reference.ppm")"
echo "open style menu: $menu_off of its pixels off the reference"
python3 -c "import sys; sys.exit(0 if float('$menu_off') < 0.01 else 1)" ||
  fail "the open style menu does not look as its reference ($menu_off of the pixels off)"
# Escape closes the open menu, and changes nothing else; the menu opens again.
type_code Escape
[[ -z "$(item_line "Скрытые линии")" ]] || fail "Escape left the style menu open"
[[ "$(style_button)" == "Тонирование с кромками" ]] ||
  fail "after Escape in the style menu the button reads \"$(style_button)\""
choose "◩ Тонирование с кромками" "control bar"
park_pointer
expect_entry "Скрытые линии" "style menu opened again"
view_crop() { xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pamcut "${view[0]}" "${view[1]}" 600 400; }
view_crop >"$work/before_style.ppm"
choose "Тонирование" "style menu"
park_pointer
view_crop >"$work/after_style.ppm"
shot bar_style_chosen
cmp -s "$work/before_style.ppm" "$work/after_style.ppm" && fail "the style menu did not change the view"
[[ "$(style_button)" == "Тонирование" ]] || fail "after the style menu the button reads \"$(style_button)\""
[[ -z "$(item_line "Скрытые линии")" ]] || fail "the style menu stayed open after a choice"

# 2. The bar's hide/isolate menu with nothing selected: five entries, and
# hiding asks for a selection first.
hidden_before="$(hidden_count)"
bar_entries=("Скрыть элемент (HH)" "Изолировать элемент (HI)" "Скрыть категорию (VH)"
  "Изолировать категорию (IC)" "Восстановить временно скрытые (HR)")
choose "Скрыть/изолировать" "control bar"
park_pointer
shot bar_hide_menu
for e in "${bar_entries[@]}"; do expect_entry "$e" "hide/isolate menu"; done
expect_status "Сначала выберите элементы." choose "Скрыть элемент (HH)" "hide/isolate menu"
park_pointer
(($(hidden_count) == hidden_before)) || fail "hiding with nothing selected hid $(hidden_count) elements"

# 3. A right click on empty space offers none of the selection's submenus,
# and no snap override without a tool.
right_click_at "$((view[0] + 12))" "$((view[3] - 12))"
shot context_nothing_selected
expect_entry "Выбрать все видимые" "context menu"
for e in "Выбрать все экземпляры  »" "Скрыть на виде  »" "Изолировать на виде  »" "Переопределение привязок  »"; do
  expect_no_entry "$e" "context menu without a selection"
done
expect_entry "Визуальный стиль  »" "context menu of the 3D view"
type_code Escape

# 4. A right click on an element selects it and offers its submenus. The
# element is taken in the view's upper part, where the menu opens at the
# click itself.
read -r face_x face_y <<<"$(face_point "${view[0]}" "${view[1]}" "${view[2]}" "$((view[1] + 260))")" || true
[[ -n "${face_y:-}" ]] || fail "no model face to click in the 3D view"
element_menu() {
  right_click_at "$face_x" "$face_y"
  (($(selected_count) >= 1)) || fail "a right click on a face selected nothing"
  [[ "${1:-}" != alone ]] || [[ "$(selected_count)" == 1 ]] ||
    fail "a right click on a face selected $(selected_count) elements, not the one under it"
  for e in "Выбрать все экземпляры  »" "Скрыть на виде  »" "Изолировать на виде  »" "Визуальный стиль  »"; do
    expect_entry "$e" "element's context menu"
  done
}
# Opens the submenu SUBMENU of the element's menu with a click and takes a
# screenshot NAME of it open.
open_submenu() {
  choose "$1" "element's context menu"
  settle_now
  shot "submenu_$2"
}
# After a choice the whole menu is gone.
menu_closed() {
  park_pointer
  expect_no_entry "Создать аналог" "view after a choice (the context menu stayed open)"
}
# Waits until the control bar counts a number of hidden elements other than
# BEFORE; prints it.
hidden_changed() {
  local n
  for _ in $(seq 100); do
    n="$(hidden_count)"
    ((n != $1)) && { echo "$n"; return 0; }
    sleep 0.1
  done
  echo "$1"
}
# The bar's "Восстановить временно скрытые (HR)" shows everything again.
reveal_from_bar() {
  choose "Скрыть/изолировать" "control bar"
  choose "Восстановить временно скрытые (HR)" "hide/isolate menu"
  park_pointer
  for _ in $(seq 100); do (($(hidden_count) == hidden_before)) && break; sleep 0.1; done
  (($(hidden_count) == hidden_before)) ||
    fail "after $1 the bar's reveal left $(hidden_count) elements hidden (before: $hidden_before)"
}

element_menu
shot context_element
one="$(selected_count)"
echo "a right click on a face selected $one element(s); $hidden_before hidden before"

# 4a. The selection submenu: both entries, each selecting the element's type.
open_submenu "Выбрать все экземпляры  »" select
expect_entry "Видимые на виде" "selection submenu"
expect_status 'Выбрано всех экземпляров во всём проекте \(SA\): [0-9]+\.' \
  choose "Во всём проекте  [SA]" "selection submenu"
menu_closed
in_project="$(status_number 'Выбрано всех экземпляров во всём проекте \(SA\): [0-9]+\.')"
((in_project >= one)) || fail "all instances in the project are $in_project, fewer than the $one selected"
[[ "$(selected_count)" == "$in_project" ]] || fail "the status bar counts $(selected_count), not the $in_project instances"
element_menu
open_submenu "Выбрать все экземпляры  »" select_open
expect_status 'Выбрано всех экземпляров на виде: [0-9]+\.' choose "Видимые на виде" "selection submenu"
menu_closed
in_view="$(status_number 'Выбрано всех экземпляров на виде: [0-9]+\.')"
((in_view >= 1 && in_view <= in_project)) ||
  fail "the instances visible in the view are $in_view, beside $in_project in the project"
echo "instances of the element's type: $in_project in the project, $in_view in the view"

# 4b. Hiding and isolation, with one element selected: each entry (submenu,
# entry, screenshot name, what goes: the selection alone or more) hides
# elements, which the control bar counts; the bar's reveal shows them again.
cases=(
  "Скрыть на виде  »|Элементы  [HH / EH]|hide_elements|selection"
  "Скрыть на виде  »|Категория  [HC / VH]|hide_category|category"
  "Изолировать на виде  »|Элементы  [HI]|isolate_elements|others"
  "Изолировать на виде  »|Категория  [IC]|isolate_category|other categories"
)
declare -A hid
for c in "${cases[@]}"; do
  IFS='|' read -r submenu entry name expect <<<"$c"
  # One element alone selected: a left click on it, then the right click.
  mark_window
  click_at "$face_x" "$face_y"
  wait_window_change
  element_menu alone
  selected_now="$(selected_count)"
  open_submenu "$submenu" "$name"
  expect_entry "$entry" "submenu \"$submenu\""
  view_crop >"$work/before_hide.ppm"
  choose "$entry" "submenu \"$submenu\""
  menu_closed
  now="$(hidden_changed "$hidden_before")"
  shot "hidden_$name"
  echo "$submenu $entry: $now hidden (before $hidden_before, $selected_now selected)"
  ((now > hidden_before)) || fail "\"$entry\" of \"$submenu\" hid nothing"
  [[ "$expect" != selection ]] || ((now == hidden_before + selected_now)) ||
    fail "\"$entry\" of \"$submenu\" hid $((now - hidden_before)) elements, not the $selected_now selected"
  hid[$name]=$((now - hidden_before))
  view_crop >"$work/after_hide.ppm"
  cmp -s "$work/before_hide.ppm" "$work/after_hide.ppm" && fail "\"$entry\" of \"$submenu\" left the view as it was"
  # The view's menu now offers to show them again.
  right_click_at "$((view[0] + 12))" "$((view[3] - 12))"
  expect_entry "Показать скрытые элементы" "context menu with hidden elements"
  type_code Escape
  reveal_from_bar "\"$entry\""
done
# The element's category holds more than the element, and isolating the
# element hides its category's other elements too.
((hid[hide_category] > hid[hide_elements])) ||
  fail "hiding the category hid ${hid[hide_category]} elements, no more than the element's ${hid[hide_elements]}"
((hid[isolate_elements] > hid[isolate_category])) ||
  fail "isolating the element hid ${hid[isolate_elements]}, no more than isolating its category (${hid[isolate_category]})"
# The bar's own entries with a selection: isolate the element, then reveal.
element_menu
type_code Escape
choose "Скрыть/изолировать" "control bar"
choose "Изолировать элемент (HI)" "hide/isolate menu"
park_pointer
(($(hidden_changed "$hidden_before") > hidden_before)) || fail "the bar's isolate entry hid nothing"
shot bar_isolated
reveal_from_bar "the bar's isolate entry"

# 4c. The visual style by its code entries: the status line names the
# style and the bar's button reads it.
for c in "Каркас  [WF]|Каркас" "Тонирование с кромками  [RY]|Тонирование с кромками"; do
  IFS='|' read -r entry style <<<"$c"
  element_menu
  open_submenu "Визуальный стиль  »" "style_${style// /_}"
  for e in "Каркас  [WF]" "Скрытые линии  [HL]" "Тонирование  [SD]" "Тонирование с кромками  [RY]"; do
    expect_entry "$e" "style submenu"
  done
  expect_status "Визуальный стиль: $style" choose "$entry" "style submenu"
  menu_closed
  [[ "$(style_button)" == "$style" ]] || fail "after \"$entry\" the style button reads \"$(style_button)\""
done

# 5. The plan: no snap override without a tool; with the wall tool each
# override entry is there and sets the next click's snap.
mark_window
click_at 343 177
wait_window_change
park_pointer
shot plan_open
right_click_at "$((view[0] + 12))" "$((view[3] - 12))"
expect_no_entry "Переопределение привязок  »" "plan's context menu without a tool"
expect_no_entry "Визуальный стиль  »" "plan's context menu"
type_code Escape
type_code w a
wait_log 'plan tools view:' || fail "the plan never ran the wall tool"
snaps=("Конечная точка (SE)  [SE]" "Середина (SM)  [SM]" "Пересечение (SI)  [SI]"
  "Перпендикуляр (SP)  [SP]" "Ближайшая (SN)  [SN]" "Привязки отключены (SO)  [SO]")
for snap in "${snaps[@]}"; do
  right_click_at "$((view[0] + 12))" "$((view[3] - 12))"
  choose "Переопределение привязок  »" "plan's context menu with a tool"
  settle_now
  [[ "$snap" == "${snaps[0]}" ]] && shot submenu_snap
  for e in "${snaps[@]}"; do expect_entry "$e" "snap override submenu"; done
  mode="${snap%  \[*}"
  mode="${mode//(/\\(}"
  expect_status ".*Привязка на следующий щелчок: ${mode//)/\\)}\." choose "$snap" "snap override submenu"
  menu_closed
done
type_code Escape
alive || fail "the editor ended in the view menus"
stop_editor
echo "view menus: every entry found by its text and answered as it reads"
