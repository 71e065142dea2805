/*
 * Adds up index counts, choosing between joined solid and parts as the STL walk does, so the sum
 * never falls below what that writes.
 */
#include "src/export/mesh_walk/triangle_bound.hpp"

#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace dorvek {

std::size_t export_triangle_bound(const Model& model, const WallSolids& joined) {
  std::size_t n = 0;
  for (const auto& [id, element] : model.elements) {
    if (const auto solid = joined.find(id); solid != joined.end()) {
      n += solid->second.indices.size() / 3;
      continue;
    }
    for (const MeshPlacement& part : element.parts) {
      // Integer division drops an incomplete last triangle: 13 indices add 4.
      if (const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index))
        n += mesh->indices.size() / 3;
    }
  }
  return n;
}

}  // namespace dorvek
