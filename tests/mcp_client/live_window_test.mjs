// The official MCP TypeScript SDK against a running editor window: the
// window's loopback endpoint pinned by its instance id (read from the
// window's session descriptor), and `dorvek --mcp` forwarding to it.
//
// Usage: node live_window_test.mjs <sessions-folder> <step> [arguments]
//   list            tools/list: the 50 tools in their order, every inputSchema
//                   accepted by ajv
//   selection       prints the selection as JSON
//   edit <id>       sets the element's comments, reads it back, undoes it
//   guards <path>   wrong instance 409, 16 clients at once, the model saved
//                   natively into its file at <path> (another kind refused)
//   reopen <path> <id> <text>
//                   opens the saved file in the window again: element <id>
//                   has the comment <text> the agent saved
//   review <id>     creates a queued review issue anchored to element <id>
//                   and works through it: a preview (answered by the edit
//                   worker, the model unchanged), a protected claim, a
//                   completion whose edit the window then holds, and one
//                   undo that reverts it
//   issues-create <count> <seed>
//                   creates <count> queued issues through dorvek_create_issue,
//                   on elements picked at random (seeded), every listed
//                   element once before any twice, the last on one the
//                   editor can delete, which it then deletes; prints them,
//                   the issues on the deleted element and the model key as
//                   JSON (with the reason when the editor can delete none)
//   issues-queue <count> [new]
//                   creates <count> queued issues on the elements in turn
//                   (with "new": on areas of a new untitled project);
//                   prints them and the model key they were made under as JSON
//   create-refused  one more issue, which must be refused; prints the text
//   stale-cancel    claims the first queued issue, then cancels it at the
//                   version listed before the claim; prints the refusal
//   claim-first     claims the first queued issue at its listed version;
//                   prints its id and that version
//   cancel-stale <id> <version>
//                   cancels the issue at that version, which must be
//                   refused; prints the refusal
//   native-cut      a review opening in a native wall of the open Revit 2023
//                   project, previewed with no bridge listening: refused
//                   with the text asking for Revit and its bridge, in 3 s;
//                   then with a bridge that never answers, cancelled by the
//                   agent: the cut lets go of the bridge within 2 s
//   states          issues moved on: one processing, one applied, one
//                   rejected, and a new one queued; prints their elements
//                   by state
//   save-as <path> [refused]
//                   saves the model at <path> (with "refused": the save must
//                   be refused); prints the answer
//   issues-claim <json>
//                   the issues printed by issues-create, after a save and a
//                   reopen: each listed queued with the same anchor ids and
//                   claimed with protect_claim=true, the issues on the
//                   deleted element refused; prints the claim tokens and
//                   the model key as JSON (with DORVEK_CHECK_SHOW set, the
//                   first claimed issue shown in the window, its id printed)
//   open <path>     opens the model at <path> in the window, discarding
//                   what it had open; prints the opened path
//   links <name>    the link to the file <name> that the user attached in
//                   the window: listed, read, its elements paged
// With DORVEK_CHECK_OPEN=<path> the window opens that model before the step.
// Exits non-zero on the first failed check.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import Ajv from 'ajv';

import { describeError, isTransportFailure, reportFailuresOnFirstLine } from './transport_errors.mjs';

const [sessions, step, ...rest] = process.argv.slice(2);
reportFailuresOnFirstLine(`live window checks (${step})`);
setTimeout(() => {
  console.error('live window checks: time limit reached');
  process.exit(1);
}, 200_000).unref();

// With several windows open, DORVEK_CHECK_PID names the one to talk to.
const wanted = process.env.DORVEK_CHECK_PID ? Number(process.env.DORVEK_CHECK_PID) : null;
const session = readdirSync(sessions)
  .filter((name) => name.endsWith('.session.json'))
  .map((name) => JSON.parse(readFileSync(join(sessions, name), 'utf8')))
  .find((info) => wanted === null || info.pid === wanted);
assert.ok(session, `no session descriptor in ${sessions}${wanted === null ? '' : ` for ${wanted}`}`);

// The handshake changes nothing in the window, so a connection refused or
// reset before it was answered is tried again: a window drawing a large
// model under a loaded machine may take the connection late. So are the
// calls that only read (`call`); one that changes the model or the review
// history is never repeated.
async function connect(instance = session.instance) {
  for (let attempt = 1; ; attempt += 1) {
    const client = new Client({ name: 'dorvek-live-check', version: '1.0.0' });
    try {
      await client.connect(new StreamableHTTPClientTransport(new URL(session.url), {
        requestInit: { headers: { 'X-DORVEK-Instance': instance } },
      }));
      return client;
    } catch (error) {
      if (attempt >= 3 || !isTransportFailure(error)) throw error;
      console.error(`live window checks: connecting again after ${describeError(error)}`);
      await new Promise((resolve) => setTimeout(resolve, 250 * attempt));
    }
  }
}

const readingTools = new Set(['dorvek_status', 'dorvek_list_levels', 'dorvek_list_categories',
  'dorvek_query_elements', 'dorvek_get_element', 'dorvek_list_issues', 'dorvek_get_selection',
  'dorvek_list_links', 'dorvek_link_elements']);

async function call(client, name, args = {}) {
  const repeatable = readingTools.has(name) || args.dry_run === true;
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await client.callTool({ name, arguments: args }, undefined, { timeout: 150_000 });
    } catch (error) {
      if (!repeatable || attempt >= 3 || !isTransportFailure(error)) throw error;
      console.error(`live window checks: calling ${name} again after ${describeError(error)}`);
      await new Promise((resolve) => setTimeout(resolve, 250 * attempt));
    }
  }
}

function ok(result) {
  assert.equal(result.isError, false, result.content?.[0]?.text);
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  return result.structuredContent;
}

// The window's catalogue in its documented order.
const liveOrder = [
  'dorvek_status', 'dorvek_open_model', 'dorvek_new_project', 'dorvek_list_levels',
  'dorvek_list_categories', 'dorvek_query_elements', 'dorvek_get_element',
  'dorvek_select_elements', 'dorvek_set_section_box', 'dorvek_switch_view',
  'dorvek_set_parameter', 'dorvek_create_wall', 'dorvek_delete_elements', 'dorvek_find_clashes',
  'dorvek_export', 'dorvek_save_model', 'dorvek_get_selection', 'dorvek_show_elements',
  'dorvek_override_colors', 'dorvek_batch_set_params', 'dorvek_plugin_sdk',
  'dorvek_list_plugins', 'dorvek_list_native_sheets', 'dorvek_undo', 'dorvek_redo',
  'dorvek_export_sheets_pdf', 'dorvek_create_arc_wall', 'dorvek_export_wall_join_graph',
  'dorvek_place_object', 'dorvek_place_room', 'dorvek_tag_level', 'dorvek_list_links', 'dorvek_link_elements', 'dorvek_reload_link', 'dorvek_create_issue',
  'dorvek_show_issue', 'dorvek_list_issues', 'dorvek_get_issue', 'dorvek_export_issues',
  'dorvek_queue_issues', 'dorvek_claim_issue', 'dorvek_cancel_issue', 'dorvek_edit_issue',
  'dorvek_inspect_opening', 'dorvek_preview_issue', 'dorvek_complete_issue',
  'dorvek_inspect_wall_grid', 'dorvek_set_wall_grid_lock', 'dorvek_clear_wall_grid_lock',
  'dorvek_move_locked_grid',
];

const client = await connect();
// DORVEK_CHECK_OPEN: a model the window opens (discarding what it had open)
// before the step, which saves a sweep a client per project.
async function openModel(path) {
  const opened = ok(await call(client, 'dorvek_open_model', { path, discard_unsaved: true }));
  assert.equal(opened.ok, true);
  assert.equal(opened.summary.path, path);
  return opened.summary.path;
}
if (process.env.DORVEK_CHECK_OPEN) await openModel(process.env.DORVEK_CHECK_OPEN);
if (step === 'list') {
  const { tools } = await client.listTools();
  assert.equal(tools.length, 50);
  assert.deepEqual(tools.map((tool) => tool.name), liveOrder);
  const ajv = new Ajv({ strict: false });
  for (const tool of tools) {
    assert.ok(tool.name.startsWith('dorvek_'), tool.name);
    assert.ok(ajv.validateSchema(tool.inputSchema), `${tool.name}: ${ajv.errorsText()}`);
  }
  console.log(JSON.stringify(tools.map((tool) => tool.name)));
} else if (step === 'selection') {
  console.log(JSON.stringify(ok(await call(client, 'dorvek_get_selection'))));
} else if (step === 'edit') {
  const id = Number(rest[0]);
  const text = rest[1] ?? 'agent note';
  const before = ok(await call(client, 'dorvek_get_element', { id }));
  const comment = (element) =>
    element.parameters.find((p) => p.id === -1010106)?.raw ?? null;
  const edited = ok(await call(client, 'dorvek_set_parameter', { id, param: 'comments', value: text }));
  assert.equal(edited.dirty, true);
  assert.equal(comment(ok(await call(client, 'dorvek_get_element', { id }))), text);
  const issues = ok(await call(client, 'dorvek_list_issues'));
  const guard = { model_id: issues.model_id, document_token: issues.document_token };
  const stale = await call(client, 'dorvek_undo', { ...guard, expected_model_revision: 0 });
  assert.equal(stale.isError, true);
  const undone = ok(await call(client, 'dorvek_undo',
    { ...guard, expected_model_revision: issues.model_revision }));
  assert.equal(undone.can_redo, true);
  assert.equal(comment(ok(await call(client, 'dorvek_get_element', { id }))), comment(before));
  const redone = ok(await call(client, 'dorvek_redo',
    { ...guard, expected_model_revision: undone.model_revision }));
  assert.equal(comment(ok(await call(client, 'dorvek_get_element', { id }))), text);
  console.log(JSON.stringify({ revision: redone.model_revision, comment: text }));
} else if (step === 'guards') {
  const stranger = await fetch(session.url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream',
      'X-DORVEK-Instance': `${session.instance}0` },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' }),
  });
  assert.equal(stranger.status, 409);
  const clients = await Promise.all(Array.from({ length: 16 }, () => connect()));
  const answers = await Promise.all(clients.map((c) => call(c, 'dorvek_status')));
  for (const answer of answers) assert.equal(ok(answer).open, true);
  await Promise.all(clients.map((c) => c.close()));
  // The native save, answered by the window's save job: a file of another
  // kind is refused, the model's own file is written (the edit of the last
  // step in it), and the window then counts the document as saved.
  const refused = await call(client, 'dorvek_save_model', { output_path: `${rest[0]}.ifc` });
  assert.equal(refused.isError, true);
  assert.equal(refused.content[0].text, 'Сохраните модель в файл с расширением .rvt.');
  assert.equal(ok(await call(client, 'dorvek_status')).dirty, true);
  const saved = ok(await call(client, 'dorvek_save_model', {}));
  assert.equal(saved.ok, true);
  assert.equal(ok(await call(client, 'dorvek_status')).dirty, false);
  console.log(JSON.stringify({ clients: answers.length, saved: saved.path, bytes: saved.bytes }));
} else if (step === 'reopen') {
  const [path, id, text] = [rest[0], Number(rest[1]), rest[2]];
  const opened = ok(await call(client, 'dorvek_open_model', { path }));
  assert.equal(opened.ok, true);
  assert.ok(opened.summary.path.endsWith('model.rvt'), opened.summary.path);
  assert.equal(opened.summary.dirty, false);
  const element = ok(await call(client, 'dorvek_get_element', { id }));
  const comment = element.parameters.find((p) => p.id === -1010106)?.raw ?? null;
  assert.equal(comment, text);
  console.log(JSON.stringify({ reopened: path, id, comment }));
} else if (step === 'review') {
  const id = Number(rest[0]);
  const text = 'Исправлено по замечанию';
  const comment = (element) =>
    element.parameters.find((p) => p.id === -1010106)?.raw ?? null;
  const before = comment(ok(await call(client, 'dorvek_get_element', { id })));
  const queue = ok(await call(client, 'dorvek_list_issues'));
  const doc = { model_id: queue.model_id, document_token: queue.document_token };
  const created = ok(await call(client, 'dorvek_create_issue', { ...doc,
    expected_model_revision: queue.model_revision, text: 'Добавьте комментарий',
    target: { kind: 'elements', ids: [id] }, status: 'queued' }));
  assert.equal(created.issue.anchor.elements[0].id, id);
  const listed = ok(await call(client, 'dorvek_list_issues', { status: 'queued' }));
  assert.equal(listed.issues.length, 1);
  const issue = listed.issues[0];
  assert.equal(issue.id, created.issue.id);
  const edits = [{ op: 'set_parameter', id, param: 'comments', value: text }];
  // The preview runs on the edit worker with the native writer; the open
  // model does not change.
  const preview = ok(await call(client, 'dorvek_preview_issue', { ...doc, id: issue.id,
    version: issue.version, expected_model_revision: listed.model_revision, edits }));
  assert.equal(preview.preview, true);
  assert.equal(preview.edits.length, 1);
  assert.equal(comment(ok(await call(client, 'dorvek_get_element', { id }))), before);
  // A record that is no edit is refused, nothing checked.
  const bad = await call(client, 'dorvek_preview_issue', { ...doc, id: issue.id,
    version: issue.version, expected_model_revision: listed.model_revision,
    edits: [{ op: 'Delete', id }] });
  assert.equal(bad.isError, true);
  assert.match(bad.content[0].text, /Delete|expected one of/);
  // Showing the issue selects its element in the window.
  const shown = ok(await call(client, 'dorvek_show_issue', { ...doc, id: issue.id,
    version: issue.version, expected_model_revision: listed.model_revision }));
  assert.deepEqual(shown.selected_ids, [id]);
  const claimed = ok(await call(client, 'dorvek_claim_issue', { ...doc, id: issue.id,
    version: issue.version, protect_claim: true }));
  assert.equal(claimed.issue.status, 'processing');
  assert.equal(claimed.claim_token.length, 64);
  const done = ok(await call(client, 'dorvek_complete_issue', { ...doc, id: issue.id,
    version: claimed.issue.version, claim_token: claimed.claim_token, status: 'applied',
    result: 'Комментарий добавлен', expected_model_revision: claimed.model_revision, edits }));
  assert.equal(done.issue.status, 'applied');
  assert.equal(comment(ok(await call(client, 'dorvek_get_element', { id }))), text);
  assert.equal(ok(await call(client, 'dorvek_status')).dirty, true);
  const undone = ok(await call(client, 'dorvek_undo',
    { ...doc, expected_model_revision: done.model_revision }));
  assert.equal(comment(ok(await call(client, 'dorvek_get_element', { id }))), before);
  console.log(JSON.stringify({ issue: issue.id, completed: done.model_revision,
    undone: undone.model_revision }));
} else if (step === 'issues-create') {
  const [count, seed] = [Number(rest[0]), Number(rest[1])];
  const page = ok(await call(client, 'dorvek_query_elements', { limit: 500 }));
  const pool = page.elements.map((e) => e.id);
  assert.ok(pool.length > 0, 'no element to anchor issues to');
  // A small linear congruential generator: the same elements for a seed.
  let state = seed >>> 0;
  const next = () => (state = (Math.imul(state, 1664525) + 1013904223) >>> 0);
  for (let i = pool.length - 1; i > 0; --i) {
    const j = next() % (i + 1);
    [pool[i], pool[j]] = [pool[j], pool[i]];
  }
  // The elements the editor can delete, asked without deleting anything:
  // the last issue is anchored to one of them, which is then deleted. A
  // project whose elements the editor can delete none of says why.
  const trial = ok(await call(client, 'dorvek_delete_elements', { ids: pool, dry_run: true }));
  const deletable = new Set(trial.would_delete);
  // Every element once before any twice: a project that lists fewer
  // elements than issues has some elements anchored by more than one.
  const chosen = Array.from({ length: count }, (_, i) => pool[i % pool.length]);
  const victim = pool.find((id) => deletable.has(id));
  if (victim !== undefined && !chosen.includes(victim)) chosen[count - 1] = victim;
  if (victim !== undefined) {
    chosen.splice(chosen.indexOf(victim), 1);
    chosen.push(victim);
  }
  const issues = [];
  let queue;
  for (const element of chosen) {
    queue = ok(await call(client, 'dorvek_list_issues'));
    const created = ok(await call(client, 'dorvek_create_issue', {
      model_id: queue.model_id, document_token: queue.document_token,
      expected_model_revision: queue.model_revision, text: `Агент: элемент ${element}`,
      target: { kind: 'elements', ids: [element] }, status: 'queued' }));
    assert.equal(created.issue.status, 'queued');
    assert.deepEqual(created.issue.anchor.elements.map((e) => e.id), [element]);
    issues.push({ id: created.issue.id, element });
  }
  let deleted = [];
  let undeletable = null;
  if (victim !== undefined) {
    const removed = ok(await call(client, 'dorvek_delete_elements', { ids: [victim] }));
    assert.deepEqual(removed.deleted, [victim], `element ${victim} was offered for deletion and kept`);
    deleted = issues.filter((issue) => issue.element === victim).map((issue) => issue.id);
  } else {
    undeletable = trial.failures[0]?.reason ?? 'no element listed';
  }
  console.log(JSON.stringify({ issues, deleted, deleted_element: victim ?? null, undeletable,
    model_id: queue.model_id }));
} else if (step === 'issues-queue') {
  // Issues on the elements in turn; with "new", on areas of a new project.
  const count = Number(rest[0]);
  const fresh = rest[1] === 'new';
  if (fresh) ok(await call(client, 'dorvek_new_project', { discard_unsaved: true }));
  const page = ok(await call(client, 'dorvek_query_elements', { limit: 500 }));
  const pool = page.elements.map((e) => e.id);
  assert.ok(fresh || pool.length > 0, 'no element to anchor issues to');
  const issues = [];
  let queue;
  for (let i = 0; i < count; ++i) {
    const element = fresh ? null : pool[i % pool.length];
    const target = fresh ? { kind: 'area', min_m: [i, 0, 0], max_m: [i + 1, 1, 1] }
      : { kind: 'elements', ids: [element] };
    queue = ok(await call(client, 'dorvek_list_issues'));
    const created = ok(await call(client, 'dorvek_create_issue', {
      model_id: queue.model_id, document_token: queue.document_token,
      expected_model_revision: queue.model_revision, text: `Агент: замечание ${i + 1}`,
      target, status: 'queued' }));
    issues.push({ id: created.issue.id, element });
  }
  console.log(JSON.stringify({ issues, model_id: queue.model_id }));
} else if (step === 'create-refused') {
  // One more issue, which the window must refuse; prints its text.
  const queue = ok(await call(client, 'dorvek_list_issues'));
  const refused = await call(client, 'dorvek_create_issue', {
    model_id: queue.model_id, document_token: queue.document_token,
    expected_model_revision: queue.model_revision, text: 'Агент: не записать',
    target: { kind: 'area', min_m: [9, 0, 0], max_m: [10, 1, 1] }, status: 'queued' });
  assert.equal(refused.isError, true, 'an issue was created while it had to be refused');
  console.log(refused.content[0].text);
} else if (step === 'stale-cancel') {
  // The first issue claimed at the version listed, then cancelled at that
  // same version, which the claim made stale; prints the refusal.
  const queue = ok(await call(client, 'dorvek_list_issues'));
  const doc = { model_id: queue.model_id, document_token: queue.document_token };
  const issue = queue.issues.find((i) => i.status === 'queued');
  assert.ok(issue, 'no queued issue');
  ok(await call(client, 'dorvek_claim_issue', { ...doc, id: issue.id, version: issue.version }));
  const stale = await call(client, 'dorvek_cancel_issue', { ...doc, id: issue.id, version: issue.version });
  assert.equal(stale.isError, true, 'a stale version was accepted');
  console.log(JSON.stringify({ id: issue.id, version: issue.version, refusal: stale.content[0].text }));
} else if (step === 'claim-first') {
  // The first queued issue claimed at the version listed; prints both.
  const queue = ok(await call(client, 'dorvek_list_issues', { status: 'queued' }));
  const issue = queue.issues[0];
  assert.ok(issue, 'no queued issue');
  ok(await call(client, 'dorvek_claim_issue', { model_id: queue.model_id,
    document_token: queue.document_token, id: issue.id, version: issue.version }));
  console.log(JSON.stringify({ id: issue.id, version: issue.version }));
} else if (step === 'cancel-stale') {
  // Issue <id> cancelled at <version>, which must be refused; prints the text.
  const [id, version] = [Number(rest[0]), Number(rest[1])];
  const queue = ok(await call(client, 'dorvek_list_issues'));
  const stale = await call(client, 'dorvek_cancel_issue', { model_id: queue.model_id,
    document_token: queue.document_token, id, version });
  assert.equal(stale.isError, true, 'a stale version was accepted');
  console.log(stale.content[0].text);
} else if (step === 'states') {
  // The issues moved on to each state an agent leaves: one processing
  // (claimed, unless one is), one applied and one rejected (completed
  // without edits), and one more queued on another element. Prints the
  // elements by state.
  const queue = ok(await call(client, 'dorvek_list_issues'));
  const doc = { model_id: queue.model_id, document_token: queue.document_token };
  const element = (issue) => issue.anchor.elements[0].id;
  const queued = queue.issues.filter((issue) => issue.status === 'queued');
  const states = {};
  const processing = queue.issues.find((issue) => issue.status === 'processing');
  if (processing) states.processing = element(processing);
  const steps = [...(processing ? [] : [null]), 'applied', 'rejected'];
  assert.ok(queued.length >= steps.length, `only ${queued.length} queued issues`);
  for (const [n, status] of steps.entries()) {
    const issue = queued[n];
    const body = ok(await call(client, 'dorvek_claim_issue', { ...doc, id: issue.id,
      version: issue.version }));
    if (status) {
      ok(await call(client, 'dorvek_complete_issue', { ...doc, id: issue.id,
        version: body.issue.version, status, result: 'Проверено',
        expected_model_revision: queue.model_revision, edits: [] }));
    }
    states[status ?? 'processing'] = element(issue);
  }
  const page = ok(await call(client, 'dorvek_query_elements', { limit: 500 }));
  const used = new Set(queue.issues.map(element));
  const next = page.elements.map((e) => e.id).find((id) => !used.has(id));
  assert.ok(next !== undefined, 'no element without an issue');
  ok(await call(client, 'dorvek_create_issue', { ...doc, expected_model_revision: queue.model_revision,
    text: 'Агент: в очереди', target: { kind: 'elements', ids: [next] }, status: 'queued' }));
  states.queued = next;
  console.log(JSON.stringify(states));
} else if (step === 'save-as') {
  // With "refused", the save must fail; its text is printed.
  const saved = await call(client, 'dorvek_save_model', { output_path: rest[0] });
  assert.equal(saved.isError, rest[1] === 'refused', saved.content?.[0]?.text);
  console.log(saved.content[0].text);
} else if (step === 'issues-claim') {
  const made = JSON.parse(rest[0]);
  const queue = ok(await call(client, 'dorvek_list_issues', { status: 'queued' }));
  const doc = { model_id: queue.model_id, document_token: queue.document_token };
  const listed = new Map(queue.issues.map((issue) => [issue.id, issue]));
  const tokens = [];
  let refusal = null;
  for (const { id, element } of made.issues) {
    const issue = listed.get(id);
    assert.ok(issue, `issue ${id} is not listed as queued after the reopen`);
    assert.deepEqual(issue.anchor.elements.map((e) => e.id), [element]);
    const claimed = await call(client, 'dorvek_claim_issue', { ...doc, id, version: issue.version,
      protect_claim: true });
    if (made.deleted.includes(id)) {
      assert.equal(claimed.isError, true, `issue ${id} on a deleted element was claimed`);
      refusal = claimed.content[0].text;
      continue;
    }
    const body = ok(claimed);
    assert.equal(body.issue.status, 'processing');
    assert.equal(body.claim_token.length, 64);
    tokens.push({ id, token: body.claim_token });
  }
  // With DORVEK_CHECK_SHOW set, the first claimed issue is shown as the
  // panel's "Показать" shows it: its view restored.
  let shown = null;
  if (process.env.DORVEK_CHECK_SHOW && tokens.length > 0) {
    const current = ok(await call(client, 'dorvek_list_issues'));
    const issue = current.issues.find((i) => i.id === tokens[0].id);
    ok(await call(client, 'dorvek_show_issue', { ...doc, id: issue.id, version: issue.version,
      expected_model_revision: current.model_revision }));
    shown = issue.id;
  }
  console.log(JSON.stringify({ tokens, refusal, shown, model_id: queue.model_id }));
} else if (step === 'open') {
  console.log(JSON.stringify({ opened: await openModel(rest[0]) }));
} else if (step === 'links') {
  // The link the user attached in the window, once its reading finished:
  // listed with its state, and its elements paged with their identities.
  const name = rest[0];
  let link;
  for (let attempt = 0; attempt < 600; ++attempt) {
    const listed = ok(await call(client, 'dorvek_list_links'));
    assert.equal(listed.coordinates, 'internal_project_metres');
    assert.equal(listed.registry_error, null);
    link = listed.links.find((entry) => entry.source_model === name);
    if (link && !link.loading) break;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.ok(link, `dorvek_list_links does not list ${name}`);
  assert.equal(link.loaded, true, link.error ?? 'still reading');
  assert.equal(link.error, null);
  assert.equal(link.revision, 1);
  assert.match(link.source_sha256, /^[0-9a-f]{64}$/);
  const page = ok(await call(client, 'dorvek_link_elements', { link_id: link.link_id, limit: 2 }));
  assert.equal(page.total, link.element_count);
  assert.equal(page.elements.length, Math.min(2, page.total));
  for (const element of page.elements) {
    assert.equal(element.present, true);
    assert.match(element.identity, /^[1-9][0-9]*$/);
  }
  console.log(JSON.stringify({ link_id: link.link_id, source_model: link.source_model,
    element_count: link.element_count }));
} else if (step === 'plan-with') {
  // Shows the plan of the first level that has an element of the category,
  // found by tagging each level in turn and undoing the tags that found it.
  const { levels } = ok(await call(client, 'dorvek_list_levels'));
  let level = -1;
  for (let index = 0; index < levels.length && level < 0; index += 1) {
    const { tagged } = ok(await call(client, 'dorvek_tag_level', { level_index: index, category: rest[0] }));
    if (tagged === 0) continue;
    level = index;
    const issues = ok(await call(client, 'dorvek_list_issues'));
    ok(await call(client, 'dorvek_undo', { model_id: issues.model_id,
      document_token: issues.document_token, expected_model_revision: issues.model_revision }));
  }
  assert.ok(level >= 0, `no level has an element of ${rest[0]}`);
  ok(await call(client, 'dorvek_switch_view', { kind: 'plan', level_index: level }));
  console.log(JSON.stringify({ level }));
} else if (step === 'tag-level') {
  const tagged = ok(await call(client, 'dorvek_tag_level',
    { level_index: Number(rest[0]), category: rest[1] }));
  console.log(JSON.stringify(tagged));
} else if (step === 'native-cut') {
  // A review edit that cuts an opening into a native wall of the open
  // Revit 2023 project, with no bridge listening: the preview answers that
  // Revit with its bridge is needed, within 3 s, and the model is unchanged.
  const bridgeText = 'Для нативного выреза откройте Autodesk Revit 2023 с локальным мостом K7V.';
  const queue = ok(await call(client, 'dorvek_list_issues'));
  const doc = { model_id: queue.model_id, document_token: queue.document_token };
  const page = ok(await call(client, 'dorvek_query_elements', { limit: 500 }));
  const refusals = [];
  let answered = null;
  for (const entry of page.elements) {
    if (answered || refusals.length >= 10) break;
    const element = ok(await call(client, 'dorvek_get_element', { id: entry.id }));
    if (!element.wall_axis_m || entry.id < 1) continue;
    const { start, end } = element.wall_axis_m;
    const created = ok(await call(client, 'dorvek_create_issue', { ...doc,
      expected_model_revision: queue.model_revision, text: 'Проём в стене',
      target: { kind: 'elements', ids: [entry.id] }, status: 'queued' }));
    const edits = [{ op: 'create_opening', wall_id: entry.id,
      center_m: [(start[0] + end[0]) / 2, (start[1] + end[1]) / 2],
      width_m: 0.3, height_m: 0.3, sill_m: 0.5 }];
    const started = Date.now();
    const preview = await call(client, 'dorvek_preview_issue', { ...doc, id: created.issue.id,
      version: created.issue.version, expected_model_revision: queue.model_revision, edits });
    const seconds = (Date.now() - started) / 1000;
    assert.equal(preview.isError, true, JSON.stringify(preview.structuredContent));
    const text = preview.content[0].text;
    if (text.includes(bridgeText)) answered = { wall: entry.id, seconds, text };
    else refusals.push(`${entry.id}: ${text}`);
  }
  assert.ok(answered, `no native wall reached the bridge: ${refusals.join('; ')}`);
  assert.ok(answered.seconds < 3, `the refusal took ${answered.seconds} s`);

  // A bridge that takes the connection and never answers: the agent gives up
  // on the call, and the window's cut stops within 2 s of the cancellation,
  // its bridge connection closed and the window free for the next batch.
  const busyText = 'An edit batch is being checked.';
  const held = [];
  let closedAt = null;
  const hanging = createServer((socket) => {
    held.push(socket);
    socket.on('data', () => {});
    socket.on('error', () => {});
    socket.on('close', () => { closedAt ??= Date.now(); });
  });
  await new Promise((resolve, reject) => {
    hanging.once('error', reject);
    hanging.listen(48884, '127.0.0.1', resolve);
  });
  const wall = ok(await call(client, 'dorvek_get_element', { id: answered.wall }));
  const { start, end } = wall.wall_axis_m;
  const issue = ok(await call(client, 'dorvek_create_issue', { ...doc,
    expected_model_revision: queue.model_revision, text: 'Проём, который агент отменит',
    target: { kind: 'elements', ids: [answered.wall] }, status: 'queued' })).issue;
  const previewArgs = { ...doc, id: issue.id, version: issue.version,
    expected_model_revision: queue.model_revision,
    edits: [{ op: 'create_opening', wall_id: answered.wall,
      center_m: [(start[0] + end[0]) / 2, (start[1] + end[1]) / 2],
      width_m: 0.3, height_m: 0.3, sill_m: 0.5 }] };
  const controller = new AbortController();
  const abandoned = client.callTool({ name: 'dorvek_preview_issue', arguments: previewArgs },
    undefined, { signal: controller.signal, timeout: 150_000 }).then(
    () => 'answered', (error) => `rejected: ${describeError(error)}`);
  const waitFor = async (condition, seconds) => {
    const until = Date.now() + seconds * 1000;
    while (!condition() && Date.now() < until) await new Promise((r) => setTimeout(r, 20));
    return condition();
  };
  assert.ok(await waitFor(() => held.length > 0, 20), 'the cut never reached the bridge');
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(closedAt, null, 'the cut gave up on the bridge before the agent cancelled');
  const cancelledAt = Date.now();
  controller.abort('the agent stopped waiting');
  const outcome = await abandoned;
  assert.ok(outcome.startsWith('rejected'), `the cancelled call was ${outcome}`);
  assert.ok(await waitFor(() => closedAt !== null, 5), 'the cut kept its bridge connection');
  const closedAfter = (closedAt - cancelledAt) / 1000;
  const closing = new Promise((resolve) => hanging.close(resolve));
  for (const socket of held) socket.destroy();
  hanging.on('connection', (socket) => socket.destroy());
  await closing;
  // With the bridge gone the next batch is taken (and refused for the bridge),
  // once the cancelled one has ended.
  let next = null;
  while (Date.now() - cancelledAt < 10_000) {
    const reply = await call(client, 'dorvek_preview_issue', previewArgs);
    next = reply.content[0].text;
    if (!next.startsWith(busyText)) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  const freeAfter = (Date.now() - cancelledAt) / 1000;
  assert.ok(closedAfter < 2, `the cut closed its bridge connection ${closedAfter} s after the cancel`);
  assert.ok(freeAfter < 2 + 3, `the window took the next batch ${freeAfter} s after the cancel`);
  assert.ok(next.includes(bridgeText), next);
  const after = ok(await call(client, 'dorvek_status'));
  assert.equal(after.dirty, false);
  console.log(JSON.stringify({ ...answered, cancel: { closedAfter, freeAfter }, refusals }));
} else {
  throw new Error(`unknown step ${step}`);
}
await client.close();
