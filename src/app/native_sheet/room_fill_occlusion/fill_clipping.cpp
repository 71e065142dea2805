/*
 * Cuts a polygon to each fill triangle in turn, clipping it by one triangle edge after another,
 * and appends what is left as a triangle fan. Each fill triangle starts again from the whole
 * polygon, so its pieces do not depend on the others, and a box test skips the triangles that lie
 * apart from it.
 */
#include "src/app/native_sheet/room_fill_occlusion/fill_clipping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dorvek::native_sheet {
namespace {

double cross(const PlanXY& o, const PlanXY& a, const PlanXY& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Keeps the side of the line a→b that `sense` names, and the line itself.
void clip_by_edge(const std::vector<PlanXY>& in, const PlanXY& a, const PlanXY& b, double sense,
                  std::vector<PlanXY>& out) {
  out.clear();
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    const PlanXY& p = in[i];
    const PlanXY& q = in[(i + 1) % n];
    const double dp = sense * cross(a, b, p), dq = sense * cross(a, b, q);
    if (dp >= 0) out.push_back(p);
    if ((dp >= 0) != (dq >= 0)) {
      // The signs differ here, so the divisor is not zero: dp = 3 and dq = -1 put the new corner
      // at t = 0.75.
      const double t = dp / (dp - dq);
      out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
    }
  }
}

}  // namespace

FillTriangle fill_triangle(const PlanTriangle& points) {
  FillTriangle t{{points[0][0], points[0][1], points[0][0], points[0][1]}, points};
  for (const PlanXY& p : points) {
    t.box[0] = std::min(t.box[0], p[0]);
    t.box[1] = std::min(t.box[1], p[1]);
    t.box[2] = std::max(t.box[2], p[0]);
    t.box[3] = std::max(t.box[3], p[1]);
  }
  return t;
}

bool boxes_overlap(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  // Strict comparisons, so boxes that only share an edge do not count.
  return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

void clip_polygon_by_fill_triangles(std::span<const PlanXY> polygon,
                                    std::span<const FillTriangle> fill,
                                    std::vector<PlanTriangle>& out) {
  if (polygon.size() < 3) return;
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::array<double, 4> box{inf, inf, -inf, -inf};
  for (const PlanXY& p : polygon) {
    box[0] = std::min(box[0], p[0]);
    box[1] = std::min(box[1], p[1]);
    box[2] = std::max(box[2], p[0]);
    box[3] = std::max(box[3], p[1]);
  }
  std::vector<PlanXY> current, next;
  for (const FillTriangle& t : fill) {
    if (!boxes_overlap(box, t.box)) continue;
    // A clockwise triangle has its inside to the right of its edges; the sign turns the test round
    // for it.
    const double sense = cross(t.points[0], t.points[1], t.points[2]) < 0 ? -1.0 : 1.0;
    current.assign(polygon.begin(), polygon.end());
    for (std::size_t e = 0; e < 3 && current.size() >= 3; ++e) {
      clip_by_edge(current, t.points[e], t.points[(e + 1) % 3], sense, next);
      std::swap(current, next);
    }
    if (current.size() < 3) continue;
    // The fan from corner 0 needs a convex outline, which clipping keeps only if the polygon
    // passed in was convex.
    for (std::size_t k = 2; k < current.size(); ++k) {
      PlanTriangle piece{current[0], current[k - 1], current[k]};
      const double doubled = cross(piece[0], piece[1], piece[2]);
      // Written as a negated "greater than" so that a NaN area is dropped too.
      if (!(std::abs(doubled) > 1e-4)) continue;
      if (doubled < 0) std::swap(piece[1], piece[2]);
      out.push_back(piece);
    }
  }
}

}  // namespace dorvek::native_sheet
