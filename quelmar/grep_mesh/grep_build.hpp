#pragma once

// What meshing one graphics record yields: its triangles, the symbol
// instances it places but does not hold, and its diagnostics. The geometry
// scan keeps one per element and later resolves the instances against the
// symbols of the file; single-record callers (authoring, direct shapes) use
// the mesh and the instances directly.

#include <cstdint>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/graphics_diagnostics.hpp"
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
  GraphicsDiagnostics diagnostics;

  friend bool operator==(const GrepBuild&, const GrepBuild&) = default;
};

// The two lists that make an element's geometry: its own triangles and the
// symbol instances it places (see `has_element_geometry`, which asks this of
// the scan's per-element builds).
inline std::pair<const std::vector<std::uint32_t>&, const std::vector<UnresolvedInstance>&>
geometry_lists(const GrepBuild& build) {
  return {build.mesh.indices, build.instances};
}

// Adds one build's timings and counters to a model's running diagnostics
// and merges its statistics maps by key.
void add_build_diagnostics(GraphicsDiagnostics& running, const GrepBuild& build);

}  // namespace quelmar
