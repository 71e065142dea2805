// The peer side of the BasicFileInfo benchmark: @phi-ag/rvt (pinned in
// package-lock.json) opens every file of a folder from its path and reads its
// BasicFileInfo, a number of passes over the whole folder. Prints one JSON
// line: the fastest and the median pass in milliseconds, how many files were
// read and how many the peer refused.
//
//   node basic_file_info.mjs <folder> [passes]

import { readdirSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { tryBasicFileInfo } from "@phi-ag/rvt";
import { tryOpenPath } from "@phi-ag/rvt/node";

const folder = process.argv[2];
const passes = Number(process.argv[3] ?? 10);
if (!folder || !(passes > 0)) {
  console.error("usage: node basic_file_info.mjs <folder> [passes]");
  process.exit(1);
}
const paths = readdirSync(folder)
  .sort()
  .map((name) => join(folder, name));

async function pass() {
  let read = 0;
  let refused = 0;
  for (const path of paths) {
    const file = await tryOpenPath(path);
    if (!file.ok) {
      ++refused;
      continue;
    }
    const info = await tryBasicFileInfo(file.data);
    if (info.ok) ++read;
    else ++refused;
  }
  return { read, refused };
}

await pass(); // warm the page cache and the JIT
const times = [];
let counts;
for (let i = 0; i < passes; ++i) {
  const start = performance.now();
  counts = await pass();
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
console.log(
  JSON.stringify({
    files: paths.length,
    read: counts.read,
    refused: counts.refused,
    best_ms: times[0],
    median_ms: times[Math.floor(times.length / 2)],
  }),
);
