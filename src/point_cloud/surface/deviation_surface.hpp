#pragma once

// World-space triangle surfaces of model elements, which the point-cloud
// deviation analysis measures cloud points against.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

struct SurfaceTriangle {
  // Corner indexes local to the placement's vertex block.
  std::array<std::uint32_t, 3> corners{};
  std::uint32_t placement = 0;  // index into `DeviationSurface::mesh_offsets`
  std::array<float, 2> centroid_xy{};
  float centroid_z = 0;
};

struct DeviationSurface {
  std::vector<std::array<double, 3>> vertices;
  // Where each contributing placement's vertices begin in `vertices`.
  std::vector<std::uint64_t> mesh_offsets;
  std::vector<SurfaceTriangle> triangles;
  std::int64_t key = 0;  // the element id
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

// The triangles of the element's placed meshes that can be measured against:
// corners inside the mesh, finite, and not degenerate. None when no triangle
// is left.
std::optional<DeviationSurface> build_deviation_surface(const Model& model, const Element& element);

// One node of a surface index: a leaf (count > 0) names its first item, an
// inner node (count 0) its first child node.
struct SurfaceNode {
  std::array<float, 3> box_min{};
  std::array<float, 3> box_max{};
  std::uint32_t index = 0;
  std::uint32_t count = 0;
};

// Joins the right half of an index built in parallel into the left one: the
// right root goes into the reserved slot, the rest is appended and inner nodes
// are re-pointed to where their children landed.
void merge_surface_nodes(std::vector<SurfaceNode>& left, std::size_t reserved_slot,
                         std::vector<SurfaceNode>&& right);

}  // namespace dorvek
