/*
 * Model triangles are clipped to the view's depth, projected onto the light's axes and stored as
 * one vertex and two edges; a box tree over them then answers, for each grid cell with a finite
 * depth, whether something nearer the sun covers it. The light frame must be set before the first
 * triangle is pushed, since triangles are stored in its coordinates. Building the tree reorders
 * the triangles, and its nodes hold index ranges into that new order, so the tree is valid only
 * together with the reordered vector. The resulting bytes can be merged with a second layer and
 * are last turned into rectangles.
 */
#include "src/app/native_sheet/secondary_shadows/cast_shadows.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

namespace dorvek::native_sheet {
namespace {

constexpr std::uint32_t kLeafTriangles = 12;

float dot(const ViewPoint& a, const ViewPoint& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
ViewPoint cross(const ViewPoint& a, const ViewPoint& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::array<float, 3> to_light(const LightFrame& frame, const ViewPoint& p) {
  return {dot(frame.u, p), dot(frame.v, p), dot(frame.l, p)};
}

// A convex polygon of at most five corners: a triangle cut by two planes.
struct Polygon {
  // Cutting a convex polygon by a plane adds at most one corner, 3 to 4 to 5, so the unchecked
  // writes while clipping stay within the array.
  std::array<ViewPoint, 6> corners{};
  std::size_t size = 0;
};

// Keeps the part where `inside` holds of the depth against `limit`.
template <class Inside>
Polygon clip_at_depth(const Polygon& polygon, float limit, Inside inside) {
  Polygon out;
  for (std::size_t i = 0; i < polygon.size; ++i) {
    const ViewPoint& previous = polygon.corners[(i + polygon.size - 1) % polygon.size];
    const ViewPoint& current = polygon.corners[i];
    const bool previous_in = inside(previous[2]), current_in = inside(current[2]);
    // The crossing point goes in before the current corner, which keeps the corners in order
    // around the outline.
    if (previous_in != current_in) {
      // The divisor is not zero: one depth is inside and the other is not, so they differ. From
      // depth -2 to 2 with limit 0, t = 0.5. The new corner takes `limit` itself as its depth,
      // free of rounding.
      const float t = (limit - previous[2]) / (current[2] - previous[2]);
      out.corners[out.size++] = {previous[0] + t * (current[0] - previous[0]),
                                 previous[1] + t * (current[1] - previous[1]), limit};
    }
    if (current_in) out.corners[out.size++] = current;
  }
  return out;
}

// Three times the centroid's coordinate; the factor does not matter, as the values are only
// compared with each other.
float centroid(const ShadowTriangle& t, std::size_t axis) {
  return axis == 0 ? 3 * t.u + t.e1u + t.e2u : 3 * t.v + t.e1v + t.e2v;
}

void grow_box(ShadowNode& node, const ShadowTriangle& t) {
  for (const std::array<float, 3> corner :
       {std::array<float, 3>{t.u, t.v, t.w},
        std::array<float, 3>{t.u + t.e1u, t.v + t.e1v, t.w + t.e1w},
        std::array<float, 3>{t.u + t.e2u, t.v + t.e2v, t.w + t.e2w}})
    for (std::size_t k = 0; k < 3; ++k) {
      node.min[k] = std::min(node.min[k], corner[k]);
      node.max[k] = std::max(node.max[k], corner[k]);
    }
}

bool hits(const ShadowTriangle& t, const std::array<float, 3>& p) {
  // b1 and b2 are the weights of the second and third vertex. The area keeps its sign, so
  // triangles of either winding are hit.
  const float du = p[0] - t.u, dv = p[1] - t.v;
  const float b1 = (du * t.e2v - dv * t.e2u) * t.inverse_doubled_area;
  const float b2 = (t.e1u * dv - t.e1v * du) * t.inverse_doubled_area;
  // Written as a negation so that a NaN weight counts as a miss.
  if (!(b1 >= 0 && b2 >= 0 && b1 + b2 <= 1)) return false;
  // The triangle's depth towards the sun at this very point. The margin below grows with it: about
  // 0.0005 near 0, about 0.00145 at 1000.
  const float w = t.w + b1 * t.e1w + b2 * t.e2w;
  // Apart by more than the rounding of either depth, so that a surface
  // does not shade itself.
  return w - p[2] > 5e-4f + std::max(std::abs(p[2]), std::abs(w)) * 0x1p-20f;
}

}  // namespace

LightFrame light_frame(const ViewPoint& sun) {
  LightFrame frame;
  frame.l = sun;
  // The helper axis must not be near parallel to the sun, or the cross product would shrink to
  // nothing and the division below fail. A sun of (0, 1, 0) takes (1, 0, 0) and gives u = (0, 0,
  // 1), v = (1, 0, 0).
  const ViewPoint aside = std::abs(sun[1]) < 0.9f ? ViewPoint{0, 1, 0} : ViewPoint{1, 0, 0};
  ViewPoint u = cross(aside, sun);
  const float length = std::sqrt(dot(u, u));
  frame.u = {u[0] / length, u[1] / length, u[2] / length};
  // Already of unit length, as long as `sun` is: the two factors are perpendicular.
  frame.v = cross(sun, frame.u);
  return frame;
}

void push_shadow_triangle(ShadowCasters& casters, const std::array<ViewPoint, 3>& triangle) {
  const auto a = to_light(casters.frame, triangle[0]);
  const auto b = to_light(casters.frame, triangle[1]);
  const auto c = to_light(casters.frame, triangle[2]);
  for (const auto& p : {a, b, c})
    for (const float value : p)
      if (!std::isfinite(value)) return;
  ShadowTriangle t{a[0],        a[1],        a[2],        b[0] - a[0], b[1] - a[1],
                   b[2] - a[2], c[0] - a[0], c[1] - a[1], c[2] - a[2], 0};
  const float doubled_area = t.e1u * t.e2v - t.e1v * t.e2u;
  // The negation also drops a NaN area, which overflowing products can give. What passes has a
  // finite reciprocal for `hits`.
  if (!(std::abs(doubled_area) > 1e-8f)) return;
  t.inverse_doubled_area = 1 / doubled_area;
  casters.triangles.push_back(t);
}

void clip_shadow_triangle(ShadowCasters& casters, const std::array<ViewPoint, 3>& triangle,
                          float depth_max) {
  const auto within = [&](const ViewPoint& p) { return p[2] >= 0 && p[2] <= depth_max; };
  if (std::ranges::all_of(triangle, within)) {
    push_shadow_triangle(casters, triangle);
    return;
  }
  if (std::ranges::all_of(triangle, [](const ViewPoint& p) { return p[2] < 0; }) ||
      std::ranges::all_of(triangle, [&](const ViewPoint& p) { return p[2] > depth_max; }))
    return;
  Polygon polygon{{triangle[0], triangle[1], triangle[2]}, 3};
  polygon = clip_at_depth(polygon, 0, [](float d) { return d >= 0; });
  if (std::isfinite(depth_max))
    polygon = clip_at_depth(polygon, depth_max, [&](float d) { return d <= depth_max; });
  // Fewer than three corners give no triangle; five give three, all sharing corner 0.
  for (std::size_t j = 2; j < polygon.size; ++j)
    push_shadow_triangle(casters, {polygon.corners[0], polygon.corners[j - 1], polygon.corners[j]});
}

bool shadow_sweep_reaches(const ViewPoint& sun, const ViewPoint& box_min, const ViewPoint& box_max,
                          const ViewBounds& bounds) {
  const ViewPoint lo{bounds.x_min, bounds.y_min, bounds.depth_min};
  const ViewPoint hi{bounds.x_max, bounds.y_max, bounds.depth_max};
  // The box moves by t times `away`; starting at 0 leaves out contacts that lie towards the sun.
  // With the sun at +x, a box at x 12 to 13 meets a crop of 0 to 10 for t from 2 to 13, while one
  // at -3 to -2 would need a negative t.
  float enter = 0, exit = std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < 3; ++k) {
    const float away = -sun[k];
    // The box does not move along this axis, so it must overlap already; dividing would be
    // meaningless.
    if (std::abs(away) < 1e-8f) {
      if (!(box_max[k] >= lo[k] && box_min[k] <= hi[k])) return false;
      continue;
    }
    const float t1 = (lo[k] - box_max[k]) / away, t2 = (hi[k] - box_min[k]) / away;
    enter = std::max(enter, std::min(t1, t2));
    exit = std::min(exit, std::max(t1, t2));
  }
  return enter <= exit;
}

std::vector<ShadowNode> build_shadow_bvh(std::vector<ShadowTriangle>& triangles) {
  std::vector<ShadowNode> nodes;
  if (triangles.empty()) return nodes;
  // Returns an index and not a reference, because later nodes can reallocate the vector.
  const auto make_node = [&](std::uint32_t first, std::uint32_t end) {
    ShadowNode node;
    node.first = first;
    node.end = end;
    node.min.fill(std::numeric_limits<float>::infinity());
    node.max.fill(-std::numeric_limits<float>::infinity());
    for (std::uint32_t i = first; i < end; ++i) grow_box(node, triangles[i]);
    nodes.push_back(node);
    return static_cast<std::uint32_t>(nodes.size() - 1);
  };
  std::vector<std::uint32_t> pending{make_node(0, static_cast<std::uint32_t>(triangles.size()))};
  while (!pending.empty()) {
    const std::uint32_t at = pending.back();
    pending.pop_back();
    // A copy, since `make_node` below may move the nodes while this one is still in use.
    const ShadowNode node = nodes[at];
    const std::uint32_t count = node.end - node.first;
    // A leaf keeps its children at 0. That is unambiguous because node 0 is the root and no node's
    // child.
    if (count <= kLeafTriangles) continue;
    const std::size_t axis = node.max[1] - node.min[1] > node.max[0] - node.min[0] ? 1 : 0;
    const std::uint32_t middle = node.first + count / 2;
    // Splits at the median along the wider of u and v: 13 triangles become 6 and 7. A full sort is
    // not needed. The strong order keeps the comparison valid even for NaN.
    std::nth_element(triangles.begin() + node.first, triangles.begin() + middle,
                     triangles.begin() + node.end,
                     [axis](const ShadowTriangle& a, const ShadowTriangle& b) {
                       return std::strong_order(centroid(a, axis), centroid(b, axis)) < 0;
                     });
    // The children's boxes are taken after the reordering. Later splits move triangles only within
    // a node's own range, so boxes already computed stay right.
    const std::uint32_t first_child = make_node(node.first, middle);
    const std::uint32_t second_child = make_node(middle, node.end);
    nodes[at].children = {first_child, second_child};
    pending.push_back(second_child);
    pending.push_back(first_child);
  }
  return nodes;
}

bool shadow_occluded(const std::vector<ShadowNode>& nodes,
                     std::span<const ShadowTriangle> triangles, const std::array<float, 3>& uvw) {
  if (nodes.empty()) return false;
  std::vector<std::uint32_t> pending{0};
  while (!pending.empty()) {
    const ShadowNode& node = nodes[pending.back()];
    pending.pop_back();
    // Skips boxes beside the point and those with no part nearer the sun. The lower w bound is not
    // tested: a box wholly nearer the sun can still shade.
    if (uvw[0] < node.min[0] || uvw[0] > node.max[0] || uvw[1] < node.min[1] ||
        uvw[1] > node.max[1] || !(uvw[2] < node.max[2]))
      continue;
    if (node.children[0] == 0) {
      for (std::uint32_t i = node.first; i < node.end; ++i)
        if (hits(triangles[i], uvw)) return true;
      continue;
    }
    pending.push_back(node.children[1]);
    pending.push_back(node.children[0]);
  }
  return false;
}

std::vector<std::uint8_t> cast_shadow_mask(ShadowCasters casters, const DepthGrid& grid,
                                           std::uint8_t shadow_intensity) {
  const std::vector<ShadowNode> nodes = build_shadow_bvh(casters.triangles);
  const float fraction = static_cast<float>(std::min<std::uint8_t>(shadow_intensity, 100)) / 100;
  // Intensity 100 gives 0, 60 gives 102 and 0 gives 255, which is the same as unshaded.
  const auto shade =
      static_cast<std::uint8_t>(std::clamp(std::round((1 - fraction) * 255.0f), 0.0f, 255.0f));
  std::vector<std::uint8_t> mask(grid.depth_opaque.size(), 255);
  for (std::size_t k = 0; k < grid.depth_opaque.size(); ++k) {
    const float depth = grid.depth_opaque[k];
    if (!std::isfinite(depth)) continue;
    const ViewPoint surface = grid_surface_point(grid, k, depth);
    if (shadow_occluded(nodes, casters.triangles, to_light(casters.frame, surface)))
      mask[k] = shade;
  }
  return mask;
}

std::vector<std::uint8_t> merge_shadow_masks(std::optional<std::vector<std::uint8_t>> cast,
                                             std::optional<std::vector<std::uint8_t>> ambient) {
  if (!cast) return ambient ? std::move(*ambient) : std::vector<std::uint8_t>{};
  if (!ambient) return std::move(*cast);
  // Layers of unequal length are cut to the shorter, so neither is read past its end.
  std::vector<std::uint8_t> merged(std::min(cast->size(), ambient->size()));
  for (std::size_t i = 0; i < merged.size(); ++i) merged[i] = std::min((*cast)[i], (*ambient)[i]);
  return merged;
}

std::vector<ShadowRect> mask_to_shadow_rects(const DepthGrid& grid,
                                             std::span<const std::uint8_t> mask) {
  std::vector<ShadowRect> rects;
  if (mask.size() != static_cast<std::size_t>(grid.cols) * grid.rows) return rects;
  const ViewBounds& b = grid.bounds;
  // `k1` is one past the run's last column. `rect` is an index, since `rects` may reallocate as it
  // grows.
  struct Run {
    std::uint32_t k0, k1;
    std::uint8_t value;
    std::size_t rect;
  };
  std::vector<Run> below, current;
  for (std::uint32_t r = 0; r < grid.rows; ++r) {
    // Both edges come from the row number, not from a running sum, so one row's top equals the
    // next row's bottom. The cap keeps a last, partial cell inside the crop.
    const float y0 = std::min(b.y_min + static_cast<float>(r) / grid.cells_per_foot, b.y_max);
    const float y1 = std::min(b.y_min + static_cast<float>(r + 1) / grid.cells_per_foot, b.y_max);
    const std::uint8_t* row = mask.data() + static_cast<std::size_t>(r) * grid.cols;
    current.clear();
    std::size_t match = 0;  // runs of both rows go left to right
    for (std::uint32_t k0 = 0; k0 < grid.cols;) {
      std::uint32_t k1 = k0 + 1;
      while (k1 < grid.cols && row[k1] == row[k0]) ++k1;
      if (row[k0] != 255) {
        while (match < below.size() && below[match].k0 < k0) ++match;
        std::size_t rect = rects.size();
        // Start, end and shade must all agree. A run of 7 over columns 1 to 2 in two rows is one
        // rectangle; a third row with 7 over columns 0 to 2 starts another.
        if (match < below.size() && below[match].k0 == k0 && below[match].k1 == k1 &&
            below[match].value == row[k0]) {
          rect = below[match].rect;
          rects[rect].y1 = y1;
        } else {
          rects.push_back(
              {std::min(b.x_min + static_cast<float>(k0) / grid.cells_per_foot, b.x_max), y0,
               std::min(b.x_min + static_cast<float>(k1) / grid.cells_per_foot, b.x_max), y1,
               row[k0]});
        }
        current.push_back({k0, k1, row[k0], rect});
      }
      k0 = k1;
    }
    // A row without shaded runs leaves `below` empty, so a rectangle does not grow across a gap.
    std::swap(below, current);
  }
  return rects;
}

}  // namespace dorvek::native_sheet
