// Prints what dxf-parser reads from each DXF named on the command line: one
// line per file with its name, then "LAYER TYPE x1 y1 x2 y2" per LINE and
// "LAYER TYPE" for the other entities.
const fs = require("fs");
const DxfParser = require("dxf-parser");

for (const file of process.argv.slice(2)) {
  const parser = new DxfParser();
  const dxf = parser.parseSync(fs.readFileSync(file, "utf8"));
  console.log("FILE " + file);
  for (const e of dxf.entities) {
    if (e.type === "LINE") {
      const [a, b] = e.vertices;
      console.log(`${e.layer} LINE ${a.x} ${a.y} ${b.x} ${b.y}`);
    } else {
      console.log(`${e.layer} ${e.type}`);
    }
  }
}
