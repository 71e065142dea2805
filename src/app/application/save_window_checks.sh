#!/usr/bin/env bash
# Ctrl+S in the editor window on a virtual X display: a copy of a small
# project opens, Ctrl+S saves it into its own file through the lock-guarded
# write (the lock file appears beside it, the previous content is kept as
# the backup), and the saved file is the project as it was (nothing was
# changed, so the baseline bytes are written). Then the file is changed
# behind the editor's back and Ctrl+S must refuse to overwrite it.
# Needs Xvfb, openbox and xdotool; skips (exit 77) without them.
# Usage: save_window_checks.sh path/to/dorvek model.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwd xwdtopnm pnmtopng cmp
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1280x800x24
# At debug level the frame loop logs each frame and sleep: the key presses
# wait for the frames they need instead of fixed pauses.
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1

copy="$work/Проект.rvt"
cp "$model" "$copy"
# A copy of a read-only corpus file keeps its mode, and a save refuses a
# file marked read-only: the user's own copy is writable.
chmod u+w "$copy"
start_editor "$copy"
wait_log 'model open' || fail "the model did not open"
wait_log '3D picture' || fail "the model's 3D picture was not drawn"

press_ctrl_s
wait_log '] saved ' || fail "Ctrl+S did not save"
[[ -f "$copy.lock" ]] || fail "no lock file beside the saved model"
[[ -f "$work/Проект.backup.rvt" ]] || fail "no backup of the previous content"
cmp -s "$copy" "$model" || fail "the unchanged model was not saved as it was read"
cmp -s "$work/Проект.backup.rvt" "$model" || fail "the backup is not the previous content"
shot save_done

# Another program changed the file: the save must refuse it.
printf 'changed elsewhere' >"$copy"
press_ctrl_s
# The save runs in the background and ends with its refusal in the log.
wait_log 'the save of .* was refused' || fail "Ctrl+S over a file changed on disk was not refused"
[[ "$(cat "$copy")" == "changed elsewhere" ]] || fail "a file changed on disk was overwritten"
[[ "$(grep -c '\] saved ' "$work/out.log")" == 1 ]] || fail "the second save was reported as done"
alive || fail "the editor ended"
shot save_refused
echo "save window checks passed"
