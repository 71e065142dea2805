#!/usr/bin/env bash
# A Revit project with another project linked to it, as the user sees it:
# the host opens, its link comes back from the project's link registry, is
# read in the background and drawn halftone grey on the 3D view in the
# host's internal coordinates. The check finds the pixels that turned to the
# links' grey once the link was drawn inside the screen box the editor says
# it drew the link's lines within, and hardly any outside it; clearing the
# link's "Показывать на виде" leaves the plan as the host alone draws it (a
# second start without the link). Screenshots go to the folder given.
# Needs Xvfb, openbox, xdotool, xwininfo, xwd, netpbm, python3 with numpy;
# skips (exit 77) without.
# Usage: links_view_window_checks.sh path/to/dorvek host.rvt linked.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
host_model="$2"
linked_model="$3"
shots="${4:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwininfo xwd xwdtopnm pnmtopng python3
[[ -f "$host_model" && -f "$linked_model" ]] || { echo "skip: no corpus models"; exit 77; }

window_check_setup 1600x1000x24
python3 -c "import numpy" 2>/dev/null || { echo "skip: numpy is missing"; exit 77; }
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
wait_log_tenths=${WAIT_TENTHS:-1800}

cp "$host_model" "$work/host.rvt"
cp "$linked_model" "$work/linked.rvt"
chmod u+w "$work/host.rvt" "$work/linked.rvt"
export DORVEK_LINKS_DIR="$work/links"
# The host's registry as an earlier session left it: one link whose last
# reading knew nothing of the file (its digest is another file's), so the
# editor reads it again when the project opens.
python3 - "$work/host.rvt" "$work/linked.rvt" "$DORVEK_LINKS_DIR" <<'EOF'
import hashlib, json, os, sys
host, linked, base = sys.argv[1:]
key = hashlib.sha256(b"DORVEK link host v1\0" + os.path.realpath(host).encode()).hexdigest()
folder = os.path.join(base, key)
os.makedirs(folder)
link_id = hashlib.sha256(b"window check link").hexdigest()
record = {"id": link_id, "source": os.path.realpath(linked), "revision": 1,
          "baseline": {"source_hash": "0" * 64, "lineage": None, "elements": {}},
          "changes": {}, "identities": {}, "next_identity": 1}
with open(os.path.join(folder, link_id + ".json"), "w") as out:
    json.dump(record, out, separators=(",", ":"))
EOF

# wait_log_for TEXT: wait_log for $WAIT tenths of a second.
wait_log_for() {
  local tenths
  for tenths in $(seq "$WAIT"); do grep -q -- "$1" "$work/out.log" && return 0; sleep 0.1; done
  return 1
}

# frame FILE: the window's picture now.
frame() { xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$1"; }

# grey_in BEFORE X0 Y0 X1 Y1 [CX0 CY0 CX1 CY1]: the pixels that turned
# halftone grey since the picture BEFORE ("-": every halftone pixel), inside
# the box and outside it (within the canvas box when given), as "inside
# outside".
grey_in() {
  frame "$work/after.ppm"
  python3 - "$1" "$work/after.ppm" "${@:2}" <<'EOF'
import sys
import numpy as np
def read(path):
    with open(path, "rb") as f:
        f.readline()
        line = f.readline()
        while line.startswith(b"#"):
            line = f.readline()
        w, h = map(int, line.split())
        f.readline()
        return np.frombuffer(f.read(w * h * 3), np.uint8).reshape(h, w, 3).astype(int)
after = read(sys.argv[2])
grey = lambda img: np.abs(img - 150).max(axis=2) <= 6
turned = grey(after)
if sys.argv[1] != "-":
    turned &= ~grey(read(sys.argv[1]))
x0, y0, x1, y1 = map(float, sys.argv[3:7])
ys, xs = np.nonzero(turned)
if len(sys.argv) > 7:
    cx0, cy0, cx1, cy1 = map(float, sys.argv[7:11])
    keep = (xs >= cx0) & (xs < cx1) & (ys >= cy0) & (ys < cy1)
    xs, ys = xs[keep], ys[keep]
inside = (xs >= x0 - 2) & (xs <= x1 + 2) & (ys >= y0 - 2) & (ys <= y1 + 2)
print(int(inside.sum()), int((~inside).sum()))
EOF
}

# drawn_box VIEW: the box the editor last logged for VIEW, window points.
drawn_box() {
  local line
  line="$(grep -E "links drawn on the $1:" "$work/out.log" | tail -n 1)"
  [[ "$line" =~ lines\ within\ (-?[0-9]+)\ (-?[0-9]+)\ (-?[0-9]+)\ (-?[0-9]+) ]] || return 1
  echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
}

# The host alone on the 3D view, from a start with an empty link registry,
# at rest with its full fonts: the picture the link's lines are told apart
# from. (Taken within the start that reads the link, it would race the
# reading, which on an idle machine ends before a screenshot is taken.)
DORVEK_LINKS_DIR="$work/no_links_3d" start_editor "$work/host.rvt"
wait_log 'model open:' || fail "the host never opened without its link"
wait_log '3D picture' || fail "the 3D view never drew a picture without the link"
wait_log 'full interface fonts' || fail "the full interface fonts never came"
settle_now
frame "$work/before_3d.ppm"
shot links_3d_host_alone
stop_editor

start_editor "$work/host.rvt"
wait_log 'model open:' || fail "the host never opened"
wait_log '3D picture' || fail "the 3D view never drew a picture"
# No input from here: a reading that ends while the window sleeps must wake
# it and be drawn by itself, not at the user's next move of the pointer.
WAIT=600 wait_log_for 'links drawn on the 3D view:' ||
  fail "the finished link reading was not drawn on the 3D view without input"
settle_after_log 'links drawn on the 3D view:'
wait_log 'full interface fonts' || fail "the full interface fonts never came"
settle_now
shot links_3d_view
grep -E 'links drawn on the 3D view:' "$work/out.log" | tail -n 1
box="$(drawn_box '3D view')" || fail "no box logged for the 3D view"
read -r x0 y0 x1 y1 <<<"$box"
read -r inside outside <<<"$(grey_in "$work/before_3d.ppm" "$x0" "$y0" "$x1" "$y1")"
echo "3D view: $inside pixels turned halftone inside the link's box ($box), $outside outside"
((inside > 2000)) || fail "the link's lines do not show on the 3D view ($inside pixels)"
((outside * 20 < inside)) || fail "halftone lines appeared outside the link's box ($inside in, $outside out)"

# The first level's plan, opened from its tab: the link seen from above, in
# the same grey. The plan's white paper has no grey of its own, so every
# halftone pixel of the canvas counts, inside the lines' box or outside.
click_tab() {
  local X Y
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
  pointer_to "$((X + $1))" "$((Y + $2))"
  press_button 1
}
click_tab 343 177
wait_log 'links drawn on the plan:' || { shot links_plan_missing; fail "the link was never drawn on a plan"; }
settle_after_log 'links drawn on the plan:'
shot links_plan
grep -E 'links drawn on the plan:' "$work/out.log" | tail -n 1
box="$(drawn_box plan)" || fail "no box logged for the plan"
line="$(grep -E 'links drawn on the plan:' "$work/out.log" | tail -n 1)"
[[ "$line" =~ of\ the\ canvas\ (-?[0-9]+)\ (-?[0-9]+)\ (-?[0-9]+)\ (-?[0-9]+) ]] || fail "no canvas logged for the plan"
canvas="${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
read -r inside outside <<<"$(grey_in - $box $canvas)"
echo "plan: $inside halftone pixels inside the link's box ($box) on the canvas ($canvas), $outside elsewhere on it"
((inside > 1000)) || fail "the link's lines do not show on the plan ($inside pixels)"
((outside * 20 < inside)) || fail "halftone lines appeared on the plan outside the link's box ($inside in, $outside out)"
alive || fail "the editor ended while the link was drawn"

# The links window over the plan, opened from the "Вставить" tab: the link's
# row with "Показывать на виде", its element rows, and the element actions.
# Clearing "Показывать на виде" takes the link off the plan.
eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
((WIDTH == 1500)) || fail "the window is $WIDTH points wide, not the 1500 the ribbon positions assume"
click_tab 518 46
click_tab 256 80
pointer_to 150 600
shot links_window_rows
# The links window opens centred, 620 x 440; only the plan outside it counts.
links_x=$((WIDTH / 2 - 310))
links_y=$((HEIGHT / 2 - 220))
frame "$work/shown_plan.ppm"
# "Показывать на виде", left on the link's row under its path.
click_tab "$((links_x + 17))" "$((links_y + 122))"
pointer_to 150 600
shot links_hidden
frame "$work/hidden_plan.ppm"
alive || fail "the editor ended in the links window"
stop_editor

# The same plan of the host with no link at all, from a start with an empty
# link registry. The host's layered walls are cut with thin lines that come
# out in the links' grey, so the link's own pixels are told apart from the
# host's by this picture, not by their colour: the link's are those where
# the plan beside the links window differs from the host alone, and the
# plan with "Показывать на виде" cleared should not differ from it at all.
DORVEK_LINKS_DIR="$work/no_links" start_editor "$work/host.rvt"
wait_log 'model open:' || fail "the host never opened without its link"
wait_log '3D picture' || fail "the 3D view never drew a picture without the link"
click_tab 343 177
pointer_to 150 600
settle_now
shot links_plan_host_only
frame "$work/host_plan.ppm"
read -r shown_link hidden_link <<<"$(python3 - "$work/host_plan.ppm" "$work/shown_plan.ppm" \
  "$work/hidden_plan.ppm" $canvas "$links_x" "$links_y" <<'EOF'
import sys
import numpy as np
def read(path):
    with open(path, "rb") as f:
        f.readline()
        line = f.readline()
        while line.startswith(b"#"):
            line = f.readline()
        w, h = map(int, line.split())
        f.readline()
        return np.frombuffer(f.read(w * h * 3), np.uint8).reshape(h, w, 3).astype(int)
host, shown, hidden = (read(path) for path in sys.argv[1:4])
cx0, cy0, cx1, cy1, wx, wy = map(float, sys.argv[4:10])
h, w = host.shape[:2]
ys, xs = np.mgrid[0:h, 0:w]
beside = (xs >= cx0) & (xs < cx1) & (ys >= cy0) & (ys < cy1)
beside &= ~((xs >= wx) & (xs < wx + 620) & (ys >= wy) & (ys < wy + 440))
differs = lambda img: int((beside & (np.abs(img - host).max(axis=2) > 6)).sum())
print(differs(shown), differs(hidden))
EOF
)"
echo "plan beside the links window: $shown_link pixels of the link with it shown, $hidden_link once \"Показывать на виде\" was cleared"
((shown_link > 1000)) || fail "the link is not on the plan beside the links window ($shown_link pixels)"
((hidden_link * 50 < shown_link)) ||
  fail "clearing \"Показывать на виде\" left the link on the plan ($hidden_link of $shown_link pixels)"
alive || fail "the editor ended showing the host alone"
echo "links view checks passed"
