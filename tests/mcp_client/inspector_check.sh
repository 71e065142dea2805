#!/usr/bin/env bash
# The MCP Inspector's CLI mode as a second real client of `dorvek --mcp`
# (headless, a private data folder): every listed tool's input schema
# compiles in ajv's strict mode, the five resources are listed and the
# summary reads before any model, the plug-in list is empty and the SDK
# contract's manifest schema judges its example, a copy of a corpus project opens with its
# path as given, a bad argument gets the schema error and a window tool its
# refusal. Each Inspector call starts its own server process.
# Exits 77 (CTest skips) when node or the Inspector CLI is not installed
# (`npm ci --prefix tests/mcp_client` installs it).
# Usage: inspector_check.sh path/to/dorvek [corpus files folder]
set -euo pipefail
binary="$1"
corpus="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The CLI mode itself (what `mcp-inspector --cli` runs), without the web UI.
cli="$here/node_modules/@modelcontextprotocol/inspector-cli/build/index.js"
command -v node >/dev/null || { echo "skip: node is missing"; exit 77; }
[[ -f "$cli" ]] || { echo "skip: the Inspector CLI is not installed (npm ci --prefix tests/mcp_client)"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# One Inspector call; its JSON answer on standard output.
inspect() {
  DORVEK_MCP_MODE=headless HOME="$work" XDG_DATA_HOME="$work" LOCALAPPDATA="$work" \
    timeout 120 node "$cli" "$binary" --mcp "$@"
}

inspect --method tools/list >"$work/tools.json" || fail "tools/list"
node --input-type=module - "$work/tools.json" "$here" <<'JS' || fail "the tool schemas"
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
const [file, dir] = process.argv.slice(2);
const Ajv = createRequire(`${dir}/`)('ajv');
const { tools } = JSON.parse(readFileSync(file, 'utf8'));
if (tools.length !== 22) throw new Error(`${tools.length} tools listed, not 22`);
const ajv = new Ajv({ strict: true });
for (const tool of tools) ajv.compile(tool.inputSchema);
console.log(`tools/list: ${tools.length} tools, every input schema compiles (ajv strict)`);
JS

inspect --method resources/list >"$work/resources.json" || fail "resources/list"
inspect --method resources/read --uri dorvek://model/summary >"$work/summary.json" ||
  fail "reading the summary"
# The plug-in list of a fresh data folder, and the SDK contract the command
# line prints: its manifest schema compiles in ajv (draft 2020-12, strict)
# and accepts the contract's own example manifest.
inspect --method tools/call --tool-name dorvek_list_plugins >"$work/plugins.json" ||
  fail "listing the plug-ins"
HOME="$work" XDG_DATA_HOME="$work" LOCALAPPDATA="$work" "$binary" --plugin-sdk >"$work/sdk.json" ||
  fail "dorvek --plugin-sdk"
node --input-type=module - "$work/sdk.json" "$work/plugins.json" "$here" <<'JS' || fail "the plug-in contract"
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
const [sdkFile, pluginsFile, dir] = process.argv.slice(2);
const Ajv2020 = createRequire(`${dir}/`)('ajv/dist/2020').default;
const sdk = JSON.parse(readFileSync(sdkFile, 'utf8'));
const validate = new Ajv2020({ strict: true }).compile(sdk.manifest_schema);
if (!validate(sdk.example_manifest)) throw new Error(JSON.stringify(validate.errors));
const listed = JSON.parse(readFileSync(pluginsFile, 'utf8'));
if (JSON.stringify(listed.structuredContent) !== '{"errors":[],"plugins":[]}') {
  throw new Error(JSON.stringify(listed));
}
console.log('plug-in contract: schema compiles (ajv 2020 strict), example valid, nothing installed');
JS
inspect --method tools/call --tool-name dorvek_get_element --tool-arg id=abc >"$work/bad.json" ||
  fail "a call with a bad argument"
if inspect --method tools/call --tool-name dorvek_switch_view --tool-arg kind=3d \
  >"$work/window.json" 2>&1; then
  fail "a window tool answered without a window"
fi
project=""
if [[ -n "$corpus" && -d "$corpus" ]]; then
  # The project in the middle by size: not an empty template, not the slowest.
  mapfile -t projects < <(ls -S "$corpus"/*.rvt 2>/dev/null || true)
  (( ${#projects[@]} > 0 )) && project="${projects[$(( ${#projects[@]} / 2 ))]}"
fi
if [[ -n "$project" ]]; then
  cp "$project" "$work/copy.rvt"
  inspect --method tools/call --tool-name dorvek_open_model --tool-arg "path=$work/copy.rvt" \
    >"$work/open.json" || fail "opening a corpus copy"
fi

python3 - "$work" "$project" <<'PY' || fail "the Inspector's answers"
import json, os, sys
work, project = sys.argv[1], sys.argv[2]
read = lambda name: json.load(open(os.path.join(work, name)))
uris = [r["uri"] for r in read("resources.json")["resources"]]
assert uris == ["dorvek://model/summary", "dorvek://model/levels", "dorvek://model/categories",
                "dorvek://model/selection", "dorvek://plugins/sdk"], uris
summary = json.loads(read("summary.json")["contents"][0]["text"])
assert summary == {"active_view": "headless", "open": False, "section_box_active": False,
                   "selected": 0}, summary
bad = read("bad.json")
assert bad["isError"] is True and bad["content"][0]["text"].startswith('arguments.id: expected "integer"'), bad
window = open(os.path.join(work, "window.json")).read()
assert "-32602" in window and "available in a running DORVEK desktop window" in window, window
if project:
    opened = read("open.json")
    assert opened["isError"] is False, opened
    summary = opened["structuredContent"]["summary"]
    assert summary["path"] == os.path.join(work, "copy.rvt"), summary
    assert summary["open"] is True and summary["dirty"] is False, summary
    assert json.loads(opened["content"][0]["text"]) == opened["structuredContent"]
    print("opened %s: %d elements, %d levels" % (os.path.basename(project), summary["elements"],
                                                 summary["levels"]))
print("resources, the summary, the schema error and the window refusal as expected")
PY
echo "MCP Inspector CLI checks passed"
