/*
 * Tests one pair of elements by walking their triangle trees together, with box checks closing
 * node pairs before their triangles are touched. duplicates, crossing_triangles and nearest_gap
 * share the traversal in walk_pairs and differ in the box check and in what they do with a
 * triangle pair. test_clash_pair calls them in turn and adds point-in-mesh tests for elements
 * whose surfaces do not cross. The elements are only read and nothing is kept between calls.
 */
#include "quelmar/clash/clash_pair.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "quelmar/clash/clash_predicates.hpp"

namespace quelmar {
namespace {

// LargerNode opens the box with the longer diagonal when both nodes are inner; AFirst goes down to
// a leaf of a before opening b.
enum class Descend { LargerNode, AFirst };

// Walks the two triangle trees together. `enter` decides whether a node
// pair is worth opening; `leaves` sees every triangle pair of two leaves
// and returns false to stop the walk.
template <typename Enter, typename Leaves>
void walk_pairs(const ClashElement& a, const ClashElement& b, Descend rule, Enter enter,
                Leaves leaves) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{0, 0}};
  while (!stack.empty()) {
    const auto [na, nb] = stack.back();
    stack.pop_back();
    const ClashBvhNode& node_a = a.tree.nodes[na];
    const ClashBvhNode& node_b = b.tree.nodes[nb];
    if (!enter(node_a.box, node_b.box)) continue;
    const bool a_inner = node_a.count == 0;
    const bool b_inner = node_b.count == 0;
    if (a_inner || b_inner) {
      // A leaf cannot be opened, so the rule matters only when both nodes are inner; otherwise the
      // inner one is opened.
      bool open_a = a_inner;
      if (a_inner && b_inner && rule == Descend::LargerNode) {
        open_a = node_a.box.squared_diagonal() >= node_b.box.squared_diagonal();
      }
      if (open_a) {
        stack.emplace_back(node_a.first, nb);
        stack.emplace_back(node_a.first + 1, nb);
      } else {
        stack.emplace_back(na, node_b.first);
        stack.emplace_back(na, node_b.first + 1);
      }
      continue;
    }
    for (std::uint32_t i = node_a.first; i < node_a.first + node_a.count; ++i) {
      for (std::uint32_t j = node_b.first; j < node_b.first + node_b.count; ++j) {
        // Leaf slots are translated to triangle numbers through indices. A false answer ends the
        // whole walk, not just this pair of leaves.
        if (!leaves(a.tree.indices[i], b.tree.indices[j])) return;
      }
    }
  }
}

ClashFields whole_box(const ClashBox& box, ClashKind kind) {
  return {box.centre(), 0, box.smallest_extent(), box.min, box.max, kind};
}

bool within(const ClashBox& inner, const ClashBox& outer, double slack) {
  for (int k = 0; k < 3; ++k) {
    if (!(outer.min[k] - slack <= inner.min[k] && inner.max[k] <= outer.max[k] + slack)) {
      return false;
    }
  }
  return true;
}

bool duplicates(const ClashElement& a, const ClashElement& b, double tolerance) {
  // A non-number tolerance would pass through std::max here and then fail every comparison below,
  // so it is replaced first.
  const double e =
      std::isnan(tolerance) ? kClashMinTolerance : std::max(tolerance, kClashMinTolerance);
  for (int k = 0; k < 3; ++k) {
    if (!(std::abs(a.bounds.min[k] - b.bounds.min[k]) <= e) ||
        !(std::abs(a.bounds.max[k] - b.bounds.max[k]) <= e)) {
      return false;
    }
  }
  // Matching boxes are not enough: b must also hold a's box centre or a's first corner, or the
  // surfaces must come within e somewhere. The costly walk runs last and serves shapes such as
  // thin sheets, which enclose no point.
  if (mesh_contains_point(a.bounds.centre(), b)) return true;
  if (mesh_contains_point(a.triangles.front().a, b)) return true;
  bool close = false;
  walk_pairs(
      a, b, Descend::LargerNode,
      [e](const ClashBox& x, const ClashBox& y) { return x.overlaps(y, e); },
      [&](std::uint32_t i, std::uint32_t j) {
        if (!a.triangle_boxes[i].overlaps(b.triangle_boxes[j], e)) return true;
        close = triangle_distance(a.triangles[i], b.triangles[j]).first <= e;
        return !close;
      });
  return close;
}

std::optional<ClashFields> crossing_triangles(const ClashElement& a, const ClashElement& b,
                                              double tolerance) {
  std::vector<Vec3> points;
  walk_pairs(
      a, b, Descend::LargerNode, [](const ClashBox& x, const ClashBox& y) { return x.overlaps(y); },
      [&](std::uint32_t i, std::uint32_t j) {
        if (!a.triangle_boxes[i].overlaps(b.triangle_boxes[j])) return true;
        if (auto p = triangles_intersect(a.triangles[i], b.triangles[j], tolerance)) {
          points.push_back(*p);
        }
        // Stopping at the cap means the mean below covers the first crossings in walk order, not
        // necessarily all of them.
        return points.size() < kClashMaxCrossings;
      });
  if (points.empty()) return std::nullopt;
  Vec3 mean{0, 0, 0};
  ClashBox spread;
  for (const Vec3& p : points) {
    // The mean need not lie on either surface: crossings at x = 0 and x = 10 report x = 5.
    for (int k = 0; k < 3; ++k) mean[k] += p[k] / static_cast<double>(points.size());
    spread.unite(p);
  }
  const ClashBox overlap = a.bounds.intersection(b.bounds);
  const ClashBox zone = overlap.non_empty() ? overlap : spread;
  // Depth is estimated from boxes, not measured along a push-out direction: an overlap of 2 by 0.3
  // by 5 gives 0.3.
  return ClashFields{mean,     0,        std::max(zone.smallest_extent(), spread.smallest_extent()),
                     zone.min, zone.max, ClashKind::Hard};
}

std::optional<ClashFields> nearest_gap(const ClashElement& a, const ClashElement& b,
                                       double clearance) {
  // The limit starts at the clearance and shrinks with each nearer pair, so once 0.3 is found,
  // boxes 0.3 or more apart are skipped. Comparisons are strict: a gap exactly equal to the
  // clearance is not reported.
  double best = clearance;
  std::optional<Vec3> point;
  walk_pairs(
      a, b, Descend::AFirst,
      [&](const ClashBox& x, const ClashBox& y) { return x.distance_to(y) < best; },
      [&](std::uint32_t i, std::uint32_t j) {
        if (!(a.triangle_boxes[i].distance_to(b.triangle_boxes[j]) < best)) return true;
        const auto [d, p] = triangle_distance(a.triangles[i], b.triangles[j]);
        if (d < best) {
          best = d;
          point = p;
        }
        return true;
      });
  if (!point) return std::nullopt;
  // The reported box is a cube around the midpoint with the gap as its side, so touching elements
  // give a box of no size.
  const double half = best / 2;
  return ClashFields{*point,
                     best,
                     0,
                     {(*point)[0] - half, (*point)[1] - half, (*point)[2] - half},
                     {(*point)[0] + half, (*point)[1] + half, (*point)[2] + half},
                     ClashKind::Clearance};
}

}  // namespace

std::optional<ClashFields> test_clash_pair(const ClashElement& a, const ClashElement& b,
                                           const ClashOptions& options) {
  const double tolerance = options.tolerance;
  if (options.check_duplicates && duplicates(a, b, tolerance)) {
    return whole_box(a.bounds, ClashKind::Duplicate);
  }
  // This must precede the containment tests, which look at a single corner: one corner inside says
  // something about the whole element only once the surfaces are known not to cross beyond the
  // tolerance.
  if (auto hard = crossing_triangles(a, b, tolerance)) return hard;
  if (within(a.bounds, b.bounds, tolerance) && mesh_contains_point(a.triangles.front().a, b)) {
    return whole_box(a.bounds, ClashKind::Inside);
  }
  if (within(b.bounds, a.bounds, tolerance) && mesh_contains_point(b.triangles.front().a, a)) {
    return whole_box(b.bounds, ClashKind::Inside);
  }
  // Fewer than four triangles cannot close a volume, so there is no interior to share.
  if (a.triangles.size() > 3 && b.triangles.size() > 3) {
    const ClashBox overlap = a.bounds.intersection(b.bounds);
    if (overlap.non_empty()) {
      const double m = overlap.smallest_extent();
      const Vec3 c = overlap.centre();
      // Catches overlaps whose faces are flush. Two beams one foot square, at x 0..3 and 2..5 on
      // the same axis, have no triangle passing through another, yet the overlap's centre at x =
      // 2.5 is inside both and the depth is 1.
      if (m > tolerance && mesh_contains_point(c, a) && mesh_contains_point(c, b)) {
        return ClashFields{c, 0, m, overlap.min, overlap.max, ClashKind::Hard};
      }
    }
  }
  if (options.clearance > 0) return nearest_gap(a, b, options.clearance);
  return std::nullopt;
}

}  // namespace quelmar
