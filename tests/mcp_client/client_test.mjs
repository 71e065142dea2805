// The official MCP TypeScript SDK as a real client of dorvek: over stdio
// (`dorvek --mcp`, headless, with a private data folder) and over Streamable
// HTTP against a window endpoint started by dorvek-mcp-test-server.
//
// Usage: node client_test.mjs <dorvek> <dorvek-mcp-test-server> [corpus files folder]
//
// With a corpus folder, copies of a few of its projects are opened through the
// headless tools and their answers are checked against one another.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import {
  copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { connect as connectTcp } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport, getDefaultEnvironment } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { EmptyResultSchema, McpError } from '@modelcontextprotocol/sdk/types.js';
import Ajv from 'ajv';
import Ajv2020 from 'ajv/dist/2020.js';

const [dorvekBin, serverBin, corpusFiles] = process.argv.slice(2);
assert.ok(dorvekBin && serverBin, 'usage: node client_test.mjs <dorvek> <dorvek-mcp-test-server>');

// Every wait is bounded; the whole run ends by itself. One answer may wait
// for a sanitized server to start on a machine the rest of the test suite
// keeps busy: 20 s ran out there now and then.
const REQUEST_TIMEOUT_MS = 60_000;
const RUN_LIMIT_MS = 240_000;
setTimeout(() => {
  console.error('mcp client checks: time limit reached');
  process.exit(1);
}, RUN_LIMIT_MS).unref();

const ACCEPTED_VERSIONS = ['2025-11-25', '2025-06-18', '2025-03-26'];
const CLIENT_INFO = { name: 'dorvek-sdk-check', version: '1.0.0' };
const CONFLICT = 'DORVEK window instance changed';
const dataDir = mkdtempSync(join(tmpdir(), 'dorvek-mcp-client-'));

function stdioTransport() {
  const env = {
    ...getDefaultEnvironment(),
    HOME: dataDir,
    LOCALAPPDATA: dataDir,
    XDG_DATA_HOME: dataDir,
    DORVEK_MCP_MODE: 'headless',
  };
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) {
    if (process.env[name] !== undefined) env[name] = process.env[name];
  }
  return new StdioClientTransport({ command: dorvekBin, args: ['--mcp'], env, stderr: 'inherit' });
}

// Sends raw messages on a started transport and collects what comes back.
async function exchange(transport, message) {
  const answer = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no answer in time')), REQUEST_TIMEOUT_MS);
    transport.onmessage = (reply) => {
      clearTimeout(timer);
      resolve(reply);
    };
    transport.onerror = (error) => {
      clearTimeout(timer);
      reject(error);
    };
  });
  await transport.send(message);
  return answer;
}

function initializeMessage(id, protocolVersion) {
  return {
    jsonrpc: '2.0',
    id,
    method: 'initialize',
    params: { protocolVersion, capabilities: {}, clientInfo: CLIENT_INFO },
  };
}

const HEADLESS_TOOLS = [
  'dorvek_status', 'dorvek_open_model', 'dorvek_new_project', 'dorvek_list_levels',
  'dorvek_list_categories', 'dorvek_query_elements', 'dorvek_get_element', 'dorvek_set_parameter',
  'dorvek_create_wall', 'dorvek_delete_elements', 'dorvek_find_clashes', 'dorvek_export',
  'dorvek_save_model', 'dorvek_batch_set_params', 'dorvek_plugin_sdk', 'dorvek_list_plugins',
  'dorvek_list_native_sheets', 'dorvek_export_sheets_pdf', 'dorvek_create_arc_wall',
  'dorvek_export_wall_join_graph',
  'dorvek_place_object', 'dorvek_place_room',
];

// Every input schema must be one a JSON Schema validator written by others
// accepts, in its strict mode (unknown keywords and odd type uses refused).
function checkSchemas(tools) {
  const ajv = new Ajv({ strict: true, allErrors: true });
  for (const tool of tools) {
    assert.equal(tool.inputSchema?.type, 'object', tool.name);
    try {
      ajv.compile(tool.inputSchema);
    } catch (error) {
      assert.fail(`${tool.name}: ${error.message}`);
    }
  }
}

// A few projects of the corpus, copied so that nothing can touch the originals.
function corpusCopies(limit) {
  if (!corpusFiles || !existsSync(corpusFiles)) return [];
  const projects = readdirSync(corpusFiles)
    .filter((name) => name.toLowerCase().endsWith('.rvt'))
    .map((name) => ({ name, size: statSync(join(corpusFiles, name)).size }))
    .sort((a, b) => a.size - b.size || (a.name < b.name ? -1 : 1));
  // The smallest and the largest, and three from between them.
  const at = (fraction) => projects[Math.floor(projects.length * fraction)];
  const picked = [projects[0], at(0.25), at(0.5), at(0.75), projects[projects.length - 1]]
    .filter((p, i, all) => p && all.findIndex((q) => q?.name === p.name) === i)
    .slice(0, limit);
  return picked.map(({ name }) => {
    const copy = join(dataDir, `copy-${name}`);
    copyFileSync(join(corpusFiles, name), copy);
    return copy;
  });
}

// olefile reads both files as compound documents: the save rewrote only
// partitions, the global tables and the editor's own sections; every other
// stream is byte for byte what it was. Skipped where olefile is missing.
const OLE_COMPARE = `
import sys
try:
    import olefile
except ImportError:
    sys.exit(77)
saved, original = olefile.OleFileIO(sys.argv[1]), olefile.OleFileIO(sys.argv[2])
names = lambda f: {"/".join(p) for p in f.listdir()}
changed = sorted(s for s in names(original)
                 if s not in names(saved) or saved.openstream(s).read() != original.openstream(s).read())
print(", ".join(changed))
sys.exit(1 if not changed or any(not s.startswith(("Partitions/", "Global/", "DORVEK.")) for s in changed) else 0)
`;
// Rows after the header of a semicolon-separated UTF-8 file with a BOM; each
// has the seven columns of the header.
const CSV_ROWS = `
import csv, sys
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f, delimiter=";"))
assert rows[0][0] == "Id" and rows[0][4:] == ["X", "Y", "Z"], rows[0]
assert all(len(r) == 7 for r in rows), [r for r in rows if len(r) != 7][:3]
print(len(rows) - 1)
`;
// Group lines of an OBJ file whose faces each name three vertices written
// before them.
const OBJ_GROUPS = `
import sys
groups = vertices = 0
for line in open(sys.argv[1], encoding="utf-8"):
    kind, *rest = line.split()
    if kind == "g":
        groups += 1
    elif kind == "v":
        assert len(rest) == 3 and all(float(c) == float(c) for c in rest), line
        vertices += 1
    elif kind == "f":
        assert len(rest) == 3 and all(1 <= int(i) <= vertices for i in rest), line
    else:
        assert kind == "#", line
print(groups)
`;
// A GLB taken apart as a glTF reader does: header, JSON and BIN chunks,
// every view inside the buffer, every accessor's count fitting its view, and
// every index naming a vertex of its primitive.
const GLB_CHECK = `
import json, struct, sys
data = open(sys.argv[1], "rb").read()
magic, version, length = struct.unpack_from("<4sII", data, 0)
assert magic == b"glTF" and version == 2 and length == len(data), (magic, version, length)
json_length, kind = struct.unpack_from("<I4s", data, 12)
assert kind == b"JSON" and json_length % 4 == 0
doc = json.loads(data[20:20 + json_length])
if len(data) == 20 + json_length:
    # A model without triangles: no buffer and no BIN chunk.
    assert not any(k in doc for k in ("buffers", "bufferViews", "accessors", "meshes")), doc
    print(0)
    sys.exit(0)
bin_length, kind = struct.unpack_from("<I4s", data, 20 + json_length)
assert kind == b"BIN\\0" and 28 + json_length + bin_length == len(data)
binary = data[28 + json_length:]
assert doc["buffers"][0]["byteLength"] == bin_length
views, accessors = doc["bufferViews"], doc["accessors"]
for v in views:
    assert v["byteOffset"] + v["byteLength"] <= bin_length, v
size = {("VEC3", 5126): 12, ("VEC4", 5121): 4, ("SCALAR", 5125): 4}
for a in accessors:
    assert a["count"] * size[(a["type"], a["componentType"])] == views[a["bufferView"]]["byteLength"], a
for mesh in doc["meshes"]:
    for p in mesh["primitives"]:
        vertices = accessors[p["attributes"]["POSITION"]]["count"]
        view = views[accessors[p["indices"]]["bufferView"]]
        indices = struct.unpack_from("<%dI" % (view["byteLength"] // 4), binary, view["byteOffset"])
        assert all(i < vertices for i in indices)
print(len(accessors))
`;
// argv: the file, then the GLB of the same model.
const GLB_TRIANGLES = `
def glb_triangles(path):
    data = open(path, "rb").read()
    json_length = struct.unpack_from("<I", data, 12)[0]
    doc = json.loads(data[20:20 + json_length])
    if "meshes" not in doc:
        return 0
    return sum(doc["accessors"][p["indices"]]["count"] // 3 for p in doc["meshes"][0]["primitives"])
`;
const STL_CHECK = `
import json, struct, sys
from stl import mesh
${GLB_TRIANGLES}
data = open(sys.argv[1], "rb").read()
assert data[:33] == b"DORVEK 2026 Binary STL (mm, Z-up)", data[:80]
triangles = len(mesh.Mesh.from_file(sys.argv[1]).vectors) if len(data) > 84 else 0
assert triangles == struct.unpack_from("<I", data, 80)[0] == glb_triangles(sys.argv[2]), triangles
`;
const GLTF_CHECK = `
import base64, json, struct, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert doc["asset"]["version"] == "2.0", doc["asset"]
glb = open(sys.argv[2], "rb").read()
json_length = struct.unpack_from("<I", glb, 12)[0]
if "buffers" in doc:
    prefix = "data:application/octet-stream;base64,"
    uri = doc["buffers"][0]["uri"]
    assert uri.startswith(prefix)
    assert base64.b64decode(uri[len(prefix):]) == glb[28 + json_length:]
else:
    assert len(glb) == 20 + json_length
`;
const METADATA_CHECK = `
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert sum(doc["categories"].values()) == doc["element_count"] == len(doc["elements"]), doc["element_count"]
assert doc["generator"] == "DORVEK 2026"
`;
function checkOnlyEditedStreamsChanged(saved, original) {
  const run = spawnSync('/usr/bin/python3', ['-c', OLE_COMPARE, saved, original], { encoding: 'utf8' });
  if (run.status === 77 || run.error) return;
  console.log(`# streams the save changed: ${run.stdout.trim()}`);
  assert.equal(run.status, 0, `changed streams: ${run.stdout}${run.stderr}`);
}

async function call(client, name, args = {}) {
  return client.callTool({ name, arguments: args }, undefined, { timeout: REQUEST_TIMEOUT_MS * 6 });
}

// A request that is well formed JSON-RPC except that it also carries a result.
const BAD_REQUEST = { jsonrpc: '2.0', id: 9, method: 'ping', result: {} };

// The checks both transports must pass with a connected SDK client.
function sessionChecks(connect) {
  let client;
  before(async () => {
    client = await connect();
  });
  after(async () => {
    await client?.close();
  });
  test('initialize negotiates the SDK version and names the server', () => {
    assert.equal(client.getServerVersion()?.name, 'dorvek');
    assert.ok(client.getServerCapabilities()?.tools);
    assert.ok(client.getServerCapabilities()?.resources);
  });
  test('tools/list', async () => {
    const listed = await client.listTools(undefined, { timeout: REQUEST_TIMEOUT_MS });
    assert.ok(Array.isArray(listed.tools));
    for (const tool of listed.tools) {
      assert.equal(typeof tool.name, 'string');
      assert.equal(tool.inputSchema?.type, 'object');
    }
  });
  test('resources/list', async () => {
    const listed = await client.listResources(undefined, { timeout: REQUEST_TIMEOUT_MS });
    assert.ok(Array.isArray(listed.resources));
  });
  test('ping', async () => {
    assert.deepEqual(await client.ping({ timeout: REQUEST_TIMEOUT_MS }), {});
  });
  test('an unknown method is -32601', async () => {
    await assert.rejects(
      client.request({ method: 'dorvek/no-such-method' }, EmptyResultSchema, {
        timeout: REQUEST_TIMEOUT_MS,
      }),
      (error) => error instanceof McpError && error.code === -32601,
    );
  });
}

describe('stdio: dorvek --mcp', () => {
  sessionChecks(async () => {
    const client = new Client(CLIENT_INFO);
    await client.connect(stdioTransport(), { timeout: REQUEST_TIMEOUT_MS });
    return client;
  });

  for (const version of ACCEPTED_VERSIONS) {
    test(`initialize with ${version}`, async () => {
      const transport = stdioTransport();
      await transport.start();
      try {
        const reply = await exchange(transport, initializeMessage(1, version));
        assert.equal(reply.id, 1);
        assert.equal(reply.result?.protocolVersion, version);
        assert.equal(reply.result?.serverInfo?.name, 'dorvek');
      } finally {
        await transport.close();
      }
    });
  }

  describe('headless tools', () => {
    let client;
    before(async () => {
      client = new Client(CLIENT_INFO);
      await client.connect(stdioTransport(), { timeout: REQUEST_TIMEOUT_MS });
    });
    after(async () => {
      await client?.close();
    });

    test('tools/list holds the twenty-two tools, each with a valid input schema', async () => {
      const { tools } = await client.listTools(undefined, { timeout: REQUEST_TIMEOUT_MS });
      assert.deepEqual(tools.map((t) => t.name), HEADLESS_TOOLS);
      checkSchemas(tools);
    });

    test('resources: five listed, the summary readable before any model', async () => {
      const { resources } = await client.listResources(undefined, { timeout: REQUEST_TIMEOUT_MS });
      assert.equal(resources.length, 5);
      assert.equal(resources[4].uri, 'dorvek://plugins/sdk');
      const read = await client.readResource({ uri: 'dorvek://model/summary' });
      assert.deepEqual(JSON.parse(read.contents[0].text), {
        active_view: 'headless', open: false, section_box_active: false, selected: 0,
      });
      const sdk = await client.readResource({ uri: 'dorvek://plugins/sdk' });
      assert.equal(JSON.parse(sdk.contents[0].text).api_version, 1);
    });

    test('every name the instructions advertise answers', async () => {
      const text = client.getInstructions() ?? '';
      const names = new Set(text.match(/dorvek(_[a-z]+)+|dorvek:\/\/[a-z/]+/g) ?? []);
      assert.ok(names.size > 0, text);
      const { tools } = await client.listTools();
      for (const name of names) {
        if (name.startsWith('dorvek://')) {
          await client.readResource({ uri: name });
        } else {
          assert.ok(tools.some((t) => t.name === name), name);
          const result = await call(client, name);
          assert.equal(result.isError, false, `${name}: ${result.content?.[0]?.text}`);
        }
      }
    });

    test('the plug-in list of a fresh data folder is empty', async () => {
      const result = await call(client, 'dorvek_list_plugins');
      assert.deepEqual(result.structuredContent, { errors: [], plugins: [] });
    });

    test('installed packages: the tool and --list-plugins agree, the SDK schema judges them', async () => {
      const plugins = join(dataDir, 'dorvek', 'Plugins');
      const install = (folder, manifest) => {
        mkdirSync(join(plugins, folder), { recursive: true });
        writeFileSync(join(plugins, folder, 'dorvek.plugin.json'), JSON.stringify(manifest));
        writeFileSync(join(plugins, folder, 'run.exe'), 'MZ');
      };
      const good = {
        api_version: 1, id: 'acme.tools', name: 'Acme', version: '1.0',
        commands: [{ id: 'run', title: 'Run', executable: 'run.exe' }],
      };
      install('acme.tools', good);
      install('Bad..Id', { ...good, id: 'Bad..Id' });
      try {
        const listed = (await call(client, 'dorvek_list_plugins')).structuredContent;
        assert.deepEqual(listed.plugins.map((p) => p.id), ['acme.tools']);
        assert.deepEqual(listed.plugins[0].commands[0], { args: [], executable: 'run.exe', id: 'run', title: 'Run' });
        assert.equal(listed.errors.length, 1);
        assert.ok(listed.errors[0].startsWith('Bad..Id: '), listed.errors[0]);
        const cli = spawnSync(dorvekBin, ['--list-plugins'], {
          encoding: 'utf8', env: { ...process.env, HOME: dataDir, LOCALAPPDATA: dataDir, XDG_DATA_HOME: dataDir },
        });
        assert.equal(cli.status, 0, cli.stderr);
        assert.deepEqual(JSON.parse(cli.stdout), listed);
        // The contract's schema, compiled by ajv, accepts the example and the
        // installed package and refuses the id the editor refused.
        const sdk = (await call(client, 'dorvek_plugin_sdk')).structuredContent;
        const validate = new Ajv2020({ strict: true }).compile(sdk.manifest_schema);
        assert.ok(validate(sdk.example_manifest), JSON.stringify(validate.errors));
        assert.ok(validate(good), JSON.stringify(validate.errors));
        assert.equal(validate({ ...good, id: 'Bad..Id' }), false);
      } finally {
        rmSync(plugins, { recursive: true, force: true });
      }
    });

    test('bad arguments get the schema error, a window tool its refusal', async () => {
      const bad = await call(client, 'dorvek_get_element', { id: 'x' });
      assert.equal(bad.isError, true);
      assert.match(bad.content[0].text, /^arguments\.id: expected "integer"/);
      const extra = await call(client, 'dorvek_status', { verbose: true });
      assert.equal(extra.isError, true);
      await assert.rejects(call(client, 'dorvek_switch_view', { kind: '3d' }), (error) => {
        assert.equal(error.code, -32602);
        assert.ok(error.message.includes('available in a running DORVEK desktop window'));
        return true;
      });
    });

    for (const copy of corpusCopies(1)) {
      test('placement tools: an object on every level, a refusal with its reason, nothing half-made',
        async () => {
          const opened = await call(client, 'dorvek_open_model', { path: copy, discard_unsaved: true });
          assert.equal(opened.isError, false, opened.content?.[0]?.text);
          const { count } = (await call(client, 'dorvek_list_levels')).structuredContent;
          let elements = (await call(client, 'dorvek_status')).structuredContent.elements;
          for (let level_index = 0; level_index < count; ++level_index) {
            const placed = await call(client, 'dorvek_place_object',
              { object: 'column', point_m: [1, 2], width_m: 0.3, depth_m: 0.5, level_index });
            if (placed.isError) {
              // A level the file cannot take an authored element on says why.
              assert.ok(placed.content?.[0]?.text.length > 0);
              continue;
            }
            assert.equal(placed.structuredContent.created_ids.length, 1);
            const [id] = placed.structuredContent.created_ids;
            const shown = (await call(client, 'dorvek_get_element', { id })).structuredContent;
            // Its mark is its name and number, in the session's language.
            const mark = shown.parameters.find((p) => p.id === -1001203)?.raw ?? '';
            assert.ok(mark.startsWith('Concrete column 300×500 #'), mark);
            elements += 1;
          }
          const refused = await call(client, 'dorvek_place_object',
            { object: 'trace_run', start_m: [0, 0], end_m: [1, 0], level_index: count });
          assert.equal(refused.isError, true);
          assert.equal(refused.content?.[0]?.text, 'Choose a level for the run.');
          const unknown = await call(client, 'dorvek_place_object', { object: 'spaceship' });
          assert.equal(unknown.isError, true);
          const status = (await call(client, 'dorvek_status')).structuredContent;
          assert.equal(status.elements, elements);
        });
    }

    for (const copy of corpusCopies(5)) {
      test(`a copy of ${copy.slice(copy.lastIndexOf('copy-') + 5)}: the tools agree on its counts`,
        async () => {
          const opened = await call(client, 'dorvek_open_model', { path: copy, discard_unsaved: true });
          assert.equal(opened.isError, false, opened.content?.[0]?.text);
          const { summary } = opened.structuredContent;
          assert.equal(summary.path, copy);
          assert.equal(summary.dirty, false);
          const status = (await call(client, 'dorvek_status')).structuredContent;
          assert.deepEqual(status, summary);
          const categories = (await call(client, 'dorvek_list_categories')).structuredContent;
          assert.equal(categories.total_elements, summary.elements);
          assert.equal(categories.categories.reduce((n, c) => n + c.count, 0), summary.elements);
          const levels = (await call(client, 'dorvek_list_levels')).structuredContent;
          assert.equal(levels.count, summary.levels);
          const page = (await call(client, 'dorvek_query_elements', { limit: 5 })).structuredContent;
          assert.equal(page.total, summary.elements);
          assert.equal(page.returned, Math.min(5, summary.elements));
          for (const entry of page.elements) {
            const element = await call(client, 'dorvek_get_element', { id: entry.id });
            assert.equal(element.isError, false, element.content?.[0]?.text);
            assert.equal(element.structuredContent.category, entry.category);
          }
          const resource = await client.readResource({ uri: 'dorvek://model/categories' });
          assert.deepEqual(JSON.parse(resource.contents[0].text), categories);
          // The element list, read back by Python's csv reader: one row per element.
          const csvPath = copy.replace(/\.rvt$/, '.csv');
          const exported = await call(client, 'dorvek_export', { format: 'csv', output_path: csvPath });
          assert.equal(exported.isError, false, exported.content?.[0]?.text);
          assert.equal(exported.structuredContent.bytes, statSync(csvPath).size);
          const rows = spawnSync('python3', ['-c', CSV_ROWS, csvPath], { encoding: 'utf8' });
          assert.equal(rows.status, 0, rows.stderr);
          assert.equal(Number(rows.stdout), summary.elements);
          // The meshes as OBJ: one group per element, every face names a written vertex.
          const objPath = copy.replace(/\.rvt$/, '.obj');
          const meshes = await call(client, 'dorvek_export', { format: 'obj', output_path: objPath });
          assert.equal(meshes.isError, false, meshes.content?.[0]?.text);
          const groups = spawnSync('python3', ['-c', OBJ_GROUPS, objPath], { encoding: 'utf8' });
          assert.equal(groups.status, 0, groups.stderr);
          assert.equal(Number(groups.stdout), summary.elements);
          // The meshes as GLB: chunks, accessors and views agree with the binary chunk.
          const glbPath = copy.replace(/\.rvt$/, '.glb');
          const model3d = await call(client, 'dorvek_export', { format: 'glb', output_path: glbPath });
          assert.equal(model3d.isError, false, model3d.content?.[0]?.text);
          const glb = spawnSync('python3', ['-c', GLB_CHECK, glbPath], { encoding: 'utf8' });
          assert.equal(glb.status, 0, glb.stderr);
          // The triangles as binary STL, read by numpy-stl; the glTF and the
          // metadata JSON by Python's json: the STL holds the GLB's triangles,
          // the text glTF embeds the GLB's buffer and the categories add up.
          for (const [format, check] of [['stl', STL_CHECK], ['gltf', GLTF_CHECK], ['json', METADATA_CHECK]]) {
            const target = copy.replace(/\.rvt$/, '.' + format);
            const made = await call(client, 'dorvek_export', { format, output_path: target });
            assert.equal(made.isError, false, made.content?.[0]?.text);
            assert.equal(made.structuredContent.bytes, statSync(target).size);
            // The system's Python, which has the Debian packages (numpy-stl).
            const read = spawnSync('/usr/bin/python3', ['-c', check, target, glbPath], { encoding: 'utf8' });
            assert.equal(read.status, 0, format + ': ' + read.stderr);
          }
          // An edit reads back through the model; a dry-run deletion changes nothing.
          const wall = (await call(client, 'dorvek_query_elements', { category: 'walls', limit: 1 }))
            .structuredContent.elements[0];
          if (wall) {
            const set = await call(client, 'dorvek_set_parameter',
              { id: wall.id, param: 'comments', value: 'checked over MCP' });
            assert.equal(set.isError, false, set.content?.[0]?.text);
            assert.equal(set.structuredContent.param, -1010106);
            const inspected = (await call(client, 'dorvek_get_element', { id: wall.id })).structuredContent;
            assert.ok(inspected.parameters.some((p) => p.id === -1010106 && p.raw === 'checked over MCP'));
            // Values read as the palette shows them: a length is millimetres
            // with one decimal and no unit, the stored feet times 304.8.
            for (const p of inspected.parameters)
              assert.ok(!/\s(mm|мм)$/.test(p.display), `${p.label}: "${p.display}" carries a unit`);
            const height = inspected.parameters.find((p) => p.id === -1001105);  // unconnected height
            if (height) {
              assert.match(height.display, /^-?\d+\.\d$/);
              assert.ok(Math.abs(Number(height.display) - Number(height.raw) * 304.8) <= 0.05 + 0.00005 * 304.8,
                `"${height.display}" is not ${height.raw} ft in millimetres`);
            }
            const before = (await call(client, 'dorvek_status')).structuredContent;
            assert.equal(before.dirty, true);
            // Another document does not replace unsaved edits unless the agent says so.
            const replaced = await call(client, 'dorvek_open_model', { path: copy });
            assert.equal(replaced.isError, true);
            assert.equal(replaced.content?.[0]?.text, 'The current document has unsaved changes. ' +
              'Save it first or explicitly pass discard_unsaved=true.');
            const dry = await call(client, 'dorvek_delete_elements', { ids: [wall.id], dry_run: true });
            assert.equal(dry.isError, false, dry.content?.[0]?.text);
            assert.deepEqual(dry.structuredContent.deleted, []);
            const after = (await call(client, 'dorvek_status')).structuredContent;
            assert.deepEqual(after, before);
            // The native save writes the edit into the copy, the old file kept
            // as its backup, or refuses and leaves the copy as it was.
            const bytesBefore = readFileSync(copy);
            const saved = await call(client, 'dorvek_save_model', {});
            console.log(`# save of ${copy}: ${saved.isError ? saved.content?.[0]?.text : 'saved'}`);
            if (saved.isError) {
              assert.deepEqual(readFileSync(copy), bytesBefore,
                `refused (${saved.content?.[0]?.text}), but the file changed`);
              assert.equal((await call(client, 'dorvek_status')).structuredContent.dirty, true);
            } else {
              assert.equal(saved.structuredContent.path, copy);
              assert.equal((await call(client, 'dorvek_status')).structuredContent.dirty, false);
              assert.deepEqual(readFileSync(copy.replace(/\.rvt$/, '.backup.rvt')), bytesBefore);
              checkOnlyEditedStreamsChanged(copy, copy.replace(/\.rvt$/, '.backup.rvt'));
              const reopened = await call(client, 'dorvek_open_model', { path: copy });
              assert.equal(reopened.isError, false, reopened.content?.[0]?.text);
              const read = (await call(client, 'dorvek_get_element', { id: wall.id })).structuredContent;
              assert.ok(read.parameters.some((p) => p.id === -1010106 && p.raw === 'checked over MCP'));
            }
          }
        });
    }
  });

  test('a bad request is -32600', async () => {
    const transport = stdioTransport();
    await transport.start();
    try {
      const reply = await exchange(transport, BAD_REQUEST);
      assert.equal(reply.id, 9);
      assert.equal(reply.error?.code, -32600);
    } finally {
      await transport.close();
    }
  });
});

describe('Streamable HTTP: a window endpoint', () => {
  let host;
  let url;
  let instance;

  before(async () => {
    host = spawn(serverBin, ['200'], { stdio: ['pipe', 'pipe', 'inherit'] });
    const firstLine = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the endpoint host did not start')), 20_000);
      let text = '';
      host.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) {
          clearTimeout(timer);
          resolve(text.slice(0, text.indexOf('\n')));
        }
      });
      host.on('exit', (code) => reject(new Error(`the endpoint host exited with ${code}`)));
    });
    const [port, id] = firstLine.trim().split(' ');
    assert.match(port, /^\d+$/);
    assert.match(id, /^[0-9a-f-]+$/);
    url = new URL(`http://127.0.0.1:${port}/mcp`);
    instance = id;
  });
  after(() => {
    host?.stdin.end();  // the host stops when its input closes
  });

  const keyed = (key) => ({ requestInit: { headers: key === undefined ? {} : { 'X-DORVEK-Instance': key } } });

  test('tools/list of a window holds all 50 tools with valid input schemas', async () => {
    const client = new Client(CLIENT_INFO);
    await client.connect(new StreamableHTTPClientTransport(url, keyed(instance)), {
      timeout: REQUEST_TIMEOUT_MS,
    });
    try {
      const { tools } = await client.listTools(undefined, { timeout: REQUEST_TIMEOUT_MS });
      assert.equal(tools.length, 50);
      assert.equal(new Set(tools.map((t) => t.name)).size, 50);
      checkSchemas(tools);
    } finally {
      await client.close();
    }
  });

  test('64 SDK clients at once are all served', async () => {
    const clients = Array.from({ length: 64 }, () => new Client(CLIENT_INFO));
    const outcomes = await Promise.allSettled(clients.map(async (client) => {
      await client.connect(new StreamableHTTPClientTransport(url, keyed(instance)), {
        timeout: REQUEST_TIMEOUT_MS,
      });
      await client.listTools(undefined, { timeout: REQUEST_TIMEOUT_MS });
      await client.ping({ timeout: REQUEST_TIMEOUT_MS });
    }));
    await Promise.allSettled(clients.map((client) => client.close()));
    const failed = outcomes.filter((o) => o.status === 'rejected').map((o) => String(o.reason));
    assert.deepEqual(failed, []);
  });

  // Beyond the connection cap a client is told to come back (503 with
  // Retry-After); no connection is reset or dropped unanswered.
  test('200 SDK clients at once are each served or told to retry, none reset', async () => {
    const busy = [];
    const broken = [];
    // Sees every exchange the SDK makes, the event-stream GET included.
    const watchedFetch = async (input, init) => {
      try {
        const response = await fetch(input, init);
        if (response.status === 503) busy.push(response.headers.get('retry-after'));
        return response;
      } catch (error) {
        broken.push(String(error.cause?.code ?? error.cause ?? error));
        throw error;
      }
    };
    const clients = Array.from({ length: 200 }, () => new Client(CLIENT_INFO));
    const outcomes = await Promise.allSettled(clients.map(async (client) => {
      const transport = new StreamableHTTPClientTransport(url, { ...keyed(instance), fetch: watchedFetch });
      await client.connect(transport, { timeout: REQUEST_TIMEOUT_MS });
      await client.listTools(undefined, { timeout: REQUEST_TIMEOUT_MS });
      await client.ping({ timeout: REQUEST_TIMEOUT_MS });
    }));
    // Closing aborts what a client still has in flight (an event-stream GET
    // it started on its own): only what broke before that counts.
    const brokenBeforeClose = [...broken];
    await Promise.allSettled(clients.map((client) => client.close()));
    const refused = outcomes.filter((o) => o.status === 'rejected').map((o) => o.reason);
    console.log(`# 200 clients at once: ${200 - refused.length} served, ${refused.length} told to retry` +
      ` (${busy.length} answers 503)`);
    assert.deepEqual(brokenBeforeClose, []);
    assert.deepEqual(refused.filter((reason) => reason?.code !== 503).map(String), []);
    assert.ok(busy.every((retryAfter) => retryAfter === '1'), `Retry-After: ${busy}`);
  });

  // Connections without the key, idle or trickling their head a byte at a
  // time, are closed within about a second (the server allows them 0.8 s)
  // and never keep the window's agent out.
  test('150 idle and trickling strangers: a keyed client is answered within a second', async () => {
    const client = new Client(CLIENT_INFO);
    await client.connect(new StreamableHTTPClientTransport(url, keyed(instance)), {
      timeout: REQUEST_TIMEOUT_MS,
    });
    const endless = `GET /health HTTP/1.1\r\nHost: localhost\r\nX-Pad: ${'a'.repeat(200)}`;
    const strangers = await Promise.all(Array.from({ length: 150 }, (_, i) => new Promise((resolve, reject) => {
      const socket = connectTcp(Number(url.port), '127.0.0.1');
      const stranger = { socket, answer: '' };
      socket.setEncoding('latin1');
      socket.on('data', (text) => { stranger.answer += text; });
      socket.on('error', () => {});
      stranger.closed = new Promise((closed) => socket.on('close', () => {
        closed(performance.now() - stranger.opened);
      }));
      socket.on('connect', () => {
        stranger.opened = performance.now();
        if (i % 2 === 1) {
          let at = 0;
          stranger.timer = setInterval(() => {
            if (at < endless.length && !socket.destroyed) socket.write(endless[at++]);
          }, 50);
        }
        resolve(stranger);
      });
      setTimeout(() => reject(new Error('no connection in time')), 10_000).unref();
    })));
    try {
      for (let call = 0; call < 5; ++call) {
        let start = performance.now();
        await client.listTools(undefined, { timeout: REQUEST_TIMEOUT_MS });
        const listed = performance.now() - start;
        start = performance.now();
        await client.ping({ timeout: REQUEST_TIMEOUT_MS });
        const pinged = performance.now() - start;
        assert.ok(listed < 1000 && pinged < 1000, `call ${call}: tools/list ${listed} ms, ping ${pinged} ms`);
      }
      const closedAfter = await Promise.all(strangers.map((s) => Promise.race([
        s.closed,
        new Promise((never) => setTimeout(() => never(Infinity), 10_000).unref()),
      ])));
      console.log(`# strangers closed after at most ${Math.round(Math.max(...closedAfter))} ms`);
      for (const [i, after] of closedAfter.entries()) {
        assert.ok(after < 1500, `stranger ${i} closed after ${after} ms`);
        // The silent ones are told to come back; a head that never ended is incomplete.
        const expected = i % 2 === 0 ? 'HTTP/1.1 503 Service Unavailable\r\n' : 'HTTP/1.1 400 Bad Request\r\n';
        assert.ok(strangers[i].answer.startsWith(expected), strangers[i].answer);
      }
    } finally {
      for (const s of strangers) {
        clearInterval(s.timer);
        s.socket.destroy();
      }
      await client.close();
    }
  });

  describe('with the instance header', () => {
    sessionChecks(async () => {
      const client = new Client(CLIENT_INFO);
      await client.connect(new StreamableHTTPClientTransport(url, keyed(instance)), {
        timeout: REQUEST_TIMEOUT_MS,
      });
      return client;
    });
  });

  for (const version of ACCEPTED_VERSIONS) {
    test(`initialize with ${version}`, async () => {
      const transport = new StreamableHTTPClientTransport(url, keyed(instance));
      await transport.start();
      try {
        const reply = await exchange(transport, initializeMessage(1, version));
        assert.equal(reply.result?.protocolVersion, version);
      } finally {
        await transport.close();
      }
    });
  }

  test('a bad request is HTTP 400 with -32600', async () => {
    const transport = new StreamableHTTPClientTransport(url, keyed(instance));
    await transport.start();
    try {
      await assert.rejects(transport.send(BAD_REQUEST), (error) => {
        assert.equal(error.code, 400);
        const body = JSON.parse(error.message.slice(error.message.indexOf('{')));
        assert.equal(body.error.code, -32600);
        assert.equal(body.id, 9);
        return true;
      });
    } finally {
      await transport.close();
    }
  });

  for (const [name, key] of [
    ['a wrong instance header', '1-2-3'],
    ['a missing instance header', undefined],
  ]) {
    test(`${name} is refused with 409`, async () => {
      const client = new Client(CLIENT_INFO);
      await assert.rejects(
        client.connect(new StreamableHTTPClientTransport(url, keyed(key)), {
          timeout: REQUEST_TIMEOUT_MS,
        }),
        (error) => {
          assert.equal(error.code, 409);
          assert.ok(error.message.includes(CONFLICT), error.message);
          return true;
        },
      );
    });
  }

  test('health names the instance only to a caller that holds it', async () => {
    const health = new URL('/health', url);
    const open = await (await fetch(health)).json();
    assert.deepEqual(open, { ok: true, protocol: '2026-07-28', server: 'dorvek-mcp' });
    const keyedHealth = await (await fetch(health, { headers: { 'X-DORVEK-Instance': instance } })).json();
    assert.equal(keyedHealth.instance, instance);
  });
});

after(() => rmSync(dataDir, { recursive: true, force: true }));
