// What loaders.gl's LAS reader finds in LAS files, one JSON object a line on
// stdout in the order of the arguments, for the LAS reader's comparison
// test: the path, the point count, and every point's position (scale and
// offset applied) and 16-bit colour shifted to 8 bits. A file the peer
// cannot read gives {"path": ..., "error": "..."}.
//
//   node las_points.mjs <file.las>...

import { readFileSync } from "node:fs";
import { parse } from "@loaders.gl/core";
import { LASLoader } from "@loaders.gl/las";

const paths = process.argv.slice(2);
if (paths.length === 0) {
  console.error("usage: node las_points.mjs <file.las>...");
  process.exit(2);
}
for (const path of paths) {
  try {
    const data = await parse(readFileSync(path), LASLoader, {
      worker: false,
      las: { shape: "mesh", colorDepth: 16 },
    });
    const colour = data.attributes.COLOR_0;
    console.log(
      JSON.stringify({
        path,
        count: data.header.vertexCount,
        position: Array.from(data.attributes.POSITION.value),
        rgba: colour ? Array.from(colour.value) : [],
      }),
    );
  } catch (e) {
    console.log(JSON.stringify({ path, error: String(e) }));
  }
}
