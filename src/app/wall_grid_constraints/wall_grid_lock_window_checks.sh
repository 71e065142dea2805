#!/usr/bin/env bash
# The wall-to-grid lock window in the editor on a virtual X display, as a
# user locks a wall: with a wall selected that runs parallel to a grid, the
# "Изменить" tab's "Связь с осью" opens the window; "Применить" locks the
# wall's nearer face at its measured offset; a grid move typed into the
# move row and "Переместить" is refused with the save's reason (no native
# grid writer yet) and shown in the window, the grid and the lock as they
# were; "Снять связь" removes the lock. The agent beside the window (its
# MCP endpoint) finds the wall, selects it and reads the lock back after
# each step; each step is kept as a screenshot.
# Locks are kept in Revit 2023 and 2026 projects only: in a project of
# another release, or one without a free-standing wall parallel to a grid,
# the window opens for the first wall and shows why it offers no grid, and
# nothing is locked.
# Needs Xvfb, openbox, xdotool, xwininfo, xwd, netpbm and python3; skips
# (exit 77) without them.
# Usage: wall_grid_lock_window_checks.sh path/to/dorvek model.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwininfo xwd xwdtopnm pnmtopng cmp python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
[[ -n "$shots" ]] || shots="$work/shots"
mkdir -p "$shots"

copy="$work/Проект.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

click_at() {
  local X Y
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
  pointer_to "$((X + $1))" "$((Y + $2))"
  press_button 1
}
agent() { python3 "$here/wall_grid_lock_agent.py" "$work/data/dorvek/mcp-sessions" "$@"; }
# wait_choice N TEXT: the window's log line for choice N on the wall holds TEXT.
wait_choice() {
  wait_log "wall-grid lock choice $1 for wall $wall $2" ||
    fail "choice $1 did not end in \"$2\": $(grep 'wall-grid lock choice' "$work/out.log" | tail -n 2)"
  settle_now
}

start_editor "$copy"
wait_log 'model open' || fail "the model did not open"
wait_log '3D picture' || fail "the model's 3D picture was not drawn"
settle_now

# Where the window stands at its default place on this 1500 x 920 window:
# the ribbon button, and in the window "Применить", the move row's field,
# "Переместить" and "Снять связь" (the last three once the wall is locked).
lock_button=(929 91)
apply=(1151 352)
move_field=(1366 426)
move=(1157 450)
clear=(1154 472)

if ! found="$(agent lockable)"; then
  wall="$(agent first-wall)" || fail "the agent found no wall"
  agent select "$wall" || fail "the agent could not select wall #$wall"
  settle_now
  # The window opens for the wall and says why no grid is offered.
  click_at "${lock_button[@]}"
  wait_log "wall-grid lock window for wall $wall: 0 grids offered" ||
    fail "the window did not open for wall #$wall: $(grep 'wall-grid lock window' "$work/out.log" | tail -n 1)"
  if [[ ! "$(basename "$model")" =~ ^(2023|2026)_ ]]; then
    wait_log "wall-grid lock window for wall $wall: 0 grids offered, reason: Привязка поддерживается в проектах RVT 2023 и 2026." ||
      fail "the window did not give the release as its reason: $(grep 'wall-grid lock window' "$work/out.log" | tail -n 1)"
  fi
  pointer_to 900 700
  shot lock_window_refused
  [[ "$(agent lock "$wall")" == null ]] || fail "the wall has a lock: $(agent lock "$wall")"
  alive || fail "the editor ended"
  echo "wall-grid lock window checks passed (no grid to lock to)"
  exit 0
fi
read -r wall grid <<<"$found"
echo "wall #$wall runs parallel to grid $grid"
agent select "$wall" || fail "the agent could not select wall #$wall"
settle_now

# 1. The contextual "Изменить | Стены" tab's "Связь с осью" opens the window
# for the selected wall with the grid it runs parallel to.
click_at "${lock_button[@]}"
pointer_to 900 700
shot lock_window_open
[[ "$(agent lock "$wall")" == null ]] || fail "the wall had a lock before one was set"

# 2. "Применить": the nearer face locked at its measured offset.
click_at "${apply[@]}"
wait_choice 0 done
pointer_to 900 700
shot lock_set
locked="$(agent lock "$wall")"
echo "after Применить: $locked"
grep -q "\"grid\": \"$grid\"" <<<"$locked" || fail "the wall was not locked to grid $grid: $locked"

# 3. A grid move of 100 mm, typed into the move row (Ctrl+click makes the
# drag field a text field), is refused with the save's reason: the window
# shows it, the lock is as it was and no grid moved.
xdotool keydown ctrl
click_at "${move_field[@]}"
xdotool keyup ctrl
xdotool type --delay 60 "100"
press_key Return
click_at "${move[@]}"
wait_choice 1 "refused: Ось $grid"
pointer_to 900 700
shot grid_move_refused
[[ "$(agent lock "$wall")" == "$locked" ]] || fail "the refused move changed the lock: $(agent lock "$wall")"

# 4. "Снять связь": the lock is gone, the window stays open.
click_at "${clear[@]}"
wait_choice 2 done
pointer_to 900 700
shot lock_cleared
[[ "$(agent lock "$wall")" == null ]] || fail "the lock is still there: $(agent lock "$wall")"
alive || fail "the editor ended"
cmp -s "$shots/lock_set.png" "$shots/grid_move_refused.png" && fail "the refusal did not show in the window"
cmp -s "$shots/grid_move_refused.png" "$shots/lock_cleared.png" && fail "clearing the lock did not show"
echo "wall-grid lock window checks passed"
