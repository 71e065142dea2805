#include "quelmar/native_floors/floor_outline_checks.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quelmar {
namespace {

using Point = std::array<double, 2>;

// A loop under a square millimetre (1.08e-5 sq ft) encloses nothing a
// slab could be made of.
constexpr double kMinLoopArea = 1e-5;

double cross(const Point& o, const Point& a, const Point& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

int sign(double v) { return (v > 0) - (v < 0); }

bool on_segment(const Point& p, const Point& a, const Point& b) {
  return std::min(a[0], b[0]) <= p[0] && p[0] <= std::max(a[0], b[0]) &&
         std::min(a[1], b[1]) <= p[1] && p[1] <= std::max(a[1], b[1]);
}

// Whether segments ab and cd share any point.
bool segments_meet(const Point& a, const Point& b, const Point& c, const Point& d) {
  const int d1 = sign(cross(c, d, a)), d2 = sign(cross(c, d, b));
  const int d3 = sign(cross(a, b, c)), d4 = sign(cross(a, b, d));
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && on_segment(a, c, d)) || (d2 == 0 && on_segment(b, c, d)) ||
         (d3 == 0 && on_segment(c, a, b)) || (d4 == 0 && on_segment(d, a, b));
}

double loop_area(const std::vector<Point>& loop) {
  double twice = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Point& p = loop[i];
    const Point& q = loop[(i + 1) % loop.size()];
    twice += p[0] * q[1] - q[0] * p[1];
  }
  return std::fabs(twice) / 2;
}

struct Side {
  Point a, b;
  std::size_t loop = 0, index = 0, count = 0;  // its loop, place in it, the loop's sides
};

// Sides of one loop that follow each other share a corner by design.
bool neighbours(const Side& s, const Side& t) {
  if (s.loop != t.loop) return false;
  const std::size_t n = s.count;
  return (s.index + 1) % n == t.index || (t.index + 1) % n == s.index;
}

}  // namespace

std::optional<std::string> floor_outline_fault(const std::vector<std::vector<Point>>& loops) {
  std::size_t vertices = 0;
  for (const auto& loop : loops) vertices += loop.size();
  if (vertices > kMaxFloorOutlineVertices)
    return fmt::format("floor outline has more than {} vertices", kMaxFloorOutlineVertices);
  for (const auto& loop : loops)
    if (loop.size() < 3 || !(loop_area(loop) >= kMinLoopArea))
      return std::string("floor outline has a loop of no area");
  std::vector<Side> sides;
  for (std::size_t l = 0; l < loops.size(); ++l)
    for (std::size_t i = 0; i < loops[l].size(); ++i)
      sides.push_back({loops[l][i], loops[l][(i + 1) % loops[l].size()], l, i, loops[l].size()});
  for (std::size_t i = 0; i < sides.size(); ++i)
    for (std::size_t j = i + 1; j < sides.size(); ++j) {
      const Side& s = sides[i];
      const Side& t = sides[j];
      if (neighbours(s, t)) {
        // Neighbours share their corner; folding back along each other is
        // a crossing all the same.
        const Point& far_s = (s.index + 1) % s.count == t.index ? s.a : s.b;
        const Point& far_t = (s.index + 1) % s.count == t.index ? t.b : t.a;
        if (sign(cross(s.a, s.b, far_t)) == 0 && s.count > 2 &&
            (on_segment(far_t, s.a, s.b) || on_segment(far_s, t.a, t.b)))
          return std::string("floor outline crosses itself");
        continue;
      }
      if (segments_meet(s.a, s.b, t.a, t.b)) return std::string("floor outline crosses itself");
    }
  return std::nullopt;
}

}  // namespace quelmar
