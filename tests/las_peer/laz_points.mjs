// What laz-perf (pinned in tests/las_peer) decodes from LAZ files, for the
// LAZ reader's comparison test and benchmark.
//
//   node laz_points.mjs <file.laz>...   one JSON object a line: the path, the
//       point format and count, every point's stored X, Y, Z integers and,
//       for formats with colour, its 16-bit red, green and blue
//   node laz_points.mjs --at <i,j,...> <file.laz>
//       the same for the points at the listed indices only
//   node laz_points.mjs --time <file.laz> <repeats>
//       decodes every point `repeats` times and prints {"points", "seconds"}
//       of the fastest pass, one thread, the file already in memory
//   node laz_points.mjs --digest <file.laz>
//       {"points", "digest"}: FNV-1a (32 bits) over every point's X, Y, Z as
//       u32 and, for formats with colour, red, green, blue as u16, little-endian
// A file laz-perf cannot read gives {"path": ..., "error": "..."}.

import { readFileSync } from "node:fs";
import { createLazPerf } from "laz-perf";

const LazPerf = await createLazPerf();
const rgbOffset = { 2: 20, 3: 28, 5: 28, 7: 30, 8: 30, 10: 30 };

function decode(path, visit) {
  const bytes = readFileSync(path);
  const file = LazPerf._malloc(bytes.length);
  LazPerf.HEAPU8.set(bytes, file);
  const laszip = new LazPerf.LASZip();
  try {
    laszip.open(file, bytes.length);
    const count = laszip.getCount();
    const length = laszip.getPointLength();
    const format = laszip.getPointFormat();
    const point = LazPerf._malloc(length);
    try {
      for (let i = 0; i < count; ++i) {
        laszip.getPoint(point);
        if (visit) visit(new DataView(LazPerf.HEAPU8.buffer, point, length), format);
      }
    } finally {
      LazPerf._free(point);
    }
    return { count, format };
  } finally {
    laszip.delete();
    LazPerf._free(file);
  }
}

const args = process.argv.slice(2);
if (args[0] === "--digest") {
  let h = 0x811c9dc5;
  const byte = (b) => {
    h = Math.imul(h ^ b, 0x01000193);
  };
  const word = (v, bytes) => {
    for (let k = 0; k < bytes; ++k) byte((v >>> (8 * k)) & 0xff);
  };
  const { count } = decode(args[1], (view, format) => {
    for (let k = 0; k < 3; ++k) word(view.getUint32(4 * k, true), 4);
    const at = rgbOffset[format];
    if (at !== undefined) for (let k = 0; k < 3; ++k) word(view.getUint16(at + 2 * k, true), 2);
  });
  console.log(JSON.stringify({ points: count, digest: h >>> 0 }));
} else if (args[0] === "--time") {
  let best = Infinity;
  let points = 0;
  for (let r = 0; r < Number(args[2] || 1); ++r) {
    const start = process.hrtime.bigint();
    points = decode(args[1], null).count;
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
  }
  console.log(JSON.stringify({ points, seconds: best }));
} else {
  let wanted = null;
  if (args[0] === "--at") {
    wanted = new Set(args[1].split(",").map(Number));
    args.splice(0, 2);
  }
  for (const path of args) {
    try {
      const xyz = [];
      const rgb = [];
      let index = -1;
      const { count, format } = decode(path, (view, format) => {
        ++index;
        if (wanted && !wanted.has(index)) return;
        xyz.push(view.getInt32(0, true), view.getInt32(4, true), view.getInt32(8, true));
        const at = rgbOffset[format];
        if (at !== undefined)
          rgb.push(view.getUint16(at, true), view.getUint16(at + 2, true), view.getUint16(at + 4, true));
      });
      console.log(JSON.stringify({ path, count, format, xyz, rgb }));
    } catch (e) {
      console.log(JSON.stringify({ path, error: String(e) }));
    }
  }
}
