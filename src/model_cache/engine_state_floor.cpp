#include "src/model_cache/engine_state_floor.hpp"

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {

std::uint64_t engine_state_floor(const quelmar::ModelGeometry& geometry) {
  // "RVTS", the version and the mesh count.
  std::uint64_t bytes = 12;
  for (const quelmar::GeometryMesh& mesh : geometry.meshes) {
    // Three counts and the face count, the positions, normals and indices
    // (four bytes each), the material runs; each face three counts and its
    // edges' two vertex numbers.
    bytes += 16 + 4 * (mesh.positions.size() + mesh.normals.size() + mesh.indices.size()) +
             12 * mesh.material_runs.size();
    for (const auto& face : mesh.analytic_faces) bytes += 12 + 8 * face.boundary_edges.size();
  }
  return bytes;
}

}  // namespace dorvek
