/*
 * Picks the mesh edges where a smoothly faceted surface turns away from the viewer. One pass over
 * the triangles gathers the normals met under each vertex pair; a second pass over those pairs
 * keeps the ones that fold gently and have one side facing the view and the other not. Triangles
 * are joined by vertex number, so corners duplicated at the same position do not share an edge.
 */
#include "src/view3d/line_projection/silhouette_edges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace dorvek {

namespace {

constexpr std::size_t kMinIndices = 12;
constexpr std::size_t kMaxIndices = 60000;
constexpr float kShallowCos = 0.8290376f;  // cos 34°
// About 0.8 degrees; flatter pairs are treated as one plane.
constexpr float kFlatCos = 0.9999f;

using Vec = std::array<float, 3>;

float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The normals met under one edge: two are all a silhouette needs; a third
// only says the edge is shared too often.
struct EdgeNormals {
  Vec first{}, second{};
  std::uint32_t count = 0;
};

}  // namespace

std::vector<std::pair<std::uint32_t, std::uint32_t>> mesh_silhouette_edges(
    const quelmar::GeometryMesh& mesh, const std::array<float, 3>& view) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  const std::size_t n = mesh.indices.size();
  if (n < kMinIndices || n > kMaxIndices) return edges;
  const auto position = [&](std::uint32_t vertex) {
    Vec p{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const std::size_t at = 3 * static_cast<std::size_t>(vertex) + axis;
      p[axis] = at < mesh.positions.size() ? mesh.positions[at] : 0.0f;
    }
    return p;
  };
  std::unordered_map<std::uint64_t, EdgeNormals> shared;
  // Each index adds at most one edge, so the map never has to rehash while it fills.
  shared.reserve(n);
  for (std::size_t t = 0; t + 3 <= n; t += 3) {
    const std::uint32_t v[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
    const Vec a = position(v[0]), b = position(v[1]), c = position(v[2]);
    const Vec u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vec w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    Vec normal{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    // Avoids dividing by zero. A triangle without area keeps a zero normal, whose dot product of 0
    // fails the shallow angle test later.
    const float length = std::max(std::sqrt(dot(normal, normal)), 1e-12f);
    for (float& component : normal) component /= length;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t p = v[k], q = v[(k + 1) % 3];
      // Smaller number in the high half, so neighbours that run along the edge in opposite
      // directions, 3 to 7 and 7 to 3, reach the same entry.
      const std::uint64_t key = (static_cast<std::uint64_t>(std::min(p, q)) << 32) | std::max(p, q);
      EdgeNormals& entry = shared[key];
      if (entry.count == 0) entry.first = normal;
      if (entry.count == 1) entry.second = normal;
      ++entry.count;
    }
  }
  for (const auto& [key, entry] : shared) {
    if (entry.count != 2) continue;
    const float d = dot(entry.first, entry.second);
    // Neighbouring facets of a 24-sided column are 15 degrees apart, cosine 0.966, and pass; a box
    // corner has cosine 0 and does not.
    if (!(d < kFlatCos && d > kShallowCos)) continue;
    // A facet seen exactly edge-on counts as facing, so it forms an outline only with a neighbour
    // that faces away.
    const bool first_faces = dot(entry.first, view) >= 0;
    const bool second_faces = dot(entry.second, view) >= 0;
    if (first_faces == second_faces) continue;
    edges.emplace_back(static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key));
  }
  // The map's order depends on its buckets; callers that keep the first of
  // equal lines want the same answer every run.
  std::sort(edges.begin(), edges.end());
  return edges;
}

}  // namespace dorvek
