#pragma once

// The clash engine's own compact copy of an element's geometry: its
// triangles placed in model space (feet, 64-bit), one box per triangle, a
// bounding-volume tree over those boxes and the element's overall box. It
// is built fresh for every run from the project's `ModelGeometry` and then
// only read, from many threads at once. The same tree builder also serves
// the detector's element-level tree over whole-element boxes.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

struct ModelGeometry;

// An axis-aligned box. The default is the empty box (minima +∞, maxima
// −∞), which overlaps nothing.
struct ClashBox {
  Vec3 min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
           std::numeric_limits<double>::infinity()};
  Vec3 max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
           -std::numeric_limits<double>::infinity()};

  // Grows to hold `other`; a coordinate that is not a number is ignored.
  void unite(const ClashBox& other);
  void unite(const Vec3& point);
  // Inclusive on every face; `gap` widens this box on every side.
  bool overlaps(const ClashBox& other, double gap = 0) const;
  // Each axis non-empty (minimum ≤ maximum).
  bool non_empty() const;
  // min over the axes of max(0, max − min).
  double smallest_extent() const;
  Vec3 centre() const;
  // (max − min)² summed over the axes.
  double squared_diagonal() const;
  // Length of the per-axis gaps; 0 when the boxes overlap.
  double distance_to(const ClashBox& other) const;
  // Per axis the larger minimum and the smaller maximum (may be empty).
  ClashBox intersection(const ClashBox& other) const;
  bool contains(const Vec3& p) const;
};

struct ClashTriangle {
  Vec3 a{}, b{}, c{};
};

// `count` 0: internal node, children `first` and `first` + 1. Otherwise a
// leaf covering indices[first .. first + count).
struct ClashBvhNode {
  ClashBox box;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// Always holds at least the root (node 0). Item numbers are 32-bit.
struct ClashBvh {
  std::vector<ClashBvhNode> nodes;
  std::vector<std::uint32_t> indices;
};

// Always at least one triangle.
struct ClashElement {
  std::vector<ClashTriangle> triangles;
  std::vector<ClashBox> triangle_boxes;
  ClashBvh tree;
  ClashBox bounds;
};

// Leaves hold at most this many items.
inline constexpr std::uint32_t kClashLeafSize = 6;

// The element's triangles placed by its mesh instances, in instance order.
// None when the element has no instance, its instances name no mesh, or
// every triangle is degenerate (cross product length ≤ 1e-12, or not a
// number). Instances naming a missing mesh are skipped, so are index
// triples naming a vertex the mesh does not have and a trailing partial
// triple.
std::optional<ClashElement> build_clash_element(const ModelGeometry& geometry,
                                                std::int64_t element_id);

std::vector<ClashBox> triangle_boxes(std::span<const ClashTriangle> triangles);

// A tree over `boxes` (fewer than 2³² of them): median splits along the
// axis where the box centres spread most, built with a work stack (no
// recursion), leaves of at most `kClashLeafSize` items.
ClashBvh build_clash_bvh(std::span<const ClashBox> boxes);

}  // namespace quelmar
