/*
 * Solves the circle through three plan points as a centre, a radius and two signed sweeps, then
 * samples it into a polyline. Tessellation picks a segment count for each sweep separately, which
 * makes the through point a vertex, and checks the sampled points last.
 */
#include "src/model/arc_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvek {
namespace {

bool finite(PlanPoint2 p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// The angle from a to b turning the way the arc turns (sign of `turn`),
// within (0, 2π) in magnitude.
double swept(double a, double b, double turn) {
  // Both angles come from atan2, so the raw difference may have the wrong sign for the turn. From
  // 3.0 to -3.0 a positive turn makes -6.0 into about 0.28, while a negative turn keeps -6.0.
  // Equal angles give a full turn, not zero.
  double d = b - a;
  const double two_pi = 2 * std::numbers::pi;
  if (turn > 0) {
    while (d <= 0) d += two_pi;
    while (d > two_pi) d -= two_pi;
  } else {
    while (d >= 0) d -= two_pi;
    while (d < -two_pi) d += two_pi;
  }
  return d;
}

}  // namespace

std::optional<ArcThroughPoints> arc_from_three_points(PlanPoint2 s, PlanPoint2 e, PlanPoint2 t) {
  if (!finite(s) || !finite(e) || !finite(t) || s == e) return std::nullopt;
  const double ax = t[0] - s[0], ay = t[1] - s[1], bx = e[0] - s[0], by = e[1] - s[1];
  // Positive when s, t, e turn counter-clockwise. For s (0,0), t (500,500), e (1000,0) it is
  // -500000, giving centre (500,0), radius 500 and two sweeps of -π/2.
  const double cross = ax * by - ay * bx;
  const double chord = std::max(std::hypot(ax, ay), std::hypot(bx, by));
  // The limit grows with the square of the chord, so the test does not depend on scale. The
  // negated form rejects NaN too, and a through point equal to start or end fails here with a zero
  // cross product.
  if (!(std::fabs(cross) > chord * chord * std::ldexp(1.0, -47))) return std::nullopt;
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
  const double ux = (by * a2 - ay * b2) / (2 * cross), uy = (ax * b2 - bx * a2) / (2 * cross);
  ArcThroughPoints arc;
  arc.centre = {s[0] + ux, s[1] + uy};
  arc.radius = std::hypot(ux, uy);
  const double as = std::atan2(s[1] - arc.centre[1], s[0] - arc.centre[0]);
  const double at = std::atan2(t[1] - arc.centre[1], t[0] - arc.centre[0]);
  const double ae = std::atan2(e[1] - arc.centre[1], e[0] - arc.centre[0]);
  // Counter-clockwise when the through point lies left of start → end.
  const double turn = cross > 0 ? 1.0 : -1.0;
  arc.sweep_to_through = swept(as, at, turn);
  arc.sweep_to_end = swept(at, ae, turn);
  if (!std::isfinite(arc.radius)) return std::nullopt;
  return arc;
}

std::vector<PlanPoint2> arc_points(const ArcThroughPoints& arc, PlanPoint2 start, std::uint32_t c1,
                                   std::uint32_t c2) {
  std::vector<PlanPoint2> out;
  out.reserve(std::size_t{c1} + c2 + 1);
  const double a0 = std::atan2(start[1] - arc.centre[1], start[0] - arc.centre[0]);
  const auto at = [&](double a) {
    return PlanPoint2{arc.centre[0] + arc.radius * std::cos(a),
                      arc.centre[1] + arc.radius * std::sin(a)};
  };
  out.push_back(start);
  // The last step lands on the through point, up to rounding; a count of zero skips the loop and
  // its division.
  for (std::uint32_t k = 1; k <= c1; ++k) out.push_back(at(a0 + arc.sweep_to_through * k / c1));
  const double a1 = a0 + arc.sweep_to_through;
  for (std::uint32_t k = 1; k <= c2; ++k) out.push_back(at(a1 + arc.sweep_to_end * k / c2));
  return out;
}

std::string_view arc_tessellation_message(ArcTessellationError error) {
  switch (error) {
    case ArcTessellationError::NotAnArc: return "Для дуги нужны три разные точки вне одной прямой.";
    case ArcTessellationError::RadiusTooSmall:
      return "Радиус дуги должен быть больше половины толщины стены.";
    case ArcTessellationError::TooManySegments:
      return "Для допуска 0,5 мм дуге требуется более 512 сегментов. Измените точки дуги.";
    case ArcTessellationError::SegmentTooShort:
      return "Сегменты дуги короче допустимой длины стены. Измените точки дуги.";
  }
  return {};
}

std::expected<std::vector<PlanPoint2>, ArcTessellationError> tessellate_arc_through_points(
    PlanPoint2 start, PlanPoint2 end, PlanPoint2 through, double min_width_mm,
    bool check_segment_length) {
  const auto arc = arc_from_three_points(start, end, through);
  if (!arc) return std::unexpected(ArcTessellationError::NotAnArc);
  if (arc->radius <= 0.5 * min_width_mm)
    return std::unexpected(ArcTessellationError::RadiusTooSmall);
  // A chord over angle s strays from the arc by 2·r·sin²(s/4), which this sets to 0.5 mm. At r =
  // 500, s is about 0.0895, so a quarter turn takes ceil(17.56) = 18 segments. The inner min keeps
  // asin within its domain for radii below 0.25.
  const double s =
      std::min(std::numbers::pi, 4 * std::asin(std::min(std::sqrt(0.25 / arc->radius), 1.0)));
  const double c1 = std::max(1.0, std::ceil(std::fabs(arc->sweep_to_through) / s));
  const double c2 = std::max(1.0, std::ceil(std::fabs(arc->sweep_to_end) / s));
  // Tested as doubles before the casts below, because converting a value too large for uint32 is
  // undefined.
  if (!(c1 + c2 <= kMaxArcSegments)) return std::unexpected(ArcTessellationError::TooManySegments);
  auto points = arc_points(*arc, start, std::uint32_t(c1), std::uint32_t(c2));
  points.back() = end;  // the end exactly, not its recomputed image
  for (const PlanPoint2& p : points)
    if (!finite(p)) return std::unexpected(ArcTessellationError::NotAnArc);
  if (check_segment_length)
    for (std::size_t k = 1; k < points.size(); ++k) {
      const double d = std::hypot(points[k][0] - points[k - 1][0], points[k][1] - points[k - 1][1]);
      if (d < kMinArcSegmentMm) return std::unexpected(ArcTessellationError::SegmentTooShort);
    }
  return points;
}

}  // namespace dorvek
