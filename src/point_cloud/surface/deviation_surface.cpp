/*
 * Turns placed model meshes into flat arrays of world-space triangles and builds an index over
 * them. build_deviation_surface places one element's meshes and keeps the triangles that pass its
 * checks, numbering vertices and placements within that element. build_model_surface runs it for
 * the elements that are not hidden, then joins the results into shared arrays, shifting vertex
 * offsets and placement numbers by what is already there. Triangle corners stay relative to their
 * placement's first vertex throughout, so a corner is looked up through its placement.
 */
#include "src/point_cloud/surface/deviation_surface.hpp"

#include <cmath>
#include <limits>

#include "quelmar/base/check.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {
namespace {

using Point = std::array<double, 3>;

// t holds three columns for the axes and then the translation, so the mesh's origin lands on t[9],
// t[10], t[11].
Point place(const std::array<double, 12>& t, double x, double y, double z) {
  return {t[0] * x + t[3] * y + t[6] * z + t[9], t[1] * x + t[4] * y + t[7] * z + t[10],
          t[2] * x + t[5] * y + t[8] * z + t[11]};
}

bool all_finite(const Point& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// A triangle whose normal has no usable length (collinear corners, or a
// normal so large it overflows) cannot give a distance.
bool has_usable_normal(const Point& a, const Point& b, const Point& c) {
  const Point e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const Point e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const Point n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                e1[0] * e2[1] - e1[1] * e2[0]};
  // One number covers both failures: a zero normal gives infinity, and one whose squares overflow
  // gives 1 / infinity = 0.
  const double inverse_length = 1.0 / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return std::isfinite(inverse_length) && inverse_length > 0;
}

void widen(DeviationSurface& s, const Point& p) {
  for (int axis = 0; axis < 3; ++axis) {
    s.min[axis] = std::min(s.min[axis], p[axis]);
    s.max[axis] = std::max(s.max[axis], p[axis]);
  }
}

}  // namespace

std::optional<DeviationSurface> build_deviation_surface(const Model& model,
                                                        const Element& element) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  DeviationSurface surface;
  // Starts inside out, so that the first kept corner sets both ends. Without a kept triangle the
  // function returns nothing and these values go nowhere.
  surface.min = {inf, inf, inf};
  surface.max = {-inf, -inf, -inf};
  // Element parts index the shared geometry store, where the document's
  // and the editor's meshes both live.
  for (const MeshPlacement& placement : element.parts) {
    const quelmar::GeometryMesh* found = model.mesh(placement.mesh_index);
    if (found == nullptr) continue;
    const quelmar::GeometryMesh& mesh = *found;
    if (mesh.indices.size() <= 2) continue;

    const std::size_t block_start = surface.vertices.size();
    const std::size_t vertex_count = mesh.positions.size() / 3;
    // Pushes each vertex, used or not, finite or not, so that the mesh's own indices stay valid as
    // offsets from block_start.
    for (std::size_t v = 0; v < vertex_count; ++v) {
      surface.vertices.push_back(place(placement.transform, mesh.positions[3 * v],
                                       mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]));
    }
    // The number this placement gets if it keeps a triangle. Otherwise mesh_offsets does not grow
    // and the next placement takes the same number.
    const auto placement_number = static_cast<std::uint32_t>(surface.mesh_offsets.size());
    bool kept_any = false;
    for (std::size_t t = 0; t + 3 <= mesh.indices.size(); t += 3) {
      const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
      // Has to come before the lookups below, which index the vertices unchecked.
      if (a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
      const Point& pa = surface.vertices[block_start + a];
      const Point& pb = surface.vertices[block_start + b];
      const Point& pc = surface.vertices[block_start + c];
      if (!all_finite(pa) || !all_finite(pb) || !all_finite(pc)) continue;
      if (!has_usable_normal(pa, pb, pc)) continue;
      SurfaceTriangle triangle;
      triangle.corners = {a, b, c};
      triangle.placement = placement_number;
      triangle.centroid_xy = {static_cast<float>((pa[0] + pb[0] + pc[0]) / 3),
                              static_cast<float>((pa[1] + pb[1] + pc[1]) / 3)};
      triangle.centroid_z = static_cast<float>((pa[2] + pb[2] + pc[2]) / 3);
      surface.triangles.push_back(triangle);
      // Only corners of kept triangles count, so stray vertices do not stretch the box.
      widen(surface, pa);
      widen(surface, pb);
      widen(surface, pc);
      kept_any = true;
    }
    if (kept_any) {
      surface.mesh_offsets.push_back(block_start);
    } else {
      // A placement that gave no triangle leaves no vertices behind.
      surface.vertices.resize(block_start);
    }
  }
  if (surface.triangles.empty()) return std::nullopt;
  surface.key = element.id;
  return surface;
}

SurfaceIndex build_model_surface(const Model& model, const std::set<ElementId>& hidden) {
  std::vector<DeviationSurface> surfaces;
  for (const auto& [id, element] : model.elements) {
    if (hidden.contains(id)) continue;
    if (auto surface = build_deviation_surface(model, element))
      surfaces.push_back(std::move(*surface));
  }
  SurfaceIndex index;
  std::size_t vertices = 0, placements = 0, triangles = 0;
  for (const DeviationSurface& s : surfaces) {
    vertices += s.vertices.size();
    placements += s.mesh_offsets.size();
    triangles += s.triangles.size();
  }
  index.vertices.reserve(vertices);
  index.placements.reserve(placements);
  index.triangles.reserve(triangles);
  index.elements.reserve(surfaces.size());
  for (const DeviationSurface& s : surfaces) {
    const std::uint64_t slot = index.elements.size();
    const std::uint64_t vertex_base = index.vertices.size();
    const std::size_t placement_base = index.placements.size();
    // Placement numbers are 32 bits wide, so this must hold before the narrowing cast and the
    // addition below.
    QUELMAR_CHECK(
        placement_base + s.mesh_offsets.size() <= std::numeric_limits<std::uint32_t>::max(),
        "surface placement index");
    index.vertices.insert(index.vertices.end(), s.vertices.begin(), s.vertices.end());
    for (const std::uint64_t offset : s.mesh_offsets)
      index.placements.push_back({vertex_base + offset, slot});
    // Copies each triangle, since its placement number has to change from the element's own count
    // to the shared one. After an element with 2 placements, the next element's placement 0
    // becomes 2; the corners need no change.
    for (SurfaceTriangle t : s.triangles) {
      t.placement += static_cast<std::uint32_t>(placement_base);
      index.triangles.push_back(t);
    }
    index.elements.push_back({s.min, s.max, s.key});
  }
  build_surface_index(index);
  return index;
}

}  // namespace dorvek
