#pragma once

// The outline of a faceted curved surface (a round column, a pipe) seen
// along one direction: the mesh edges shared by exactly two triangles that
// meet at a shallow angle (normals between 34 degrees and nearly coplanar
// apart) and face opposite ways from the viewer. Meshes of fewer than 12 or
// more than 60000 indices give none, which bounds the work per mesh. All
// arithmetic in 32-bit floats; a position past the list's end reads as 0.

#include <cstdint>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace dorvek {

// Vertex pairs, smaller index first, in no meaningful order. `view` is the
// viewing direction in the mesh's own axes; only its sign against each
// normal matters.
std::vector<std::pair<std::uint32_t, std::uint32_t>> mesh_silhouette_edges(
    const quelmar::GeometryMesh& mesh, const std::array<float, 3>& view);

}  // namespace dorvek
