#include "src/plan_view/plan_segment_pick.hpp"

#include <algorithm>
#include <cmath>

namespace dorvek {
namespace {

double distance_to_segment(const PlanSegment& s, std::array<double, 2> q) {
  const double dx = s.b[0] - s.a[0], dy = s.b[1] - s.a[1];
  const double length2 = dx * dx + dy * dy;
  double t = 0;
  if (length2 > 0)
    t = std::clamp(((q[0] - s.a[0]) * dx + (q[1] - s.a[1]) * dy) / length2, 0.0, 1.0);
  return std::hypot(q[0] - (s.a[0] + t * dx), q[1] - (s.a[1] + t * dy));
}

}  // namespace

const PlanSegment* find_segment_near_point(std::span<const PlanSegment> segments, std::size_t& next,
                                           std::int64_t owner, std::array<double, 2> point,
                                           double tolerance) {
  // The pointer's reach is wider than the snap's so that a thin line is
  // easy to take without zooming in.
  const double reach = 2.5 * tolerance;
  for (; next < segments.size(); ++next) {
    const PlanSegment& s = segments[next];
    if (s.element == owner && distance_to_segment(s, point) <= reach) return &segments[next++];
  }
  return nullptr;
}

}  // namespace dorvek
