# Sourced by the window checks: clicks and right clicks at window
# points, key codes typed as a user types them, and Ctrl+S waited for in
# the editor's log. Needs scripts/lib/window_checks.sh sourced first (it
# sets `wid`, `work` and the settle functions these wait with).

# The window's top-left corner on the screen, into X and Y.
window_origin() {
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
}
# The pointer rests on the project browser's empty part, so that nothing of
# the model is hovered (its highlight and tooltip would change the pictures).
park_pointer() {
  window_origin
  pointer_to "$((X + 150))" "$((Y + 400))"
}
mark_window() {
  xwd -id "$wid" -silent >"$work/input_before.xwd" 2>/dev/null || true
  settle_mark
}
wait_window_change() {
  for _ in $(seq 100); do
    xwd -id "$wid" -silent >"$work/input_after.xwd" 2>/dev/null || true
    cmp -s "$work/input_before.xwd" "$work/input_after.xwd" || break
    alive || break
    nap 0.2
  done
  settle
}
# A right click where the pointer rests: the press drawn before the
# release, as a hand gives them, then the window's change waited for.
right_click_here() {
  mark_window
  xdotool mousedown 3
  drawn_after_input
  settle_mark
  xdotool mouseup 3
  wait_window_change
}
# Keys pressed together, each held as a hand holds it.
press_keys() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  mark_window
  local key
  for key in "$@"; do
    settle_mark
    xdotool keydown "$key"
    drawn_after_input
  done
  settle_mark
  for ((k = $#; k >= 1; k--)); do xdotool keyup "${!k}"; done
  wait_window_change
}
# A two-letter code typed as a user types it, one key after the other.
# Not rest between its letters: the code waits for its next letter only
# so long. A letter or digit reaches the editor as text however soon its
# key comes up, so they go one after the other as a hand types them; a
# frame between them would be a wait of the machine's speed (a frame of
# seconds on a loaded one outlasts the code's pause). A named key (Escape,
# Return) is read from the key's state, which a frame must see down.
type_code() {
  local k key
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  for ((k = 1; k <= $#; k++)); do
    key="${!k}"
    # The text typed so far lands before a named key acts on it.
    if ((${#key} > 1 && k > 1)); then
      settle_mark
      drawn_after_input
    fi
    settle_mark
    xdotool keydown --window "$wid" "$key"
    if ((${#key} > 1)); then drawn_after_input; fi
    settle_mark
    xdotool keyup --window "$wid" "$key"
    if ((${#key} > 1 && k < $#)); then drawn_after_input; fi
  done
  settle
}
saves=0
save_now() {
  press_keys ctrl s
  saves=$((saves + 1))
  for _ in $(seq 1200); do
    (($(grep -c '] saved ' "$work/out.log" || true) >= saves)) && break
    grep -qE 'refused|could not' "$work/out.log" && break
    sleep 0.1
  done
  (($(grep -c '] saved ' "$work/out.log" || true) >= saves)) ||
    fail "save $saves did not finish: $(grep -E 'refused|error|could not' "$work/out.log" | tail -n 3)"
  settle_now
}
