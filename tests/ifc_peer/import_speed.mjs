// The peer side of the IFC import benchmark: web-ifc (pinned in
// package-lock.json) opens one IFC file from its bytes and meshes every
// product, taking each mesh's vertex and index arrays as the import takes
// its triangles, a number of passes after one warm-up pass. Prints one JSON
// line: the file's size, the fastest and the median pass in milliseconds
// and how many products gave meshes.
//
//   node import_speed.mjs <file.ifc> [passes]

import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";
import * as WebIFC from "web-ifc";

const path = process.argv[2];
const passes = Number(process.argv[3] ?? 10);
if (!path || !(passes > 0)) {
  console.error("usage: node import_speed.mjs <file.ifc> [passes]");
  process.exit(2);
}
const bytes = new Uint8Array(readFileSync(path));
const api = new WebIFC.IfcAPI();
// One thread, as the import reads a file.
await api.Init(undefined, true);
api.SetLogLevel(WebIFC.LogLevel.LOG_LEVEL_OFF);

function pass() {
  const model = api.OpenModel(bytes);
  if (model < 0) throw new Error("web-ifc refused the file");
  let products = 0;
  let floats = 0;
  api.StreamAllMeshes(model, (mesh) => {
    ++products;
    for (let g = 0; g < mesh.geometries.size(); ++g) {
      const geometry = api.GetGeometry(model, mesh.geometries.get(g).geometryExpressID);
      floats += api.GetVertexArray(geometry.GetVertexData(), geometry.GetVertexDataSize()).length;
      floats += api.GetIndexArray(geometry.GetIndexData(), geometry.GetIndexDataSize()).length;
      geometry.delete();
    }
  });
  api.CloseModel(model);
  return { products, floats };
}

let result = pass();
const times = [];
for (let i = 0; i < passes; ++i) {
  const start = performance.now();
  result = pass();
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
console.log(
  JSON.stringify({
    bytes: bytes.length,
    products: result.products,
    best_ms: times[0],
    median_ms: times[Math.floor(times.length / 2)],
  }),
);
