// The official MCP TypeScript SDK as a real client of dorvek: over stdio
// (`dorvek --mcp`, headless, with a private data folder) and over Streamable
// HTTP against a window endpoint started by dorvek-mcp-test-server.
//
// Usage: node client_test.mjs <dorvek> <dorvek-mcp-test-server>

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport, getDefaultEnvironment } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { EmptyResultSchema, McpError } from '@modelcontextprotocol/sdk/types.js';

const [dorvekBin, serverBin] = process.argv.slice(2);
assert.ok(dorvekBin && serverBin, 'usage: node client_test.mjs <dorvek> <dorvek-mcp-test-server>');

// Every wait is bounded; the whole run ends by itself.
const REQUEST_TIMEOUT_MS = 20_000;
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
