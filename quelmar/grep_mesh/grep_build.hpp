#pragma once

// What meshing one graphics record yields: its triangles, the symbol
// instances it places but does not hold, and its diagnostics. The geometry
// scan keeps one per element and later resolves the instances against the
// symbols of the file; single-record callers (authoring, direct shapes) use
// the mesh and the instances directly.

#include <cstdint>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/build_diagnostics.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/held_curved_face.hpp"
#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

struct UnresolvedInstance {
  Transform transform;  // composed down to the instance
  std::int64_t symbol_id = -1;
  std::int64_t grep_id = -1;

  friend bool operator==(const UnresolvedInstance&, const UnresolvedInstance&) = default;
};

struct GrepBuild {
  GeometryMesh mesh;
  std::vector<UnresolvedInstance> instances;
  BuildDiagnostics diagnostics;  // compact: nearly always a few counts
  // Curved faces left unrefined, in drawing order, when the record was
  // meshed with `CurvedFaces::Held` (held_curved_face.hpp): `mesh` is then
  // what the record drew before the first of them.
  HeldCurvedFaces held;

  // Where the record's next triangles go: after its last held face.
  GeometryMesh& tail() { return held.empty() ? mesh : held.back().after; }

  friend bool operator==(const GrepBuild&, const GrepBuild&) = default;
};

// Whether an element's build holds geometry: triangles of its own, drawn
// or held, or symbol instances it places (`has_element_geometry` asks this
// of the scan's per-element builds).
inline bool has_geometry(const GrepBuild& build) {
  return !build.mesh.indices.empty() || !build.held.empty() || !build.instances.empty();
}

// Adds one build's timings and counters to a model's running diagnostics
// and merges its statistics maps by key, its surfaces named by `table`.
void add_build_diagnostics(GraphicsDiagnostics& running, const GrepBuild& build,
                           const ClassTable& table);

}  // namespace quelmar
