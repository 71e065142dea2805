// The peer side of the IFC export benchmark: web-ifc (pinned in
// package-lock.json) parses each given file from its bytes (OpenModel: the
// STEP text into its line table), a number of passes after one warm-up
// pass, on one thread. Prints one JSON line: the bytes of all files and the
// sum over the files of each file's fastest pass in milliseconds.
//
//   node parse_speed.mjs <passes> <file.ifc>...

import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";
import * as WebIFC from "web-ifc";

const passes = Number(process.argv[2]);
const paths = process.argv.slice(3);
if (!(passes > 0) || paths.length === 0) {
  console.error("usage: node parse_speed.mjs <passes> <file.ifc>...");
  process.exit(2);
}
const api = new WebIFC.IfcAPI();
await api.Init(undefined, true);
api.SetLogLevel(WebIFC.LogLevel.LOG_LEVEL_OFF);

let bytes = 0;
let best_ms = 0;
for (const path of paths) {
  const data = new Uint8Array(readFileSync(path));
  bytes += data.length;
  let best = Infinity;
  for (let i = 0; i <= passes; ++i) {
    const start = performance.now();
    const model = api.OpenModel(data);
    const ms = performance.now() - start;
    if (model < 0) throw new Error("web-ifc refused " + path);
    api.CloseModel(model);
    if (i > 0) best = Math.min(best, ms);
  }
  best_ms += best;
}
console.log(JSON.stringify({ bytes, best_ms }));
