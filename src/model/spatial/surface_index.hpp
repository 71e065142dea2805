#pragma once

// A bounding-volume tree over world triangles that answers which element
// surface lies nearest to a point and how far away it is (feet, squared).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace dorvek {

struct SurfaceTriangle {
  // Corner indexes local to the placement's vertex block.
  std::array<std::uint32_t, 3> corners{};
  std::uint32_t placement = 0;  // index into the owner's placement list
  std::array<float, 2> centroid_xy{};
  float centroid_z = 0;
};

// One node of a surface index: a leaf (count > 0) names its first triangle,
// an inner node (count 0) its first child node; the second child follows it.
struct SurfaceNode {
  std::array<double, 3> box_min{};
  std::array<double, 3> box_max{};
  std::uint32_t index = 0;
  std::uint32_t count = 0;
};

struct SurfacePlacement {
  std::uint64_t vertex_base = 0;   // first vertex of the mesh part in `vertices`
  std::uint64_t element_slot = 0;  // index into `elements`
};

struct SurfaceElement {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
  std::int64_t id = 0;
};

struct SurfaceHit {
  std::uint64_t element_slot = 0;
  double squared_distance = 0;  // square feet
};

struct SurfaceIndex {
  std::vector<std::array<double, 3>> vertices;
  std::vector<SurfacePlacement> placements;
  std::vector<SurfaceTriangle> triangles;  // reordered by the tree
  std::vector<SurfaceNode> nodes;          // root first; empty without triangles
  std::vector<SurfaceElement> elements;    // ascending id; position = slot

  // The nearest indexed triangle's element and squared distance. None when
  // the index is empty or a coordinate of the point is not finite. Ties go
  // to the smaller element slot.
  std::optional<SurfaceHit> nearest(const std::array<double, 3>& point) const;
};

// Builds `nodes` over `triangles` (reordering them), from `vertices` and
// `placements` already filled in.
void build_surface_index(SurfaceIndex& index);

// Joins the right half of an index built in parallel into the left one: the
// right root goes into the reserved slot, the rest is appended and inner nodes
// are re-pointed to where their children landed.
void merge_surface_nodes(std::vector<SurfaceNode>& left, std::size_t reserved_slot,
                         std::vector<SurfaceNode>&& right);

}  // namespace dorvek
