#pragma once

// The circular arc through three plan points (the arc tools and arc walls)
// and its tessellation into chords that deviate from the arc by at most
// 0.5 mm. Plan millimetres.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

namespace dorvek {

using PlanPoint2 = std::array<double, 2>;

struct ArcThroughPoints {
  PlanPoint2 centre{};
  double radius = 0;
  double sweep_to_through = 0;  // signed central angle, start to through point
  double sweep_to_end = 0;      // through point to end
};

// Fails when a point is not finite, start and end coincide, or the three
// points lie on one line (within the larger chord × 2^-47).
std::optional<ArcThroughPoints> arc_from_three_points(PlanPoint2 start, PlanPoint2 end,
                                                      PlanPoint2 through);
// c1 equal steps from the start to the through point, c2 on to the end:
// c1 + c2 + 1 points.
std::vector<PlanPoint2> arc_points(const ArcThroughPoints& arc, PlanPoint2 start, std::uint32_t c1,
                                   std::uint32_t c2);

enum class ArcTessellationError : std::uint8_t {
  NotAnArc = 0,  // "Для дуги нужны три разные точки вне одной прямой."
  RadiusTooSmall = 1,  // "Радиус дуги должен быть больше половины толщины стены."
  TooManySegments =
      2,  // "Для допуска 0,5 мм дуге требуется более 512 сегментов. Измените точки дуги."
  SegmentTooShort = 3,  // "Сегменты дуги короче допустимой длины стены. Измените точки дуги."
};
inline constexpr std::uint32_t kMaxArcSegments = 512;
inline constexpr double kMinArcSegmentMm = 20.0;

// The Russian message the arc-wall command shows for the error.
std::string_view arc_tessellation_message(ArcTessellationError error);

[[nodiscard]] std::expected<std::vector<PlanPoint2>, ArcTessellationError>
tessellate_arc_through_points(PlanPoint2 start, PlanPoint2 end, PlanPoint2 through,
                              double min_width_mm, bool check_segment_length);

}  // namespace dorvek
