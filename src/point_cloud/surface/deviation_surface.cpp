#include "src/point_cloud/surface/deviation_surface.hpp"

#include <cmath>
#include <limits>

#include "quelmar/base/check.hpp"

namespace dorvek {
namespace {

using Point = std::array<double, 3>;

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
  surface.min = {inf, inf, inf};
  surface.max = {-inf, -inf, -inf};
  const auto& meshes = model.catalog.meshes;
  for (const MeshPlacement& placement : element.parts) {
    if (placement.mesh_index >= meshes.size()) continue;
    const Mesh& mesh = meshes[placement.mesh_index];
    if (mesh.indices.size() <= 2) continue;

    const std::size_t block_start = surface.vertices.size();
    const std::size_t vertex_count = mesh.vertices.size() / 3;
    for (std::size_t v = 0; v < vertex_count; ++v) {
      surface.vertices.push_back(place(placement.transform, mesh.vertices[3 * v],
                                       mesh.vertices[3 * v + 1], mesh.vertices[3 * v + 2]));
    }
    const auto placement_number = static_cast<std::uint32_t>(surface.mesh_offsets.size());
    bool kept_any = false;
    for (std::size_t t = 0; t + 3 <= mesh.indices.size(); t += 3) {
      const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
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

void merge_surface_nodes(std::vector<SurfaceNode>& left, std::size_t reserved_slot,
                         std::vector<SurfaceNode>&& right) {
  QUELMAR_CHECK(!right.empty(), "a surface index half has at least its root");
  QUELMAR_CHECK(reserved_slot < left.size(), "the reserved slot lies in the left half");
  const std::vector<SurfaceNode> moved = std::move(right);
  right = {};
  if (moved.size() == 1) {
    left[reserved_slot] = moved.front();
    return;
  }
  // Right node k >= 1 lands at base + k - 1, so child indexes shift by base - 1.
  const auto shift = static_cast<std::uint32_t>(left.size() - 1);
  auto relocated = [shift](SurfaceNode node) {
    if (node.count == 0) node.index += shift;
    return node;
  };
  left[reserved_slot] = relocated(moved.front());
  left.reserve(left.size() + moved.size() - 1);
  for (std::size_t k = 1; k < moved.size(); ++k) left.push_back(relocated(moved[k]));
}

}  // namespace dorvek
