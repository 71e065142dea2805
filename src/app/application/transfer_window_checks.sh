#!/usr/bin/env bash
# The File menu's transfers into other Revit releases in the editor window on
# a virtual X display, as a user runs them:
# - an empty Revit 2023 project, "Стены в шаблон другой версии Revit…": the
#   open dialog takes the empty Revit 2026 project as the template, the save
#   dialog offers the project's name with "_стены_2026", the file typed into
#   it is written and named on the status line with its wall count, the
#   template's wall type and the year, then read by olefile as a Revit 2026
#   file and opened again in the editor as a Revit 2026 project;
# - a Revit 2023 project with no edits, "Записать изменения в другую версию
#   проекта…": its Revit 2026 copy picked in the open dialog, the notice says
#   there is nothing to carry, and no save dialog follows.
# Screenshots of each step go to the screenshot folder.
# Needs Xvfb, openbox, xdotool, zenity and netpbm; skips (exit 77) without them.
# Usage: transfer_window_checks.sh path/to/dorvek corpus-files-folder [screenshot-folder]
set -euo pipefail
binary="$1"
corpus="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwininfo xwd xwdtopnm pnmtopng zenity python3
for f in 2023_empty_doc_2023.rvt 2026_empty_doc_2026.rvt 2023_02-03_OfficeLayout.rvt \
  2026_02-03_OfficeLayout.rvt; do
  [[ -f "$corpus/$f" ]] || { echo "skip: no corpus file $corpus/$f"; exit 77; }
done
window_check_setup 1600x1000x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
# The window writes the text it draws here (the status line, the notice),
# and each frame's labelled items (src/ui/item_labels.hpp): the menu entries
# are found by their captions there.
export DORVEK_DRAWN_TEXT="$work/drawn.txt" DORVEK_ITEM_LABELS="$work/items.tsv"
out="$work/out"
mkdir -p "$out"

pointer_to_window_centre() {
  local X Y W H
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4} /Width:/ {print "W=" $2} /Height:/ {print "H=" $2}')"
  pointer_to "$((X + W / 2))" "$((Y + H / 2))"
}
# file_entry CAPTION: opens the File menu and clicks its enabled entry
# CAPTION, until the desktop's open dialog shows.
file_entry() {
  local item
  dialog=""
  for _ in 1 2 3; do
    item="$(item_centre "Файл")"
    [[ -n "$item" ]] || fail "no item labelled \"Файл\" in the window"
    # shellcheck disable=SC2086
    click_at $item
    settle_now
    item="$(item_centre "$1")"
    [[ -n "$item" ]] || { shot file_menu_without_entry; fail "the File menu offers no enabled \"$1\""; }
    # shellcheck disable=SC2086
    click_at $item
    wait_for_dialog 100 && return 0
    pgrep -P "$app" -x zenity >/dev/null && { wait_for_dialog 600; return; }
    xdotool key Escape
  done
  return 1
}
# choose_in_open_dialog PATH: the location field of the open dialog takes
# the whole path, in place of the folder a dialog opened before may have
# left in it.
choose_in_open_dialog() {
  dialog_ready || fail "the open dialog never took the keyboard"
  type_dialog_path "$1" ctrl+l
  dialog_gone || fail "the open dialog stayed after a file was chosen"
}

# 1. Walls of an empty Revit 2023 project into the empty Revit 2026 project.
project="$work/Пустой дом.rvt"
cp "$corpus/2023_empty_doc_2023.rvt" "$project"
chmod u+w "$project"
start_editor "$project"
wait_log 'model open' || fail "the empty project did not open"
settle_after_log 'model open'
file_entry "Стены в шаблон другой версии Revit…" || fail "the wall transfer showed no open dialog"
[[ -n "$shots" ]] && { xwd -id "$dialog" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/walls_template_dialog.png"; }
choose_in_open_dialog "$corpus/2026_empty_doc_2026.rvt"
wait_for_dialog 600 || { shot walls_no_save_dialog; fail "no save dialog followed the template"; }
dialog_ready || fail "the wall transfer's save dialog never took the keyboard"
[[ -n "$shots" ]] && { xwd -id "$dialog" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/walls_save_dialog.png"; }
# The name the dialog offers, as zenity was asked for it.
pgrep -a zenity | grep -qF "Пустой дом_стены_2026.rvt" ||
  fail "the save dialog does not offer \"Пустой дом_стены_2026.rvt\": $(pgrep -a zenity)"
walls="$out/walls.rvt"
type_dialog_path "$walls"
dialog_gone || fail "the wall transfer's save dialog stayed open"
wait_file "$walls" || { shot walls_not_written; fail "no file at $walls"; }
drawn "Записано стен: 0. Тип «пустой проект», Revit 2026, $walls." ||
  { shot walls_status; fail "the status line does not name the walls written"; }
shot walls_written
python3 - "$walls" <<'PY' || fail "the wall transfer's file is not a Revit 2026 file to olefile"
import re, sys
import olefile
ole = olefile.OleFileIO(sys.argv[1])
info = ole.openstream("BasicFileInfo").read()
# The release is the first text of the stream: a count of UTF-16 units, then the units.
year = re.search(rb"\x04\x00\x00\x00((?:[0-9]\x00){4})", info).group(1).decode("utf-16-le")
assert year == "2026", year
print("olefile: the wall transfer wrote a Revit %s file" % year)
PY
stop_editor
: >"$work/drawn.txt"
start_editor "$walls"
wait_log 'model open' || fail "the wall transfer's file did not open again"
settle_after_log 'model open'
shot walls_reopened
drawn "Revit 2026" || fail "the wall transfer's file does not open as a Revit 2026 project"
stop_editor

# 2. A Revit 2023 project with no edits into its Revit 2026 copy. The
# desktop's list of recent files goes first: an open dialog that starts on
# it takes a typed path as a search of that list.
: >"$work/drawn.txt"
rm -f "$XDG_DATA_HOME/recently-used.xbel"
office="$work/Офис.rvt"
cp "$corpus/2023_02-03_OfficeLayout.rvt" "$office"
chmod u+w "$office"
start_editor "$office"
wait_log 'model open' || fail "the office project did not open"
settle_after_log 'model open'
file_entry "Записать изменения в другую версию проекта…" ||
  fail "the edits transfer showed no open dialog"
choose_in_open_dialog "$corpus/2026_02-03_OfficeLayout.rvt"
# The notice comes with the file job's result. On a shared machine another
# program's MCP client may be talking to an editor that took the default MCP
# port and keep its frames waiting; a user's pointer moving over the window
# draws the next one, so one is sent before the check gives up.
if ! drawn "В сеансе нет правок для переноса."; then
  pointer_to_window_centre
  drawn "В сеансе нет правок для переноса." ||
    { shot edits_no_notice; fail "the notice does not say there is nothing to carry"; }
fi
drawn "Операция с файлом прервана" || fail "the notice has no title"
shot edits_nothing_to_carry
wait_for_dialog 20 && fail "a save dialog followed a refused transfer"
alive || fail "the editor ended after the refused transfer"
stop_editor
echo "ok: the walls of an empty project written into Revit 2026, and a transfer without edits refused"
