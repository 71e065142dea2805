/*
 * Builds a tree of bounding boxes over surface triangles and finds the element nearest to a point
 * with it. The nodes lie in one flat array with the root at slot 0: a leaf has a positive count
 * and the index of its first triangle, an inner node has count 0 and the index of its left child,
 * with the right child next to it. Building reorders the triangles in place and reads vertices and
 * placements, so those must be filled in first. A separate step grafts one finished tree into a
 * slot of another.
 */
#include "src/model/spatial/surface_index.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <span>

#include "quelmar/base/check.hpp"

namespace dorvek {
namespace {

using Point = std::array<double, 3>;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kLeafSize = 16;
// Midpoint splits keep at least an eighth on each side, so after this many
// levels only halving median splits follow and the query stack stays small.
constexpr int kMidpointDepth = 36;
// The walk keeps at most one waiting sibling per level plus the current node. For 2^32 triangles,
// 36 levels that each keep seven eighths leave about 35 million, and 22 halvings bring those down
// to leaf size: 58 levels, which fits.
constexpr std::size_t kStackSize = 64;

// Centroids steer only the splitting. Boxes and distances come from the double vertices, so a
// coarse centroid changes the tree's shape but not the distance found.
float centroid_on(const SurfaceTriangle& t, int axis) {
  return axis == 2 ? t.centroid_z : t.centroid_xy[static_cast<std::size_t>(axis)];
}

// The box is inside out, so the first point widened into it sets both of its bounds.
SurfaceNode empty_node() { return SurfaceNode{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}, 0, 0}; }

void widen(SurfaceNode& node, const Point& p) {
  for (std::size_t a = 0; a < 3; ++a) {
    // The argument order matters: std::min and std::max return the first argument when the
    // comparison is false, so a NaN coordinate leaves the box as it was.
    node.box_min[a] = std::min(node.box_min[a], p[a]);
    node.box_max[a] = std::max(node.box_max[a], p[a]);
  }
}

// Squared distance, 0 for a point inside. On an axis from 0 to 2, a point at 5 gives max(-5, 3, 0)
// = 3 and adds 9.
double box_distance2(const Point& lo, const Point& hi, const Point& p) {
  double sum = 0;
  for (std::size_t a = 0; a < 3; ++a) {
    const double d = std::max({lo[a] - p[a], p[a] - hi[a], 0.0});
    sum += d * d;
  }
  return sum;
}

struct Corners {
  Point a, b, c;
};

Corners corners_of(const SurfaceIndex& index, const SurfaceTriangle& t) {
  // Corner numbers count from the placement's own first vertex: with a base of 100, corner 2 is
  // vertex 102.
  const std::uint64_t base = index.placements[t.placement].vertex_base;
  return {index.vertices[base + t.corners[0]], index.vertices[base + t.corners[1]],
          index.vertices[base + t.corners[2]]};
}

Point sub(const Point& u, const Point& v) { return {u[0] - v[0], u[1] - v[1], u[2] - v[2]}; }
double dot(const Point& u, const Point& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
Point along(const Point& o, const Point& d, double s) {
  return {o[0] + d[0] * s, o[1] + d[1] * s, o[2] + d[2] * s};
}
double distance2(const Point& u, const Point& v) {
  const Point d = sub(u, v);
  return dot(d, d);
}

// The closest point of a triangle, found by the Voronoi region of the point:
// vertex A, vertex B, edge AB, vertex C, edge AC, edge BC, then the interior.
Point closest_on_triangle(const Point& p, const Corners& t) {
  const Point ab = sub(t.b, t.a), ac = sub(t.c, t.a), ap = sub(p, t.a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  // The order of the tests matters, as each region is recognised on the condition that the earlier
  // ones were ruled out.
  if (d1 <= 0 && d2 <= 0) return t.a;
  const Point bp = sub(p, t.b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return t.b;
  const double vc = d1 * d4 - d3 * d2;
  // The projection on AB as a fraction of its length. With A at the origin, B = (4,0,0), C =
  // (0,4,0) and P = (1,-2,0), d1 is 4 and d3 is -12, so the fraction is 4/16 and the point
  // (1,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return along(t.a, ab, d1 / (d1 - d3));
  const Point cp = sub(p, t.c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return t.c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return along(t.a, ac, d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    return along(t.b, sub(t.c, t.b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  // Here va, vb and vc are in proportion to the weights of A, B and C. A's weight needs no term of
  // its own because the sum starts from A.
  const double denom = 1 / (va + vb + vc);
  const double v = vb * denom, w = vc * denom;
  return {t.a[0] + ab[0] * v + ac[0] * w, t.a[1] + ab[1] * v + ac[1] * w,
          t.a[2] + ab[2] * v + ac[2] * w};
}

std::uint32_t to_u32(std::size_t value, const char* what) {
  QUELMAR_CHECK(value <= std::numeric_limits<std::uint32_t>::max(), what);
  return static_cast<std::uint32_t>(value);
}

// Where the run splits: at the centroid midpoint of the widest axis when
// both sides keep an eighth, else at the median on that axis.
std::size_t split_run(std::span<SurfaceTriangle> items, int depth) {
  const std::size_t n = items.size();
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::array<float, 3> lo{inf, inf, inf}, hi{-inf, -inf, -inf};
  for (const SurfaceTriangle& t : items) {
    for (int a = 0; a < 3; ++a) {
      const float c = centroid_on(t, a);
      // A NaN centroid must not shape the extent; the partition below puts it on the back side,
      // since its comparison is false.
      if (std::isnan(c)) continue;
      lo[a] = std::min(lo[a], c);
      hi[a] = std::max(hi[a], c);
    }
  }
  const std::array<float, 3> extent{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  int axis = 2;
  // Ties go to X before Y and to Y before Z, which keeps the choice of axis deterministic.
  if (extent[0] >= extent[1] && extent[0] >= extent[2]) {
    axis = 0;
  } else if (extent[2] <= extent[1]) {
    axis = 1;
  }
  const float range = extent[static_cast<std::size_t>(axis)];
  // Equal centroids give a range of 0, and a run with NaN alone gives minus infinity. No plane can
  // part them, so the run is cut by count in its present order.
  if (!(std::isfinite(range) && range > 0)) return n / 2;
  if (depth < kMidpointDepth) {
    const float mid = lo[static_cast<std::size_t>(axis)] + range * 0.5f;
    std::size_t front = 0, back = n;
    // Items before front lie below the midpoint and items from back on do not. After a swap front
    // stays put, because the item brought in has not been tested yet.
    while (front < back) {
      if (centroid_on(items[front], axis) < mid) {
        ++front;
      } else {
        std::swap(items[front], items[--back]);
      }
    }
    // With 100 triangles k is 12, so a split from 12 to 88 is accepted; anything more lopsided
    // falls through to the median.
    const std::size_t k = std::max<std::size_t>(n / 8, 1);
    if (k <= front && front <= n - k) return front;
  }
  std::nth_element(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n / 2), items.end(),
                   [axis](const SurfaceTriangle& l, const SurfaceTriangle& r) {
                     // A plain less-than is no valid ordering once NaN occurs, and
                     // std::nth_element requires one; std::strong_order ranks every float value.
                     return std::strong_order(centroid_on(l, axis), centroid_on(r, axis)) < 0;
                   });
  return n / 2;
}

// Fills the given slot for the run of n triangles starting at first. Nodes are addressed by slot
// because the recursion appends to the node array, which may move it and would leave a held
// reference dangling.
void build_node(SurfaceIndex& index, std::size_t first, std::size_t n, int depth,
                std::size_t slot) {
  std::span<SurfaceTriangle> items(index.triangles.data() + first, n);
  if (n <= kLeafSize) {
    SurfaceNode leaf = empty_node();
    for (const SurfaceTriangle& t : items) {
      const Corners c = corners_of(index, t);
      widen(leaf, c.a);
      widen(leaf, c.b);
      widen(leaf, c.c);
    }
    // The index counts from the start of the whole triangle array, not from this run.
    leaf.index = to_u32(first, "surface triangle index");
    leaf.count = static_cast<std::uint32_t>(n);
    index.nodes[slot] = leaf;
    return;
  }
  const std::size_t split = split_run(items, depth);
  const std::size_t children = index.nodes.size();
  // Checking the right child's index covers the left one too, so the plain cast further down
  // cannot lose bits.
  to_u32(children + 1, "surface node index");
  // Both slots are taken before either subtree is built; otherwise the left subtree's nodes would
  // come between the siblings.
  index.nodes.push_back(empty_node());
  index.nodes.push_back(empty_node());
  build_node(index, first, split, depth + 1, children);
  build_node(index, first + split, n - split, depth + 1, children + 1);
  SurfaceNode node = empty_node();
  // The children are finished by now, so their two box corners are enough to enclose all their
  // triangles.
  for (const std::size_t child : {children, children + 1}) {
    widen(node, index.nodes[child].box_min);
    widen(node, index.nodes[child].box_max);
  }
  node.index = static_cast<std::uint32_t>(children);
  index.nodes[slot] = node;
}

}  // namespace

// May be called again after the triangles change, since the old nodes are dropped first. Without
// triangles there are no nodes, and a query then finds nothing.
void build_surface_index(SurfaceIndex& index) {
  index.nodes.clear();
  if (index.triangles.empty()) return;
  // With the total within 32 bits, the index plus count of a leaf cannot wrap around in the query
  // loop.
  to_u32(index.triangles.size(), "surface triangle index");
  // An estimate from full leaves: 100 triangles make 7 leaves and room for 14 nodes. Uneven splits
  // can need more, and the vector then grows.
  index.nodes.reserve(2 * ((index.triangles.size() + kLeafSize - 1) / kLeafSize));
  index.nodes.push_back(empty_node());
  build_node(index, 0, index.triangles.size(), 0, 0);
  index.nodes.shrink_to_fit();
}

// Depth-first search that drops boxes farther away than the best triangle so far. Among equally
// near triangles the lowest element slot wins, so the answer does not depend on the order of the
// triangles.
std::optional<SurfaceHit> SurfaceIndex::nearest(const Point& p) const {
  if (nodes.empty()) return std::nullopt;
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return std::nullopt;
  struct Pending {
    std::uint32_t node;
    double distance2;
  };
  std::array<Pending, kStackSize> stack;
  std::size_t depth = 0;
  stack[depth++] = {0, box_distance2(nodes[0].box_min, nodes[0].box_max, p)};
  double best = kInf;
  std::uint64_t best_slot = std::numeric_limits<std::uint64_t>::max();
  while (depth > 0) {
    const Pending top = stack[--depth];
    // The best distance may have shrunk since this node was pushed. Equal distances are still
    // visited, as they may hold a lower element slot.
    if (top.distance2 > best) continue;
    const SurfaceNode& node = nodes[top.node];
    if (node.count > 0) {
      for (std::uint32_t i = node.index; i < node.index + node.count; ++i) {
        const Corners c = corners_of(*this, triangles[i]);
        const Point lo{std::min({c.a[0], c.b[0], c.c[0]}), std::min({c.a[1], c.b[1], c.c[1]}),
                       std::min({c.a[2], c.b[2], c.c[2]})};
        const Point hi{std::max({c.a[0], c.b[0], c.c[0]}), std::max({c.a[1], c.b[1], c.c[1]}),
                       std::max({c.a[2], c.b[2], c.c[2]})};
        // The triangle's own box is a cheap lower bound that spares most of the exact work.
        if (box_distance2(lo, hi, p) > best) continue;
        const double d = distance2(p, closest_on_triangle(p, c));
        const std::uint64_t slot = placements[triangles[i].placement].element_slot;
        // A NaN distance fails both comparisons and so is never taken as the best.
        if (d < best || (d == best && slot < best_slot)) {
          best = d;
          best_slot = slot;
        }
      }
      continue;
    }
    const std::uint32_t left = node.index, right = node.index + 1;
    const double dl = box_distance2(nodes[left].box_min, nodes[left].box_max, p);
    const double dr = box_distance2(nodes[right].box_min, nodes[right].box_max, p);
    QUELMAR_CHECK(depth + 2 <= kStackSize, "the surface tree is shallower than its query stack");
    // The nearer child goes on top; on equal distances the left one.
    if (dr >= dl) {
      if (dr <= best) stack[depth++] = {right, dr};
      if (dl <= best) stack[depth++] = {left, dl};
    } else {
      if (dl <= best) stack[depth++] = {left, dl};
      if (dr <= best) stack[depth++] = {right, dr};
    }
  }
  // Still infinite when no triangle gave a finite distance.
  if (!std::isfinite(best)) return std::nullopt;
  // The distance handed out is squared.
  return SurfaceHit{best_slot, best};
}

// Puts the right tree's root into the reserved slot of the left one and appends its other nodes.
// Boxes above that slot are not recomputed here, so the caller has to see that they enclose the
// right half.
void merge_surface_nodes(std::vector<SurfaceNode>& left, std::size_t reserved_slot,
                         std::vector<SurfaceNode>&& right) {
  QUELMAR_CHECK(!right.empty(), "a surface index half has at least its root");
  QUELMAR_CHECK(reserved_slot < left.size(), "the reserved slot lies in the left half");
  const std::vector<SurfaceNode> moved = std::move(right);
  right = {};
  // A lone root is a leaf and refers to no other node, so nothing needs shifting.
  if (moved.size() == 1) {
    left[reserved_slot] = moved.front();
    return;
  }
  // Right node k >= 1 lands at base + k - 1, so child indexes shift by base - 1.
  const auto shift = static_cast<std::uint32_t>(left.size() - 1);
  // With 10 nodes on the left the shift is 9, and a child index of 1 becomes 10. Leaf indexes stay
  // as they are, so the right half's leaves must already count in the joined triangle array.
  auto relocated = [shift](SurfaceNode node) {
    if (node.count == 0) node.index += shift;
    return node;
  };
  left[reserved_slot] = relocated(moved.front());
  left.reserve(left.size() + moved.size() - 1);
  for (std::size_t k = 1; k < moved.size(); ++k) left.push_back(relocated(moved[k]));
}

}  // namespace dorvek
