/*
 * Draws section and elevation markers over a plan, finds the marker under a screen point, and
 * shows the pointer's model coordinates. Painting and hit testing both place a marker's feet
 * coordinates through marker_point, so a click is judged where the marker is drawn. Sizes and hit
 * distances are fixed in screen points and do not grow with the zoom.
 */
#include "src/plan_view/plan_view_markers.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
const Rgba8 kInk{30, 30, 30, 255};
const Rgba8 kWhite{255, 255, 255, 255};

glm::vec2 marker_point(const PlanViewState& state, const PlanCanvasRect& rect,
                       std::array<double, 2> feet) {
  return plan_overlay_point(state, rect,
                            {feet[0] * kMillimetresPerFoot, feet[1] * kMillimetresPerFoot});
}

// The floor on the length keeps a zero vector at zero instead of dividing by zero.
glm::vec2 unit(glm::vec2 d) { return d / std::max(std::hypot(d.x, d.y), 0.000000001f); }

float distance_to_segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
  const glm::vec2 ab = b - a;
  const float len2 = std::max(ab.x * ab.x + ab.y * ab.y, 0.000001f);
  // t is the foot of the perpendicular as a fraction of ab, clamped so that beyond an end the
  // distance is to that end: from (13, 4) to the segment (0, 0)-(10, 0), t is 1.3, cut to 1, and
  // the distance is 5.
  const float t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2, 0.0f, 1.0f);
  return std::hypot(p.x - a.x - t * ab.x, p.y - a.y - t * ab.y);
}

}  // namespace

std::optional<std::uint32_t> plan_view_marker_hit(const PlanViewState& state,
                                                  const PlanCanvasRect& rect,
                                                  std::span<const PlanViewMarker> markers,
                                                  std::array<float, 2> screen) {
  const glm::vec2 p{screen[0], screen[1]};
  for (const PlanViewMarker& m : markers) {
    const glm::vec2 a = marker_point(state, rect, m.line.line_start);
    if (m.line.is_section) {
      if (distance_to_segment(p, a, marker_point(state, rect, m.line.line_end)) <= 8.0f)
        return m.number;
    } else if (std::hypot(p.x - a.x, p.y - a.y) <= 14.0f) {
      return m.number;
    }
  }
  return std::nullopt;
}

void paint_plan_view_markers(const PlanViewState& state, CanvasOverlay& out,
                             const PlanCanvasRect& rect, std::span<const PlanViewMarker> markers,
                             const TextMeasure& measure) {
  for (const PlanViewMarker& m : markers) {
    const glm::vec2 a = marker_point(state, rect, m.line.line_start);
    const glm::vec2 b = marker_point(state, rect, m.line.line_end);
    if (m.line.is_section) {
      out.dashed_line(a, b, kInk, 1.0f, 16.0f, 4.0f);
      const glm::vec2 along = unit(b - a);
      // Heavy strokes run 14 points inwards from each end, over the dashes.
      out.line(a, a + along * 14.0f, kInk, 3.0f);
      out.line(b, b - along * 14.0f, kInk, 3.0f);
      // The view looks to the left of its line in the model, (-dy, dx);
      // on the screen (y down) that is (-dy, -dx).
      const double dx = m.line.line_end[0] - m.line.line_start[0];
      const double dy = m.line.line_end[1] - m.line.line_start[1];
      // A line running along +x in the model has dy = 0 and gives (0, -1), which is up on the
      // screen. Only the direction matters, so the feet need no conversion.
      const glm::vec2 look = unit({float(-dy), float(-dx)});
      const glm::vec2 side{-look.y, look.x};
      out.disc(a, 8.0f, kWhite, kInk, 1.0f);
      // The triangle's base is the disc's diameter. Painted after the disc, it covers the half
      // facing the view and leaves the other half white.
      out.polygon({a + look * 16.0f, a + side * 8.0f, a - side * 8.0f}, kInk, kInk, 0.0f);
      // The name on the far side of the line, away from b, right-aligned.
      const glm::vec2 at = a - along * 12.0f;
      // The text is anchored at its left, so its width is subtracted to make it end at that point.
      // Without a measuring function the width is estimated.
      const float w = measure ? measure(m.name, 11.0f) : estimate_text_width(m.name, 11.0f);
      out.text({at.x - w, at.y}, m.name, 11.0f, kInk, TextAnchor::LeftCentre);
    } else {
      // Both points are already on the screen, so this direction needs no flip of y.
      const glm::vec2 look = unit(b - a);
      const glm::vec2 side{-look.y, look.x};
      out.disc(a, 9.0f, kWhite, kInk, 1.0f);
      out.polygon({a + look * 15.0f, a + side * 9.0f, a - side * 9.0f}, kInk, kInk, 0.0f);
      // Behind the arrow, 22 points from the centre, to stay clear of the disc's radius of 9.
      out.text(a - look * 22.0f, m.name, 11.0f, kInk, TextAnchor::Centre);
    }
  }
}

std::string plan_cursor_text(const PlanViewState& state, const PlanCanvasRect& rect,
                             std::array<float, 2> pointer, LengthUnit unit) {
  const auto p = plan_screen_to_model(state, rect, pointer);
  return tr_format("Внутренние  ·  X {0}  Y {1}", format_length(unit, p[0]),
                   format_length(unit, p[1]));
}

void paint_plan_cursor_readout(CanvasOverlay& out, const PlanCanvasRect& rect,
                               const std::string& text, const TextMeasure& measure) {
  // The padding is 7 points at each side and 4 above and below, matching the text's offset in the
  // box: a text of 100 by 12 gets a box of 114 by 20.
  const glm::vec2 size = overlay_text_size(measure, text, 11.0f) + glm::vec2(14, 8);
  // Screen y runs down, so the box's top is its height plus a margin of 9 above the canvas's lower
  // edge.
  const glm::vec2 lo{rect.min[0] + 9, rect.max[1] - 9 - size.y};
  out.polygon(rounded_rect_points(lo, lo + size, 3.0f), {240, 243, 245, 255}, {197, 207, 214, 255},
              1.0f);
  out.text(lo + glm::vec2(7, 4), text, 11.0f, {36, 51, 63, 255}, TextAnchor::LeftTop);
}

}  // namespace dorvek
