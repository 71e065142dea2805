#pragma once

// Checks of meshes against what must hold for any real file: finite
// vertices, indices in range, few zero-area triangles, closed solids, and
// areas that agree with the loops they came from. Used by the corpus
// report, which runs them on every graphics record; computed independently
// of the meshing code so that they catch its faults.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/grep_mesh/face_loops.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace quelmar {

// Below this a triangle counts as zero-area (square feet; a sliver of
// 3 µm by 1 m is still above it).
inline constexpr double kZeroTriangleArea = 1e-10;

inline constexpr double kWeldGrid = 1e4;

struct MeshCheck {
  std::uint64_t non_finite_vertices = 0;
  std::uint64_t indices_out_of_range = 0;
  std::uint64_t zero_area_triangles = 0;
  // Edges used by one triangle only, vertices welded on a 1e-4 ft grid.
  std::uint64_t open_edges = 0;
  double area = 0;  // square feet
};

MeshCheck check_mesh(const GeometryMesh& mesh);

// min x, y, z, max x, y, z of the finite vertices; none without any.
std::optional<std::array<double, 6>> mesh_bounds(const GeometryMesh& mesh);

// The area enclosed by the loops: each loop signed by the parity of the
// number of other loops that contain it (outer minus holes plus islands).
double loops_area(const std::vector<FaceLoop>& loops);

}  // namespace quelmar
