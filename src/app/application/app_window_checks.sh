#!/usr/bin/env bash
# The editor window as a user meets it, on a virtual X display with a window
# manager: started with a small project, the load runs to its end, the 3D
# view shows the model and the project browser its levels (each compared with a
# reference picture); the typed codes change the view; without a model the
# start screen lists the recent files and a click on one opens it; a damaged
# or missing file shows the error notice and the window keeps answering;
# Ctrl+O shows the desktop's open dialog and opens the file chosen in it;
# Ctrl+N makes a new project from the built-in template; a
# wall clicked in the 3D view shows its parameters in the "Свойства" palette,
# takes a typed height and gives it back on Ctrl+Z; a point cloud inserted
# from the ribbon shows in the 3D view, and so does another Revit project's
# geometry inserted from it, taken out again by Ctrl+Z; a component placed with a click on
# the plan shows there and goes and comes back with Ctrl+Z and Ctrl+Y, its
# options standing in the tool options bar; a Revit add-in's ribbon button
# ends with the add-in host's refusal in the status line, and the add-in
# manager lists it, runs it and writes the registry hook scripts; with a
# stand-in add-in host the manager probes an add-in's ribbon buttons and
# shows what the host answered to its runs; the plan's
# cursor coordinates, once turned on, show again in the next session; a saved
# 3D view opened from the browser looks along its stored direction; the
# browser lists a project's own sheet and opens it; a click on a curtain
# wall's panel selects the curtain wall, shown in the palette as a wall; every
# panel of every ribbon tab lies within the 1500-point window, whole or folded
# into a button that opens it; every enabled command of the ribbon, clicked by
# its label, answers (a greyed one is listed with its reason); several
# projects in three languages draw no
# text of another; a door request of the native element window over a
# Revit 2019 project is refused for its release and changes no file; a plan
# of layered walls shows the lines between their layers.
# Screenshots of every step go to the screenshot folder.
# Needs Xvfb, openbox, xdotool, xprop, xwd and netpbm; skips (exit 77) without
# (and the open dialog step without zenity).
# Usage: app_window_checks.sh path/to/dorvek model.rvt reference-dir [screenshot-folder]
#          [all|view|start|notices|dialog|cloud|rvt_insert|idle|palette|place|server|addins|coordinates|saved|languages|sheets|
#           curtain|ribbon|ribbon_commands|language_sweep|native_elements] [ribbon-table-program]
set -euo pipefail
binary="$1"
model="$2"
references="$3"
shots="${4:-}"
part="${5:-all}"
# The ribbon commands check: the program that prints the ribbon's table.
table="${6:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/plan_window_input.sh"
window_check_require Xvfb openbox xdotool xprop xwininfo xwd xwdtopnm pnmtopng pngtopnm pamcut pgrep python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
# At debug level the editor says when it is at rest after an input (settle).
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
# Counts the pixels of a region of the window that are not the 3D picture's
# white background, and fails when the region holds no picture at all (too
# little white: the view area's grey shows instead).
drawn_pixels() {
  local x0="$1" y0="$2" x1="$3" y1="$4"
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
  python3 - "$work/frame.ppm" "$x0" "$y0" "$x1" "$y1" <<'PY'
import sys
import numpy as np
data = open(sys.argv[1], 'rb').read()
# P6 header: magic, width, height, maxval, then the pixels.
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pixels = np.frombuffer(parts[4], np.uint8, w * h * 3).reshape(h, w, 3)
x0, y0, x1, y1 = (int(v) for v in sys.argv[2:6])
region = pixels[max(y0, 0):max(min(y1, h), 0), max(x0, 0):max(min(x1, w), 0)].astype(np.int32)
off = np.abs(region - 255).sum(axis=2) > 24
count = int(off.sum())
white = off.size - count
area = max((min(y1, h) - max(y0, 0)) * (min(x1, w) - max(x0, 0)), 1)
print(count if white * 10 > area else -1)
PY
}
# Mean difference per channel (0-255) of a region of the window and a
# reference picture of the same size; 255 when the sizes differ. With a
# seventh argument `share`: the share (0-1) of the region's pixels off by
# more than 24 levels in a channel, 1 when the sizes differ; unlike a mean,
# it stays large for a picture that is flipped, shifted or scaled while most
# of it is plain background.
picture_difference() {
  local x="$1" y="$2" w="$3" h="$4" reference="$5" name="$6" measure="${7:-mean}"
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pamcut "$x" "$y" "$w" "$h" >"$work/crop.ppm"
  [[ -n "$shots" ]] && artefact_png <"$work/crop.ppm" >"$shots/$name.png"
  if ! pngtopnm "$reference" >"$work/reference.ppm" 2>/dev/null; then
    [[ "$measure" == share ]] && echo 1 || echo 255
    return 0
  fi
  if [[ "$measure" == share ]]; then
    python3 "$window_checks_lib/share_off.py" "$work/crop.ppm" "$work/reference.ppm"
    return 0
  fi
  python3 - "$work/crop.ppm" "$work/reference.ppm" <<'PY'
import sys
import numpy as np
def read(path):
    # pnmtopng stores an all-grey picture as greyscale, which pngtopnm gives
    # back as one byte a pixel: spread it to three, as the window's crop has.
    parts = open(path, 'rb').read().split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    pixels = np.frombuffer(parts[4], np.uint8)
    if parts[0] == b'P5':
        pixels = np.repeat(pixels, 3)
    return w, h, pixels.astype(np.int32)
a, b = read(sys.argv[1]), read(sys.argv[2])
if a[:2] != b[:2]:
    print(255)
else:
    n = a[0] * a[1] * 3
    m = min(n, len(a[2]), len(b[2]))
    print(round(int(np.abs(a[2][:m] - b[2][:m]).sum()) / n, 2))
PY
}
# Clicks the centre of the first enabled item of the last frame labelled
# exactly $1 (the frame's items as DORVEK_ITEM_LABELS records them), as a
# user finds a row or a button by what it reads; fails when none shows.
click_label() {
  local at
  at="$(awk -F'\t' -v want="$1" '$7 == want && $5 == 1 { printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2; exit }' \
    "$DORVEK_ITEM_LABELS")"
  [[ -n "$at" ]] || { shot "no_label_$(date +%s%N)"; fail "no item labelled \"$1\" in the window"; }
  # shellcheck disable=SC2086
  click_at $at
}
geometry() {
  xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}'
}
# Saves a region of the window as a PNG (and as a screenshot under `name`).
save_region() {
  local x="$1" y="$2" w="$3" h="$4" out="$5" name="$6"
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pamcut "$x" "$y" "$w" "$h" | pnmtopng >"$out"
  [[ -n "$shots" ]] && cp "$out" "$shots/$name.png"
  return 0
}
# Mean difference per channel (0-255) of two PNG files; 255 when the sizes differ.
png_difference() {
  pngtopnm "$1" >"$work/a.ppm" 2>/dev/null || { echo 255; return 0; }
  pngtopnm "$2" >"$work/b.ppm" 2>/dev/null || { echo 255; return 0; }
  python3 - "$work/a.ppm" "$work/b.ppm" <<'PY'
import sys
import numpy as np
def read(path):
    # pnmtopng stores an all-grey picture as greyscale, which pngtopnm gives
    # back as one byte a pixel: spread it to three, as the window's crop has.
    parts = open(path, 'rb').read().split(maxsplit=4)
    pixels = np.frombuffer(parts[4], np.uint8)
    if parts[0] == b'P5':
        pixels = np.repeat(pixels, 3)
    return int(parts[1]), int(parts[2]), pixels.astype(np.int32)
a, b = read(sys.argv[1]), read(sys.argv[2])
if a[:2] != b[:2]:
    print(255)
else:
    n = a[0] * a[1] * 3
    m = min(n, len(a[2]), len(b[2]))
    print(round(int(np.abs(a[2][:m] - b[2][:m]).sum()) / n, 2))
PY
}
# Pixels of a region in the selection's blue (the faces and edges of a
# selected element), as opposed to the greys of the model and its shading.
selection_pixels() {
  local x0="$1" y0="$2" x1="$3" y1="$4"
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
  python3 - "$work/frame.ppm" "$x0" "$y0" "$x1" "$y1" <<'PY'
import sys
import numpy as np
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pixels = np.frombuffer(parts[4], np.uint8, w * h * 3).reshape(h, w, 3)
x0, y0, x1, y1 = (int(v) for v in sys.argv[2:6])
region = pixels[max(y0, 0):max(min(y1, h), 0), max(x0, 0):max(min(x1, w), 0)].astype(np.int32)
r, b = region[..., 0], region[..., 2]
print(int(((b > 90) & (b > r + 45)).sum()))
PY
}
# A drag in the window from (x, y) by (dx, dy) points in ten steps with a
# mouse button, optionally holding a key.
drag_in_window() {
  local x="$1" y="$2" dx="$3" dy="$4" button="$5" key="${6:-}"
  window_origin
  pointer_to "$((X + x))" "$((Y + y))"
  mark_window
  [[ -n "$key" ]] && xdotool keydown "$key"
  xdotool mousedown "$button"
  for _ in $(seq 10); do xdotool mousemove_relative -- "$((dx / 10))" "$((dy / 10))"; sleep 0.05; done
  settle_mark
  xdotool mouseup "$button"
  [[ -n "$key" ]] && xdotool keyup "$key"
  wait_window_change
}
title() { xprop -id "$wid" WM_NAME 2>/dev/null || true; }
# Waits (up to 30 s) for a notice: it dims the whole window behind it, so a
# point of the start screen's white page far from the notice turns grey.
notice_shown() {
  local x=$((WIDTH * 4 / 5)) y=$((HEIGHT * 4 / 5))
  for _ in $(seq 150); do
    xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | pamcut "$x" "$y" 1 1 >"$work/point.ppm"
    python3 - "$work/point.ppm" <<'PY2' && return 0
import sys
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
sys.exit(0 if len(parts) == 5 and len(parts[4]) >= 3 and parts[4][0] < 230 else 1)
PY2
    alive || return 1
    sleep 0.2
  done
  return 1
}
# Every key sequence typed here changes the picture. A loaded machine may take
# seconds for the next frame, so this waits (up to 20 s) for the window to
# change, then lets it settle, instead of trusting a fixed pause.
type_keys() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  xwd -id "$wid" -silent >"$work/keys_before.xwd" 2>/dev/null || true
  hold_keys "$@"
  for _ in $(seq 100); do
    xwd -id "$wid" -silent >"$work/keys_after.xwd" 2>/dev/null || true
    cmp -s "$work/keys_before.xwd" "$work/keys_after.xwd" || break
    alive || break
    sleep 0.2
  done
  settle
}
# Each key held as a hand holds it, its press and release in frames of their
# own: a press and release within one frame are never seen by the toolkit as
# a key that was down (Enter on a notice). The frame before the last release
# is in settle_from.
hold_keys() {
  local k
  for ((k = 1; k <= $#; k++)); do
    settle_mark
    xdotool keydown --window "$wid" "${!k}"
    drawn_after_input
    settle_mark
    xdotool keyup --window "$wid" "${!k}"
    # Not rest between the keys of a typed code: it waits for its next letter.
    ((k == $#)) || drawn_after_input
  done
}

# A click into a text field, its text replaced by the one given, and Enter.
type_into_field() {
  local x="$1" y="$2" text="$3"
  click_at "$x" "$y"
  press_keys ctrl a
  settle_mark
  xdotool type --delay 120 "$text"
  settle
  press_keys Return
  park_pointer
}

# The same for keys that change the 3D view: what it waits for is a change of
# the view itself (the status bar shows a half-typed code at once, long
# before a loaded machine has drawn the view again).
view_crop() {
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null |
    pamcut "${view[0]}" "${view[1]}" "$((view[2] - view[0]))" "$((view[3] - view[1]))" >"$1"
}
type_view_keys() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  view_crop "$work/view_before.ppm"
  hold_keys "$@"
  for _ in $(seq 100); do
    view_crop "$work/view_after.ppm"
    cmp -s "$work/view_before.ppm" "$work/view_after.ppm" || break
    alive || break
    sleep 0.2
  done
  settle
}

# The window's size into WIDTH and HEIGHT, and the 3D view's rectangle into
# view: right of the 300-point browser, under the bar, the ribbon (130
# points) and the tabs, above the control and status bars.
view_area() {
  eval "$(geometry)"
  ribbon=130
  view=(310 $((70 + ribbon)) $((WIDTH - 10)) $((HEIGHT - 60)))
}

check_model_view() {
# 1. Started with a project: the load ends, the 3D view shows the model and
# the browser its levels and views.
start_editor "$model"
wait_log 'model open:' || fail "the model never opened"
wait_log '3D picture' || fail "the 3D view never drew a picture"
# The pointer rests on the project browser's empty part: over the model it
# would highlight an element and, after a pause, show its tooltip, which the
# pixel counts below would take for a change of the view.
window_origin
pointer_to "$((X + 150))" "$((Y + 400))"
settle_after_log '3D picture'
shot model_open
grep -q '0x2, 0x0, 0x0' <<<"$(xprop -id "$wid" _MOTIF_WM_HINTS 2>/dev/null || true)" ||
  fail "the window keeps the system title bar beside its own"
name="$(basename "${model%.*}")"
grep -q -- "$name" <<<"$(title)" || fail "the window title does not name the model: $(title)"
view_area
drawn="$(drawn_pixels "${view[@]}")"
echo "3D view: $drawn pixels drawn"
((drawn > 2000)) || fail "the 3D view shows no model ($drawn pixels beside its background)"
# The renderer's picture as the window's own context paints it, with the
# navigation overlay, pixel for pixel against the reference of this project.
view3d="$(picture_difference "${view[0]}" "${view[1]}" "$((view[2] - view[0]))" "$((view[3] - view[1]))" "$references/view3d_model_open.png" view3d_model_open share)"
echo "3D view: share of pixels off the reference $view3d"
python3 -c "import sys; sys.exit(0 if float('$view3d') < 0.01 else 1)" ||
  fail "the 3D view does not show the model as its reference does (share off $view3d)"
browser="$(picture_difference 0 $((32 + ribbon)) 300 240 "$references/browser_levels.png" browser_levels)"
echo "project browser: mean difference $browser from the reference"
python3 -c "import sys; sys.exit(0 if float('$browser') < 6 else 1)" ||
  fail "the project browser does not list the project's levels and views (difference $browser)"

# 2. ZO doubles the orbit distance: the model covers fewer pixels; ZP
# brings the view back; WF draws edges only; ZA fits the model again.
type_view_keys z o
shot zoom_out
smaller="$(drawn_pixels "${view[@]}")"
echo "after ZO: $smaller pixels"
((smaller > 0 && smaller < drawn)) || fail "ZO did not zoom out ($smaller vs $drawn pixels)"
type_view_keys z p
shot zoom_previous
back="$(drawn_pixels "${view[@]}")"
echo "after ZP: $back pixels"
((back == drawn)) || fail "ZP did not return to the earlier view ($back vs $drawn)"
type_view_keys w f
shot wireframe
edges="$(drawn_pixels "${view[@]}")"
echo "after WF: $edges pixels"
((edges > 0 && edges < back)) || fail "WF did not switch to edges only ($edges vs $back)"
type_view_keys z o
far="$(drawn_pixels "${view[@]}")"
type_view_keys z a
shot zoom_all
fitted="$(drawn_pixels "${view[@]}")"
echo "after ZO: $far pixels, then ZA: $fitted pixels"
((far < edges && fitted > far)) || fail "ZA did not fit the model to the view ($fitted vs $far)"
alive || fail "the editor ended after the typed codes"

# 3. The mouse in the 3D view, as Revit users move it: Shift with the middle
# button orbits, the middle button pans, the wheel zooms; a click on a face
# selects its element (drawn in the selection's blue, counted in the status
# bar), a click on empty space clears the selection; the top face of the
# navigation cube turns the view to look from above.
type_keys s d
view_w=$((view[2] - view[0])) view_h=$((view[3] - view[1]))
centre_x=$(((view[0] + view[2]) / 2)) centre_y=$(((view[1] + view[3]) / 2))
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/still.png" mouse_still
drag_in_window "$centre_x" "$centre_y" 100 0 2 shift
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/orbited.png" mouse_orbited
orbit="$(png_difference "$work/still.png" "$work/orbited.png")"
echo "Shift + middle drag: picture changed by $orbit"
python3 -c "import sys; sys.exit(0 if float('$orbit') > 2 else 1)" ||
  fail "a Shift + middle-button drag did not orbit the view (difference $orbit)"
drag_in_window "$centre_x" "$centre_y" 150 80 2
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/panned.png" mouse_panned
pan="$(png_difference "$work/orbited.png" "$work/panned.png")"
echo "middle drag: picture changed by $pan"
python3 -c "import sys; sys.exit(0 if float('$pan') > 2 else 1)" ||
  fail "a middle-button drag did not pan the view (difference $pan)"
type_keys z a
before_wheel="$(drawn_pixels "${view[@]}")"
window_origin
pointer_to "$((X + centre_x))" "$((Y + centre_y))"
mark_window
for _ in 1 2 3; do xdotool click 4; sleep 0.1; done
wait_window_change
shot mouse_wheel
after_wheel="$(drawn_pixels "${view[@]}")"
echo "wheel up: $before_wheel -> $after_wheel pixels"
((after_wheel > before_wheel)) || fail "the wheel did not zoom in ($after_wheel vs $before_wheel)"
type_keys z a

# The selection: the pointer leaves the view first, so that only the
# selection (not the hover highlight) is blue.
status_box=($((WIDTH - 160)) $((HEIGHT - 24)) 158 22)
window_origin
pointer_to "$((X + 150))" "$((Y + 400))"
save_region "${status_box[@]}" "$work/status_none.png" status_nothing_selected
blue_before="$(selection_pixels "${view[@]}")"
read -r face_x face_y <<<"$(face_point "${view[@]}")" || true
[[ -n "${face_y:-}" ]] || fail "no model face to click in the 3D view"
mark_window
click_at "$face_x" "$face_y"
wait_window_change
window_origin
pointer_to "$((X + 150))" "$((Y + 400))"
shot mouse_selected
blue_after="$(selection_pixels "${view[@]}")"
save_region "${status_box[@]}" "$work/status_one.png" status_one_selected
echo "click on a face at $face_x,$face_y: selection pixels $blue_before -> $blue_after"
((blue_after > blue_before + 500)) || fail "a click on a face did not select it ($blue_after vs $blue_before)"
status_one="$(png_difference "$work/status_one.png" "$references/status_one_selected.png")"
echo "status bar after the click: mean difference $status_one from the reference"
python3 -c "import sys; sys.exit(0 if float('$status_one') < 6 else 1)" ||
  fail "the status bar does not count the one selected element (difference $status_one)"
# Empty space: a corner of the view holds no model after the fit.
mark_window
click_at "$((view[0] + 12))" "$((view[3] - 12))"
wait_window_change
window_origin
pointer_to "$((X + 150))" "$((Y + 400))"
blue_cleared="$(selection_pixels "${view[@]}")"
save_region "${status_box[@]}" "$work/status_cleared.png" status_cleared
cleared="$(png_difference "$work/status_none.png" "$work/status_cleared.png")"
echo "click on empty space: selection pixels $blue_cleared, status bar difference $cleared"
((blue_cleared < blue_before + 100)) || fail "a click on empty space kept the selection"
python3 -c "import sys; sys.exit(0 if float('$cleared') < 1 else 1)" ||
  fail "the status bar still counts a selection after a click on empty space ($cleared)"
# The cube's top face sits right of centre near the view's top-right corner.
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/before_cube.png" before_cube
mark_window
click_at "$((WIDTH - 72))" $((105 + ribbon))
wait_window_change
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/from_above.png" cube_top
cube="$(png_difference "$work/before_cube.png" "$work/from_above.png")"
echo "navigation cube top face: picture changed by $cube"
python3 -c "import sys; sys.exit(0 if float('$cube') > 2 else 1)" ||
  fail "a click on the navigation cube's top face did not turn the view ($cube)"
# A right click on empty space in the 3D view opens the context menu (which
# keeps its room above the bottom edge); Escape closes it and runs nothing.
window_origin
pointer_to "$((X + view[0] + 12))" "$((Y + view[3] - 12))"
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/before_menu.png" before_menu
right_click_here
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/menu.png" context_menu
menu="$(png_difference "$work/before_menu.png" "$work/menu.png")"
echo "right click in the 3D view: picture changed by $menu"
python3 -c "import sys; sys.exit(0 if float('$menu') > 0.3 else 1)" ||
  fail "a right click in the 3D view opened no context menu ($menu)"
type_keys Escape
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/menu_closed.png" context_menu_closed
closed="$(png_difference "$work/before_menu.png" "$work/menu_closed.png")"
echo "Escape on the context menu: difference $closed from before"
python3 -c "import sys; sys.exit(0 if float('$closed') < 0.1 else 1)" ||
  fail "Escape did not close the context menu ($closed)"
# A click on a ribbon button runs its command: on the "Вид" tab (the strip
# lies under the 32-point top bar, laid out as the 1500-point reference of
# that tab), "Визуальный стиль" steps the 3D view to its next style and the
# status line names it.
((WIDTH == 1500)) || fail "the window is $WIDTH points wide, not the 1500 the ribbon positions assume"
mark_window
click_at 856 46
wait_window_change
shot ribbon_view_tab
view_crop "$work/before_style.ppm"
status_line=(0 $((HEIGHT - 24)) 600 22)
save_region "${status_line[@]}" "$work/status_before_style.png" status_before_style
click_at 282 92
for _ in $(seq 100); do
  view_crop "$work/after_style.ppm"
  cmp -s "$work/before_style.ppm" "$work/after_style.ppm" || break
  sleep 0.2
done
settle_now
shot ribbon_visual_style
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/style_after.png" style_after
pnmtopng <"$work/before_style.ppm" >"$work/style_before.png"
style="$(png_difference "$work/style_before.png" "$work/style_after.png")"
save_region "${status_line[@]}" "$work/status_after_style.png" status_after_style
status_changed="$(png_difference "$work/status_before_style.png" "$work/status_after_style.png")"
echo "ribbon button \"Визуальный стиль\": view changed by $style, status line by $status_changed"
# From the shaded style typed above the next one adds the edges: a small but
# certain change of the view.
python3 -c "import sys; sys.exit(0 if float('$style') > 0.3 and float('$status_changed') > 0.5 else 1)" ||
  fail "a click on the ribbon's visual style button did not change the view's style ($style, status $status_changed)"
alive || fail "the editor ended after the mouse in the 3D view"
# The plan tab of the first level, as the user opens it with a click on its
# tab: the walls drawn as plan lines, the doors with the leaves and swings
# their families draw, the compass elevation markers around them, as in its
# reference; a wheel notch zooms it about the
# pointer; a right click on it opens the context menu, Escape closes it.
mark_window
click_at 343 177
wait_window_change
shot plan_tab
plan_drawn="$(drawn_pixels "${view[@]}")"
echo "plan tab: $plan_drawn pixels drawn"
((plan_drawn > 1500)) || fail "the plan tab shows no linework ($plan_drawn pixels beside its background)"
plan_ref="$(picture_difference "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$references/plan_level1.png" plan_level1)"
plan_off="$(picture_difference "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$references/plan_level1.png" plan_level1 share)"
echo "plan tab: mean difference $plan_ref from the reference, $plan_off of the pixels off"
# The four doors' leaves and swing arcs are about 0.05% of the picture: a
# plan without them is off by more than the limit.
python3 -c "import sys; sys.exit(0 if float('$plan_ref') < 1 and float('$plan_off') < 0.0002 else 1)" ||
  fail "the plan does not show the level's walls, doors and the elevation markers (difference $plan_ref, $plan_off of the pixels off)"
window_origin
pointer_to "$((X + view[0] + view_w / 2))" "$((Y + view[1] + view_h / 2))"
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/plan_before_zoom.png" plan_before_zoom
mark_window
xdotool click 4
wait_window_change
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/plan_zoomed.png" plan_zoomed
plan_zoom="$(png_difference "$work/plan_before_zoom.png" "$work/plan_zoomed.png")"
echo "wheel on the plan: picture changed by $plan_zoom"
python3 -c "import sys; sys.exit(0 if float('$plan_zoom') > 0.3 else 1)" ||
  fail "the mouse wheel did not zoom the plan ($plan_zoom)"
pointer_to "$((X + view[0] + 12))" "$((Y + view[3] - 12))"
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/plan_before_menu.png" plan_before_menu
right_click_here
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/plan_menu.png" plan_context_menu
plan_menu="$(png_difference "$work/plan_before_menu.png" "$work/plan_menu.png")"
echo "right click on the plan: picture changed by $plan_menu"
python3 -c "import sys; sys.exit(0 if float('$plan_menu') > 0.3 else 1)" ||
  fail "a right click on the plan opened no context menu ($plan_menu)"
type_keys Escape
alive || fail "the editor ended on the plan tab"
# A quick click on the 3D tab, its press and release in one burst as a
# touchpad's tap gives them: the window comes to rest showing the whole
# switch. The title, the browser and the palette are laid out before the
# tabs, so the frame that takes the click shows the new view under the old
# headings; a frame drawn afterwards for nothing may change no pixel.
window_origin
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/plan_before_tap.png" plan_before_tap
settle_mark
xdotool mousemove "$((X + 426))" "$((Y + 177))" click 1
settle
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/tapped_view.png" tapped_view
tapped="$(png_difference "$work/plan_before_tap.png" "$work/tapped_view.png")"
python3 -c "import sys; sys.exit(0 if float('$tapped') > 0.3 else 1)" ||
  fail "a quick click on the 3D tab did not switch the view ($tapped)"
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/tapped.ppm"
[[ -n "$shots" ]] && artefact_png <"$work/tapped.ppm" >"$shots/tab_tapped.png"
settle_mark
xdotool key shift
settle
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/tapped_later.ppm"
cmp -s "$work/tapped.ppm" "$work/tapped_later.ppm" ||
  fail "after a quick click on a view tab the window rested on a picture its next frame changes"
echo "quick click on the 3D tab: the window at rest shows its next frame's picture"
alive || fail "the editor ended after a quick click on a view tab"
stop_editor
}


check_start_screen() {
# 4. Without a model: the start screen shows the file opened before as a
# card, a click on it opens it, and its remove button takes it off the list. Run alone, the model is opened once first so that
# it is a recent file.
if [[ ! -f "$work/data/dorvek/recent-files.json" ]]; then
  start_editor "$model"
  wait_log 'model open:' || fail "the model never opened (to become a recent file)"
  for _ in $(seq 100); do [[ -f "$work/data/dorvek/recent-files.json" ]] && break; sleep 0.1; done
  stop_editor
fi
start_editor
view_area
shot start_screen
grep -q 'model open:' "$work/out.log" && fail "a model opened without being asked for"
grep -q -- "$(basename "$model")" "$work/data/dorvek/recent-files.json" 2>/dev/null ||
  fail "the recent files do not list $(basename "$model")"
# The first entry of the recent models, below the page title and the
# "МОДЕЛИ" strip.
click_at 300 149
wait_log 'model open:' || fail "a click on the recent file did not open it"
wait_log '3D picture' || fail "the model opened from the start screen was not drawn"
settle_after_log '3D picture'
shot opened_from_start_screen
drawn="$(drawn_pixels "${view[@]}")"
((drawn > 2000)) || fail "the model opened from the start screen does not show ($drawn)"
stop_editor
# The card's "×", shown while the pointer is on the card, takes the file off
# the list, on screen and on disk.
start_editor
view_area
click_at 408 156
for _ in $(seq 50); do
  grep -q -- "$(basename "$model")" "$work/data/dorvek/recent-files.json" 2>/dev/null || break
  sleep 0.1
done
shot start_screen_removed
grep -q -- "$(basename "$model")" "$work/data/dorvek/recent-files.json" 2>/dev/null &&
  fail "the card's remove button left $(basename "$model") in the recent files"
grep -q 'model open:' "$work/out.log" && fail "the remove button opened the model"
# Ctrl+N opens the new-project window over the start screen, with its name
# field, year choice and template buttons as its reference shows them.
type_keys ctrl+n
settle_now
shot new_project_window
eval "$(geometry)"
off="$(picture_difference "$((WIDTH / 2 - 220))" 120 440 300 "$references/new_project_window.png" new_project_window_crop share)"
echo "new-project window: share of pixels off the reference $off"
python3 -c "import sys; sys.exit(0 if float('$off') <= 0.05 else 1)" ||
  fail "Ctrl+N did not show the new-project window as its reference does (share off $off)"
# A name typed and "Создать чистый проект" pressed: the new project comes
# from the built-in Revit 2026 template, opens empty and is named so.
type_into_field "$((WIDTH / 2))" 217 "Координация"
click_at "$((WIDTH / 2))" 307
wait_log 'new project Координация from the built-in Revit 2026 template' ||
  fail "the new-project window did not make a project from the built-in template"
settle_now
shot new_project_from_builtin_template
alive || fail "the editor ended after making a new project"
# The window closes over the new project; Ctrl+N brings it back, and
# "Revit 2023" of the quick choice, then the same button, makes the project
# again from the built-in Revit 2023 template.
off="$(picture_difference "$((WIDTH / 2 - 220))" 120 440 300 "$references/new_project_window.png" new_project_closed_crop share)"
python3 -c "import sys; sys.exit(0 if float('$off') > 0.05 else 1)" ||
  fail "the new-project window stayed open over the new project (share off its reference $off)"
type_keys ctrl+n
settle_now
click_at "$((WIDTH / 2 - 10))" 278
settle_now
click_at "$((WIDTH / 2))" 307
wait_log 'new project Новый проект from the built-in Revit 2023 template' ||
  fail "the quick choice of Revit 2023 did not make a project from its built-in template"
settle_now
shot new_project_from_builtin_template_2023
alive || fail "the editor ended after making a new Revit 2023 project"
stop_editor
}


check_notices() {
# 5. A damaged file: the error notice names it, the window still answers
# (the notice goes on Enter and the start screen is back).
head -c 70000 "$model" >"$work/damaged.rvt"
start_editor "$work/damaged.rvt"
wait_log 'the model did not open' || fail "no error for a damaged file"
grep -q 'damaged.rvt' "$work/out.log" || fail "the error does not name the file"
# The failure is logged before the frame that shows the notice, which a busy
# machine draws seconds later: wait until the notice dims the window.
view_area
notice_shown || fail "the error notice was never shown"
settle_now
shot damaged_notice
xwd -id "$wid" -silent >"$work/before.xwd"
type_keys Return
# A loaded machine may take seconds for the next frame (the full font atlas
# is baked about now): wait for the window to change rather than a fixed time.
answered() {
  xwd -id "$wid" -silent >"$work/after.xwd"
  ! cmp -s "$work/before.xwd" "$work/after.xwd"
}
for _ in $(seq 100); do answered && break; alive || break; sleep 0.2; done
shot damaged_dismissed
alive || fail "the editor ended after a damaged file"
answered || fail "the window did not answer Enter on the notice"
stop_editor

# 6. A missing path gives the notice too.
start_editor "$work/missing.rvt"
wait_log 'the model did not open' || fail "no error for a missing file"
grep -q 'missing.rvt' "$work/out.log" || fail "the error does not name the missing file"
shot missing_notice
alive || fail "the editor ended after a missing file"
stop_editor
}

check_open_dialog() {
# 7. Ctrl+O shows the desktop's open dialog while the window keeps drawing;
# Escape cancels it (nothing opens, the window answers); a file typed into
# it opens. Needs the dialog program and a second corpus project.
second="$(dirname "$model")/2019_walls-tutorial.rvt"
if command -v zenity >/dev/null && [[ -f "$second" ]]; then
  start_editor
  # Presses Ctrl+O in the editor until its dialog program runs (a key
  # pressed while the window is still busy with its start may be lost), then
  # waits for the dialog's window: the program's first start on a loaded
  # machine can take many seconds.
  open_dialog() {
    for _ in 1 2 3; do
      xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
      # Held as a hand holds it: a press and release within one frame are
      # never seen by the toolkit as a key that was down.
      xdotool keydown ctrl keydown o
      sleep 0.3
      xdotool keyup o keyup ctrl
      wait_for_dialog 100 && return 0
      pgrep -P "$app" -x zenity >/dev/null && { wait_for_dialog 600; return; }
    done
    return 1
  }
  dialog_gone() {
    for _ in $(seq 100); do
      xdotool search --onlyvisible --classname '^zenity$' >/dev/null 2>&1 || return 0
      sleep 0.1
    done
    return 1
  }
  open_dialog || fail "Ctrl+O showed no open dialog"
  # Escape reaches the dialog only once it holds the keyboard.
  dialog_ready || fail "the open dialog never took the keyboard"
  [[ -n "$shots" ]] && { xwd -id "$dialog" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/open_dialog.png"; }
  xdotool key Escape
  dialog_gone || fail "Escape did not close the open dialog"
  # A load the cancel started would begin where the editor takes the
  # dialog's answer, which it logs.
  wait_log 'the open dialog closed without a file' || fail "the editor never took the cancelled dialog's answer"
  alive || fail "the editor ended after a cancelled open dialog"
  grep -q 'loading ' "$work/out.log" && fail "a cancelled open dialog started a load"
  open_dialog || fail "Ctrl+O showed no open dialog the second time"
  dialog_ready || fail "the open dialog never took the keyboard"
  # The location field takes a whole path.
  type_dialog_path "$second" ctrl+l
  dialog_gone || fail "the open dialog stayed after a file was chosen"
  wait_log "loading .*2019_walls-tutorial" || fail "the file chosen in the dialog was not loaded"
  wait_log 'model open:' || fail "the file chosen in the dialog did not open"
  wait_log '3D picture' || fail "the model opened from the dialog was not drawn"
  settle_after_log '3D picture'
  shot opened_from_dialog
  grep -q -- "2019_walls-tutorial" <<<"$(title)" || fail "the window title does not name the chosen model: $(title)"
  stop_editor
else
  echo "skipped the open dialog: no zenity or no $second"
fi
}

check_point_cloud() {
# 8. A point cloud inserted as a user inserts it: the "Вставить" tab's
# "Облако точек" button shows the open dialog, a LAS file typed into it is
# read in the background and its points show in the 3D view beside the model.
# The cloud is a magenta grid in model feet (its object.json says so) wider
# than the model, so that it shows whatever the model's extent. The analysis
# panel then lists it (compared with a reference picture); its checkbox hides
# and shows the points, and "Удалить" takes the cloud away. Needs zenity.
if ! command -v zenity >/dev/null; then
  echo "skipped the point cloud: no zenity"
  return 0
fi
mkdir -p "$work/scan"
# An ASPRS LAS 1.2 file of point format 2 (public layout: a 227-byte header,
# then 26-byte records of X, Y, Z, intensity, flags and 16-bit RGB).
python3 - "$work/scan/hall.las" <<'PY'
import struct, sys
points = [(x * 400, y * 400, z * 300) for x in range(-60, 61) for y in range(-60, 61) for z in range(0, 4)]
header = bytearray(227)
header[0:4] = b"LASF"
header[24:26] = bytes([1, 2])
struct.pack_into("<HIIBHI", header, 94, 227, 227, 0, 2, 26, len(points))
struct.pack_into("<6d", header, 131, 0.01, 0.01, 0.01, 0, 0, 0)
with open(sys.argv[1], "wb") as f:
    f.write(header)
    for p in points:
        f.write(struct.pack("<iiiHBBbBHHHH", *p, 0, 0, 0, 0, 0, 0, 65535, 0, 65535))
PY
echo '{"transform": {"unit": "ft", "translate": [0, 0, 0]}}' >"$work/scan/object.json"
export DORVEK_ITEM_LABELS="$work/items.tsv"
start_editor "$model"
wait_log 'model open:' || fail "the model never opened"
wait_log '3D picture' || fail "the 3D view never drew a picture"
window_origin
pointer_to "$((X + 150))" "$((Y + 400))"
eval "$(geometry)"
view_area
# view_pixels CONDITION: how many pixels of the 3D view meet CONDITION, a
# numpy expression over the int arrays r, g and b.
view_pixels() {
  view_crop "$work/cloud_view.ppm"
  python3 - "$work/cloud_view.ppm" "$1" <<'PY'
import sys
import numpy as np
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pix = np.frombuffer(parts[4][-w * h * 3:], np.uint8).reshape(-1, 3).astype(np.int32)
r, g, b = pix[:, 0], pix[:, 1], pix[:, 2]
print(int(eval(sys.argv[2]).sum()))
PY
}
magenta() { view_pixels '(r > 200) & (g < 90) & (b > 200)'; }
before="$(magenta)"
# Where the analysis panel lays out its rows in a 1500 x 920 window.
tab_y=198 tab_layers_x=1190 tab_sections_x=1242 tab_register_x=1299
card_x=1178 card_y=756 visible_x=1192 visible_y=767 remove_x=1417 remove_scrolled_y=493
opacity_x=1277 opacity_full_x=1474 opacity_y=846
measure_x=1192 measure_y=245 map_x=1270 map_y=222
placement_x=1250 placement_y=842 two_point_x=1330 two_point_y=777 tab_3d_x=425 tab_3d_y=177
# The tab and the button where the 1500-point ribbon lays them out.
((WIDTH == 1500)) || fail "the window is $WIDTH points wide, not the 1500 the ribbon positions assume"
# A click can be lost in a slow frame of a busy machine (the tab stayed on
# "Архитектура" once): when no dialog program has started, click the tab and
# the button again; once it has started, only wait for its window.
dialog=""
for _ in 1 2 3; do
  click_at 518 46
  shot cloud_insert_tab
  click_at 407 80
  wait_for_dialog 100 && break
  pgrep -P "$app" -x zenity >/dev/null && { wait_for_dialog 600 || true; break; }
done
[[ -n "$dialog" ]] || { shot cloud_no_dialog; fail "the point-cloud button showed no open dialog"; }
dialog_ready || fail "the open dialog never took the keyboard"
type_dialog_path "$work/scan/hall.las" ctrl+l
wait_log 'point cloud hall loaded' || fail "the chosen cloud was not loaded"
pointer_to "$((X + 150))" "$((Y + 400))"
settle_after_log 'point cloud hall loaded'
# The points reach the view in the frames after the load (up to 30 s).
for _ in $(seq 60); do
  after="$(magenta)"
  ((after > before + 500)) && break
  sleep 0.5
done
shot cloud_inserted
echo "point cloud: $before magenta pixels in the 3D view before, $after after"
((after > before + 500)) || fail "the inserted cloud does not show in the 3D view ($before -> $after)"
alive || fail "the editor ended after a point cloud was inserted"
# The analysis panel at the window's right lists the cloud in its "Слои"
# tab: its card's name and format, the sampled and read counts, the buttons
# and the opacity row (compared with a reference picture).
shot cloud_tab_layers
panel="$(picture_difference "$card_x" "$card_y" 310 110 "$references/cloud_panel.png" cloud_panel)"
echo "point cloud: the cloud's card differs from its reference by $panel"
below "$panel" 6 || fail "the analysis panel does not show the loaded cloud as it should (mean difference $panel)"
# The browser counts the cloud under its header, and its links row opens
# the linked files window. A search no row's text holds leaves the headers
# alone, and "Виды (все)" closed by its box hides the view headers, so that
# the lower headers stand in the panel.
type_into_field 150 197 "zzz"
read -r vx vy vh <<<"$(awk -F'\t' '$7 == "Виды (все)" { printf "%d %d %d\n", $1, $2, $4; exit }' "$DORVEK_ITEM_LABELS")"
[[ -n "$vx" ]] || fail "the browser shows no \"Виды (все)\""
click_at "$((vx + 8))" "$((vy + vh / 2))"
park_pointer
settle_now
shot cloud_browser
awk -F'\t' '$7 == "Облака точек (1)" { found = 1 } END { exit !found }' "$DORVEK_ITEM_LABELS" ||
  fail "the browser does not count the inserted cloud: $(awk -F'\t' '$4 == 18 { printf "%s; ", $7 }' "$DORVEK_ITEM_LABELS")"
click_label "Связанные файлы Revit"
park_pointer
settle_now
shot links_from_browser
awk -F'\t' '$7 == "× Связанные файлы Revit" { found = 1 } END { exit !found }' "$DORVEK_ITEM_LABELS" ||
  fail "the browser's links row did not open the linked files window"
echo "point cloud: the browser lists \"Облака точек (1)\"; its links row opened the linked files window"
click_label "× Связанные файлы Revit"
click_at "$((vx + 8))" "$((vy + vh / 2))"
type_into_field 150 197 ""
park_pointer
# Its checkbox hides the points and shows them again.
click_at "$visible_x" "$visible_y"
for _ in $(seq 20); do
  hidden="$(magenta)"
  ((hidden < before + 100)) && break
  sleep 0.5
done
# With no cloud shown the display rows above give way: the checkbox is two
# rows higher.
click_at "$visible_x" "$((visible_y - 46))"
for _ in $(seq 20); do
  again="$(magenta)"
  ((again > before + 500)) && break
  sleep 0.5
done
echo "point cloud: $hidden magenta pixels with the cloud hidden, $again shown again"
((hidden < before + 100)) || fail "the panel's checkbox did not hide the cloud ($after -> $hidden)"
((again > before + 500)) || fail "the panel's checkbox did not show the cloud again ($hidden -> $again)"
# "Непрозрачность облака" at about a third: the points are blended with the
# white behind them (pink, not magenta); back at 100 % they are magenta again.
pink() { view_pixels '(r > 230) & (g > 120) & (g < 215) & (b > 230)'; }
click_at "$opacity_x" "$opacity_y"
for _ in $(seq 20); do
  faded="$(magenta)"
  blended="$(pink)"
  ((faded < again / 4 && blended > 500)) && break
  sleep 0.5
done
shot cloud_opacity
echo "point cloud: at a third of its opacity $faded magenta and $blended pink pixels (opaque: $again magenta)"
((faded < again / 4)) || fail "the opacity slider did not make the points translucent ($again -> $faded magenta)"
((blended > 500)) || fail "the translucent points are not blended with the picture ($blended pink pixels)"
click_at "$opacity_full_x" "$opacity_y"
for _ in $(seq 20); do
  opaque="$(magenta)"
  ((opaque > again / 2)) && break
  sleep 0.5
done
((opaque > again / 2)) || fail "the opacity slider at 100 % did not make the points opaque again ($opaque)"
# The "Сечения" tab: its preset buttons and the free plane's rows.
click_at "$tab_sections_x" "$tab_y"
shot cloud_tab_sections
# The "Реестр" tab: "Замер по точке в 3D" measures a survey point in front
# of the walls, and the selection stays as it was.
click_at "$tab_register_x" "$tab_y"
shot cloud_tab_register
click_at "$measure_x" "$measure_y"
# A survey point: the magenta pixel nearest to (450, 750) of the window.
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
read -r survey_x survey_y < <(python3 - "$work/frame.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pix = parts[4][-w * h * 3:]
best = None
for y in range(680, 820):
    for x in range(300, 700):
        i = 3 * (y * w + x)
        if pix[i] > 200 and pix[i + 1] < 90 and pix[i + 2] > 200:
            d = (x - 450) ** 2 + (y - 750) ** 2
            if best is None or d < best[0]:
                best = (d, x, y)
print(*(best[1:] if best else (450, 750)))
PY
)
click_at "$survey_x" "$survey_y"
wait_log 'point to BIM: ' || fail "a click in point measuring mode measured nothing"
grep -q 'point to BIM: [0-9.]* mm to element' "$work/out.log" ||
  fail "the survey point was not measured: $(grep 'point to BIM' "$work/out.log")"
settle_after_log 'point to BIM: '
shot cloud_point_measured
echo "point cloud: $(grep -o 'point to BIM: .*' "$work/out.log" | head -n 1)"
click_at "$measure_x" "$measure_y"
# "Рассчитать карту отклонений" colours the points by their distance to the
# model: this grid lies mostly far beyond the walls, in the farthest band's
# violet (188, 51, 220), and none keeps its own magenta.
violet() { view_pixels '(abs(r - 188) < 20) & (abs(g - 51) < 20) & (abs(b - 220) < 20)'; }
click_at "$map_x" "$map_y"
# The map measures every point against the model's surfaces, which takes a
# sanitized build on a busy 2-core machine more than a few seconds: wait for
# the colours (up to 60 s) rather than a fixed time.
violet="$(violet)"
for _ in $(seq 120); do
  ((violet > 500)) && break
  sleep 0.5
  violet="$(violet)"
done
shot cloud_deviation_map
mapped="$(magenta)"
echo "point cloud: $violet violet and $mapped magenta pixels on the deviation map"
((violet > 500)) || fail "the deviation map did not colour the cloud ($violet violet pixels)"
((mapped < before + 100)) || fail "points kept their own colour on the deviation map ($mapped)"
# "По 2 точкам (план)" in the card's "Привязка координат" opens the plan:
# P1 and P2 are clicked on the cloud at two corners of the inner room's
# walls, Q1 and Q2 on those corners, which the plan's object snap takes to the wall
# ends. The cloud is turned and moved so that P1 lies on Q1 and P2 on the
# line Q1 -> Q2, within a millimetre, as the editor's log reads them back.
click_at "$tab_layers_x" "$tab_y"
# The card's placement rows lie below the window's bottom: the panel is
# scrolled to its end first, and again once they are open.
scroll_panel() {
  pointer_to "$((X + 1330))" "$((Y + 600))"
  xdotool click --repeat 20 --delay 30 5
  sleep 1
}
window_origin
scroll_panel
shot cloud_panel_scrolled
click_at "$placement_x" "$placement_y"
scroll_panel
shot cloud_placement_rows
click_at "$two_point_x" "$two_point_y"
# The plan is built in the frames after the click.
settle_now
shot cloud_two_point_plan
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
read -r c1x c1y c2x c2y < <(python3 - "$work/frame.ppm" <<'PY'
import sys
import numpy as np
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pix = np.frombuffer(parts[4][-w * h * 3:], np.uint8).reshape(h, w, 3).astype(np.int32)
# The inner room's walls in the middle of the plan (the outer walls run on
# under the panel): the two ends of its topmost dark line are its corners.
x0, y0 = 700, 380
area = pix[y0:720, x0:1090]
dark = area.max(axis=2) < 90
ys, xs = np.nonzero(dark)
top = ys.min()
row = xs[ys <= top + 1]
print(x0 + row.min(), y0 + top, x0 + row.max(), y0 + top)
PY
)
echo "point cloud: plan corners at ($c1x, $c1y) and ($c2x, $c2y)"
for at in "$c1x $c1y" "$c1x $c1y" "$c2x $c2y" "$c2x $c2y"; do
  read -r px py <<<"$at"
  click_at "$px" "$py"
  sleep 0.7
done
wait_log 'placed by two points' || { shot cloud_two_point_failed; fail "the two-point tool placed nothing"; }
shot cloud_two_point_placed
line="$(grep -o 'placed by two points: .*' "$work/out.log" | head -n 1)"
echo "point cloud: $line"
snaps="$(grep -c 'cloud placement pick on the model: snap 0' "$work/out.log" || true)"
((snaps == 2)) || fail "Q1 and Q2 did not both snap to wall ends ($(grep 'cloud placement pick' "$work/out.log"))"
python3 - "$line" <<'PY' || fail "the cloud was not placed onto the wall corners: $line"
import re, sys, math
n = [float(v) for v in re.findall(r"-?\d+\.\d+", sys.argv[1])]
p1, q1, p2, q2 = n[0:2], n[2:4], n[4:6], n[6:8]
mm = 304.8
d1 = math.dist(p1, q1) * mm
ux, uy = q2[0] - q1[0], q2[1] - q1[1]
length = math.hypot(ux, uy)
off = abs((p2[0] - q1[0]) * uy - (p2[1] - q1[1]) * ux) / length * mm
ahead = (p2[0] - q1[0]) * ux + (p2[1] - q1[1]) * uy > 0
print(f"P1 {d1:.4f} mm from Q1, P2 {off:.4f} mm off the line Q1-Q2")
sys.exit(0 if d1 < 1 and off < 1 and ahead and length * mm > 1000 else 1)
PY
# Back in the 3D view, "Удалить" takes the cloud out of it.
click_at "$tab_3d_x" "$tab_3d_y"
click_at "$remove_x" "$remove_scrolled_y"
for _ in $(seq 20); do
  removed="$(magenta)"
  ((removed < before + 100)) && break
  sleep 0.5
done
echo "point cloud: $removed magenta pixels after the cloud was removed"
((removed < before + 100)) || fail "the removed cloud still shows in the 3D view ($removed)"
shot cloud_removed
alive || fail "the editor ended after the cloud was removed"
stop_editor
unset DORVEK_ITEM_LABELS
}

check_rvt_insert() {
# 8b. Another Revit file's geometry inserted as a user inserts it: the
# "Вставить" tab's "Геометрия из RVT" button shows the open dialog, a corpus
# project typed into it is read in the background and its elements come in
# beside the model; ZA fits the view to both, which then shows the other
# project's house beside this one's walls (compared with a reference
# picture); Ctrl+Z takes them out again in one step. Needs zenity.
if ! command -v zenity >/dev/null; then
  echo "skipped the RVT geometry insert: no zenity"
  return 0
fi
local source
source="$(dirname "$model")/2019_LittleHouse.rvt"
[[ -f "$source" ]] || { echo "skipped the RVT geometry insert: no $source"; return 0; }
start_editor "$model"
wait_log 'model open:' || fail "the model never opened (RVT insert)"
wait_log '3D picture' || fail "the 3D view never drew a picture (RVT insert)"
park_pointer
settle_after_log '3D picture'
view_area
local view_w=$((view[2] - view[0])) view_h=$((view[3] - view[1]))
((WIDTH == 1500)) || fail "the window is $WIDTH points wide, not the 1500 the ribbon positions assume"
# The view opens fitted to the model already: the fit may change nothing, so
# this waits for the editor to rest after it, not for the view to change
# (which waited out its whole 20 s).
type_code z a
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/rvt_before.png" rvt_insert_before
dialog=""
for _ in 1 2 3; do
  click_at 518 46
  click_at 156 80
  wait_for_dialog 100 && break
  pgrep -P "$app" -x zenity >/dev/null && { wait_for_dialog 600 || true; break; }
done
[[ -n "$dialog" ]] || { shot rvt_insert_no_dialog; fail "the RVT geometry button showed no open dialog"; }
dialog_ready || fail "the open dialog never took the keyboard"
type_dialog_path "$source" ctrl+l
wait_log 'RVT geometry inserted from 2019_LittleHouse.rvt' ||
  fail "the chosen project's geometry was not inserted: $(grep -E 'warn|error' "$work/out.log" | tail -n 3)"
park_pointer
settle_after_log 'RVT geometry inserted'
type_view_keys z a
park_pointer
settle_now
shot rvt_inserted
local inserted
inserted="$(picture_difference "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$references/view3d_rvt_inserted.png" view3d_rvt_inserted share)"
echo "RVT insert: $(grep -o 'RVT geometry inserted.*' "$work/out.log" | tail -n 1); share of the 3D view off the reference $inserted"
below "$inserted" 0.02 || fail "the 3D view does not show the inserted geometry as its reference does (share off $inserted)"
type_keys ctrl+z
type_view_keys z a
park_pointer
settle_now
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/rvt_undone.png" rvt_insert_undone
local undone
undone="$(png_difference "$work/rvt_before.png" "$work/rvt_undone.png")"
echo "RVT insert: $undone from the view before the insert after Ctrl+Z"
below "$undone" 0.05 || fail "Ctrl+Z did not take the inserted geometry away ($undone)"
alive || fail "the editor ended after an RVT geometry insert"
stop_editor
}

check_idle() {
# 8. The window sleeps while nothing happens: no frame for seconds once the
# model is shown and the fonts are complete; while a model loads, the load
# itself wakes it (the progress bar moves) without a timer.
DORVEK_LOG=debug start_editor "$model"
# The pointer rests on the project browser's empty part: over the model it
# would highlight an element and, after a pause, show its tooltip, frames
# that a busy machine draws late enough to be counted as idling.
window_origin
xdotool mousemove "$((X + 150))" "$((Y + 400))"
wait_log 'model open:' || fail "the model never opened (idle check)"
wait_log '3D picture' || fail "the 3D view never drew a picture (idle check)"
wait_log 'full interface fonts' || fail "the full fonts never arrived (idle check)"
during_load="$(sed -n '/loading /,/model open:/p' "$work/out.log" | grep -c 'frame .* drawn' || true)"
echo "frames while the model loaded: $during_load"
# For the record (not a limit: the machine's load decides it), the longest
# of those frames and the first frame's, which also starts the rasteriser.
frame_times="$(sed -n '/loading /,/model open:/p' "$work/out.log" |
  sed -n 's/.*frame \([0-9]*\) drawn in \([0-9.]*\) ms.*/\1 \2/p')"
echo "longest frame while the model loaded: $(awk '$1 > 1 {print $2}' <<<"$frame_times" | sort -n | tail -1) ms (first frame: $(awk '$1 == 1 {print $2}' <<<"$frame_times") ms)"
((during_load >= 3)) || fail "the load did not wake the window ($during_load frames while it loaded)"
# The idling counts from the window's first sleep without a timer after the
# first picture and the full fonts: a loaded machine may still be filling
# the multisampled picture's bands, a frame each, seconds after the first
# picture (and the sleeps between the load's frames came before it).
settle_after_log '3D picture'
settle_after_log 'full interface fonts'
sleep 1
before="$(grep -c 'frame .* drawn' "$work/out.log" || true)"
sleep 5
after="$(grep -c 'frame .* drawn' "$work/out.log" || true)"
echo "frames in 5 s of idling: $((after - before))"
((after - before <= 2)) || fail "the idle window drew $((after - before)) frames in 5 s"
# A pointer moved a pixel over the browser's empty part lays out what the
# window shows already: those frames are neither painted nor swapped, and
# the window (so a screenshot) keeps the last picture swapped. It must be
# the very picture a painted frame of that layout gives: the same layout
# painted again (the repaint interval past) may not differ in one pixel.
unpainted_before="$(grep -c 'as shown: not painted' "$work/out.log" || true)"
pointer_to "$((X + 151))" "$((Y + 400))"
unpainted="$(($(grep -c 'as shown: not painted' "$work/out.log" || true) - unpainted_before))"
echo "frames left unpainted after a pixel's move: $unpainted"
((unpainted >= 1)) || fail "a frame that repeats the shown picture was painted again"
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/kept.ppm"
[[ -n "$shots" ]] && artefact_png <"$work/kept.ppm" >"$shots/idle_kept.png"
sleep 2.5
settle_mark
xdotool mousemove "$((X + 150))" "$((Y + 400))"
settle
painted="$(FROM="$settle_from" awk 'match($0, /frame [0-9]+ drawn/) {
    split(substr($0, RSTART, RLENGTH), f, " ")
    if (f[2] + 0 > ENVIRON["FROM"] + 0 && index($0, "not painted") == 0) n++
  } END {print n + 0}' "$work/out.log")"
((painted >= 1)) || fail "no frame was painted past the repaint interval"
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/painted.ppm"
[[ -n "$shots" ]] && artefact_png <"$work/painted.ppm" >"$shots/idle_painted.png"
python3 - "$work/kept.ppm" "$work/painted.ppm" <<'PY' || fail "the window kept another picture than its layout paints"
import sys
import numpy as np
def read(path):
    parts = open(path, 'rb').read().split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return np.frombuffer(parts[4], np.uint8)[:w * h * 3].reshape(h, w, 3)
kept, painted = read(sys.argv[1]), read(sys.argv[2])
if kept.shape != painted.shape:
    print(f'the pictures differ in size: {kept.shape} and {painted.shape}'); sys.exit(1)
differ = int(np.any(kept != painted, axis=2).sum())
print(f'pixels that differ between the kept and the painted picture: {differ}')
sys.exit(1 if differ else 0)
PY
alive || fail "the editor ended while idling"
stop_editor
}

# The palette's rectangle into `palette`: it fills the side panel below the
# project browser, which takes 45 % of the body between the ribbon and the
# status bar; with the 3D view's rectangle and the status line's.
palette_area() {
  view_area
  local body_top=$((32 + ribbon)) body_bottom=$((HEIGHT - 24))
  local split
  split="$(python3 -c "print(round($body_top + ($body_bottom - $body_top) * 0.45))")"
  palette=(0 "$split" 300 $((body_bottom - split)))
  view_box=("${view[0]}" "${view[1]}" $((view[2] - view[0])) $((view[3] - view[1])))
  status_line=(0 $((HEIGHT - 24)) 600 22)
}
# Fails unless the palette matches its reference picture `name`.
palette_like() {
  local name="$1" what="$2" difference
  difference="$(picture_difference "${palette[@]}" "$references/$name.png" "$name")"
  echo "palette $what: mean difference $difference from the reference"
  python3 -c "import sys; sys.exit(0 if float('$difference') < 6 else 1)" ||
    fail "the palette $what does not look as its reference does (difference $difference)"
}
# Clicks a model face in the region given and fails unless the palette then
# shows the reference `name`.
select_face() {
  local name="$1" what="$2" x y
  shift 2
  read -r x y <<<"$(face_point "$@")" || true
  [[ -n "${y:-}" ]] || fail "no face to click for $what"
  mark_window
  click_at "$x" "$y"
  wait_window_change
  park_pointer
  palette_like "$name" "after a click on $what at $x,$y"
}
# Mean differences of the palette, the 3D view and the status line from the
# pictures saved under the prefixes given, as "palette view status".
pictures_against() {
  local from="$1" name="$2"
  save_region "${palette[@]}" "$work/$name.palette.png" "palette_${name}"
  save_region "${view_box[@]}" "$work/$name.view.png" "palette_${name}_view"
  save_region "${status_line[@]}" "$work/$name.status.png" "palette_${name}_status"
  echo "$(png_difference "$work/$from.palette.png" "$work/$name.palette.png")" \
    "$(png_difference "$work/$from.view.png" "$work/$name.view.png")" \
    "$(png_difference "$work/$from.status.png" "$work/$name.status.png")"
}
below() { python3 -c "import sys; sys.exit(0 if float('$1') < $2 else 1)"; }
above() { python3 -c "import sys; sys.exit(0 if float('$1') > $2 else 1)"; }

check_palette() {
# 9. The "Свойства" palette as a user works it: with nothing selected it
# shows the active 3D view and the model's identification; a click on a
# wall in the 3D view shows the wall's parameters. A wall the model cannot
# give a new height (its corners are joined to the next walls) shows its
# height as text, not as a field: a click on it opens nothing, the pointer
# resting on it shows why, and the wall stays as it was.
start_editor "$model"
wait_log 'model open:' || fail "the model never opened (palette check)"
wait_log '3D picture' || fail "the 3D view never drew a picture (palette check)"
palette_area
park_pointer
palette_like palette_view3d "with nothing selected"
# The outer wall on the left of the fitted view; the height field is in the
# constraints section under the base and top rows.
select_face palette_wall "the left outer wall" 640 590 760 700
local field_x=190 field_y=$((palette[1] + 268))
pictures_against none joined >/dev/null
click_at "$field_x" "$field_y"
read -r p v s <<<"$(pictures_against joined joined_hover)"
echo "pointer on a joined wall's height: palette $p changed (the reason shown)"
above "$p" 0.05 || fail "a read-only height shows no reason under the pointer ($p)"
park_pointer
read -r p v s <<<"$(pictures_against joined joined_clicked)"
echo "click on a joined wall's height: palette $p, 3D view $v, status line $s changed"
below "$s" 0.5 || fail "a click on a read-only height changed the status line ($s)"
below "$v" 0.1 || fail "a click on a read-only height changed the 3D view ($v)"
alive || fail "the editor ended in the palette check"
stop_editor

# The one free wall of the walls tutorial takes a height: typed as "3000" and
# as "3 м" it gives the same 3 m wall (the palette and the 3D view show the
# same pictures after either), Ctrl+Z gives the wall back as it was, and
# "3 кг" is refused with a reason and changes nothing.
local free="$(dirname "$model")/2019_walls-tutorial.rvt"
if [[ ! -f "$free" ]]; then
  echo "skipped the typed heights: no $free"
  return 0
fi
start_editor "$free"
wait_log 'model open:' || fail "the walls tutorial never opened (palette check)"
wait_log '3D picture' || fail "the walls tutorial was never drawn (palette check)"
palette_area
park_pointer
select_face palette_free_wall "the free wall" "${view[@]}"
pictures_against none before >/dev/null
for typed in "3000" "3 м"; do
  type_into_field "$field_x" "$field_y" "$typed"
  read -r p v s <<<"$(pictures_against before "typed_${typed// /_}")"
  echo "typed \"$typed\": palette $p, 3D view $v, status line $s changed"
  above "$v" 0.3 || fail "the height typed as \"$typed\" did not change the wall in the 3D view ($v)"
  if [[ "$typed" == 3000 ]]; then
    palette_like palette_free_wall_3m "with the height typed as 3000"
  else
    read -r p v s <<<"$(pictures_against typed_3000 "typed_${typed// /_}_again")"
    echo "typed \"$typed\": palette $p, 3D view $v off the pictures after \"3000\""
    below "$p" 0.1 && below "$v" 0.1 || fail "\"3 м\" did not give the wall \"3000\" gave (palette $p, view $v)"
  fi
  press_keys ctrl z
  park_pointer
  read -r p v s <<<"$(pictures_against before "undone_${typed// /_}")"
  echo "Ctrl+Z after \"$typed\": palette $p, 3D view $v off the pictures before"
  below "$p" 0.1 && below "$v" 0.1 || fail "Ctrl+Z did not give the wall back after \"$typed\" (palette $p, view $v)"
done
# A mark that is no length: the status line says why, the wall stays.
pictures_against none before_refusal >/dev/null
type_into_field "$field_x" "$field_y" "3 кг"
read -r p v s <<<"$(pictures_against before_refusal refused)"
echo "typed \"3 кг\": status line $s, 3D view $v changed"
above "$s" 0.5 || fail "\"3 кг\" was refused without a word in the status line ($s)"
read -r p v s <<<"$(pictures_against before refused_against_before)"
below "$v" 0.1 || fail "\"3 кг\" changed the wall ($v)"
alive || fail "the editor ended in the palette check"
stop_editor
}

# Each part runs alone too, so that the test suite can run them side by side.
check_place() {
# 10. A component placed on the plan as a user places one, in a project with
# loaded families: the Level 1 plan opened from its tab, CM chooses the
# project's desk type (it has an instance on that level), a click on bare
# plan beside the house puts a native copy of the desk there (the plan shows
# new lines around the click and nowhere else), Ctrl+Z takes it away again
# (the plan is as it was), Ctrl+Y brings it back. The tool options bar shows
# the placement's options while it runs and goes with Escape; then the
# "Плагины" tab shows the add-in found in the editor's add-in folder, and
# its button ends with the refusal of the add-in host (Windows only).
local house="$(dirname "$model")/2019_LittleHouse.rvt"
if [[ ! -f "$house" ]]; then
  echo "skipped the placement: no $house"
  return 0
fi
# One Revit add-in command in the editor's own add-in folder, for the
# "Плагины" tab at the end.
mkdir -p "$LOCALAPPDATA/dorvek/Addins"
echo "stand-in assembly" >"$LOCALAPPDATA/dorvek/Addins/Export.dll"
cat >"$LOCALAPPDATA/dorvek/Addins/Export.addin" <<ADDIN
<?xml version="1.0" encoding="utf-8"?>
<RevitAddIns><AddIn Type="Command"><Name>Export</Name><Text>Экспорт IFC</Text>
<Assembly>$LOCALAPPDATA/dorvek/Addins/Export.dll</Assembly>
<FullClassName>Vendor.Export</FullClassName></AddIn></RevitAddIns>
ADDIN
start_editor "$house"
wait_log 'model open:' || fail "the house never opened (placement check)"
wait_log '3D picture' || fail "the house was never drawn (placement check)"
view_area
local view_w=$((view[2] - view[0])) view_h=$((view[3] - view[1]))
mark_window
click_at 343 177
wait_window_change
park_pointer
shot place_plan
save_region 300 188 860 34 "$work/bar_before.png" tool_options_bar_before
save_region 300 162 860 26 "$work/tabs_before.png" view_tabs_before
type_keys c m
shot place_tool
save_region 300 162 860 26 "$work/tabs_tool.png" view_tabs_tool
local tabs="$(png_difference "$work/tabs_before.png" "$work/tabs_tool.png")"
echo "view tabs with the tool on: $tabs from before it"
below "$tabs" 0.5 || fail "the tool options bar covers the view tabs ($tabs)"
# Under the view tabs, over the plan's top edge, the tool options bar shows
# the placement's options: the project's desk type, that its sample on this
# level is copied, the turn of the next one and "Отмена (Esc)". The tabs
# stay clear of it.
local bar="$(picture_difference 300 188 860 34 "$references/tool_options_bar_place.png" tool_options_bar_place)"
echo "tool options bar of the placement: mean difference $bar from the reference"
below "$bar" 4 || fail "the tool options bar does not show the placement's options (difference $bar)"
# The plan as the placement finds it, the bar over its top edge.
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/place_before.png" place_before
# Bare plan below the house: a square of 160 points around the click takes
# the desk, the rest of the plan stays as it was.
local cx=$((view[0] + view_w / 2)) cy=$((view[1] + view_h * 3 / 4))
mark_window
click_at "$cx" "$cy"
wait_window_change
park_pointer
shot place_placed
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/place_after.png" place_after
save_region $((cx - 80)) $((cy - 80)) 160 160 "$work/place_spot_after.png" place_spot_after
pngtopnm "$work/place_before.png" | pamcut $((cx - 80 - view[0])) $((cy - 80 - view[1])) 160 160 |
  pnmtopng >"$work/place_spot_before.png"
local spot="$(png_difference "$work/place_spot_before.png" "$work/place_spot_after.png")"
local whole="$(png_difference "$work/place_before.png" "$work/place_after.png")"
echo "click with CM on the plan: $spot around the click, $whole over the whole plan"
# The desk's outline is a few hundred pixels of the square; the plan's other
# change is the selection's colour leaving what was selected before.
above "$spot" 0.3 || fail "a click of the placement tool put nothing on the plan (spot $spot)"
alive || fail "the editor ended when the component was placed"
type_keys ctrl+z
park_pointer
shot place_undone
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/place_undone.png" place_undone
local undone="$(png_difference "$work/place_before.png" "$work/place_undone.png")"
echo "Ctrl+Z after the placement: $undone from the plan before it"
below "$undone" 0.05 || fail "Ctrl+Z did not take the placed component away ($undone)"
type_keys ctrl+y
park_pointer
shot place_redone
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/place_redone.png" place_redone
local redone="$(png_difference "$work/place_after.png" "$work/place_redone.png")"
echo "Ctrl+Y: $redone from the plan with the component"
below "$redone" 0.05 || fail "Ctrl+Y did not bring the component back ($redone)"
# Escape leaves the tool, and the bar goes with it.
type_keys Escape
park_pointer
save_region 300 188 860 34 "$work/bar_after.png" tool_options_bar_after
local gone="$(png_difference "$work/bar_before.png" "$work/bar_after.png")"
echo "after Escape the bar's place differs by $gone from before the tool"
below "$gone" 0.5 || fail "the tool options bar stayed after the tool was left ($gone)"
# The "Плагины" tab lists the add-in; its button asks the add-in host to
# run the command, which on this system refuses in the status line.
click_at 959 46
park_pointer
shot addin_panel
grep -q 'Revit add-ins found: 1' "$work/out.log" || fail "the Плагины tab did not read the add-in folder"
local addin_button=(410 81)
click_at "${addin_button[@]}"
wait_log 'add-in command Экспорт IFC refused: Надстройки Revit запускаются только в Windows' ||
  fail "the add-in button did not end with the refusal of the add-in host"
park_pointer
shot addin_refused
local refused="$(picture_difference 0 $((HEIGHT - 24)) 700 24 "$references/addin_refused_status.png" addin_refused_status)"
echo "add-in refusal in the status line: mean difference $refused from the reference"
below "$refused" 4 || fail "the status line does not show the add-in host's refusal (difference $refused)"
# The add-in manager, from "Менеджер плагинов" and the plug-ins window's
# "Надстройки Revit…": its buttons and host line as in the reference (no
# host here, no Revit installed), the add-in's card with its class and
# assembly, and its run button, which ends with the host's refusal in the
# manager's log; the registry hook button writes both scripts.
click_at 109 91
click_at 412 119
park_pointer
shot addin_manager
local manager="$(picture_difference 61 61 857 62 "$references/addin_manager_top.png" addin_manager_top)"
echo "add-in manager's buttons and host line: mean difference $manager from the reference"
below "$manager" 4 || fail "the add-in manager does not show its buttons and host line (difference $manager)"
# The ribbon's refusal stands in the manager's status line above the card.
local card="$(picture_difference 61 158 857 24 "$references/addin_manager_card.png" addin_manager_card)"
echo "add-in manager's card header: mean difference $card from the reference"
below "$card" 4 || fail "the add-in manager shows no card for the add-in (difference $card)"
local before_run="$(grep -c 'add-in command Экспорт IFC refused' "$work/out.log")"
click_at 856 170
for _ in $(seq 100); do
  (($(grep -c 'add-in command Экспорт IFC refused' "$work/out.log") > before_run)) && break
  sleep 0.2
done
(($(grep -c 'add-in command Экспорт IFC refused' "$work/out.log") > before_run)) ||
  fail "the manager's run button did not run the add-in command"
click_at 620 96
wait_log 'add-in manager: Скрипты созданы:' || fail "the registry hook button reported nothing"
park_pointer
shot addin_manager_used
python3 - "$LOCALAPPDATA/dorvek/installer-hooks" <<'PY' || fail "the registry hook scripts are not as they should be"
import pathlib, sys
hooks = pathlib.Path(sys.argv[1])
register = (hooks / "register_virtual_revit.ps1").read_bytes()
unregister = (hooks / "unregister_virtual_revit.ps1").read_bytes()
assert not register.startswith(b"\xef\xbb\xbf"), "a byte-order mark"
assert b"DorvekVirtual -Value 1" in register and b"[SKIP] Genuine Autodesk Revit" in register
assert b"if ($mark -eq 1)" in unregister
PY
alive || fail "the editor ended in the placement check"
stop_editor
}

check_saved_view() {
# 13. A saved 3D view opened from the project browser looks as the document
# saved it: the project's "Vasari 3D" (orthographic, from the front right)
# opens in a tab of its own with the camera along its stored direction and
# the reference's picture; back on {3D} its first picture returns, each view
# keeping its own camera. The editor's {3D} is the document's own "{3D}",
# which looks from the front right too, so the two pictures may agree.
local project="$(dirname "$model")/2013_instparam.rvt"
if [[ ! -f "$project" ]]; then
  echo "skipped the saved 3D view: no $project"
  return 0
fi
export DORVEK_ITEM_LABELS="$work/items.tsv"
start_editor "$project"
wait_log 'model open:' || fail "the project never opened (saved view check)"
wait_log '3D picture' || fail "the project was never drawn (saved view check)"
view_area
local view_w=$((view[2] - view[0])) view_h=$((view[3] - view[1]))
park_pointer
shot saved_view_default
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/default_3d.png" saved_view_default_3d
# "Vasari 3D", a row of the browser's 3D views (after the editor's {3D} and
# "Active Workplane: Reference Point"; the views of the families the project
# keeps are none of its own and not listed), found by its label.
mark_window
click_label "Vasari 3D"
wait_window_change
park_pointer
shot saved_view_open
wait_log "saved 3D view 'Vasari 3D' opened" || fail "the browser's Vasari 3D row did not open the saved view"
python3 - "$work/out.log" <<'PY' || fail "the camera does not look along the saved view's direction"
import re, sys
line = [l for l in open(sys.argv[1], encoding="utf-8") if "saved 3D view 'Vasari 3D' opened" in l][-1]
numbers = [tuple(float(v) for v in g.split(", ")) for g in re.findall(r"\(([-0-9., ]+)\)", line)]
camera, stored = numbers[-2], numbers[-1]
length = sum(v * v for v in stored) ** 0.5
dot = sum(a * b / length for a, b in zip(camera, stored))
print(f"camera towards {camera}, stored direction {stored}: cosine {dot:.5f}")
assert "orthographic" in line, line
sys.exit(0 if dot > 0.999 else 1)
PY
local drawn="$(drawn_pixels "${view[@]}")"
((drawn > 2000)) || fail "the saved view shows no model ($drawn pixels)"
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/saved_3d.png" saved_view_picture
local moved="$(png_difference "$work/default_3d.png" "$work/saved_3d.png")"
local saved="$(picture_difference "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$references/view3d_saved_view.png" view3d_saved_view share)"
echo "saved view: $moved from the default view, share off the reference $saved"
below "$saved" 0.01 || fail "the saved view does not look as its reference (share off $saved)"
# Back to the default view: its own camera, as it was.
mark_window
click_label "{3D}"
wait_window_change
park_pointer
shot saved_view_back
save_region "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$work/back_3d.png" saved_view_back_3d
local back="$(png_difference "$work/default_3d.png" "$work/back_3d.png")"
echo "back on {3D}: $back from its first picture"
below "$back" 0.05 || fail "the default view did not keep its camera ($back)"
alive || fail "the editor ended in the saved view check"
stop_editor
unset DORVEK_ITEM_LABELS
}

check_server() {
# 11. The Revit Server window as a user meets it: the "Совместная работа"
# tab's "Revit Server" button opens it with the saved connection (a small
# stand-in for a server's administration service on a loopback port, which
# runs the 2024 service only); "Подключиться" finds that version and lists
# the server's root: one folder and one locked model. The folder holds
# 100,000 models: a click lists them, and the window still draws its frames
# in a moment while the pointer moves over the list.
local port_file="$work/fake_server_port"
python3 - "$port_file" <<'PY' &
import http.server, json, sys
big = json.dumps({"Folders": [], "Models": [
    {"Name": "Model %06d.rvt" % i, "ModelSize": 1000000 + i, "LockState": 0}
    for i in range(100000)]}).encode()
class Service(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if "Service2024/" in self.path and self.path.endswith("/%7C%D0%9F%D1%80%D0%BE%D0%B5%D0%BA%D1%82%D1%8B/contents"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(big)))
            self.end_headers()
            self.wfile.write(big)
            return
        if "Service2024/" in self.path and self.path.endswith("/serverproperties"):
            body = {"MachineName": "RS-CHECK", "ServerRoles": [0, 1, 2]}
        elif "Service2024/" in self.path and self.path.endswith("/contents"):
            body = {"DriveFreeSpace": 5368709120, "DriveSpace": 10737418240,
                    "Folders": [{"Name": "Проекты", "HasContents": True}],
                    "Models": [{"Name": "Tower.rvt", "ModelSize": 5242880, "LockState": 1}]}
        else:
            self.send_response(404)
            self.end_headers()
            return
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Service)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
pids+=("$!")
for _ in $(seq 100); do [[ -s "$port_file" ]] && break; sleep 0.1; done
[[ -s "$port_file" ]] || fail "the stand-in Revit Server did not start"
mkdir -p "$LOCALAPPDATA/dorvek"
echo "[{\"label\": \"check\", \"host\": \"127.0.0.1\", \"http_port\": $(cat "$port_file")}]" \
  >"$LOCALAPPDATA/dorvek/revit-servers.json"
start_editor "$model"
wait_log 'model open:' || fail "the model never opened (Revit Server check)"
wait_log '3D picture' || fail "the 3D view never drew a picture (Revit Server check)"
click_at 790 46
click_at 192 80
shot server_window
click_at 835 97
wait_log "Revit Server listing of '': 1 folders, 1 models" ||
  fail "the Revit Server window did not connect and list the root"
grep -q 'Revit Server window: Подключено! Обнаружены версии: RS 2024' "$work/out.log" ||
  fail "the Revit Server window did not report the version it found"
# The listing is logged in the frame that takes it: the list shows once
# the editor rests after it.
settle_after_log "Revit Server listing of ''"
shot server_listed
click_at 112 264
wait_log "Revit Server listing of 'Проекты': 0 folders, 100000 models" ||
  fail "the folder of 100,000 models was not listed"
local listed_line="$(grep -n "Revit Server listing of 'Проекты'" "$work/out.log" | head -n 1 | cut -d: -f1)"
window_origin
for step in 0 1 2 3 4 5 6 7; do
  pointer_to "$((X + 150 + step * 20))" "$((Y + 280 + step * 10))"
done
park_pointer
shot server_many_models
# The frames drawn since the listing came, their median: laying out every
# model each frame takes some ten times longer than the rows in view.
local median="$(tail -n "+$listed_line" "$work/out.log" |
  sed -n 's/.*frame [0-9]* drawn in \([0-9.]*\) ms.*/\1/p' | sort -g |
  awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }')"
echo "median frame with 100,000 models listed: ${median:-none} ms"
[[ -n "$median" ]] || fail "no frame was drawn with the 100,000 models listed"
awk -v ms="$median" 'BEGIN { exit !(ms < 150) }' ||
  fail "the frames with 100,000 models listed took $median ms (median)"
alive || fail "the editor ended in the Revit Server check"
stop_editor
}

check_addin_host() {
# 14. The add-in manager against a stand-in add-in host, a Python script
# named by DORVEK_PLUGIN_HOST as a user on Windows has the real one: the
# manager lists the two add-ins of the editor's add-in folder as cards;
# probing the application add-in shows the one ribbon button the host named
# with a class (the one without a class stays out); running the command
# add-in shows the host's later JSON line, after its log lines and an
# earlier JSON line, in the manager's log with the arguments it was given.
local host="$work/fake_addin_host.py"
cat >"$host" <<'PY'
#!/usr/bin/env python3
import json, sys
args = sys.argv[1:]
print("loading the Revit API stand-in")
if args[:1] == ["probe-app"]:
    print(json.dumps({"ok": True, "panels": [{"tab": "Acme", "name": "Tools", "buttons": [
        {"name": "Walls", "text": "Стены Acme", "className": "Acme.Walls"},
        {"name": "Hidden", "text": "Без класса"}]}]}))
else:
    print(json.dumps({"ok": False, "result": "Failed", "message": "earlier line"}))
    print(json.dumps({"ok": True, "result": "Succeeded", "affected": 3,
                      "message": "host got " + " ".join(a.rsplit("/", 1)[-1] for a in args[:5])}))
PY
chmod +x "$host"
mkdir -p "$LOCALAPPDATA/dorvek/Addins"
echo "stand-in assembly" >"$LOCALAPPDATA/dorvek/Addins/Export.dll"
echo "stand-in assembly" >"$LOCALAPPDATA/dorvek/Addins/Tools.dll"
cat >"$LOCALAPPDATA/dorvek/Addins/Export.addin" <<ADDIN
<?xml version="1.0" encoding="utf-8"?>
<RevitAddIns><AddIn Type="Command"><Name>Export</Name><Text>Экспорт IFC</Text>
<Assembly>$LOCALAPPDATA/dorvek/Addins/Export.dll</Assembly>
<FullClassName>Vendor.Export</FullClassName></AddIn></RevitAddIns>
ADDIN
cat >"$LOCALAPPDATA/dorvek/Addins/Tools.addin" <<ADDIN
<?xml version="1.0" encoding="utf-8"?>
<RevitAddIns><AddIn Type="Application"><Name>Acme Tools</Name>
<Assembly>$LOCALAPPDATA/dorvek/Addins/Tools.dll</Assembly>
<FullClassName>Acme.App</FullClassName></AddIn></RevitAddIns>
ADDIN
DORVEK_PLUGIN_HOST="$host" start_editor "$model"
wait_log 'model open:' || fail "the model never opened (add-in host check)"
wait_log '3D picture' || fail "the 3D view never drew a picture (add-in host check)"
click_at 959 46
grep -q 'Revit add-ins found: 2' "$work/out.log" || fail "the Плагины tab did not read both add-ins"
click_at 109 91
click_at 412 119
park_pointer
shot addin_host_manager
click_at 830 140
wait_log 'add-in probe of Acme.App: 1 ribbon buttons' ||
  fail "the probe did not bring the one ribbon button with a class"
park_pointer
shot addin_host_probed
# The card of the application add-in now carries the button the host named.
local buttons="$(picture_difference 61 187 370 21 "$references/addin_host_buttons.png" addin_host_buttons)"
echo "probed ribbon buttons on the card: mean difference $buttons from the reference"
below "$buttons" 4 || fail "the card does not show the probed ribbon button (difference $buttons)"
# The probed button runs its class through the host, and so does the
# command add-in's own button (below the card, which has grown by a row).
click_at 213 197
wait_log 'add-in command Стены Acme answered: \[Succeeded\] Стены Acme · затронуто: 3' ||
  fail "the probed ribbon button did not run through the host"
click_at 856 224
wait_log 'add-in command Экспорт IFC answered: \[Succeeded\] Экспорт IFC' ||
  fail "the command add-in did not run through the host"
grep -q 'answered: .*host got run-cmd --assembly Export.dll --class Vendor.Export' "$work/out.log" ||
  fail "the host was not given the command add-in's assembly and class"
park_pointer
shot addin_host_ran
local log="$(picture_difference 61 461 857 75 "$references/addin_host_log.png" addin_host_log)"
echo "add-in manager's log after the probe and two runs: mean difference $log from the reference"
below "$log" 4 || fail "the manager's log does not show what the host answered (difference $log)"
alive || fail "the editor ended in the add-in host check"
stop_editor
}

check_coordinates() {
# 12. The plan's cursor coordinates as a user turns them on: off at first,
# the check box "Координаты курсора" on the "Изменить" tab shows the model X
# and Y under the pointer at the plan's lower left (as in its reference); the
# choice is in the editor settings at once, and in the next session the plan
# shows them without a click.
local settings="$LOCALAPPDATA/dorvek/editor-settings.json"
hover_plan() {
  window_origin
  pointer_to "$((X + (view[0] + view[2]) / 2))" "$((Y + (view[1] + view[3]) / 2))"
}
open_plan() {
  start_editor "$model"
  wait_log 'model open:' || fail "the model never opened (coordinates check)"
  wait_log '3D picture' || fail "the model was never drawn (coordinates check)"
  view_area
  mark_window
  click_at 343 177
  wait_window_change
  hover_plan
}
open_plan
local readout=("${view[0]}" "$((view[3] - 40))" 260 40)
shot coordinates_off
save_region "${readout[@]}" "$work/readout_off.png" coordinates_off
[[ ! -f "$settings" ]] || fail "the editor wrote its settings before any change: $(cat "$settings")"
click_at 1005 46
click_at 20 71
python3 - "$settings" <<'PY' || fail "the check box did not store the choice: $(cat "$settings" 2>&1)"
import json, sys
sys.exit(0 if json.load(open(sys.argv[1])).get("show plan cursor coordinates") is True else 1)
PY
hover_plan
shot coordinates_on
save_region "${readout[@]}" "$work/readout_on.png" coordinates_on
local shown="$(png_difference "$work/readout_off.png" "$work/readout_on.png")"
local on="$(picture_difference "${readout[@]}" "$references/plan_cursor_coordinates.png" plan_cursor_coordinates)"
echo "cursor coordinates: the plan's corner changed by $shown, $on from the reference"
above "$shown" 2 && below "$on" 4 ||
  fail "the check box did not show the cursor coordinates on the plan (changed $shown, $on off the reference)"
stop_editor
open_plan
shot coordinates_next_session
local again="$(picture_difference "${readout[@]}" "$references/plan_cursor_coordinates.png" plan_cursor_coordinates_again)"
echo "cursor coordinates in the next session: $again from the reference"
below "$again" 4 || fail "the next session's plan does not show the cursor coordinates ($again)"
alive || fail "the editor ended in the coordinates check"
stop_editor
}

check_languages() {
# 12. One language on screen: in English, German and Russian, with one wall
# and then two walls selected (a click, then a Ctrl+click on a second wall in
# the 3D view), the window draws no Russian letter in English or German, and
# in Russian the palette's and the browser's labels are the Russian texts.
# What is checked is the text the window drew: with DORVEK_DRAWN_TEXT set it
# writes every frame's glyph runs (read back from its draw data) to a file.
local lang
for lang in en de ru; do
  export DORVEK_LANG="$lang" DORVEK_DRAWN_TEXT="$work/drawn.txt"
  start_editor "$model"
  wait_log 'model open:' || fail "the model never opened ($lang)"
  wait_log '3D picture' || fail "the 3D view never drew a picture ($lang)"
  palette_area
  park_pointer
  settle_now
  local x y
  read -r x y <<<"$(face_point 640 590 760 700)" || true
  [[ -n "${y:-}" ]] || fail "no wall face to click ($lang)"
  mark_window
  click_at "$x" "$y"
  wait_window_change
  park_pointer
  settle_now
  cp "$work/drawn.txt" "$work/drawn_${lang}_one.txt"
  shot "languages_${lang}_one_wall"
  read -r x y <<<"$(face_point 900 500 1100 620)" || true
  [[ -n "${y:-}" ]] || fail "no second wall face to click ($lang)"
  window_origin
  pointer_to "$((X + x))" "$((Y + y))"
  mark_window
  xdotool keydown ctrl
  press_button 1
  xdotool keyup ctrl
  wait_window_change
  park_pointer
  settle_now
  cp "$work/drawn.txt" "$work/drawn_${lang}_two.txt"
  shot "languages_${lang}_two_walls"
  [[ -n "$shots" ]] && cp "$work/drawn_${lang}_one.txt" "$work/drawn_${lang}_two.txt" "$shots/"
  alive || fail "the editor ended in the language check ($lang)"
  stop_editor
  python3 - "$lang" "$work/drawn_${lang}_one.txt" "$work/drawn_${lang}_two.txt" <<'PY' ||
import sys
lang, one, two = sys.argv[1], sys.argv[2], sys.argv[3]
def lines(path):
    return [l.rstrip('\n') for l in open(path, encoding='utf-8')]
def cyrillic(text):
    return any(0x400 <= ord(c) <= 0x52F for c in text)
# Texts each window must draw: the palette's scope and constraint rows and a
# browser heading, in the window's language; and the status line and the
# ribbon below.
expected = {
    'en': {'one': ['Walls (1)', 'Base Constraint', 'Top Constraint', 'Views (all)'],
           'two': ['Walls (2)', 'Base Constraint']},
    'de': {'one': ['Wände (1)', 'Basisabhängigkeit', 'Obere Abhängigkeit', 'Ansichten (alle)'],
           'two': ['Wände (2)', 'Basisabhängigkeit']},
    'ru': {'one': ['Стены (1)', 'Зависимость снизу', 'Зависимость сверху', 'Виды (все)'],
           'two': ['Стены (2)', 'Зависимость снизу']},
}[lang]
# Parts of the status line and of the ribbon (whose buttons of one row read
# as one run), in the window's language.
within = {
    'en': ['Opened “', 'Modify | Walls', 'Move Copy'],
    'de': ['geöffnet:', 'Ändern | Wände', 'Verschieben Kopieren'],
    'ru': ['Открыто «', 'Изменить | Стены', 'Переместить Копировать'],
}[lang]
# English labels a Russian window must not show in their place.
english = ['Walls (1)', 'Walls (2)', 'Base Constraint', 'Top Constraint', 'Unconnected',
           'Properties', 'Views (all)']
failed = False
for name, path in (('one', one), ('two', two)):
    drawn = lines(path)
    if not drawn:
        print(f'{lang} {name}: the window drew no text'); failed = True; continue
    print(f'{lang} {name}: {len(drawn)} texts drawn')
    for want in expected[name]:
        if want not in drawn:
            print(f'{lang} {name}: "{want}" is not drawn'); failed = True
    for part in within:
        if not any(part in text for text in drawn):
            print(f'{lang} {name}: no text holds "{part}"'); failed = True
    if lang in ('en', 'de'):
        for text in drawn:
            if cyrillic(text):
                print(f'{lang} {name}: Russian text drawn: "{text}"'); failed = True
    else:
        for text in drawn:
            if text in english:
                print(f'{lang} {name}: English label drawn: "{text}"'); failed = True
sys.exit(1 if failed else 0)
PY
    fail "the $lang window does not draw its texts in its language (see above)"
done
unset DORVEK_DRAWN_TEXT
export DORVEK_LANG=ru
}

# Prints "x y w h ink" of the white paper in the sheet tab's body and the
# count of its ink pixels; "none" without paper.
paper_box() {
xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
python3 - "$work/frame.ppm" <<'PY'
import sys
import numpy as np
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
p = np.frombuffer(parts[4], np.uint8, w * h * 3).reshape(h, w, 3).astype(np.int32)
# The tab's body: right of the browser, under the tabs, above the control bar.
body = p[200:h - 60, 320:w - 60]
white = (body.min(axis=2) >= 250)
rows, cols = np.where(white)
if len(rows) == 0:
    print("none")
    sys.exit()
y0, y1, x0, x1 = rows.min(), rows.max(), cols.min(), cols.max()
ink = (body[y0:y1 + 1, x0:x1 + 1].max(axis=2) <= 120)
print(x0 + 320, y0 + 200, x1 - x0 + 1, y1 - y0 + 1, int(ink.sum()))
PY
}

# Whether the last frame shows an item labelled $1 that is enabled ($2 = 1)
# or greyed ($2 = 0).
label_shown() {
  awk -F'\t' -v want="$1" -v on="$2" '$7 == want && $5 == on { found = 1 } END { exit !found }' \
    "$DORVEK_ITEM_LABELS"
}

# Prints where the long lines of ink (no channel above 200) stand inside the
# region x y w h of the picture $1 (PPM), relative to the region: the
# columns, then the rows, that are ink over half their length, a run of
# neighbours as its middle ("x 12 400 | y 12 300"), those within 3 px of
# the region's edge left out.
ink_lines() {
python3 - "$@" <<'PY'
import sys
import numpy as np
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
p = np.frombuffer(parts[4], np.uint8, w * h * 3).reshape(h, w, 3)
x, y, rw, rh = (int(v) for v in sys.argv[2:6])
ink = p[y:y + rh, x:x + rw].max(axis=2) <= 200
# The paper's own edge is left out: where the white ends is the box itself.
def middles(share):
    at = np.where(share > 0.5)[0]
    runs = np.split(at, np.where(np.diff(at) > 1)[0] + 1) if len(at) else []
    mids = (int(round(r.mean())) for r in runs)
    return ' '.join(str(m) for m in mids if 3 <= m < len(share) - 3)
print('x', middles(ink.mean(axis=0)), '| y', middles(ink.mean(axis=1)))
PY
}

# 15. The sheet set window from the sheet's header, over the file's one sheet:
# it is included, its arrows are greyed (the first row and the last), a
# cleared choice greys "Подготовить PDF (0)" and "Выбрать все" includes it
# again. The PDF is prepared on a worker (its progress told sheet by
# sheet), the window counts its pages and lists what they leave out, and
# the save writes it where the dialog says. Drawn by poppler at the tab's
# fitted size, the page's frame lines stand where the tab drew them, within
# 2 px.
check_sheet_set() {
local fx="$1" fy="$2" fw="$3" fh="$4"
click_label "Комплект листов в PDF…"
settle_now
park_pointer
settle_now
shot sheet_set_window
label_shown "Подготовить PDF (1)" 1 || fail "the set window does not offer its one sheet included"
label_shown "↑" 0 && label_shown "↓" 0 || fail "a set of one sheet offers to move it"
click_label "Снять выделение"
settle_now
label_shown "Подготовить PDF (0)" 0 || fail "with no sheet chosen the prepare button is not greyed"
click_label "Выбрать все"
settle_now
click_label "Подготовить PDF (1)"
wait_log "sheet set: sheet 1 of 1" || fail "the set was not prepared on its worker"
park_pointer
settle_now
shot sheet_set_prepared
label_shown "Сохранить доступную графику…" 1 ||
  fail "the prepared set does not offer to save what its page can show"
if ! command -v zenity >/dev/null || ! command -v pdftoppm >/dev/null; then
  echo "skipped saving the sheet set: no zenity or pdftoppm"
  return 0
fi
local pdf="$work/sheet_set.pdf"
click_label "Сохранить доступную графику…"
wait_for_dialog 600 || fail "the set's save showed no dialog"
dialog_ready || fail "the set's save dialog never took the keyboard"
type_dialog_path "$pdf"
for _ in $(seq 300); do [[ -s "$pdf" ]] && break; sleep 0.1; done
[[ -s "$pdf" ]] || { shot sheet_set_not_written; fail "the set's save wrote no file at $pdf"; }
pdftoppm -r 72 -scale-to-x "$fw" -scale-to-y "$fh" -singlefile "$pdf" "$work/sheet_page"
[[ -n "$shots" ]] && pnmtopng <"$work/sheet_page.ppm" >"$shots/sheet_page_pdftoppm.png"
local tab page
tab="$(ink_lines "$work/sheet_fitted.ppm" "$fx" "$fy" "$fw" "$fh")"
page="$(ink_lines "$work/sheet_page.ppm" 0 0 "$fw" "$fh")"
echo "sheet frame lines in the tab: $tab; on the page drawn at the same size: $page"
python3 - "$tab" "$page" <<'PY' || fail "the tab's frame lines ($tab) are not the page's ($page) within 2 px"
import sys
def lines(text):
    xs, ys = text.split('|')
    return [int(v) for v in xs.split()[1:]], [int(v) for v in ys.split()[1:]]
(tx, ty), (px, py) = lines(sys.argv[1]), lines(sys.argv[2])
same = lambda a, b: len(a) == len(b) and len(a) >= 2 and all(abs(u - v) <= 2 for u, v in zip(a, b))
sys.exit(0 if same(tx, px) and same(ty, py) else 1)
PY
click_label "Отмена"
settle_now
}

check_sheets() {
# 14. The project browser lists the sheets of the file, not a sheet the file
# does not hold: 2024_02-03_OfficeLayout has one, "A100" "Unnamed" (on an A1
# title block), and the editor's own "А-101" is not listed beside it. Typed
# into the browser's search, its number leaves the sheet's row under the
# views' headers; a click opens it in a tab titled with its number and name,
# drawn as paper.
local project="$(dirname "$model")/2024_02-03_OfficeLayout.rvt"
if [[ ! -f "$project" ]]; then
  echo "skipped the sheets check: no $project"
  return 0
fi
export DORVEK_ITEM_LABELS="$work/items.tsv"
start_editor "$project"
wait_log 'model open:' || fail "the project never opened (sheets check)"
wait_log "project browser sheets: 'Лист A100: Unnamed'$" ||
  fail "the browser does not list the file's sheet alone: $(grep -o 'project browser sheets: .*' "$work/out.log")"
settle_now
park_pointer
shot sheets_browser
type_into_field 150 197 "A100"
settle_now
shot sheets_search
# The search puts the file's sheets that match above the views: the row
# reads the sheet's number and name.
python3 - "$DORVEK_ITEM_LABELS" <<'PY' || fail "the sheet found by the search is not the tree's first row"
import sys
rows = [l.rstrip('\n').split('\t') for l in open(sys.argv[1], encoding='utf-8')]
tree = [r for r in rows if len(r) == 7 and float(r[0]) < 300 and float(r[3]) == 18]
print("browser rows while searching:", [r[6] for r in tree][:4])
sys.exit(0 if tree and tree[0][6] == "A100 — Unnamed" else 1)
PY
mark_window
click_label "A100 — Unnamed"
wait_window_change
park_pointer
shot sheets_open
wait_log "sheet 'Лист A100: Unnamed' opened" || fail "the browser's sheet row did not open the sheet"
# The tab shows the sheet as paper: the A1 title block's 840 × 594 mm,
# fitted into the tab on grey, its line work and labels in ink as on the
# sheet's PDF page.
wait_log "sheet paper [0-9]*: 840.0 x 594.0 mm, 1 title blocks" ||
  fail "the sheet's paper was not read: $(grep -o 'sheet paper .*' "$work/out.log")"
paper="$(paper_box)"
read -r px py pw ph pink <<<"$paper"
[[ "$px" != none ]] || fail "the sheet's tab shows no paper"
cp "$work/frame.ppm" "$work/sheet_fitted.ppm"
python3 -c "import sys; sys.exit(0 if abs($pw / $ph - 840 / 594) * $ph <= 2 else 1)" ||
  fail "the paper is $pw x $ph px, not the A1 sheet's proportion"
(( pink > 2000 )) || fail "the paper shows no title block ink ($pink px)"
difference="$(picture_difference "$px" "$py" "$pw" "$ph" "$references/sheet_paper.png" sheet_paper share)"
below "$difference" 0.02 ||
  fail "the sheet's paper differs from its reference in a share of $difference of its pixels"
# Two wheel notches down about the paper's centre shrink it 1.2 × 1.2 times
# about that point; a middle-button drag moves it along.
window_origin
pointer_to "$((X + px + pw / 2))" "$((Y + py + ph / 2))"
mark_window
for _ in 1 2; do xdotool click 5; sleep 0.1; done
wait_window_change
read -r zx zy zw zh zink <<<"$(paper_box)"
shot sheets_zoomed
python3 -c "import sys; sys.exit(0 if abs($zw - $pw / 1.44) <= 3 and abs(($zx + $zw / 2) - ($px + $pw / 2)) <= 3 else 1)" ||
  fail "two wheel notches made the paper $zw px wide at $zx, not $pw / 1.44 about its centre"
drag_in_window "$((zx + zw / 2))" "$((zy + zh / 2))" 120 0 2
read -r mx my mw mh mink <<<"$(paper_box)"
shot sheets_panned
(( mx - zx >= 100 && mx - zx <= 140 && mw == zw )) ||
  fail "a middle-button drag of 120 px moved the paper from $zx to $mx ($mw px wide)"
check_sheet_set "$px" "$py" "$pw" "$ph"
alive || fail "the editor ended in the sheets check"
stop_editor
check_sheet_plan_preview
unset DORVEK_ITEM_LABELS
}

# The properties of a native sheet end with a preview of a floor plan placed
# on it: 2025_Actions_Sample's sheet A101 places "Level 1" as its detail 5,
# cropped; the preview names it so and draws its walls inside the crop's
# frame on the canvas, as its reference picture shows them.
check_sheet_plan_preview() {
local project="$(dirname "$model")/2025_Actions_Sample.rvt"
if [[ ! -f "$project" ]]; then
  echo "skipped the sheet plan preview check: no $project"
  return 0
fi
start_editor "$project"
wait_log 'model open:' || fail "the project never opened (sheet plan preview check)"
local row
row="$(grep -o "project browser sheets: '[^']*'" "$work/out.log" | head -n 1 |
  sed -E "s/^project browser sheets: 'Лист ([^:]+): (.*)'$/\1 — \2/")"
[[ "$row" == A101* ]] || fail "the browser does not list sheet A101: $row"
settle_now
type_into_field 150 197 "A101"
settle_now
mark_window
click_label "$row"
wait_window_change
park_pointer
wait_log "sheet 'Лист A101: [^']*' opened" || fail "the browser's sheet row did not open sheet A101"
settle_now
# The preview ends the properties' rows: the wheel over them brings it up.
window_origin
pointer_to "$((X + 140))" "$((Y + 700))"
mark_window
xdotool click --repeat 20 --delay 30 5
wait_window_change
settle_now
shot sheet_plan_preview
label_shown "Предпросмотр плана" 1 || fail "the sheet's properties show no plan preview"
label_shown "5 · Level 1" 1 || fail "the preview does not offer the placed plan as 5 · Level 1"
local canvas
canvas="$(awk -F'\t' '$7 == "Область обрезки размещённого плана." { printf "%d %d %d %d\n", $1, $2, $3, $4; exit }' \
  "$DORVEK_ITEM_LABELS")"
[[ -n "$canvas" ]] || fail "the preview shows no canvas of the plan's crop"
read -r cx cy cw ch <<<"$canvas"
local difference
difference="$(picture_difference "$cx" "$cy" "$cw" "$ch" "$references/sheet_plan_preview.png" \
  sheet_plan_preview_canvas share)"
# Its ink is a hundredth of the canvas: the share compared is kept below a
# fifth of that, and the ink must be there at all.
below "$difference" 0.002 ||
  fail "the plan preview differs from its reference in a share of $difference of its pixels"
local ink
ink="$(python3 - "$work/crop.ppm" <<'PY'
import sys
import numpy as np
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
p = np.frombuffer(parts[4], np.uint8, w * h * 3).reshape(h, w, 3)
print(int((p.max(axis=2) <= 120).sum()))
PY
)"
(( ink > 300 )) || fail "the plan preview shows no walls ($ink px of ink)"
alive || fail "the editor ended in the sheet plan preview check"
stop_editor
}

# Prints "x y" of a curtain wall's glass in the region x0 y0 x1 y1 of the
# window: a pixel of the panes' bluish grey whose 5 x 5 neighbourhood is
# the same (a pane, not an edge between panels), the one nearest the region's
# centre; prints nothing where there is none.
glass_point() {
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
  python3 - "$work/frame.ppm" "$@" <<'PY'
import sys
import numpy as np
parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pixels = np.frombuffer(parts[4], np.uint8, w * h * 3).reshape(h, w, 3).astype(np.int32)
x0, y0, x1, y1 = (int(v) for v in sys.argv[2:6])
r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
# The panes are a grey with more blue than red (the floor's grey has none,
# the basic walls' brick more red), over the white background or the floor.
glass = (b - r >= 8) & (b >= g) & (r < 200)
best = None
cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
for y in range(max(y0, 4), min(y1, h - 4), 3):
    for x in range(max(x0, 4), min(x1, w - 4), 3):
        if not glass[y, x] or not glass[y - 2:y + 3, x - 2:x + 3].all():
            continue
        d = (x - cx) ** 2 + (y - cy) ** 2
        if best is None or d < best[0]:
            best = (d, x, y)
if best:
    print(best[1], best[2])
PY
}

check_curtain() {
# 15. A curtain wall is one element of the Walls category: in the English
# window, 2024_02-03_OfficeLayout's 3D view shows its curtain walls' glass
# panels; a click on a panel selects the curtain wall, not the panel, and
# the palette says "Walls (1)" with the curtain wall's type and its base
# constraint, as for any wall (never "Curtain Walls"). The screenshots show
# the whole curtain wall highlighted.
local project="$(dirname "$model")/2024_02-03_OfficeLayout.rvt"
if [[ ! -f "$project" ]]; then
  echo "skipped the curtain wall check: no $project"
  return 0
fi
export DORVEK_LANG=en DORVEK_DRAWN_TEXT="$work/drawn.txt"
start_editor "$project"
wait_log 'model open:' || fail "the project never opened (curtain wall check)"
wait_log '3D picture' || fail "the 3D view never drew a picture (curtain wall check)"
palette_area
park_pointer
settle_now
shot curtain_view
local x y
read -r x y <<<"$(glass_point "${view[@]}")" || true
[[ -n "${y:-}" ]] || fail "no curtain wall panel to click in the 3D view"
mark_window
click_at "$x" "$y"
wait_window_change
park_pointer
settle_now
shot curtain_selected
[[ -n "$shots" ]] && cp "$work/drawn.txt" "$shots/drawn_curtain.txt"
alive || fail "the editor ended in the curtain wall check"
stop_editor
python3 - "$work/drawn.txt" <<'PY' ||
import sys
drawn = [l.rstrip('\n') for l in open(sys.argv[1], encoding='utf-8')]
failed = False
# The scope, a wall's constraint row, the curtain wall's family and its
# type as the file names it.
for want in ('Walls (1)', 'Base Constraint', 'Curtain wall', 'Curtain_Wall-Empty'):
    if want not in drawn:
        print(f'"{want}" is not drawn'); failed = True
for text in drawn:
    if text.startswith('Curtain Walls ('):
        print(f'a panel was selected on its own: "{text}"'); failed = True
print(f'{len(drawn)} texts drawn')
sys.exit(1 if failed else 0)
PY
  fail "a click on a curtain wall panel did not show the curtain wall in the palette (see above)"
unset DORVEK_DRAWN_TEXT
export DORVEK_LANG=ru
}

check_ribbon_fit() {
# 15. The ribbon of the 1500-point window a user first meets: every tab is
# on its row or behind its "»" tab, and every panel of every tab lies within
# the window, drawn whole or folded into one button that opens the panel
# below it, whose buttons lie within the window too. Where each tab, folded
# panel and control stands is what the window itself reports, frame by frame
# (DORVEK_RIBBON_PLACES); the screenshots show each tab and each opened panel.
export DORVEK_RIBBON_PLACES="$work/ribbon.tsv"
start_editor "$model"
wait_log 'model open:' || fail "the model never opened (ribbon check)"
wait_log '3D picture' || fail "the 3D view never drew a picture (ribbon check)"
view_area
((WIDTH == 1500)) || fail "the window is $WIDTH points wide, not the 1500 the ribbon check is about"
park_pointer
settle_now
# Prints the places of one kind ("tab", "more-tabs", "panel") as
# "x y text" lines, the point being the place's centre.
ribbon_places() {
  awk -F'\t' -v kind="$1" '$1 == kind { split($3, r, " "); printf "%d %d %s\n", (r[1] + r[3]) / 2, (r[2] + r[4]) / 2, $2 }' \
    "$DORVEK_RIBBON_PLACES"
}
# Fails unless every place of the last frame lies within the window.
ribbon_within() {
  python3 - "$DORVEK_RIBBON_PLACES" "$WIDTH" "$HEIGHT" "$1" <<'PY' || fail "$1: a part of the ribbon lies outside the window (see above)"
import sys
path, width, height, what = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
bad = 0
rows = [l.rstrip('\n').split('\t') for l in open(path, encoding='utf-8') if l.strip()]
for kind, text, box in rows:
    x0, y0, x1, y1 = (float(v) for v in box.split())
    if x0 < 0 or y0 < 0 or x1 > width or y1 > height:
        print(f'{what}: {kind} "{text}" at {x0:.0f}..{x1:.0f} x {y0:.0f}..{y1:.0f} is outside {width} x {height}')
        bad += 1
print(f'{what}: {len(rows)} places, {sum(r[0] == "panel" for r in rows)} folded panels, {bad} outside')
sys.exit(1 if bad or not rows else 0)
PY
}
# How many controls stand below the band, under the folded panel's row at
# height $1: those of an opened panel.
below_band() {
  awk -F'\t' -v row="$1" '$1 == "control" { split($3, r, " "); if (r[2] > row + 20) n++ } END { print n + 0 }' \
    "$DORVEK_RIBBON_PLACES"
}
[[ -s "$DORVEK_RIBBON_PLACES" ]] || fail "the window reported no ribbon places"
local tabs=() more x y text i=0 folded=0
mapfile -t tabs < <(ribbon_places tab)
more="$(ribbon_places more-tabs | head -n 1)"
((${#tabs[@]} > 0)) || fail "the ribbon shows no tab"
echo "ribbon tabs on the row: ${#tabs[@]}${more:+, and the » tab}"
local names=()
for entry in "${tabs[@]}"; do names+=("${entry#* * }"); done
for name in "${names[@]}"; do
  i=$((i + 1))
  x="" y=""
  read -r x y <<<"$(ribbon_places tab | awk -v n="$name" '{t = $0; sub(/^[^ ]+ [^ ]+ /, "", t)} t == n {print $1, $2; exit}')" || true
  [[ -n "$y" ]] || fail "the tab \"$name\" left the row"
  mark_window
  click_at "$x" "$y"
  wait_window_change
  park_pointer
  settle_now
  shot "ribbon_fit_tab_$i"
  ribbon_within "tab \"$name\""
  local panels=()
  mapfile -t panels < <(ribbon_places panel)
  local panel
  for panel in "${panels[@]}"; do
    read -r x y text <<<"$panel" || true
    folded=$((folded + 1))
    mark_window
    click_at "$x" "$y"
    wait_window_change
    park_pointer
    settle_now
    shot "ribbon_fit_tab_${i}_panel_$folded"
    # The opened panel's buttons stand below the band, within the window.
    local opened
    opened="$(below_band "$y")"
    echo "the folded panel \"$text\" of \"$name\" opened with $opened buttons below the band"
    ((opened > 0)) || fail "the folded panel \"$text\" of \"$name\" did not open below the band"
    ribbon_within "the opened panel \"$text\" of \"$name\""
    # A click beside it, on the status line's text (far from every opened
    # panel; the browser's rows reach down its panel, and a click on one may
    # open a view), closes it again.
    mark_window
    click_at 150 "$((HEIGHT - 10))"
    wait_window_change
    park_pointer
    settle_now
    (($(below_band "$y") == 0)) || fail "the opened panel \"$text\" of \"$name\" did not close"
  done
done
echo "ribbon: ${#names[@]} tabs and $folded folded panels checked within the ${WIDTH}-point window"
alive || fail "the editor ended in the ribbon check"
stop_editor
unset DORVEK_RIBBON_PLACES
}

check_ribbon_commands() {
# 17. Every command of the ribbon clicked by its label, as a user clicks it:
# the list of buttons is the ribbon's own table (dorvek_ribbon_table, in the
# window's language), so a button added to the ribbon is clicked too. Each
# tab is opened by its label; a button of a panel folded at 1500 points is
# reached through its panel's button. The window must draw each button
# enabled or greyed as the table says; a greyed one is listed with why it
# cannot run; an enabled one, once clicked, must change the window outside
# the ribbon (a view, a window, a status text) or ask for a file through the
# desktop's dialog (a stand-in that cancels), and the editor must live on.
# Escape ends whatever the command started before the next one. Last,
# "Закрыть" of the File menu closes the project back to the home screen.
[[ -x "$table" ]] || fail "no ribbon table program (sixth argument)"
export DORVEK_RIBBON_PLACES="$work/ribbon.tsv" DORVEK_ITEM_LABELS="$work/items.tsv"
"$table" >"$work/table.tsv" || fail "the ribbon table program failed"
[[ -s "$work/table.tsv" ]] || fail "the ribbon table is empty"
# The stand-in file dialog: says it was asked, then cancels.
cat >"$work/bin/zenity" <<SH
#!/bin/sh
echo "\$*" >>"$work/dialogs.log"
exit 1
SH
chmod +x "$work/bin/zenity"
: >"$work/dialogs.log"
# A copy: "Сохранить исходный RVT" writes into the project's own file.
cp "$model" "$work/project.rvt"
chmod u+w "$work/project.rvt"
start_editor "$work/project.rvt"
wait_log 'model open:' || fail "the model never opened (ribbon commands)"
wait_log '3D picture' || fail "the 3D view never drew a picture (ribbon commands)"
view_area
((WIDTH == 1500)) || fail "the window is $WIDTH points wide, not the 1500 the ribbon commands check is about"
park_pointer
settle_now
# The window as a picture, and whether two pictures agree outside the ribbon
# band (the top bar and everything under the band): a clicked button keeps
# its focus frame, which is no reaction. The picture's rows end the file, 4
# bytes a point.
snap_window() { xwd -id "$wid" -silent >"$1"; }
same_outside_band() {
  local size row head
  size="$(stat -c %s "$1")"
  row=$((WIDTH * 4))
  head=$((size - row * HEIGHT))
  cmp -s -n "$((head + 32 * row))" "$1" "$2" && cmp -s -i "$((head + 162 * row))" "$1" "$2"
}
# The centre of a place of the last frame: $1 the kind, $2 its text, $3 which
# of those (from 0).
place_centre() {
  python3 - "$DORVEK_RIBBON_PLACES" "$@" <<'PY2'
import sys
path, kind, text, nth = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
hits = []
for line in open(path, encoding='utf-8'):
    parts = line.rstrip('\n').split('\t')
    if len(parts) == 3 and parts[0] == kind and parts[1] == text:
        x0, y0, x1, y1 = (float(v) for v in parts[2].split())
        hits.append(f'{(x0 + x1) / 2:.0f} {(y0 + y1) / 2:.0f}')
print(hits[nth] if nth < len(hits) else '')
PY2
}
# The centre and enabled flag of the $2-th (from 0) ribbon button labelled
# $1 in the last frame (the ribbon's large buttons are 64 points high).
button_item() {
  python3 - "$DORVEK_ITEM_LABELS" "$@" <<'PY2'
import sys
path, label, nth = sys.argv[1], sys.argv[2], int(sys.argv[3])
hits = []
for line in open(path, encoding='utf-8'):
    x, y, w, h, enabled, _, text = line.rstrip('\n').split('\t', 6)
    if text == label and 60 <= float(h) <= 68:
        hits.append(f'{float(x) + float(w) / 2:.0f} {float(y) + float(h) / 2:.0f} {enabled}')
print(hits[nth] if nth < len(hits) else '')
PY2
}
# The tab's buttons with their panel's number, whether the 1500-point row
# folds that panel (and which of the folded panels of that title it is),
# which of the buttons of that label the window then shows it as, and for a
# button standing on the row the centre and enabled flag the last frame
# gave it ("- - -" for one in a folded panel).
tab_plan() {
  python3 - "$work/table.tsv" "$DORVEK_RIBBON_PLACES" "$DORVEK_ITEM_LABELS" "$1" <<'PY2'
import sys
table, places, items, tab = sys.argv[1:5]
rows = [l.rstrip('\n').split('\t') for l in open(table, encoding='utf-8')]
rows = [r for r in rows if r[0] == tab]
folded_titles = [l.split('\t')[1] for l in open(places, encoding='utf-8')
                 if l.split('\t')[0] == 'panel']
buttons = {}
for line in open(items, encoding='utf-8'):
    x, y, w, h, enabled, _, text = line.rstrip('\n').split('\t', 6)
    if 60 <= float(h) <= 68:
        buttons.setdefault(text, []).append(
            f'{float(x) + float(w) / 2:.0f} {float(y) + float(h) / 2:.0f} {enabled}')
# Panels: runs of one title, the selection panel alone first.
panel, last, panels = -1, None, []
for i, r in enumerate(rows):
    if i <= 1 or r[1] != last:
        panel += 1
        panels.append(r[1])
    last = r[1]
    r.append(panel)
# The row folds panels from the right: the last panels of each title.
folded = set()
remaining = list(folded_titles)
for p in range(len(panels) - 1, -1, -1):
    if panels[p] in remaining:
        remaining.remove(panels[p])
        folded.add(p)
for i, (_, title, label, enabled, reason, p) in enumerate(rows):
    fold_nth = sum(1 for q in sorted(folded) if q < p and panels[q] == title) if p in folded else -1
    shown = lambda q: q not in folded or q == p
    nth = sum(1 for r in rows[:i] if r[2] == label and shown(r[5]))
    hits = buttons.get(label, [])
    at = hits[nth] if p not in folded and nth < len(hits) else ('- - -' if p in folded else '')
    print('\t'.join([title, label, enabled, reason, str(p), str(fold_nth), str(nth), at]))
PY2
}
# Closes an opened panel with a click on the tab's own label, and
# checks that no button stands below the band any more.
close_fold() {
  # shellcheck disable=SC2086
  click_at $(place_centre tab "$tab" 0)
  park_pointer
  settle_now
  local below
  below="$(awk -F'\t' '$4 >= 60 && $4 <= 68 && $2 > 160' "$DORVEK_ITEM_LABELS" | wc -l)"
  ((below == 0)) || fail "an opened panel of \"$tab\" did not close"
}
# Closes what a command opened over the ribbon, each by its own button as a
# user does: the windows by their title bar's close button, a side panel by
# its "Закрыть панель".
close_windows() {
  local at
  for _ in $(seq 10); do
    at="$(awk -F'\t' 'index($7, "× ") == 1 || $7 == "Закрыть панель" { printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2; exit }' \
      "$DORVEK_ITEM_LABELS")"
    [[ -n "$at" ]] || return 0
    # shellcheck disable=SC2086
    click_at $at
    park_pointer
  done
}
local tab title label enabled reason panel fold_nth nth at x y shown open_fold=""
local -A done_buttons=()
local clicked=0 greyed=0 reacted_view=0 reacted_dialog=0 reacted_status=0 silent=()
mapfile -t tabs < <(cut -f1 "$work/table.tsv" | awk '!seen[$0]++')
for tab in "${tabs[@]}"; do
  at="$(place_centre tab "$tab" 0)"
  if [[ -z "$at" ]]; then
    at="$(place_centre more-tabs "»" 0)"
    [[ -n "$at" ]] || fail "the tab \"$tab\" is neither on the row nor behind »"
    # shellcheck disable=SC2086
    click_at $at
    at="$(place_centre tab "$tab" 0)"
  fi
  [[ -n "$at" ]] || fail "no tab \"$tab\" to click"
  # shellcheck disable=SC2086
  click_at $at
  park_pointer
  settle_now
  shot "ribbon_commands_$(cut -f1 "$work/table.tsv" | awk '!seen[$0]++' | grep -nxF "$tab" | cut -d: -f1)"
  # Windows a command opens beside the view narrow the row, which then folds
  # other panels: where each button stands is read again before each one.
  local plan=() row
  mapfile -t plan < <(tab_plan "$tab")
  for ((row = 0; row < ${#plan[@]}; row++)); do
    IFS=$'\t' read -r title label enabled reason panel fold_nth nth shown <<<"${plan[row]}"
    # The select tool runs from the start, and a button of the same panel
    # and label on another tab runs the same command: one click each.
    [[ -n "${done_buttons["$title/$label"]:-}" ]] && continue
    done_buttons["$title/$label"]=1
    if ((!enabled && fold_nth >= 0)); then
      # A greyed button of a folded panel: the panel opens only for enabled
      # ones, the reason comes from the table.
      echo "greyed (folded panel): $tab / $title / $label: $reason"
      greyed=$((greyed + 1))
      continue
    fi
    if [[ -n "$open_fold" && "$open_fold" != "$panel" ]]; then
      close_fold
      open_fold=""
    fi
    ((enabled)) && [[ -z "$open_fold" ]] && snap_window "$work/before.xwd"
    if ((fold_nth >= 0)) && [[ -z "$open_fold" ]]; then
      at="$(place_centre panel "$title" "$fold_nth")"
      [[ -n "$at" ]] || fail "$tab: the folded panel \"$title\" has no button"
      # shellcheck disable=SC2086
      click_at $at
      open_fold="$panel"
      shown="$(button_item "$label" "$nth")"
    fi
    [[ -n "$shown" ]] || shot ribbon_commands_missing
    [[ -n "$shown" ]] || fail "$tab / $title: no button labelled \"$label\" in the window"
    read -r x y shown <<<"$shown"
    ((shown == enabled)) ||
      fail "$tab / $title: \"$label\" is drawn $( ((shown)) && echo enabled || echo greyed), the ribbon's table says otherwise"
    if ((!enabled)); then
      echo "greyed: $tab / $title / $label: $reason"
      greyed=$((greyed + 1))
      continue
    fi
    local asked_before answers_before answer
    asked_before="$(wc -l <"$work/dialogs.log")"
    answers_before="$(grep -c 'command status: ' "$work/out.log" || true)"
    click_at "$x" "$y"
    # A command clicked in an opened panel closes the panel.
    open_fold=""
    park_pointer
    alive || fail "the editor ended after \"$label\" on \"$tab\""
    clicked=$((clicked + 1))
    snap_window "$work/after.xwd"
    # A command that starts a job (a save, an export) shows its end when the
    # job is done, which on a busy machine is after the click's frames: the
    # window is looked at again for a few seconds before it counts as silent.
    if [[ "$label" != "Выбор элементов" ]]; then
      for _ in $(seq 20); do
        (($(wc -l <"$work/dialogs.log") > asked_before)) && break
        (($(grep -c 'command status: ' "$work/out.log" || true) > answers_before)) && break
        same_outside_band "$work/before.xwd" "$work/after.xwd" || break
        sleep 0.25
        snap_window "$work/after.xwd"
      done
    fi
    # The window's layout may change with what the command opened.
    mapfile -t plan < <(tab_plan "$tab")
    if [[ "$label" == "Выбор элементов" ]]; then
      echo "[${SECONDS}s] clicked: $tab / $title / $label: the running tool already"
    elif (($(wc -l <"$work/dialogs.log") > asked_before)); then
      echo "[${SECONDS}s] clicked: $tab / $title / $label: asked for a file"
      reacted_dialog=$((reacted_dialog + 1))
    elif answer="$(grep 'command status: ' "$work/out.log" | tail -n +"$((answers_before + 1))" | head -n 1)" &&
      [[ -n "$answer" ]]; then
      echo "[${SECONDS}s] clicked: $tab / $title / $label: status «${answer#*command status: }»"
      reacted_status=$((reacted_status + 1))
    elif ! same_outside_band "$work/before.xwd" "$work/after.xwd"; then
      echo "[${SECONDS}s] clicked: $tab / $title / $label: the window changed"
      reacted_view=$((reacted_view + 1))
      # The picture just compared, as it stands.
      [[ -n "$shots" ]] && shot "ribbon_command_$clicked" "$work/after.xwd"
    else
      echo "[${SECONDS}s] clicked: $tab / $title / $label: NO REACTION"
      shot "ribbon_command_silent_$clicked" "$work/after.xwd"
      silent+=("$tab / $label")
    fi
    # Escape, held for a frame; the next pointer move waits for what it did.
    xdotool windowactivate --sync "$wid" 2>/dev/null || true
    settle_mark
    xdotool keydown --window "$wid" Escape
    drawn_after_input
    xdotool keyup --window "$wid" Escape
    close_windows
  done
  [[ -n "$open_fold" ]] && close_fold
  open_fold=""
done
echo "ribbon commands: $clicked clicked ($reacted_status answered in the status line, $reacted_view changed the window, $reacted_dialog asked for a file), $greyed greyed with their reason"
alive || fail "the editor ended in the ribbon commands check"
# Then "Закрыть" of the File menu: the project was only looked at (the
# placements ended unplaced), so it closes without a question and the home
# screen shows with its recent files, the project among them.
local item
item="$(item_centre "Файл")"
[[ -n "$item" ]] || fail "no item labelled \"Файл\" in the window"
# shellcheck disable=SC2086
click_at $item
item="$(item_centre "Закрыть")"
[[ -n "$item" ]] || { shot file_menu_without_close; fail "the File menu offers no enabled \"Закрыть\""; }
# shellcheck disable=SC2086
click_at $item
park_pointer
wait_log 'model closed: project' || { shot close_refused; fail "\"Закрыть\" did not close the project"; }
settle_after_log 'model closed: project'
shot closed_to_home
alive || fail "the editor ended on closing the project"
[[ -z "$(item_centre "Файл")" ]] || fail "the ribbon still shows after the project closed"
stop_editor
((${#silent[@]} == 0)) || fail "commands that showed no reaction: ${silent[*]}"
unset DORVEK_RIBBON_PLACES DORVEK_ITEM_LABELS
}

check_language_sweep() {
# 16. One language on screen over several projects: one with walls and
# rooms, one with walls and its own sheet, one with several sheets, each in
# English, German and Russian. The texts the window drew (DORVEK_DRAWN_TEXT)
# after opening, after a click on a model face, in the level's plan and
# with the project browser's search showing the file's sheets: no Cyrillic
# glyph in an English or German window, no label of the English tables in
# the Russian one, and in each the palette, the browser, the status line and
# the ribbon in the window's language.
# Each project starts once, each in another language (so every language,
# Latin and Cyrillic, has its start-up path checked once), and is shown in
# the other two through the title bar's language picker at every step: a
# start costs several times what a step does.
local dir="$(dirname "$model")" project lang stem
local projects=(2021_Room.rvt 2024_02-03_OfficeLayout.rvt 2019_LittleHouse.rvt)
local orders=("en de ru" "ru en de" "de ru en")
local -A picker=([en]="Select language" [de]="Sprache wählen" [ru]="Выбор языка")
local -A native=([en]="English" [de]="Deutsch" [ru]="Русский")
local -A heading=([en]="Views (all)" [de]="Ansichten (alle)" [ru]="Виды (все)")
# A part of the status line that says the project was opened (as the
# drawn-text check looks for it).
local -A opened=([en]="Opened “" [de]="geöffnet:" [ru]="Открыто «")
local shown="" stem=""
# keep STEP: the texts drawn now, and their screenshot, as STEP of the
# language shown.
keep() {
  cp "$work/drawn.txt" "$work/sweep_${stem}_${shown}_$1.txt"
  shot "sweep_${stem}_${shown}_$1"
}
# show_language LANG: the language chosen in the picker, as a user does.
show_language() {
  click_label "${picker[$shown]}"
  click_label "${native[$1]}"
  shown="$1"
  park_pointer
  settle_now
  for _ in $(seq 100); do
    grep -qxF -- "${heading[$shown]}" "$work/drawn.txt" && return 0
    sleep 0.1
  done
  fail "$project: the window did not turn to $shown through the language picker"
}
: >"$work/started.txt"
local i order
for i in "${!projects[@]}"; do
  project="${projects[i]}"
  [[ -f "$dir/$project" ]] || { echo "skipped $project in the language sweep: not in the corpus"; continue; }
  stem="${project%.rvt}"
  read -r -a order <<<"${orders[i]}"
  shown="${order[0]}"
  echo "$stem $shown" >>"$work/started.txt"
  export DORVEK_LANG="$shown" DORVEK_DRAWN_TEXT="$work/drawn.txt" DORVEK_ITEM_LABELS="$work/items.tsv"
  start_editor "$dir/$project"
  wait_log 'model open:' || fail "$project never opened ($shown)"
  wait_log '3D picture' || fail "$project: the 3D view never drew a picture ($shown)"
  # The window names the project in its title once it shows it.
  local named=0
  for _ in $(seq 150); do
    [[ "$(title)" == *"$stem"* ]] && { named=1; break; }
    sleep 0.2
  done
  ((named)) || fail "$project: the window never showed the project ($shown): $(title)"
  palette_area
  park_pointer
  settle_now
  # The status line says the project was opened a moment after the title
  # names it: on a loaded machine more than one settled frame later.
  for _ in $(seq 100); do
    grep -qF -- "${opened[$shown]}" "$work/drawn.txt" && break
    sleep 0.1
  done
  keep open
  show_language "${order[1]}"
  keep open
  show_language "${order[2]}"
  keep open
  local x="" y=""
  read -r x y <<<"$(face_point "${view[0]}" "${view[1]}" "${view[2]}" "${view[3]}")" || true
  if [[ -n "$y" ]]; then
    mark_window
    click_at "$x" "$y"
    wait_window_change
    park_pointer
    settle_now
    keep selected
    show_language "${order[1]}"
    keep selected
    show_language "${order[0]}"
    keep selected
  fi
  # The plan of the level the model opened on: its tab left of the 3D one.
  mark_window
  click_at 343 177
  wait_window_change
  park_pointer
  settle_now
  keep plan
  for lang in "${order[@]}"; do
    [[ "$lang" == "$shown" ]] && continue
    show_language "$lang"
    keep plan
  done
  # The file's sheets, found by the first one's number in the browser.
  local sheet
  sheet="$(grep -o "project browser sheets: .*" "$work/out.log" | head -n 1 |
    sed -E "s/^project browser sheets: '[^ ]+ ([^:']+).*/\1/;t;d")"
  if [[ -n "$sheet" ]]; then
    type_into_field 150 197 "$sheet"
    keep sheets
    for lang in "${order[@]}"; do
      [[ "$lang" == "$shown" ]] && continue
      show_language "$lang"
      keep sheets
    done
  fi
  alive || fail "the editor ended in the language sweep ($project, $shown)"
  stop_editor
  [[ -n "$shots" ]] && cp "$work"/sweep_"${stem}"_*.txt "$shots/"
done
unset DORVEK_DRAWN_TEXT DORVEK_ITEM_LABELS
export DORVEK_LANG=ru
python3 "$(dirname "${BASH_SOURCE[0]}")/screen_tests/drawn_language.py" \
  "$(dirname "${BASH_SOURCE[0]}")/../../i18n/rows" "$work" ||
  fail "a window of the language sweep draws text of another language (see above)"
}

check_native_elements() {
# 17. A door request of the native element window over a Revit 2019 project
# changes nothing: the window is opened from File → "Создать или добавить
# нативный элемент…" over a Revit 2023 project (the only kind it opens
# over), 2019_LittleHouse.rvt is opened in its place with Ctrl+O, a new
# element id is typed and "Сохранить новую копию RVT…" pressed. The error
# window "Не удалось создать нативный элемент" says "Откройте проект RVT
# 2023.", and the house's bytes and the files of its folder stay as they
# were.
local house="$(dirname "$model")/2019_LittleHouse.rvt"
local empty_2023="$(dirname "$model")/2023_empty_doc_2023.rvt"
if [[ ! -f "$house" || ! -f "$empty_2023" ]] || ! command -v zenity >/dev/null; then
  echo "skipped the native element window: no zenity, $house or $empty_2023"
  return 0
fi
local folder="$work/native"
mkdir -p "$folder"
cp "$house" "$empty_2023" "$folder/"
chmod u+w "$folder"/*.rvt
export DORVEK_DRAWN_TEXT="$work/drawn.txt"
start_editor "$folder/2023_empty_doc_2023.rvt"
wait_log 'model open:' || fail "the Revit 2023 project never opened (native element window)"
settle_after_log 'model open:'
# File, then its document entry of the native element window.
click_at 30 46
park_pointer
shot native_file_menu
click_at 110 216
wait_log 'native elements window: new element id field at' ||
  { shot native_no_window; fail "File → the native element entry opened no window"; }
settle_now
shot native_window_2023
# The house in place of the 2023 project, the window still open.
local opened="$(grep -c 'model open:' "$work/out.log")"
for _ in 1 2 3; do
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  xdotool keydown ctrl keydown o
  sleep 0.3
  xdotool keyup o keyup ctrl
  wait_for_dialog 100 && break
  pgrep -P "$app" -x zenity >/dev/null && { wait_for_dialog 600; break; }
done
[[ -n "${dialog:-}" ]] || fail "Ctrl+O showed no open dialog (native element window)"
dialog_ready || fail "the open dialog never took the keyboard"
type_dialog_path "$folder/2019_LittleHouse.rvt" ctrl+l
for _ in $(seq 600); do
  (($(grep -c 'model open:' "$work/out.log") > opened)) && break
  sleep 0.1
done
(($(grep -c 'model open:' "$work/out.log") > opened)) || fail "the house did not open over the window"
wait_log '3D picture' || fail "the house was never drawn (native element window)"
settle_after_log '3D picture'
# What the request must leave as it is: the files of the folder, their
# times and their bytes.
local before
before="$(cd "$folder" && find . -maxdepth 1 -printf '%p %s %T@\n' | sort && sha256sum ./*.rvt)"
local at
at="$(grep -o 'new element id field at [0-9-]* [0-9-]*, save button at [0-9-]* [0-9-]*' "$work/out.log" | tail -n 1)"
read -r field_x field_y button_x button_y <<<"$(sed 's/[^0-9 -]//g; s/  */ /g' <<<"$at")"
click_at "$field_x" "$field_y"
settle_mark
xdotool type --delay 120 "900001"
settle
park_pointer
shot native_door_request
click_at "$button_x" "$button_y"
wait_log 'native element request refused: Откройте проект RVT 2023.' ||
  { shot native_no_refusal; fail "the door request over the house was not refused for its release"; }
settle_after_log 'native element request refused'
park_pointer
shot native_door_refused
for text in "Не удалось создать нативный элемент" "Откройте проект RVT 2023."; do
  grep -qF "$text" "$work/drawn.txt" || fail "the error window does not show \"$text\""
done
alive || fail "the editor ended after the refused door request"
stop_editor
local after
after="$(cd "$folder" && find . -maxdepth 1 -printf '%p %s %T@\n' | sort && sha256sum ./*.rvt)"
[[ "$before" == "$after" ]] || fail "the refused door request changed the project folder: $(diff <(echo "$before") <(echo "$after"))"
echo "the door request over the Revit 2019 house was refused with its release, its folder unchanged"
}

check_wall_layers() {
# 17. Layered walls in a plan: the plan tab of 2020_revit-walls_v20 shows
# its compound walls cut with a thin line at every boundary between layers
# of different function or material, running on around the corners where
# walls of one type meet (the plan views draw at the medium detail level),
# as in its reference picture.
local project="$(dirname "$model")/2020_revit-walls_v20.rvt"
if [[ ! -f "$project" ]]; then
  echo "skipped the wall layers check: no $project"
  return 0
fi
start_editor "$project"
wait_log 'model open:' || fail "the project never opened (wall layers check)"
wait_log '3D picture' || fail "the 3D view never drew a picture (wall layers check)"
window_origin
pointer_to "$((X + 150))" "$((Y + 400))"
settle_after_log '3D picture'
view_area
local view_w=$((view[2] - view[0])) view_h=$((view[3] - view[1]))
mark_window
click_at 343 177
wait_window_change
# Wheel notches about the larger room's upper left corner bring the layers
# apart from the faces.
window_origin
pointer_to "$((X + view[0] + 553))" "$((Y + view[1] + 228))"
local notch
for notch in $(seq 14); do
  mark_window
  xdotool click 4
  wait_window_change
done
park_pointer
settle_now
shot plan_wall_layers
local drawn off
drawn="$(drawn_pixels "${view[@]}")"
echo "wall layers plan: $drawn pixels drawn"
((drawn > 1500)) || fail "the plan tab shows no linework ($drawn pixels beside its background)"
off="$(picture_difference "${view[0]}" "${view[1]}" "$view_w" "$view_h" "$references/plan_wall_layers.png" plan_wall_layers share)"
echo "wall layers plan: $off of the pixels off the reference"
# The layer lines are about a tenth of the lines drawn: a plan without
# them is off by more than the limit.
python3 -c "import sys; sys.exit(0 if float('$off') < 0.0002 else 1)" ||
  fail "the plan does not show the walls' layers as its reference does ($off of the pixels off)"
alive || fail "the editor ended in the wall layers check"
stop_editor
}

case "$part" in
  all) check_model_view; check_start_screen; check_notices; check_open_dialog; check_point_cloud; check_rvt_insert; check_idle; check_palette; check_place; check_server; check_addin_host; check_coordinates; check_saved_view; check_languages; check_sheets; check_curtain; check_ribbon_fit; [[ -n "$table" ]] && check_ribbon_commands; check_language_sweep; check_native_elements; check_wall_layers ;;
  view) check_model_view ;;
  layers) check_wall_layers ;;
  start) check_start_screen ;;
  notices) check_notices ;;
  dialog) check_open_dialog ;;
  cloud) check_point_cloud; check_rvt_insert ;;
  rvt_insert) check_rvt_insert ;;
  idle) check_idle ;;
  palette) check_palette ;;
  place) check_place ;;
  server) check_server ;;
  addins) check_addin_host ;;
  coordinates) check_coordinates ;;
  saved) check_saved_view ;;
  languages) check_languages ;;
  sheets) check_sheets ;;
  curtain) check_curtain ;;
  ribbon) check_ribbon_fit ;;
  ribbon_commands) check_ribbon_commands ;;
  language_sweep) check_language_sweep ;;
  native_elements) check_native_elements ;;
  *) fail "unknown part $part (all, view, layers, start, notices, dialog, cloud, rvt_insert, idle, palette, place, server, addins, coordinates, saved, languages, sheets, curtain, ribbon, ribbon_commands, language_sweep or native_elements)" ;;
esac
echo "app window checks passed ($part)"
