#!/usr/bin/env bash
# Drives the real window as a user does: on a virtual X display with a window
# manager, it clicks the chrome strip's buttons and drags the top bar, and
# checks with the window manager's own view of the window what happened.
# Needs Xvfb, openbox, xdotool and xprop (scripts/setup.sh installs them);
# skips (exit 77) when they are missing.
# Usage: chrome_window_checks.sh path/to/dorvek [screenshot-folder]
set -Eeuo pipefail
# A command that fails outside a check would otherwise end the script without
# a word (set -e): say which one.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
binary="$1"
shots="${2:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xprop xwininfo
window_check_setup 1700x1100x24
# At debug level the window logs each frame it draws: the clicks below wait
# for the frames their events start, so a slow frame (a loaded machine, a
# sanitized build) cannot swallow a press and its release.
export DORVEK_LANG=en DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0
start_editor
# The window manager sets WM_STATE once it has taken the window over.
managed() { grep -q 'window state' <<<"$(xprop -id "$wid" WM_STATE 2>/dev/null || true)"; }
for _ in $(seq 300); do managed && break; sleep 0.1; done
managed || fail "the window manager never took the window over: $(cat "$work/openbox.log")"

# The interface's position on the screen (xdotool's own geometry counts the
# window manager's frame twice).
geometry() {
  xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4}
    /Absolute upper-left Y/ {print "Y=" $4} /Width:/ {print "WIDTH=" $2}'
}
state() { xprop -id "$wid" _NET_WM_STATE WM_STATE 2>/dev/null || true; }
frames_drawn() { grep -c 'frame .* drawn' "$work/out.log" || true; }
# Waits (up to ten seconds) until the window has drawn N frames more than
# it had when called with the count BEFORE; fails when it has not.
frames_after() {
  local before="$1" count="$2"
  for _ in $(seq 100); do
    (( $(frames_drawn) >= before + count )) && return 0
    # An editor that ended (its close button let go) draws nothing more.
    alive || return 1
    sleep 0.1
  done
  return 1
}
# Clicks at a point of the window's interface, in points from its top-left:
# the pointer's arrival, the press and the release each reach the interface
# in a frame of their own. A pointer move that wakes no frame reached no
# window of the editor (on a loaded machine the window manager may still
# have been placing the window when its position was read): the position is
# read again and the pointer moved once more, from off the window, so that
# the move is one.
click_at() {
  local before attempt
  for attempt in 1 2 3; do
    eval "$(geometry)"
    before="$(frames_drawn)"
    xdotool mousemove "$((X + $1))" "$((Y + $2))"
    frames_after "$before" 2 && break
    xdotool mousemove 0 0
    sleep 0.5
  done
  sleep 0.2
  before="$(frames_drawn)"
  xdotool mousedown 1
  frames_after "$before" 1 || true
  sleep 0.1
  before="$(frames_drawn)"
  xdotool mouseup 1
  frames_after "$before" 2 || true
  sleep 0.1
}
# Waits up to ten seconds for a command to succeed.
eventually() {
  for _ in $(seq 50); do "$@" && return 0; sleep 0.2; done
  return 1
}
maximized() { grep -q _NET_WM_STATE_MAXIMIZED_VERT <<<"$(state)"; }
not_maximized() { ! maximized; }
minimized() { grep -q -E 'Iconic|_NET_WM_STATE_HIDDEN' <<<"$(state)"; }
saved_german() { [[ "$(cat "$work/data/dorvek/lang.txt" 2>/dev/null || true)" == "de" ]]; }
shot() {
  [[ -n "$shots" ]] || return 0
  mkdir -p "$shots"
  command -v xwd >/dev/null && command -v pnmtopng >/dev/null || return 0
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$1.png"
}

# The interface draws its own title bar and resize edges: the system's
# frame would be a second set of window buttons.
# The window sets them after it is mapped: on a loaded machine that can come
# after the window manager has taken the window over.
undecorated() { grep -q '0x2, 0x0, 0x0' <<<"$(xprop -id "$wid" _MOTIF_WM_HINTS 2>/dev/null || true)"; }
eventually undecorated || fail "the window keeps the system title bar beside its own"


eval "$(geometry)"
width=$WIDTH
bar_y=16
# The strip from the right: close 42, maximise 38, minimise 38.
close_x=$((width - 21))
minimize_x=$((width - 80 - 19))
language_x=$((width - 118 - 6 - 86 - 6 - 23))
shot start

# Maximise, then restore with the same button. On a loaded machine the
# window manager may still be settling the window's size when the first
# click comes, which then lands beside the button: a click that maximised
# nothing within the wait is made once more, at the button's place then.
maximize_by_button() {
  local attempt
  for attempt in 1 2; do
    eval "$(geometry)"
    click_at "$((WIDTH - 42 - 19))" "$bar_y"
    eventually maximized && return 0
  done
  return 1
}
maximize_by_button || fail "the maximise button did not maximise: $(state)"
sleep 0.5
shot maximized
eval "$(geometry)"
click_at "$((WIDTH - 42 - 19))" "$bar_y"
eventually not_maximized || fail "the restore button did not restore: $(state)"

# A drag on the empty part of the top bar moves the window. The window hands
# the move to the window manager once a frame has seen the pointer move with
# the button held: when frames are slow (a loaded machine) a short drag can
# end before that, so a drag that moved nothing is made again, held longer.
eval "$(geometry)"
x0=$X y0=$Y
drag_top_bar() {
  local pause="$1"
  eval "$(geometry)"
  xdotool mousemove "$((X + 400))" "$((Y + bar_y))"
  sleep 0.3
  xdotool mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove "$((X + 400 + step * 10))" "$((Y + bar_y + step * 6))"
    sleep "$pause"
  done
  sleep 0.3
  xdotool mouseup 1
}
moved() { eval "$(geometry)"; (( X - x0 > 50 && Y - y0 > 30 )); }
for pause in 0.05 0.3 1; do
  drag_top_bar "$pause"
  eventually moved && break
done
eval "$(geometry)"
(( X - x0 > 50 && Y - y0 > 30 )) || fail "a top-bar drag did not move the window ($x0,$y0 -> $X,$Y)"

# A click right after the drag still reaches the interface: open the
# language menu and pick the third language (German).
click_at "$language_x" "$bar_y"
shot language_menu
eval "$(geometry)"
# Rows of 17 points below the pill's bottom, its 2-point gap and the menu's
# 8-point margin.
click_at "$language_x" "$((bar_y + 11 + 2 + 8 + 2 * 17 + 8))"
eventually saved_german ||
  fail "choosing German did not save lang.txt ($(ls -R "$work/data" 2>/dev/null | tr '\n' ' '))"
shot german

# Minimise; the window manager then shows the window as iconic.
click_at "$minimize_x" "$bar_y"
eventually minimized || fail "the minimise button did not minimise: $(state)"
xdotool windowactivate "$wid" 2>/dev/null || xdotool windowmap "$wid"
restored() { ! minimized; }
eventually restored || fail "the minimised window did not come back: $(state)"

# The close button ends the program normally.
eval "$(geometry)"
click_at "$((WIDTH - 21))" "$bar_y"
for _ in $(seq 100); do alive || break; sleep 0.1; done
alive && fail "the close button did not close the window"
wait "$app" && rc=0 || rc=$?
[[ $rc -eq 0 ]] || fail "dorvek ended with exit code $rc: $(cat "$work/out.log")"
echo "chrome window checks: 1 passed, 0 failed"
