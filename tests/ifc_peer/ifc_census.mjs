// What web-ifc reads from IFC files, one JSON object a line on stdout in
// the order of the arguments, for the import's comparison test: the path,
// the schema, every building storey (express
// id, name, the Elevation attribute in the file's units), the file's length
// unit in metres, and every product web-ifc gives triangles for (express id,
// class, its box in metres in the file's Z-up axes, the volume its
// triangles enclose in cubic metres). A file web-ifc cannot
// open gives {"path": ..., "error": "..."}.
//
//   node ifc_census.mjs <file.ifc>...

import { readFileSync } from "node:fs";
import * as WebIFC from "web-ifc";

const paths = process.argv.slice(2);
if (paths.length === 0) {
  console.error("usage: node ifc_census.mjs <file.ifc>...");
  process.exit(2);
}

const api = new WebIFC.IfcAPI();
await api.Init(undefined, true);
// web-ifc prints what it cannot read on stdout, where the JSON goes.
api.SetLogLevel(WebIFC.LogLevel.LOG_LEVEL_OFF);
function census(path) {
  let model;
  try {
    model = api.OpenModel(new Uint8Array(readFileSync(path)));
  } catch (e) {
    return { path, error: String(e) };
  }
  if (model < 0) {
    return { path, error: "web-ifc refused the file" };
  }

  const text = (v) => (v && typeof v.value === "string" ? v.value : null);
  const storeys = [];
  const ids = api.GetLineIDsWithType(model, WebIFC.IFCBUILDINGSTOREY);
  for (let i = 0; i < ids.size(); ++i) {
    const line = api.GetLine(model, ids.get(i));
    storeys.push({
      id: line.expressID,
      name: text(line.Name),
      elevation: line.Elevation && typeof line.Elevation.value === "number" ? line.Elevation.value : null,
    });
  }

  // web-ifc turns the model Y-up: its (x, y, z) is the file's (x, -z, y).
  function transform(m, x, y, z) {
    const wx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const wy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const wz = m[2] * x + m[6] * y + m[10] * z + m[14];
    return [wx, -wz, wy];
  }

  function boxOf(mesh) {
    const lo = [Infinity, Infinity, Infinity];
    const hi = [-Infinity, -Infinity, -Infinity];
    let triangles = 0;
    let volume = 0;  // of the triangles as a closed surface, by the divergence theorem
    for (let g = 0; g < mesh.geometries.size(); ++g) {
      const placed = mesh.geometries.get(g);
      const geometry = api.GetGeometry(model, placed.geometryExpressID);
      const vertices = api.GetVertexArray(geometry.GetVertexData(), geometry.GetVertexDataSize());
      const indices = api.GetIndexArray(geometry.GetIndexData(), geometry.GetIndexDataSize());
      triangles += indices.length / 3;
      // Only corners triangles use: web-ifc's buffers may hold more.
      const corner = [];
      for (const k of indices) {
        const p = transform(placed.flatTransformation, vertices[k * 6], vertices[k * 6 + 1],
                            vertices[k * 6 + 2]);
        for (let a = 0; a < 3; ++a) {
          lo[a] = Math.min(lo[a], p[a]);
          hi[a] = Math.max(hi[a], p[a]);
        }
        corner.push(p);
        if (corner.length === 3) {
          const [a, b, c] = corner;
          volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
          corner.length = 0;
        }
      }
      geometry.delete();
    }
    return { lo, hi, triangles, volume };
  }

  const elements = [];
  api.StreamAllMeshes(model, (mesh) => {
    const box = boxOf(mesh);
    if (box.triangles > 0) {
      const type = api.GetLineType(model, mesh.expressID);
      elements.push({
        id: mesh.expressID,
        class: api.GetNameFromTypeCode(type).toUpperCase(),
        lo: box.lo,
        hi: box.hi,
        volume: box.volume,
      });
    }
  });

  // The file's length unit: one element's extent with and without web-ifc's
  // linear scaling.
  let unit = 1;
  for (const e of elements) {
    const scaled = api.GetFlatMesh(model, e.id, true);
    const raw = api.GetFlatMesh(model, e.id, false);
    const a = boxOf(scaled), b = boxOf(raw);
    const da = Math.max(...a.hi.map((h, k) => h - a.lo[k]));
    const db = Math.max(...b.hi.map((h, k) => h - b.lo[k]));
    if (da > 0 && db > 0) {
      unit = da / db;
      break;
    }
  }

  elements.sort((a, b) => a.id - b.id);
  const census = { path, schema: api.GetModelSchema(model), unit, storeys, elements };
  api.CloseModel(model);
  return census;
}

for (const path of paths) console.log(JSON.stringify(census(path)));
