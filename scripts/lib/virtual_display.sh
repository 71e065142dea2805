# Sourced by the scripts that run the real window on a virtual X display.

# own_process PID: PID is a process this shell started and has not yet
# reaped (`own_state` is then its state letter, Z once it ended). Once bash
# reaps a process that ended (an editor stopped earlier in the check, or one
# that ended by itself), the kernel hands its number to a later process: on
# a busy machine that is soon another check's editor or display, which a
# signal sent by number would end. Read without a subprocess: the checks ask
# it twenty times a second while they wait.
own_state=""
own_process() {
  local line
  local -a fields
  own_state=""
  [[ "$1" =~ ^[0-9]+$ ]] || return 1
  { read -r line </proc/"$1"/stat; } 2>/dev/null || return 1
  # The fields after the program's name, which is in parentheses: the state,
  # then the parent's number.
  read -r -a fields <<<"${line##*) }"
  [[ "${fields[1]:-}" == "$$" ]] || return 1
  own_state="${fields[0]}"
}

# own_running PID: PID is this shell's own process and has not ended.
own_running() {
  own_process "$1" && [[ "$own_state" != Z ]]
}

# start_virtual_display SIZE LOG
#   Starts Xvfb on a display number the server picks itself (-displayfd), so
#   scripts running side by side in the test suite never share a display (a
#   random number collided now and then, and the second script then drove the
#   first one's server). Exports DISPLAY and sets virtual_display_pid; returns
#   non-zero when the server did not come up within 30 s. -noreset: without it
#   the server resets when its last client leaves (the readiness probe below),
#   and a client connecting during the reset is refused.
start_virtual_display() {
  local size="$1" log="$2" number_file
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -noreset -screen 0 "$size" -nolisten tcp 3>"$number_file" >"$log" 2>&1 &
  virtual_display_pid=$!
  local number=""
  for _ in $(seq 300); do
    number="$(tr -dc "0-9" <"$number_file")"
    [[ -n "$number" ]] && break
    own_running "$virtual_display_pid" || break
    sleep 0.1
  done
  rm -f "$number_file"
  [[ -n "$number" ]] || return 1
  export DISPLAY=":$number"
  for _ in $(seq 300); do
    if xwininfo -root >/dev/null 2>&1; then
      map_cyrillic_keys
      # No key repeats: a check holds each key down until the editor has drawn
      # a frame, and on a loaded machine that outlasts the repeat delay, so a
      # typed 4000 arrived as 400000.
      xset r off 2>/dev/null || true
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# map_cyrillic_keys
#   Gives every Cyrillic letter a key of its own on DISPLAY (lower case plain,
#   upper case with Shift), on keycodes that are empty or hold multimedia keys
#   no check presses. Without it xdotool types a letter missing from the
#   keymap by rebinding a spare keycode for the moment of the key press and
#   binding it back at once; a busy editor reads the press after the rebinding
#   back and gets another character or none, so "3 кг" arrived as "3 " and was
#   taken as 3 mm. Skipped quietly without xmodmap.
map_cyrillic_keys() {
  command -v xmodmap >/dev/null 2>&1 || return 0
  local letters=(a be ve ghe de ie io zhe ze i shorti ka el em en o pe er es te u ef ha tse che sha
    shcha hardsign yeru softsign e yu ya)
  local free=() line code
  while read -r line; do
    code="$(awk '{print $2}' <<<"$line")"
    ((code > 8)) || continue
    [[ "$line" =~ =\ *$ || "$line" =~ =\ XF86 ]] && free+=("$code")
  done < <(xmodmap -pke)
  ((${#free[@]} >= ${#letters[@]})) || return 0
  local script="" i=0 name
  for name in "${letters[@]}"; do
    script+="keycode ${free[i]} = Cyrillic_${name} Cyrillic_${name^^}"$'\n'
    i=$((i + 1))
  done
  xmodmap - <<<"$script" 2>/dev/null || true
}

# start_window_manager LOG
#   Starts openbox on DISPLAY and waits (up to 30 s a try, three tries) until
#   it manages windows; sets window_manager_pid. On a loaded machine (the
#   whole test suite beside it on two cores) it can take many seconds, and a
#   start that fails at once is tried again. Returns non-zero when it never
#   came up; LOG holds what it said.
window_manager_ready() {
  # Captured first: under pipefail an early-exiting grep -q would fail the
  # pipe with xprop's SIGPIPE.
  grep -q 'window id #' <<<"$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null || true)"
}
start_window_manager() {
  local log="$1"
  : >"$log"
  for _ in 1 2 3; do
    openbox --sm-disable >>"$log" 2>&1 &
    window_manager_pid=$!
    for _ in $(seq 300); do
      window_manager_ready && return 0
      own_running "$window_manager_pid" || break
      sleep 0.1
    done
    window_manager_ready && return 0
    own_running "$window_manager_pid" && kill "$window_manager_pid" 2>/dev/null
    sleep 0.5
  done
  return 1
}
