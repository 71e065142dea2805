#!/usr/bin/env bash
# Ctrl+S on a large project in the editor window on a virtual X display: the
# save runs in the background, so the window goes on drawing while it writes
# (at least one frame per 100 ms of the save, its progress in the status
# bar), and the saved file reads back. The edit saved is a pin of everything
# visible (Ctrl+A, then the typed code "PN"), which rewrites many records.
# Needs Xvfb, openbox, xdotool and python3 with olefile; skips (exit 77)
# without them.
# Usage: save_background_window_checks.sh path/to/dorvek model.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwd xwdtopnm pnmtopng cmp python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1280x800x24
python3 -c 'import olefile' 2>/dev/null || { echo "skip: python3 has no olefile"; exit 77; }
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1

copy="$work/Большой.rvt"
cp "$model" "$copy"
# A copy of a read-only corpus file keeps its mode, and a save refuses a
# file marked read-only: the user's own copy is writable.
chmod u+w "$copy"
start_editor "$copy"
wait_log 'model open' || fail "the model did not open"
wait_log '3D picture' || fail "the model's 3D picture was not drawn"

# same_streams A B: both read by olefile as compound files with the same streams.
same_streams() {
  python3 - "$1" "$2" <<'PY'
import sys, olefile
names = [sorted("/".join(p) for p in olefile.OleFileIO(f).listdir()) for f in sys.argv[1:]]
sys.exit(0 if names[0] == names[1] else 1)
PY
}

# Keys held as a hand holds them: each goes down in a frame of its own, all
# are released after a frame saw them down together.
hold_keys() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  settle_now
  local key
  for key in "$@"; do
    settle_mark
    xdotool keydown --window "$wid" "$key"
    drawn_after_input
  done
  for ((k = $#; k >= 1; k--)); do xdotool keyup --window "$wid" "${!k}"; done
}
hold_keys ctrl a
settle
settle_mark
xdotool type --window "$wid" --delay 150 PN
settle
shot edited

hold_keys ctrl s
wait_log 'in the background' || fail "Ctrl+S started no background save"
# A picture while it runs, when it still runs (a fast machine may be done).
grep -q '] saved ' "$work/out.log" || shot saving
wait_log_tenths=1200
wait_log "] saved " || fail "the background save did not finish: $(grep -E "refused|error" "$work/out.log" | tail -n 3)"
settle_now
shot saved

# The frames the window drew from the start of the save to its end, by the
# log's millisecond timestamps.
read -r millis frames gap < <(python3 - "$work/out.log" <<'PY'
import re, sys, datetime
def stamp(line):
    m = re.match(r"\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\]", line)
    return datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f") if m else None
start = end = None
frames = []
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    t = stamp(line)
    if t is None:
        continue
    if start is None and "in the background" in line:
        start = t
    elif start is not None and end is None and "] saved " in line:
        end = t
    elif start is not None and end is None and re.search(r"frame \d+ drawn", line):
        frames.append(t)
points = [start] + frames + [end]
gap = max((b - a).total_seconds() * 1000 for a, b in zip(points, points[1:]))
print(int((end - start).total_seconds() * 1000), len(frames), int(gap))
PY
)
echo "save took ${millis} ms; ${frames} frames drawn meanwhile, the longest wait between two ${gap} ms"
((frames * 100 >= millis)) || fail "the window drew ${frames} frames in a ${millis} ms save (fewer than one per 100 ms)"

[[ -f "$work/Большой.backup.rvt" ]] || fail "no backup of the previous content"
cmp -s "$work/Большой.backup.rvt" "$model" || fail "the backup is not the previous content"
cmp -s "$copy" "$model" && fail "the pinned elements were not written"
# Read back by a reader nobody here wrote: the same streams as the original.
same_streams "$model" "$copy" ||
  fail "the saved file does not read back as a compound file with the original's streams"
stop_editor

# And by the editor itself.
start_editor "$copy"
wait_log 'model open' || fail "the saved model does not open again"
wait_log '3D picture' || fail "the saved model's 3D picture was not drawn"
alive || fail "the editor ended on the saved model"
shot reopened

# The window closed while a save runs ends only once the file is written
# whole: everything unpinned again (typed code "UP"), Ctrl+S, and at once the
# window manager's close (Alt+F4).
cp "$copy" "$work/pinned.rvt"
hold_keys ctrl a
settle
settle_mark
xdotool type --window "$wid" --delay 150 UP
settle
hold_keys ctrl s
wait_log 'in the background' || fail "Ctrl+S started no background save before the close"
xdotool keydown alt
xdotool key F4
xdotool keyup alt
for _ in $(seq 1200); do alive || break; sleep 0.1; done
alive && fail "the editor did not close"
grep -q 'waiting for the save of' "$work/out.log" && echo "the close waited for the save" ||
  echo "the save had ended before the close"
cmp -s "$work/Большой.backup.rvt" "$work/pinned.rvt" || fail "the backup is not the file before this save"
cmp -s "$copy" "$work/pinned.rvt" && fail "the save the close waited for was not written"
same_streams "$model" "$copy" || fail "the file saved during the close does not read back"
echo "background save window checks passed"
