# Sourced by the checks that drive the real editor window on a virtual X
# display with a window manager. Each check sets `binary` (the editor) and
# `shots` (a screenshot folder, may be empty) before calling
# window_check_setup; everything it starts is stopped when the script ends.
source "$(dirname "${BASH_SOURCE[0]}")/virtual_display.sh"
window_checks_lib="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# window_check_require TOOL...
#   Skips the check (exit 77) when a tool it drives the window with is missing.
window_check_require() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is missing"; exit 77; }
  done
}

# window_check_setup SCREEN
#   Makes the check's work folder (`work`), gives the editor a home and data
#   folders of its own there (so neither the window manager nor the recent
#   files, the language choice or review issues depend on or reach the
#   caller's home), and starts the virtual display of SCREEN (e.g.
#   1600x1000x24) with openbox on it.
window_check_setup() {
  work="$(mktemp -d)"
  pids=()
  trap window_check_cleanup EXIT
  [[ -n "${shots:-}" ]] && mkdir -p "$shots"
  export HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
  export XDG_CACHE_HOME="$work/cache" LOCALAPPDATA="$work/data" DORVEK_REVIEW_DIR="$work/reviews"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  # The software renderer compiles the same shaders in every editor every
  # check starts: its compiled shaders (keyed by their source and the driver
  # build) are kept for all checks, which the editor's own per-user data is
  # not. (Its rasteriser threads stay as many as there are processors: the
  # background save's check counts the frames drawn while a save writes.)
  export MESA_SHADER_CACHE_DIR="${DORVEK_SHADER_CACHE_DIR:-${TMPDIR:-/tmp}/dorvek-window-check-shaders}"
  # The checks' pixel counts and comparisons run in the system's Python,
  # which has the Debian packages scripts/setup.sh installs (numpy, olefile)
  # and starts in a tenth of the time a version manager's shim earlier in
  # PATH takes: the checks run it hundreds of times.
  if [[ -x /usr/bin/python3 ]]; then
    mkdir -p "$work/bin"
    ln -s /usr/bin/python3 "$work/bin/python3"
    export PATH="$work/bin:$PATH"
  fi
  local started=0
  start_virtual_display "$1" "$work/xvfb.log" && started=1
  pids+=("$virtual_display_pid")
  ((started)) || fail "the virtual display did not start: $(cat "$work/xvfb.log")"
  started=0
  start_window_manager "$work/openbox.log" && started=1
  pids+=("$window_manager_pid")
  ((started)) || fail "the window manager did not start: $(cat "$work/openbox.log")"
  # The pauses between polls wait on a pipe nobody writes to (nap).
  mkfifo "$work/nap" && exec {nap_fd}<>"$work/nap"
}

# nap SECONDS: a pause between two polls. The checks poll the editor's log
# twenty to fifty times a second while they wait: a `sleep` program for each
# pause cost a process start, which on two cores took processor time from
# the editor being waited for. Before window_check_setup (or where the pipe
# could not be made) it is `sleep`.
nap_fd=""
nap() {
  if [[ -n "$nap_fd" ]]; then
    read -r -t "$1" -u "$nap_fd" || true
  else
    sleep "$1"
  fi
}

window_check_cleanup() {
  local status=$? command="$BASH_COMMAND" pid
  # `set -e` still holds here: the ended editor's status, say, would end the
  # cleanup itself, leaving the display and the work folder behind.
  set +e
  # A step that fails outside `fail` (an input tool refused by the server,
  # say, once the editor's window is gone) ends the check through `set -e`
  # with nothing said: say which step it was, whether the editor still runs
  # and how its log ends, as `fail` does.
  if ((status != 0 && status != 77)) && [[ -z "${failure_told:-}" ]]; then
    echo "FAIL: the step \"$command\" ended the check (exit $status)" >&2
    editor_state
    editor_log_end
  fi
  for pid in "${pids[@]}"; do own_process "$pid" && kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}

# editor_state: says on standard error whether the editor (`app`) still runs
# or how it ended: a signal from outside leaves nothing in its log.
editor_state() {
  [[ -n "${app:-}" ]] || return 0
  if alive; then
    echo "the editor still runs" >&2
    return 0
  fi
  local ended=0
  wait "$app" 2>/dev/null || ended=$?
  if ((ended > 128 && ended != 255)); then
    echo "the editor had ended (exit $ended: signal $((ended - 128)))" >&2
  else
    echo "the editor had ended (exit $ended)" >&2
  fi
}

# fail TEXT: ends the check with TEXT and the end of the editor's log.
fail() {
  echo "FAIL: $*" >&2
  editor_state
  editor_log_end
  failure_told=1
  exit 1
}
# A sanitizer's report or a fatal signal names the cause on one line; it
# comes first, since a long log shows only its head in a test summary.
editor_log_end() {
  [[ -f "${work:-}/out.log" ]] || return 0
  grep -m 3 -E 'ERROR: (Address|Undefined|Leak)Sanitizer|runtime error:|SUMMARY: |Aborted|Segmentation fault' \
    "$work/out.log" >&2 || true
  tail -n 30 "$work/out.log" >&2
}

app=""
wid=""
# start_editor ARGS...
#   Starts the editor with ARGS, its output in $work/out.log, and waits for
#   its window (`wid`) and for the interface fonts, which are baked before
#   the first frame (slowly in a sanitized build).
start_editor() {
  # The server destroys an ended editor's window only once it sees the
  # connection close, a moment after the process is gone: until then a search
  # still finds the old window (and the new editor may even be given its id),
  # and the first input sent to it fails with BadWindow. Wait until it is gone.
  if [[ -n "$wid" && -n "$app" ]] && ! alive; then
    for _ in $(seq 200); do
      xwininfo -id "$wid" >/dev/null 2>&1 || break
      nap 0.05
    done
  fi
  # The log emptied here and followed from its start before the editor
  # writes to it (log_follow); the editor appends.
  : >"$work/out.log"
  log_follow
  "$binary" "$@" >>"$work/out.log" 2>&1 &
  app=$!
  pids+=("$app")
  wid=""
  for _ in $(seq 300); do
    wid="$(xdotool search --onlyvisible --classname '^dorvek$' 2>/dev/null | head -n 1 || true)"
    [[ -n "$wid" ]] && break
    alive || fail "dorvek ended early"
    nap 0.1
  done
  [[ -n "$wid" ]] || fail "no editor window"
  for _ in $(seq 300); do grep -q 'interface fonts' "$work/out.log" && break; nap 0.1; done
  settle_after_log 'interface fonts'
}
stop_editor() {
  own_process "$app" && kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null || true
}
# alive [PID]: the editor (or the process PID this shell started) runs.
alive() {
  own_running "${1:-$app}"
}

# The editor's frame loop at debug level (DORVEK_LOG=debug) logs each frame
# it draws and each time it goes to sleep: "waiting for input after frame N",
# or "waiting up to S s after frame N" on a timer (a hover, a camera settling,
# a text field's caret: "(text input)"). The checks wait for these instead of
# fixed pauses after an input: a loaded machine may take seconds for a frame,
# an idle one a few milliseconds.
#
log_frame_regex='frame ([0-9]+) drawn'
log_loop_regex='frame [0-9]+ drawn|waiting (for input|up to [0-9.]+ s) after frame'
# log_follow: follows the log of the editor start_editor starts, from its
# start: the shell that starts the editor keeps its last line of a frame
# drawn and of a frame or a sleep (log_loop_regex) as the log grows, reading
# only what was added since it last looked, without a program. The checks
# ask for these twenty to fifty times a second while they wait; reading the
# log's end with `tail` each time cost a process start a poll. A subshell
# shares the read position but not what the shell kept: it reads the log's
# end itself (log_last).
log_follow_fd=""
log_follow_shell=""
log_follow_partial=""
log_follow_frame=""
log_follow_loop=""
log_follow() {
  [[ -n "$log_follow_fd" ]] && exec {log_follow_fd}<&-
  log_follow_fd=""
  exec {log_follow_fd}<"$work/out.log" || { log_follow_fd=""; return 0; }
  log_follow_shell="$BASHPID"
  log_follow_partial=""
  log_follow_frame=""
  log_follow_loop=""
}
# log_follow_read: takes in the lines the editor added since the last call;
# fails where the log is not followed in this shell. A line still being
# written is kept until its end arrives.
log_follow_read() {
  [[ -n "$log_follow_fd" && "$log_follow_shell" == "$BASHPID" ]] || return 1
  local line
  while IFS= read -r -u "$log_follow_fd" line; do
    line="$log_follow_partial$line"
    log_follow_partial=""
    [[ "$line" =~ $log_loop_regex ]] || continue
    log_follow_loop="$line"
    [[ "$line" =~ $log_frame_regex ]] && log_follow_frame="$line"
  done
  log_follow_partial+="$line"
  return 0
}

# log_last LINE-REGEX: sets `log_line` to the editor's last log line that
# matches (empty when none). For the frame and loop lines, in the shell that
# follows the log, what log_follow kept. Otherwise the end of the log is read
# by one program and searched in the shell, from its last line back, and the
# whole log only when its end holds no such line (a long report after the
# last frame).
log_line=""
log_last() {
  local chunk i
  local -a lines
  log_line=""
  if [[ "$1" == "$log_frame_regex" || "$1" == "$log_loop_regex" ]] && log_follow_read; then
    [[ "$1" == "$log_frame_regex" ]] && log_line="$log_follow_frame" || log_line="$log_follow_loop"
    return 0
  fi
  chunk="$(tail -c 4096 "$work/out.log" 2>/dev/null || true)"
  mapfile -t lines <<<"$chunk"
  # The first line of the end may have lost its start: what is left of it
  # still holds a match only where the whole of one is there.
  for ((i = ${#lines[@]} - 1; i >= 0; i--)); do
    [[ "${lines[i]}" =~ $1 ]] && { log_line="${lines[i]}"; return 0; }
  done
  log_line="$(grep -E "$1" "$work/out.log" 2>/dev/null | tail -n 1 || true)"
}
# frame_now: sets `frame` to the number of the last frame the editor logged
# (0 before any), without a subshell.
frame=0
frame_now() {
  log_last "$log_frame_regex"
  [[ "$log_line" =~ $log_frame_regex ]] && frame="${BASH_REMATCH[1]}" || frame=0
}
# last_frame: the number of the last frame the editor logged (0 before any).
last_frame() {
  frame_now
  echo "$frame"
}
# last_loop_line: the editor's last line about a frame drawn or a sleep.
last_loop_line() {
  log_last "$log_loop_regex"
  echo "$log_line"
}
# editor_at_rest FROM: the editor sleeps, after a frame later than FROM + 1 (an
# input wakes it for one frame, and every woken frame is followed by one
# more), with no timer, or with only a text field's caret to blink.
editor_at_rest() {
  log_last "$log_loop_regex"
  [[ "$log_line" =~ waiting\ (for\ input|up\ to\ [0-9.]+\ s)\ after\ frame\ ([0-9]+)(.*) ]] || return 1
  ((BASH_REMATCH[2] >= $1 + 2)) || return 1
  [[ "${BASH_REMATCH[1]}" == "for input" || "${BASH_REMATCH[3]}" == *"(text input)"* ]]
}
# settle_mark: remembers the last frame before an input (`settle_from`).
settle_from=0
settle_mark() {
  frame_now
  settle_from="$frame"
}
# settle [FROM]: waits (up to 20 s) until the editor has drawn what the input
# since `settle_mark` (or frame FROM) asked for and is at rest. Without the
# debug log there is nothing to wait on: a fixed pause, as before. An input
# that reached no window of the editor (the pointer moved over another
# program's window) wakes nothing: after 3 s of sleep without a frame it is
# over.
settle() {
  local from="${1:-$settle_from}"
  if [[ "${DORVEK_LOG:-}" != debug ]]; then
    sleep 1.5
    return 0
  fi
  local polls start
  frame_now
  start="$frame"
  for ((polls = 0; polls < 400; polls++)); do
    editor_at_rest "$from" && return 0
    alive || return 0
    if ((polls == 60)); then
      frame_now
      log_last "$log_loop_regex"
      ((frame == start)) && [[ "$log_line" == *waiting* ]] && return 0
    fi
    nap 0.05
  done
  echo "note: the editor was not at rest 20 s after an input (from frame $from, now $(last_frame))"
}
# settle_now: waits until the editor is at rest after the last frame it has
# logged (one it drew after a change the check has seen on the screen).
settle_now() {
  frame_now
  settle "$((frame - 2))"
}
# settle_after_log TEXT: waits until the editor is at rest after the frame
# in which (or after which) it logged the first line holding TEXT.
settle_after_log() {
  local before
  before="$(TEXT="$1" awk 'index($0, ENVIRON["TEXT"]) {exit} /frame [0-9]+ drawn/ {n++} END {print n + 0}' \
    "$work/out.log")"
  settle "$((before - 1))"
}
# drawn_after_input [FROM]: waits (up to 20 s) until the editor has drawn a
# frame that began after the input since `settle_mark` (or frame FROM): one
# frame may have begun before the input reached it, so two. Not rest: while a
# key or button is held the editor keeps drawing.
drawn_after_input() {
  local from="${1:-$settle_from}"
  if [[ "${DORVEK_LOG:-}" != debug ]]; then
    sleep 0.3
    return 0
  fi
  local polls
  for ((polls = 0; polls < 400; polls++)); do
    frame_now
    ((frame >= from + 2)) && return 0
    alive || return 0
    nap 0.02
  done
}
# pointer_to X Y: moves the pointer to a point of the screen and waits until
# the editor has drawn what the move changed (a hover, a highlight, a
# tooltip). A move to where the pointer is sends no event and waits for none.
pointer_to() {
  local location
  location="$(xdotool getmouselocation 2>/dev/null || true)"
  [[ "$location" == "x:$1 y:$2 "* ]] && return 0
  settle_mark
  xdotool mousemove "$1" "$2"
  settle
}
# press_button [BUTTON]: a mouse button pressed and released where the pointer
# is, in frames of their own (a press and release within one frame are never
# seen by the toolkit as a button that was down), then waits for the editor.
press_button() {
  local button="${1:-1}"
  settle_mark
  xdotool mousedown "$button"
  drawn_after_input
  settle_mark
  xdotool mouseup "$button"
  settle
}

# click_at X Y: a click at a point of the window, in points from its top-left
# corner, then a wait until the editor has drawn what it did.
click_at() {
  local X Y
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
  pointer_to "$((X + $1))" "$((Y + $2))"
  press_button 1
}

# item_centre LABEL: "x y" (window points) of the first enabled item the last
# frame labelled exactly LABEL (DORVEK_ITEM_LABELS); nothing when there is none.
item_centre() {
  awk -F'\t' -v want="$1" '$7 == want && $5 == 1 { printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2; exit }' \
    "$DORVEK_ITEM_LABELS" 2>/dev/null || true
}

# press_key KEY: one key pressed and released in frames of their own (as
# press_button does for a mouse button), then waits for the editor.
press_key() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  settle_mark
  xdotool keydown --window "$wid" "$1"
  drawn_after_input
  settle_mark
  xdotool keyup --window "$wid" "$1"
  settle
}

# press_ctrl_s
#   Ctrl+S held as a hand holds it: each key goes down in a frame of its own
#   and both are released only after a frame saw them down together (a press
#   and release within one frame are lost to the toolkit, and a loaded
#   machine may take seconds for a frame).
press_ctrl_s() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  settle_now
  settle_mark
  xdotool keydown --window "$wid" ctrl
  drawn_after_input
  settle_mark
  xdotool keydown --window "$wid" s
  drawn_after_input
  settle_mark
  xdotool keyup --window "$wid" s
  xdotool keyup --window "$wid" ctrl
  settle
}

# wait_log PATTERN
#   Waits for a line of the editor's log, up to wait_log_tenths tenths of a
#   second (a sanitized build on a loaded machine reads slowly).
wait_log_tenths=1200
wait_log() {
  for _ in $(seq "$wait_log_tenths"); do
    grep -q -- "$1" "$work/out.log" && return 0
    # An editor that ended writes nothing more.
    alive || break
    nap 0.1
  done
  grep -q -- "$1" "$work/out.log"
}

# artefact_png: the picture on standard input (PNM) as PNG on standard
# output, for a screenshot that is kept, not compared. The window's flat
# pictures come out smaller without the row filters pnmtopng otherwise tries
# on every row, which took half its time, and a light compression loses
# little more: the checks write hundreds of them.
artefact_png() { pnmtopng -compression 3 -nofilter; }

# shot NAME [XWD]: the window as it shows now, as NAME.png in the screenshot
# folder; XWD, a capture of the window (xwd's file) the check has just taken
# of the same picture, is converted instead of capturing the window again.
# A capture that fails names why: an editor that ended shows its log (a
# sanitizer's report first); one that lives on is found again by its class
# and captured once more, since the window it had may have been replaced.
shot() {
  [[ -n "${shots:-}" ]] || return 0
  if [[ -n "${2:-}" ]]; then
    xwdtopnm <"$2" 2>/dev/null | artefact_png >"$shots/$1.png" && return 0
  fi
  xwd -id "$wid" -silent 2>/dev/null | xwdtopnm 2>/dev/null | artefact_png >"$shots/$1.png" && return 0
  alive || fail "the editor ended before the screenshot $1"
  wid="$(xdotool search --onlyvisible --classname '^dorvek$' 2>/dev/null | head -n 1 || true)"
  [[ -n "$wid" ]] || fail "the editor shows no window for the screenshot $1"
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null | artefact_png >"$shots/$1.png" ||
    fail "the screenshot $1 could not be taken"
}

# wait_for_dialog TENTHS
#   Waits up to TENTHS tenths of a second for the desktop's dialog program
#   (zenity) to show its window; sets `dialog` to it.
dialog=""
wait_for_dialog() {
  for _ in $(seq "$1"); do
    dialog="$(xdotool search --onlyvisible --classname '^zenity$' 2>/dev/null | head -n 1 || true)"
    [[ -n "$dialog" ]] && return 0
    sleep 0.1
  done
  return 1
}

# dialog_ready
#   Waits until the dialog `wait_for_dialog` found holds the keyboard focus,
#   then a moment for its name field to take it (keys typed into a dialog
#   still being mapped are lost); fails after ten seconds.
dialog_ready() {
  for _ in $(seq 100); do
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$dialog" ]] && { sleep 0.25; return 0; }
    sleep 0.1
  done
  return 1
}

# type_dialog_path PATH [KEY]
#   Replaces the name in the ready dialog's field with PATH and confirms it;
#   KEY (ctrl+l: the location field of an open dialog) is pressed first. The
#   keys go where the keyboard focus is (the toolkit drops keys sent to its
#   window by name), so they are typed a few at a time, each piece only while
#   the dialog still holds the focus: a dialog that loses it (to a window
#   that closed, or one that ended) takes the whole path once more after
#   dialog_ready, and at most a piece reaches the window under it. Fails
#   when the dialog ended or took the path in neither try.
type_dialog_path() {
  local path="$1" first="${2:-}" try i
  # Pieces of characters, not of bytes: the paths hold Cyrillic names.
  local LC_ALL=C.UTF-8
  for try in 1 2; do
    ((try == 1)) || dialog_ready || break
    if [[ -n "$first" ]]; then
      xdotool key "$first"
      sleep 0.5
    fi
    dialog_has_keyboard || continue
    xdotool key ctrl+a
    for ((i = 0; i < ${#path}; i += 8)); do
      dialog_has_keyboard || continue 2
      xdotool type --delay 4 -- "${path:i:8}"
    done
    sleep 0.3
    dialog_has_keyboard || continue
    xdotool key Return
    return 0
  done
  xwininfo -id "$dialog" >/dev/null 2>&1 || fail "the dialog ended while \"$path\" was typed into it"
  shot dialog_without_keyboard
  fail "the dialog lost the keyboard while \"$path\" was typed into it, twice"
}
# dialog_has_keyboard: the dialog `dialog` holds the keyboard focus.
dialog_has_keyboard() {
  [[ "$(xdotool getwindowfocus 2>/dev/null || true)" == "$dialog" ]]
}

# face_point X0 Y0 X1 Y1
#   Prints "x y" of a model face in that region of the window: a pixel of the
#   shaded greys whose 9 x 9 neighbourhood has the same colour (so not an
#   edge), the one nearest the region's centre; prints nothing where none is.
face_point() {
  xwd -id "$wid" -silent | xwdtopnm 2>/dev/null >"$work/frame.ppm"
  python3 "$window_checks_lib/face_point.py" "$work/frame.ppm" "$@"
}

# dialog_gone: waits up to 20 s until no file dialog (zenity) is on screen.
dialog_gone() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --classname '^zenity$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# wait_file PATH: waits up to 60 s until PATH exists and is not empty.
wait_file() {
  for _ in $(seq 600); do [[ -s "$1" ]] && return 0; sleep 0.1; done
  return 1
}

# drawn TEXT: waits up to 15 s until the editor's drawn-text log
# ($work/drawn.txt) holds TEXT.
drawn() {
  for _ in $(seq 150); do
    grep -qF -- "$1" "$work/drawn.txt" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
