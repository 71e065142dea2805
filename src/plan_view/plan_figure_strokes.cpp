/*
 * Draws a dimension figure into the overlay in screen coordinates, converting each model point
 * from millimetres first. The straight segments go out together in one call, as a flat list in
 * which each two points form a stroke. An arc, if there is one, follows as an open polyline.
 */
#include "src/plan_view/plan_figure_strokes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvek {

void paint_figure_strokes(const PlanViewState& view, CanvasOverlay& out, const PlanCanvasRect& rect,
                          const DimensionFigure& figure, Rgba8 colour, float width) {
  const auto at = [&](std::array<double, 2> mm) {
    const auto s = plan_model_to_screen(view, rect, mm);
    return glm::vec2{s[0], s[1]};
  };
  std::vector<glm::vec2> strokes;
  for (const auto& s : figure.segments) {
    strokes.push_back(at({s[0], s[1]}));
    strokes.push_back(at({s[2], s[3]}));
  }
  if (!strokes.empty()) out.segments(std::move(strokes), colour, width);
  if (!figure.arc) return;
  const DimensionArc& arc = *figure.arc;
  // A step of at most 5°: a right angle's arc in 18 pieces.
  const int steps = std::clamp(
      static_cast<int>(std::ceil(std::abs(arc.sweep) / (5 * std::numbers::pi / 180))), 1, 72);
  std::vector<glm::vec2> points;
  // Both ends are included, giving steps + 1 points: a 12° sweep takes ceil(2.4) = 3 pieces and 4
  // points. A negative sweep runs backwards, and the minimum of one step keeps a zero sweep from
  // dividing by zero.
  for (int k = 0; k <= steps; ++k) {
    const double a = arc.start_angle + arc.sweep * k / steps;
    points.push_back(
        at({arc.centre[0] + arc.radius * std::cos(a), arc.centre[1] + arc.radius * std::sin(a)}));
  }
  out.polyline(std::move(points), false, colour, width);
}

}  // namespace dorvek
