/*
 * Turns placed meshes into a canonical list of integer triangles. Each instance's vertices are
 * transformed, checked and rounded first, then its triangles pick their corners from that list by
 * index, and two sorts remove the input order. The first fault ends the whole computation, so a
 * caller gets a complete signature or an error.
 */
#include "quelmar/migration/triangle_signature.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelmar {
namespace {

// For example, 1.2346 ft scales to 1234.6 and gives 1235. The clamps keep the cast defined, since
// converting a double outside the integer's range is undefined; coordinates within
// kMaxSignatureFeet scale to at most 1e15 and do not reach them.
std::int64_t thousandths(double feet) {
  const double scaled = std::round(feet * 1000.0);  // halves away from zero
  constexpr double kLimit = 9.2233720368547758e18;
  if (scaled >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (scaled <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

}  // namespace

std::expected<TriangleSignature, SignatureError> element_triangle_signature(
    std::span<const GeometryMesh> meshes, std::span<const MeshInstance> instances) {
  TriangleSignature triangles;
  std::vector<std::array<std::int64_t, 3>> vertices;
  for (const MeshInstance& instance : instances) {
    if (instance.mesh_index >= meshes.size()) return std::unexpected(SignatureError::MissingMesh);
    const GeometryMesh& mesh = meshes[instance.mesh_index];
    const std::size_t vertex_count = mesh.positions.size() / 3;
    vertices.clear();
    vertices.reserve(vertex_count);
    for (std::size_t v = 0; v < vertex_count; ++v) {
      const Vec3 p = instance.transform.apply_point(
          {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]});
      // A vertex is checked even if no triangle uses it, so a stray bad one fails the element.
      for (const double c : p)
        if (!std::isfinite(c) || std::abs(c) > kMaxSignatureFeet)
          return std::unexpected(SignatureError::BadCoordinates);
      vertices.push_back({thousandths(p[0]), thousandths(p[1]), thousandths(p[2])});
    }
    const std::size_t triangle_count = mesh.indices.size() / 3;
    triangles.reserve(triangles.size() + triangle_count);
    for (std::size_t t = 0; t < triangle_count; ++t) {
      std::array<std::array<std::int64_t, 3>, 3> corners;
      for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t index = mesh.indices[3 * t + k];
        if (index >= vertex_count) return std::unexpected(SignatureError::BadTriangle);
        corners[k] = vertices[index];
      }
      // Sorting whole corners keeps each x, y, z together but drops the winding, so a triangle and
      // its reversed twin give the same nine numbers.
      std::ranges::sort(corners);
      SignatureTriangle triangle;
      for (std::size_t k = 0; k < 3; ++k) std::ranges::copy(corners[k], triangle.begin() + 3 * k);
      triangles.push_back(triangle);
    }
  }
  std::ranges::sort(triangles);
  return triangles;
}

}  // namespace quelmar
