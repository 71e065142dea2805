#!/usr/bin/env bash
# Elements an agent draws in the editor window, saved with Ctrl+S, on a
# virtual X display: in a copy of the walls tutorial an agent pinned to the
# window (`dorvek --mcp` in live mode) draws an arc wall through three
# points and a straight wall from the template wall; dorvek_get_element
# gives the arc wall's points. Ctrl+S writes both:
# olefile (not our code) finds the original's streams with only partitions
# and the element table changed, and the editor's own reader (`dorvek
# --mcp`, headless) finds two more walls, one of them the arc wall with the
# placed points. A second Ctrl+S without edits writes the same bytes. The
# same drawing saved by dorvek_save_model in a headless session is checked
# by olefile alike, and saved twice gives the same bytes.
# Needs Xvfb, openbox, xdotool, xwd and python3 with olefile; skips (exit 77)
# without them.
# Usage: save_authored_window_checks.sh path/to/dorvek walls-tutorial.rvt [screenshot-folder]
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
wait_log_tenths=1800

copy="$work/Стены.rvt"
cp "$model" "$copy"
chmod u+w "$copy"

# An MCP session of `dorvek --mcp` in the given mode; the calls come as
# lines "tool-name json-arguments" on standard input, each answer (the
# tool's structured result) is printed as one JSON line.
cat >"$work/mcp_calls.py" <<'PY'
import json, os, subprocess, sys
binary, mode = sys.argv[1], sys.argv[2]
env = dict(os.environ, DORVEK_MCP_MODE=mode)
proc = subprocess.Popen([binary, "--mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL, text=True, env=env)
ident = 0
def call(method, params):
    global ident
    ident += 1
    proc.stdin.write(json.dumps({"jsonrpc": "2.0", "id": ident, "method": method,
                                 "params": params}) + "\n")
    proc.stdin.flush()
    while True:
        line = proc.stdout.readline()
        if not line:
            sys.exit("the MCP server ended")
        reply = json.loads(line)
        if reply.get("id") == ident:
            return reply
call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                    "clientInfo": {"name": "window-check", "version": "1"}})
for line in sys.stdin:
    name, _, arguments = line.strip().partition(" ")
    reply = call("tools/call", {"name": name, "arguments": json.loads(arguments or "{}")})
    result = reply.get("result") or {}
    if result.get("isError") or "error" in reply:
        sys.exit("%s failed: %s" % (name, json.dumps(reply, ensure_ascii=False)[:600]))
    content = result.get("structuredContent")
    if content is None:
        content = json.loads(result["content"][0]["text"])
    print(json.dumps(content, ensure_ascii=False), flush=True)
proc.stdin.close()
proc.wait(timeout=60)
PY
mcp_calls() { python3 "$work/mcp_calls.py" "$binary" "$1"; }

saves=0
save_now() {
  press_ctrl_s
  saves=$((saves + 1))
  for _ in $(seq 1800); do
    (($(grep -c '] saved ' "$work/out.log" || true) >= saves)) && break
    grep -qE 'save of .* was refused' "$work/out.log" && break
    sleep 0.1
  done
  (($(grep -c '] saved ' "$work/out.log" || true) >= saves)) ||
    fail "save $saves did not finish: $(grep -E 'refused|error' "$work/out.log" | tail -n 3)"
  settle_now
}

start_editor "$copy"
wait_log 'model open:' || fail "the walls tutorial did not open"
wait_log '3D picture' || fail "the walls tutorial was never drawn"
settle_after_log '3D picture'

# The agent draws in the window.
answers="$(mcp_calls live <<'CALLS'
dorvek_create_arc_wall {"start_m":[0,0],"through_m":[2,1.2],"end_m":[4,0],"height_m":2.8,"width_m":0.25}
dorvek_create_wall {"start_m":[0,-3],"end_m":[6,-3],"height_m":3}
CALLS
)" || fail "the agent could not draw in the window: $answers"
arc_id="$(python3 -c 'import json,sys; print(json.loads(sys.argv[1].splitlines()[0])["created_ids"][0])' "$answers")"
echo "arc wall $arc_id"
detail="$(mcp_calls live <<<"dorvek_get_element {\"id\":$arc_id}")" || fail "dorvek_get_element: $detail"
python3 - "$detail" <<'PY' || fail "the window does not give the arc wall's points"
import json, sys
arc = json.loads(sys.argv[1]).get("arc_wall") or sys.exit("no arc_wall")
want = {"start_m": [0, 0], "through_m": [2, 1.2], "end_m": [4, 0]}
for key, point in want.items():
    if any(abs(a - b) > 1e-9 for a, b in zip(arc[key], point)):
        sys.exit("%s is %s" % (key, arc[key]))
PY
settle_now
shot drawn

save_now
shot saved
cp "$copy" "$work/first-save.rvt"
python3 - "$model" "$copy" <<'PY' || fail "olefile finds the saved file changed beyond what the edits need"
import sys, olefile
def streams(path):
    ole = olefile.OleFileIO(path)
    return {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
a, b = streams(sys.argv[1]), streams(sys.argv[2])
if sorted(a) != sorted(b):
    sys.exit("the saved file's streams are not the original's: %s" % sorted(set(a) ^ set(b)))
changed = [n for n in a if a[n] != b[n]]
other = [n for n in changed if not n.startswith("Partitions/") and n != "Global/ElemTable"]
if other or not any(n.startswith("Partitions/") for n in changed):
    sys.exit("changed: %s" % changed)
print("olefile: changed " + ", ".join(sorted(changed)))
PY

# The editor's own reader, headless, on the saved file.
walls_of() {
  mcp_calls headless <<CALLS | tail -n 1
dorvek_open_model {"path":"$1"}
dorvek_query_elements {"category":"Walls","limit":500}
CALLS
}
before="$(walls_of "$model")" || fail "the original's walls do not list: $before"
after="$(walls_of "$copy")" || fail "the saved file's walls do not list: $after"
new_ids="$(python3 - "$before" "$after" <<'PY'
import json, sys
a = {e["id"] for e in json.loads(sys.argv[1])["elements"]}
b = {e["id"] for e in json.loads(sys.argv[2])["elements"]}
if not a <= b: sys.exit("walls went missing: %s" % sorted(a - b))
print(" ".join(str(i) for i in sorted(b - a)))
PY
)" || fail "the saved file's walls: $new_ids"
[[ "$(wc -w <<<"$new_ids")" == 2 ]] || fail "the saved file has new walls '$new_ids', not two"
calls="dorvek_open_model {\"path\":\"$copy\"}"
for id in $new_ids; do calls+=$'\n'"dorvek_get_element {\"id\":$id}"; done
details="$(mcp_calls headless <<<"$calls")" || fail "the new walls do not read: $details"
python3 - "$details" <<'PY' || fail "the saved arc wall does not read back with its points"
import json, sys
arcs = [d["arc_wall"] for d in map(json.loads, sys.argv[1].splitlines()[1:]) if "arc_wall" in d]
if len(arcs) != 1: sys.exit("%d arc walls" % len(arcs))
want = {"start_m": [0, 0], "through_m": [2, 1.2], "end_m": [4, 0]}
for key, point in want.items():
    if any(abs(a - b) > 1e-9 for a, b in zip(arcs[0][key], point)):
        sys.exit("%s is %s" % (key, arcs[0][key]))
if abs(arcs[0]["height_m"] - 2.8) > 1e-9 or abs(arcs[0]["width_m"] - 0.25) > 1e-9:
    sys.exit("sizes %s" % arcs[0])
PY

# Saved again without edits: the same bytes.
save_now
cmp -s "$copy" "$work/first-save.rvt" || fail "a second save without edits wrote other bytes"
alive || fail "the editor ended"
shot saved_again

# The same through a headless session's own save.
headless="$work/headless.rvt"
cp "$model" "$work/headless-source.rvt"
chmod u+w "$work/headless-source.rvt"
answers="$(mcp_calls headless <<CALLS
dorvek_open_model {"path":"$work/headless-source.rvt"}
dorvek_create_arc_wall {"start_m":[0,0],"through_m":[2,1.2],"end_m":[4,0],"height_m":2.8,"width_m":0.25}
dorvek_create_wall {"start_m":[0,-3],"end_m":[6,-3],"height_m":3}
dorvek_save_model {"output_path":"$headless"}
dorvek_save_model {"output_path":"$headless.again.rvt"}
CALLS
)" || fail "the headless session did not save: $answers"
python3 - "$model" "$headless" "$headless.again.rvt" <<'PY' || fail "olefile finds the headless save changed beyond what the edits need"
import sys, olefile
def streams(path):
    ole = olefile.OleFileIO(path)
    return {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
a, b, c = (streams(p) for p in sys.argv[1:4])
if b != c: sys.exit("the second save wrote other streams")
changed = [n for n in a if a[n] != b.get(n)]
other = [n for n in changed if not n.startswith("Partitions/") and n != "Global/ElemTable"]
if sorted(a) != sorted(b) or other or not changed:
    sys.exit("changed: %s" % changed)
PY
echo "save authored window checks passed"
