// What web-ifc makes of IFC files we wrote, one tab-separated line a file on
// stdout, for the export's corpus test:
//   path, "ok" or the error, the number of building storeys, the number of
//   entity lines whose attribute count is not IFC4's (counted by web-ifc's
//   own IFC4 classes, derived "*" attributes aside), the first such line,
//   the count of each class web-ifc finds ("IFCWALL=3;IFCSLAB=1"), and the
//   number of products web-ifc gives triangles for.
//
//   node ifc_export_check.mjs <file.ifc>...

import { readFileSync } from "node:fs";
import * as WebIFC from "web-ifc";

const paths = process.argv.slice(2);
const api = new WebIFC.IfcAPI();
await api.Init(undefined, true);
api.SetLogLevel(WebIFC.LogLevel.LOG_LEVEL_OFF);

const arity = new Map();
for (const [name, cls] of Object.entries(WebIFC.IFC4))
  if (typeof cls === "function") arity.set(name.toUpperCase(), cls.length);

const counted = ["IFCWALL", "IFCCURTAINWALL", "IFCSLAB", "IFCROOF", "IFCDOOR", "IFCWINDOW",
                 "IFCBUILDINGSTOREY", "IFCOPENINGELEMENT", "IFCSPACE", "IFCBUILDINGELEMENTPROXY"];

// The top-level attributes of "(a,b,(c),'d,e')", quotes and nesting kept.
function attributes(args) {
  const out = [];
  let depth = 0, inText = false, current = "";
  for (let i = 0; i < args.length; ++i) {
    const c = args[i];
    if (inText) {
      current += c;
      if (c === "'") {
        if (args[i + 1] === "'") current += args[++i];
        else inText = false;
      }
      continue;
    }
    if (c === "'") inText = true;
    else if (c === "(") ++depth;
    else if (c === ")") --depth;
    else if (c === "," && depth === 0) { out.push(current); current = ""; continue; }
    current += c;
  }
  out.push(current);
  return out;
}

for (const path of paths) {
  const bytes = readFileSync(path);
  let faults = 0, first = "";
  for (const line of bytes.toString("latin1").split("\n")) {
    const m = /^#\d+=([A-Z0-9]+)\((.*)\);$/.exec(line);
    if (!m) continue;
    const want = arity.get(m[1]);
    const got = attributes(m[2]);
    const written = got.length - got.filter((a) => a === "*").length;
    if (want === undefined || written !== want) {
      ++faults;
      if (!first) first = `${line.slice(0, 120)} (IFC4: ${want})`;
    }
  }
  let model;
  try {
    model = api.OpenModel(new Uint8Array(bytes));
  } catch (e) {
    console.log([path, String(e).replaceAll("\t", " "), 0, faults, first, "", 0].join("\t"));
    continue;
  }
  const classes = [];
  for (const name of counted) {
    const ids = api.GetLineIDsWithType(model, WebIFC[name]);
    classes.push(`${name}=${ids.size()}`);
  }
  let meshed = 0;
  api.StreamAllMeshes(model, (mesh) => {
    if (mesh.geometries.size() > 0) ++meshed;
  });
  const storeys = api.GetLineIDsWithType(model, WebIFC.IFCBUILDINGSTOREY).size();
  console.log([path, "ok", storeys, faults, first, classes.join(";"), meshed].join("\t"));
  api.CloseModel(model);
}
