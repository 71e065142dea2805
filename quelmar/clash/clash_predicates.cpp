/*
 * Answers the geometric questions behind the pair tests: whether a point is inside a mesh, whether
 * two triangles cross, and how far apart they are. Containment sends rays through the element's
 * tree and counts the triangles hit. Crossing compares signed distances to each other's planes and
 * ignores anything within the tolerance, while distance takes no tolerance and gives 0 even for a
 * shallow crossing. The small limits are absolute, so they are tied to the scale of the
 * coordinates, and conditions of the form !(x >= limit) also reject non-numbers.
 */
#include "quelmar/clash/clash_predicates.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "quelmar/grep_mesh/vec3_math.hpp"

namespace quelmar {
namespace {

using vec::add;
using vec::cross;
using vec::dot;
using vec::scale;
using vec::sub;

bool ray_meets_box(const Vec3& p, const Vec3& d, const ClashBox& box) {
  // Keeps the stretch of the ray that lies between the faces of every axis so far. Starting at 0
  // drops boxes behind the origin and accepts an origin inside the box. With p at 0, d at 0.5 and
  // faces at 1 and 2, the stretch is 2 to 4.
  double start = 0;
  double end = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 3; ++k) {
    if (std::abs(d[k]) >= 1e-15) {
      const double t1 = (box.min[k] - p[k]) / d[k];
      const double t2 = (box.max[k] - p[k]) / d[k];
      start = std::max(start, std::min(t1, t2));
      end = std::min(end, std::max(t1, t2));
      // The ray leaves one pair of faces before it enters another, so it misses the box.
      if (end < start) return false;
    } else if (p[k] < box.min[k] || p[k] > box.max[k]) {
      return false;
    }
  }
  return true;
}

// Möller–Trumbore; hits at or behind the origin (t ≤ 1e-9) do not count,
// so a point on a face is decided by the other faces.
bool ray_hits_triangle(const Vec3& p, const Vec3& d, const ClashTriangle& tri) {
  const Vec3 e = sub(tri.b, tri.a);
  const Vec3 g = sub(tri.c, tri.a);
  const Vec3 h = cross(d, g);
  const double det = dot(e, h);
  if (!(std::abs(det) >= 1e-14)) return false;
  const double f = 1 / det;
  const Vec3 s = sub(p, tri.a);
  const double u = f * dot(s, h);
  if (!(u >= 0 && u <= 1)) return false;
  const Vec3 q = cross(s, e);
  const double w = f * dot(d, q);
  // Edges are included, so a ray through an edge shared by two triangles can count both and upset
  // the parity; mesh_contains_point guards against that by voting.
  if (!(w >= 0 && u + w <= 1)) return false;
  return f * dot(g, q) > 1e-9;
}

int ray_crossings(const Vec3& p, const Vec3& d, const ClashElement& element) {
  int count = 0;
  // Needs a tree with at least one triangle, as build_clash_element ensures. The visiting order
  // does not affect the count.
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const ClashBvhNode& node = element.tree.nodes[stack.back()];
    stack.pop_back();
    if (!ray_meets_box(p, d, node.box)) continue;
    if (node.count == 0) {
      stack.push_back(node.first);
      stack.push_back(node.first + 1);
      continue;
    }
    for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
      if (ray_hits_triangle(p, d, element.triangles[element.tree.indices[i]])) ++count;
    }
  }
  return count;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Closest point of triangle (a, b, c) to p by its vertex, edge and face
// regions.
Vec3 closest_on_triangle(const Vec3& p, const ClashTriangle& tri) {
  const Vec3& a = tri.a;
  const Vec3& b = tri.b;
  const Vec3& c = tri.c;
  const Vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3 bp = sub(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  // vc, vb and va are the unscaled weights of corners c, b and a at p's projection. One at or
  // below 0 puts p on or beyond the opposite edge, and the sign checks beside it confirm that the
  // nearest point falls between that edge's ends.
  const double vc = d1 * d4 - d3 * d2;
  // d1 - d3 is the squared length of ab, so d1 = 3 and d3 = -1 land three quarters of the way from
  // a to b.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return add(a, scale(ab, d1 / (d1 - d3)));
  const Vec3 cp = sub(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return add(a, scale(ac, d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    return add(b, scale(sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  }
  // Reached only after the corner and edge regions are ruled out, so p projects inside the face
  // and the weights just need scaling to sum to 1.
  const double denom = 1 / (va + vb + vc);
  return add(a, add(scale(ab, vb * denom), scale(ac, vc * denom)));
}

void segment_closest(const Vec3& p, const Vec3& p2, const Vec3& q, const Vec3& q2, Vec3& on_p,
                     Vec3& on_q) {
  const Vec3 dp = sub(p2, p), dq = sub(q2, q), r = sub(p, q);
  const double a = dot(dp, dp), e = dot(dq, dq), f = dot(dq, r);
  double s = 0, t = 0;
  // Segments of almost no length are treated as points, since the divisions below would otherwise
  // be by nearly zero.
  if (a <= 1e-18) {
    t = e > 1e-18 ? clamp01(f / e) : 0;
  } else {
    const double c = dot(dp, r);
    if (e <= 1e-18) {
      s = clamp01(-c / a);
    } else {
      const double b = dot(dp, dq);
      const double denom = a * e - b * b;
      // Parallel segments have no single closest pair, so s starts at 0 and t follows from it.
      s = denom > 1e-18 ? clamp01((b * f - c * e) / denom) : 0;
      t = (b * s + f) / e;
      // When t leaves the segment it is pinned to that end and s must be solved again for it. For
      // p from (0,0) to (4,0) and q from (3,1) to (5,3), s is first 0.5 and t is -0.5; with t = 0,
      // s becomes 0.75, the point (3,0) below q's start.
      if (t < 0) {
        t = 0;
        s = clamp01(-c / a);
      } else if (t > 1) {
        t = 1;
        s = clamp01((b - c) / a);
      }
    }
  }
  on_p = add(p, scale(dp, s));
  on_q = add(q, scale(dq, t));
}

Vec3 midpoint(const Vec3& x, const Vec3& y) { return scale(add(x, y), 0.5); }

}  // namespace

bool mesh_contains_point(const Vec3& p, const ClashElement& element) {
  if (!element.bounds.contains(p)) return false;
  // No direction is parallel to a coordinate plane, so axis-aligned faces are met at an angle.
  static constexpr std::array<Vec3, 3> kRays{{{0.5773501, 0.5773503, 0.5773498},
                                              {-0.2672612, 0.5345225, 0.8017837},
                                              {0.8728716, -0.2182179, -0.4364358}}};
  int inside_votes = 0;
  for (const Vec3& d : kRays) {
    // From inside a closed surface a ray leaves through an odd number of faces, from outside an
    // even number. Two of three votes decide, so one ray spoiled by an edge hit is outvoted.
    if (ray_crossings(p, d, element) % 2 == 1) ++inside_votes;
  }
  return inside_votes >= 2;
}

std::array<Vec3, 2> plane_crossing_segment(const ClashTriangle& t, const Vec3& distances) {
  // Expects distances with both signs, as the straddle check in triangles_intersect ensures; then
  // exactly two edges change side. Without a sign change the points would stay at the origin.
  std::array<Vec3, 2> points{};
  int found = 0;
  const auto edge = [&](const Vec3& x, const Vec3& y, double dx, double dy) {
    if ((dx > 0) == (dy > 0) || found >= 2) return;
    // Distances 3 and -1 put the crossing three quarters of the way from x to y.
    points[found++] = add(x, scale(sub(y, x), dx / (dx - dy)));
  };
  edge(t.a, t.b, distances[0], distances[1]);
  edge(t.b, t.c, distances[1], distances[2]);
  if (found < 2) edge(t.c, t.a, distances[2], distances[0]);
  return points;
}

std::optional<Vec3> triangles_intersect(const ClashTriangle& t, const ClashTriangle& u,
                                        double tolerance) {
  const auto unit_normal = [](const ClashTriangle& tri) -> std::optional<Vec3> {
    const Vec3 n = cross(sub(tri.b, tri.a), sub(tri.c, tri.a));
    const double len = vec::length(n);
    if (!(len > 1e-12)) return std::nullopt;
    return scale(n, 1 / len);
  };
  const auto straddles = [tolerance](const Vec3& d) {
    // Corners must lie beyond the tolerance on both sides, so faces that rest on each other do not
    // count. At 0.01, distances 0.5, 0.2 and -0.005 fail, while -0.02 in place of the last passes.
    return std::max({d[0], d[1], d[2]}) > tolerance && std::min({d[0], d[1], d[2]}) < -tolerance;
  };
  const auto n_u = unit_normal(u);
  if (!n_u) return std::nullopt;
  const Vec3 d_t{dot(*n_u, sub(t.a, u.a)), dot(*n_u, sub(t.b, u.a)), dot(*n_u, sub(t.c, u.a))};
  if (!straddles(d_t)) return std::nullopt;
  const auto n_t = unit_normal(t);
  if (!n_t) return std::nullopt;
  const Vec3 d_u{dot(*n_t, sub(u.a, t.a)), dot(*n_t, sub(u.b, t.a)), dot(*n_t, sub(u.c, t.a))};
  if (!straddles(d_u)) return std::nullopt;
  Vec3 line = cross(*n_t, *n_u);
  const double line_len = vec::length(line);
  // Nearly parallel planes give no reliable direction for their common line.
  if (!(line_len >= 1e-9)) return std::nullopt;
  line = scale(line, 1 / line_len);
  const auto [p, p2] = plane_crossing_segment(t, d_t);
  const auto [r, r2] = plane_crossing_segment(u, d_u);
  const double tp = dot(line, p), tp2 = dot(line, p2), ur = dot(line, r), ur2 = dot(line, r2);
  // Both segments lie on the common line of the planes, so they are compared as intervals along
  // it: 0..3 and 2..5 share 2..3.
  const double lo = std::max(std::min(tp, tp2), std::min(ur, ur2));
  const double hi = std::min(std::max(tp, tp2), std::max(ur, ur2));
  // A shared stretch no longer than the tolerance counts as a touch, not a crossing.
  if (!(hi - lo > tolerance)) return std::nullopt;
  // p sits at position tp, so with tp = 0 and a shared stretch of 2..3 it moves by 2.5, to the
  // middle of the crossing.
  return add(p, scale(line, (lo + hi) / 2 - tp));
}

namespace {

// Where the segment p..q passes through the triangle (boundary included),
// if it does; a segment lying in the triangle's plane does not count (the
// edge-to-edge distances see it).
std::optional<Vec3> segment_through_triangle(const Vec3& p, const Vec3& q,
                                             const ClashTriangle& tri) {
  const Vec3 d = sub(q, p);
  const Vec3 e = sub(tri.b, tri.a);
  const Vec3 g = sub(tri.c, tri.a);
  const Vec3 h = cross(d, g);
  const double det = dot(e, h);
  if (!(std::abs(det) >= 1e-14)) return std::nullopt;
  const double f = 1 / det;
  const Vec3 s = sub(p, tri.a);
  const double u = f * dot(s, h);
  if (!(u >= 0 && u <= 1)) return std::nullopt;
  const Vec3 r = cross(s, e);
  const double w = f * dot(d, r);
  if (!(w >= 0 && u + w <= 1)) return std::nullopt;
  // d is not normalised, so this runs from 0 at p to 1 at q, and an end just touching the face
  // counts.
  const double along = f * dot(g, r);
  if (!(along >= 0 && along <= 1)) return std::nullopt;
  return add(p, scale(d, along));
}

}  // namespace

std::pair<double, Vec3> triangle_distance(const ClashTriangle& t, const ClashTriangle& u) {
  // Triangles that cross are 0 apart. Edge-to-edge and vertex-to-face
  // distances alone miss that: an edge through the other's face is far
  // from its edges and vertices, so a shallow crossing (one the hard test
  // leaves to its tolerance) would read as a gap.
  for (const auto& [tri, other] : {std::pair{&t, &u}, std::pair{&u, &t}}) {
    for (const auto& [p, q] :
         {std::pair{&tri->a, &tri->b}, std::pair{&tri->b, &tri->c}, std::pair{&tri->c, &tri->a}}) {
      if (auto hit = segment_through_triangle(*p, *q, *other)) return {0.0, *hit};
    }
  }
  double best = std::numeric_limits<double>::infinity();
  Vec3 best_point{0, 0, 0};
  const auto offer = [&](const Vec3& x, const Vec3& y) {
    // The strict comparison keeps the first of equal distances, and a non-number never wins; if
    // nothing wins, the result is infinity.
    const double d = vec::distance(x, y);
    if (d < best) {
      best = d;
      best_point = midpoint(x, y);
    }
  };
  const std::array<std::pair<const Vec3*, const Vec3*>, 3> t_edges{
      {{&t.a, &t.b}, {&t.b, &t.c}, {&t.c, &t.a}}};
  const std::array<std::pair<const Vec3*, const Vec3*>, 3> u_edges{
      {{&u.a, &u.b}, {&u.b, &u.c}, {&u.c, &u.a}}};
  // For triangles that do not cross, the closest points lie on two edges or on a corner and a
  // face, so nine edge pairs and six corner checks cover every case.
  for (const auto& [p, p2] : t_edges) {
    for (const auto& [q, q2] : u_edges) {
      Vec3 on_p{}, on_q{};
      segment_closest(*p, *p2, *q, *q2, on_p, on_q);
      offer(on_p, on_q);
    }
  }
  for (const Vec3* v : {&t.a, &t.b, &t.c}) offer(*v, closest_on_triangle(*v, u));
  for (const Vec3* v : {&u.a, &u.b, &u.c}) offer(*v, closest_on_triangle(*v, t));
  return {best, best_point};
}

}  // namespace quelmar
