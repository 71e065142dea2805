#!/usr/bin/env bash
# An agent's issues through a save on every project of a folder with at
# least 10 elements placed (as `rvt-mesh-report --model` counts them), in one
# editor window on a virtual X display that opens each project in turn
# through its MCP endpoint: ten queued issues on elements picked at random
# (every listed element once before any twice), the last one's element
# deleted when the editor can delete any; Ctrl+S; the project opened again;
# every issue listed with its anchor ids unchanged and claimed with a
# protected claim, the deleted element's issues refused; one shown, its
# camera restored as it was captured (within 1e-6). python3 json reads
# the history: each record with its documented keys, each token only as its
# SHA-256, every issue on a present element following the saved bytes'
# SHA-256. A screenshot per project goes to the folder given.
# Needs Xvfb, openbox, xdotool, xwininfo, xwd, netpbm, python3 and the MCP
# SDK (npm ci --prefix tests/mcp_client); skips (exit 77) without.
# Usage: comments_corpus_sweep.sh path/to/dorvek path/to/rvt-mesh-report project-folder [screenshot-folder]
set -euo pipefail
binary="$1"
mesh_report="$2"
folder="$3"
shots="${4:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xprop xwininfo xwd xwdtopnm pnmtopng python3 node
client_dir="$here/../../../tests/mcp_client"
[[ -d "$client_dir/node_modules/@modelcontextprotocol/sdk" ]] ||
  { echo "skip: the MCP SDK is not installed (npm ci --prefix tests/mcp_client)"; exit 77; }
[[ -d "$folder" ]] || { echo "skip: no project folder at $folder"; exit 77; }

# The projects by the count of their placed elements, read from the report
# of each, never from a list: the sweep runs on projects we do not have too.
projects=()
while IFS= read -r path; do
  placed="$("$mesh_report" --model "$path" 2>/dev/null |
    sed -n 's/.*; \([0-9][0-9]*\) elements placed.*/\1/p' | head -n 1 || true)"
  ((${placed:-0} >= 10)) && projects+=("$path")
done < <(find "$folder" -maxdepth 1 -type f -iname '*.rvt' | sort)
((${#projects[@]} > 0)) || { echo "skip: no project with 10 placed elements in $folder"; exit 77; }
echo "${#projects[@]} projects with at least 10 placed elements"

# A small screen: nothing is clicked, and the software renderer draws
# every frame of every project.
window_check_setup 1024x700x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
sessions="$work/data/dorvek/mcp-sessions"
agent() { node "$client_dir/live_window_test.mjs" "$sessions" "$@"; }
seed="${DORVEK_CHECK_SEED:-1}"
mkdir -p "$work/projects"
saves() { grep -c '] saved ' "$work/out.log" || true; }

undeletable=0
for source in "${projects[@]}"; do
  name="$(basename "$source")"
  model="$work/projects/$name"
  cp "$source" "$model"
  chmod u+w "$model"
  # The first project opens with the editor, each later one through the
  # endpoint in the client that makes its issues.
  opening="$model"
  if [[ -z "$app" ]]; then
    start_editor "$model"
    wait_log 'model open:' || fail "$name never opened"
    for _ in $(seq 300); do [[ -n "$(ls "$sessions" 2>/dev/null)" ]] && break; sleep 0.1; done
    opening=""
  fi
  made="$(DORVEK_CHECK_OPEN="$opening" agent issues-create 10 "$seed")" ||
    fail "$name: the agent could not open it and queue its issues"
  before="$(saves)"
  press_ctrl_s
  for _ in $(seq 600); do (($(saves) > before)) && break; sleep 0.1; done
  (($(saves) > before)) || fail "$name: Ctrl+S did not save the agent's issues"
  restored_before="$(grep -c 'comment view restored' "$work/out.log" || true)"
  claimed="$(DORVEK_CHECK_OPEN="$model" DORVEK_CHECK_SHOW=1 agent issues-claim "$made")" ||
    fail "$name: the agent's issues are not claimable after the save and a reopen"
  result="$(/usr/bin/python3 "$here/check_agent_claims.py" "$DORVEK_REVIEW_DIR" "$model" "$made" "$claimed")" ||
    fail "$name: the history does not hold the agent's claims"
  key="$(/usr/bin/python3 -c 'import json, sys; print(json.loads(sys.argv[1])["model_id"])' "$claimed")"
  history="$(grep -l -F "\"model_id\": \"$key\"" "$DORVEK_REVIEW_DIR"/*.json | head -n 1)"
  /usr/bin/python3 "$here/../../review_issues/check_history_keys.py" \
    "$here/../../review_issues/history_format.md" "$history" >/dev/null ||
    fail "$name: the history's keys are not the documented ones"
  # The shown issue's camera comes back in the direction and projection it
  # was captured with, within 1e-6, when it was written in a 3D view.
  camera="$(/usr/bin/python3 - "$work/out.log" "$history" "$claimed" "$restored_before" <<'PY'
import json, re, sys
lines = re.findall(r"comment view restored: yaw (\S+) pitch (\S+) orthographic (\d)",
                   open(sys.argv[1], encoding="utf-8", errors="replace").read())
shown = json.loads(sys.argv[3])["shown"]
issue = {i["id"]: i for i in json.load(open(sys.argv[2], encoding="utf-8"))["issues"]}[shown]
if issue["view"]["kind"] != "3d":
    print("issue %d shown in its %s view" % (shown, issue["view"]["kind"]))
    sys.exit(0)
assert len(lines) > int(sys.argv[4]), "no line for the restored view"
yaw, pitch, ortho = float(lines[-1][0]), float(lines[-1][1]), lines[-1][2] == "1"
camera = issue["view"]["camera"]
assert abs(camera["yaw_rad"] - yaw) <= 1e-6 and abs(camera["pitch_rad"] - pitch) <= 1e-6, (camera, yaw, pitch)
assert camera["orthographic"] == ortho, camera
print("issue %d's camera restored (yaw %.6f, pitch %.6f)" % (shown, yaw, pitch))
PY
)" || fail "$name: the shown issue's camera is not the one it stored"
  result="$result; $camera"
  [[ "$result" == *"no element deleted"* ]] && undeletable=$((undeletable + 1))
  shot "${name%.*}"
  echo "$name: $result"
  alive || fail "the editor ended after $name"
done
# Most projects have an element the editor can delete: a sweep in which
# none was deleted would not check the issues that lose their element.
((undeletable * 2 < ${#projects[@]})) ||
  fail "the editor could delete an anchored element in only $((${#projects[@]} - undeletable)) projects"
echo "comments corpus sweep passed: ${#projects[@]} projects, $undeletable without an element the editor can delete"
