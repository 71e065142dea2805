#!/usr/bin/env bash
# The window checks' process handling, without a display: which processes a
# check takes as its own, and that a failing check says how its editor ended,
# then stops only what it started and removes its work folder; and how the
# checks follow the editor's log.
set -euo pipefail
lib="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/window_checks.sh"
failures=0
check() {
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
not() { ! "$@"; }
running() { kill -0 "$1" 2>/dev/null; }
# The cleanup signals and does not wait: the signalled process ends, and is
# reaped by whoever inherits it, a moment later (seconds on a loaded machine).
stopped_soon() {
  local polls
  for ((polls = 0; polls < 200; polls++)); do
    running "$1" || return 0
    sleep 0.05
  done
  return 1
}

# A process of another shell: its number stands for one the kernel handed
# on after this shell's own process of that number was reaped.
foreign="$(bash -c 'sleep 60 >/dev/null 2>&1 & echo $!')"
trap 'kill "$foreign" 2>/dev/null || true' EXIT

# 1. Own processes, in this shell.
# shellcheck source=window_checks.sh
source "$lib"
sleep 60 &
child=$!
sleep 0.1 &
ended=$!
wait "$ended"
check "a running child is the shell's own" own_process "$child"
check "a running child is alive" alive "$child"
check "a reaped child is not the shell's own" not own_process "$ended"
check "a reaped child is not alive" not alive "$ended"
check "another shell's process is not the shell's own" not own_process "$foreign"
check "the shell's parent is not its own" not own_process "$PPID"
check "no number is no process" not own_process ""
check "a word is no process" not own_process "dorvek"
app="$foreign"
check "an editor number now another shell's process is not alive" not alive
kill "$child"

# 2. A check that fails through `set -e` once its editor was ended by a
# signal: it says so, stops its own display stand-in, leaves the process
# that took an old editor's number alone and removes its work folder.
out="$(mktemp)"
marker="$(mktemp)"
set +e
bash -c '
  set -euo pipefail
  source "$1"
  work="$(mktemp -d)"
  echo "$work" >"$2"
  pids=()
  trap window_check_cleanup EXIT
  echo "frame 12 drawn" >"$work/out.log"
  sleep 60 &
  display=$!
  pids+=("$display")
  echo "$display" >>"$2"
  sleep 60 &
  app=$!
  pids+=("$app" "$3")
  # Signalled before it runs the program, the forked shell would run the
  # check'"'"'s exit trap itself.
  until [[ "$(cat /proc/"$app"/comm)" == sleep ]]; do sleep 0.01; done
  kill -TERM "$app"
  while alive; do sleep 0.05; done
  false
' check "$lib" "$marker" "$foreign" 2>"$out"
status=$?
set -e
{ read -r work; read -r display; } <"$marker"
check "the failed check ends with the failed step's status" test "$status" -eq 1
check "it names the step" grep -qF 'FAIL: the step "false" ended the check (exit 1)' "$out"
check "it says the editor ended by a signal" grep -qF "the editor had ended (exit 143: signal 15)" "$out"
check "it shows the editor's log" grep -qxF "frame 12 drawn" "$out"
check "its own display is stopped" stopped_soon "$display"
check "a process that took an old editor's number runs on" running "$foreign"
check "its work folder is removed" test ! -e "$work"

# 3. `fail` with the editor still running says so.
set +e
bash -c '
  set -euo pipefail
  source "$1"
  work="$(mktemp -d)"
  pids=()
  trap window_check_cleanup EXIT
  : >"$work/out.log"
  sleep 60 &
  app=$!
  pids+=("$app")
  fail "the model never opened"
' check "$lib" 2>"$out"
status=$?
set -e
check "fail ends the check with status 1" test "$status" -eq 1
check "fail says the editor still runs" grep -qxF "the editor still runs" "$out"
check "fail's text comes once, not the step's as well" test "$(grep -c '^FAIL' "$out")" -eq 1

# 4. A display server or window manager that ends while it starts is given
# up on at once (three tries of the manager), not waited for.
fakes="$(mktemp -d)"
printf '#!/bin/sh\nexit 1\n' >"$fakes/Xvfb"
printf '#!/bin/sh\nexit 1\n' >"$fakes/openbox"
chmod +x "$fakes/Xvfb" "$fakes/openbox"
started_at=$SECONDS
check "a display server that ends is not taken as started" not env PATH="$fakes:$PATH" bash -c \
  'source "$1"; start_virtual_display 640x480x24 /dev/null' check "$lib"
check "a window manager that ends is not taken as started" not env PATH="$fakes:$PATH" bash -c \
  'source "$1"; start_window_manager /dev/null' check "$lib"
check "both are given up on within 10 s" test $((SECONDS - started_at)) -lt 10
rm -rf "$fakes"

# 5. The followed log (log_follow): the last frame and the last frame or
# sleep as the editor appends, a line still being written not taken before
# its end (a sleep after frame 1 of what becomes frame 12), the same answers
# read from the log's end in a subshell, and a new editor's log followed from
# its start.
work="$(mktemp -d)"
: >"$work/out.log"
log_follow
frame_now
check "no frame before the editor logged one" test "$frame" -eq 0
printf 'frame 11 drawn in 3.0 ms\nwaiting for input after frame 1' >>"$work/out.log"
frame_now
check "the last frame logged is followed" test "$frame" -eq 11
log_last "$log_loop_regex"
check "a line still being written is not taken" test "$log_line" == "frame 11 drawn in 3.0 ms"
check "a frame is no rest" not editor_at_rest 5
printf '2\n' >>"$work/out.log"
check "the line's end makes it whole" editor_at_rest 10
check "not at rest after a later frame than the one slept after" not editor_at_rest 11
printf 'the status line: frame 99 drawn elsewhere? no\n' >>"$work/out.log"
check "a subshell reads the same last frame" test "$(last_frame)" -eq 99
frame_now
check "the shell reads the same last frame" test "$frame" -eq 99
check "a subshell reads the same last loop line" test "$(last_loop_line)" == \
  "the status line: frame 99 drawn elsewhere? no"
for i in $(seq 12 400); do printf 'frame %d drawn in 1.0 ms\n' "$i"; done >>"$work/out.log"
frame_now
check "many lines at once are all taken" test "$frame" -eq 400
: >"$work/out.log"
log_follow
printf 'frame 1 drawn in 9.0 ms\n' >>"$work/out.log"
frame_now
check "a new log is followed from its start" test "$frame" -eq 1
rm -rf "$work"
rm -f "$out" "$marker"
((failures == 0)) || { echo "$failures failed" >&2; exit 1; }
echo "window check processes: all passed"
