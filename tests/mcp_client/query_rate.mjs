// Element queries per second as an agent sees them: the official MCP SDK
// client over stdio against `dorvek --mcp`, one query after the other on an
// opened project. A measurement to run by hand (the benchmarks in bench/
// measure the server's side); prints one line.
//
// Usage: node query_rate.mjs <dorvek> <project.rvt> [seconds] [limit]

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport, getDefaultEnvironment } from '@modelcontextprotocol/sdk/client/stdio.js';

const [dorvekBin, project, seconds = '3', limit = '50'] = process.argv.slice(2);
const client = new Client({ name: 'dorvek-query-rate', version: '1.0.0' });
await client.connect(new StdioClientTransport({
  command: dorvekBin,
  args: ['--mcp'],
  env: { ...getDefaultEnvironment(), DORVEK_MCP_MODE: 'headless' },
  stderr: 'inherit',
}));
const opened = await client.callTool({ name: 'dorvek_open_model', arguments: { path: project } },
  undefined, { timeout: 120_000 });
if (opened.isError) throw new Error(opened.content[0].text);
const elements = opened.structuredContent.summary.elements;
const until = Date.now() + Number(seconds) * 1000;
let queries = 0;
const start = performance.now();
while (Date.now() < until) {
  const page = await client.callTool({ name: 'dorvek_query_elements', arguments: { limit: Number(limit) } });
  if (page.isError) throw new Error(page.content[0].text);
  ++queries;
}
const rate = queries / ((performance.now() - start) / 1000);
console.log(`${project}: ${elements} elements, ${rate.toFixed(0)} queries/s over stdio, pages of ${limit} (limit 1000/s)`);
await client.close();
