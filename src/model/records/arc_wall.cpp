/*
 * Turns an arc wall into its prefixed text record and back, and decides whether its geometry can
 * be built. Parsing and writing do not apply the geometric test, so a caller that needs a usable
 * wall has to call it on the parsed record.
 */
#include "src/model/records/arc_wall.hpp"

#include <algorithm>
#include <cmath>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {

std::optional<ArcWall> parse_arc_wall_record(std::string_view text) {
  // The prefix alone is refused here, before the JSON parser sees an empty text.
  if (text.size() <= kArcWallPrefix.size() || !text.starts_with(kArcWallPrefix)) {
    return std::nullopt;
  }
  auto arc = json::parse<ArcWall>(text.substr(kArcWallPrefix.size()));
  if (!arc) return std::nullopt;
  return *arc;
}

json::JsonResult<std::string> write_arc_wall_record(const ArcWall& arc) {
  auto body = json::to_json(arc, json::JsonLayout::Compact);
  if (!body) return body;
  return std::string(kArcWallPrefix) + *body;
}

bool arc_wall_is_buildable(const ArcWall& arc) {
  if (!std::isfinite(arc.base_mm)) return false;
  if (!std::isfinite(arc.height_mm) || !(arc.height_mm > 0.0)) return false;
  if (!std::isfinite(arc.width_mm) || !(arc.width_mm > 0.0)) return false;
  // Two finite numbers can still overflow when added: 1e308 + 1e308 is infinite.
  if (!std::isfinite(arc.base_mm + arc.height_mm)) return false;
  const auto& [p, q, r] = arc.points_mm;
  for (const auto& point : arc.points_mm) {
    if (!std::isfinite(point[0]) || !std::isfinite(point[1])) return false;
  }
  // Circumcentre of the three points; collinear or coincident points have none.
  const double ax = q[0] - p[0], ay = q[1] - p[1];
  const double bx = r[0] - p[0], by = r[1] - p[1];
  const double d = 2.0 * (ax * by - ay * bx);
  const double scale = std::max({std::abs(ax), std::abs(ay), std::abs(bx), std::abs(by)});
  // `d` grows with the square of the lengths, so the limit is scaled likewise and nearly straight
  // arcs are judged alike at any size.
  if (scale == 0.0 || std::abs(d) <= 1e-12 * scale * scale) return false;
  const double a2 = ax * ax + ay * ay;
  const double b2 = bx * bx + by * by;
  // The centre is relative to `p`, so its length is the radius. For (0,0), (500,500), (1000,0): d
  // = -1000000, centre (500, 0), radius 500.
  const double ux = (by * a2 - ay * b2) / d;
  const double uy = (ax * b2 - bx * a2) / d;
  const double radius = std::hypot(ux, uy);
  return std::isfinite(radius) && radius > arc.width_mm / 2.0;
}

}  // namespace dorvek
