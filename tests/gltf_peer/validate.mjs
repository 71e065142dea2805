// The Khronos glTF validator on each file named, one JSON line a file on
// stdout: the path and the numbers of errors and warnings with the first
// messages, for the mesh import's tests. Buffer files a document names are
// read beside it (so they are validated too).
//
//   node validate.mjs <file.glb|file.gltf>...

import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import validator from "gltf-validator";

for (const path of process.argv.slice(2)) {
  const report = await validator.validateBytes(new Uint8Array(readFileSync(path)), {
    externalResourceFunction: async (uri) =>
      new Uint8Array(readFileSync(resolve(dirname(path), decodeURIComponent(uri)))),
  });
  const messages = report.issues.messages.slice(0, 5).map((m) => `${m.code}: ${m.message}`);
  console.log(JSON.stringify({ path, errors: report.issues.numErrors,
                               warnings: report.issues.numWarnings, messages }));
}
