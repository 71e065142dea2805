/*
 * Paints grips, a dimension and a length label for a lone selected wall, and a pin mark for pinned
 * elements whose middle is on the canvas. Model coordinates in feet pass through one helper to
 * screen pixels; offsets and sizes are then fixed in pixels, so marks keep their size at any zoom.
 * The wall is chosen by the same axis lookup that it is drawn from, and the drag refusal decides
 * the grips' fill.
 */
#include "src/app/plan_tools/selection_marks.hpp"

#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "quelmar/base/units.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/drafted_wall_mirror.hpp"
#include "src/model/length_units.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
constexpr Rgba8 kGripBlue{0, 115, 217, 255};
constexpr Rgba8 kLabelBlue{0, 90, 180, 255};
constexpr Rgba8 kPinnedRed{200, 60, 60, 255};
constexpr Rgba8 kPinRed{190, 40, 40, 255};
constexpr Rgba8 kLabelGround{255, 255, 255, 235};
constexpr Rgba8 kWhite{255, 255, 255, 255};
// Also sets the height of the ground behind the label, so the two change together.
constexpr float kLabelSize = 11.5f;

glm::vec2 screen(const PlanViewState& view, const PlanCanvasRect& rect, double x_ft, double y_ft) {
  const auto p =
      plan_model_to_screen(view, rect, {x_ft * kMillimetresPerFoot, y_ft * kMillimetresPerFoot});
  return {p[0], p[1]};
}

// A Select tool that holds a point, has started or has left phase 0 is busy, and the wall's marks
// stay hidden.
bool select_waits(const commands::Tool& tool) {
  return tool.kind == commands::ToolKind::Select && tool.points.empty() && !tool.started &&
         tool.phase == 0;
}

}  // namespace

// A non-null result has a grip axis, which lets the painter dereference wall_grip_axis without a
// test of its own.
const Element* selected_wall(const Model& model, const commands::Tool& tool,
                             const std::set<std::int64_t>& selection) {
  if (!select_waits(tool) || selection.size() != 1) return nullptr;
  const Element* wall = model.element(*selection.begin());
  return wall && wall_grip_axis(model, *wall) ? wall : nullptr;
}

// The axis in feet. An entry in wall_bases wins over the element's own wall_line; a wall with
// neither gets no grips.
std::optional<std::array<std::array<double, 3>, 2>> wall_grip_axis(const Model& model,
                                                                   const Element& wall) {
  if (const auto entry = model.wall_bases.find(wall.id); entry != model.wall_bases.end())
    return entry->second.layout.axis;
  if (wall.wall_line) return std::array<Point3d, 2>{wall.wall_line->start, wall.wall_line->end};
  return std::nullopt;
}

// Empty means the end may be dragged. The wall's own pin is tested first, then those of its
// leaves, so a wall pinned together with its door reports the wall.
std::optional<std::string_view> grip_drag_refusal(const Model& model, std::int64_t wall) {
  if (model.pinned.contains(wall)) return "Стена зафиксирована (PN).";
  // The doors and windows of a wall with drafted openings move with its
  // end.
  if (const auto carried = drafted_wall_and_leaves(model, wall); carried && *carried)
    for (const ElementId leaf : **carried)
      if (leaf != wall && model.pinned.contains(leaf))
        return "Дверь или окно этой стены зафиксированы (PN).";
  return drafted_wall_end_refusal(model, wall);
}

void paint_selected_wall_dimension(CanvasOverlay& out, const Model& model,
                                   const commands::Tool& tool,
                                   const std::set<std::int64_t>& selection,
                                   const PlanViewState& view, const PlanCanvasRect& rect) {
  const Element* wall = selected_wall(model, tool, selection);
  if (!wall) return;
  const auto [a, b] = *wall_grip_axis(model, *wall);
  const glm::vec2 s = screen(view, rect, a[0], a[1]);
  const glm::vec2 e = screen(view, rect, b[0], b[1]);
  if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(e.x) || !std::isfinite(e.y))
    return;
  // Any refusal turns the grips red, not just a pin.
  const Rgba8 grip = grip_drag_refusal(model, wall->id) ? kPinnedRed : kWhite;
  out.disc(s, 5.0f, grip, kGripBlue, 1.2f);
  out.disc(e, 5.0f, grip, kGripBlue, 1.2f);
  const float span = glm::length(e - s);
  // At 8 pixels or less only the grips are shown. The test also keeps the division below away from
  // a zero span.
  if (!(span > 8.0f)) return;
  // Unit normal to the wall on screen. For s {0, 0} and e {100, 0} it is {0, 1}: the end lines run
  // from y 4 to 28, the dimension line lies at y 24 and the label is centred on {50, 24}.
  const glm::vec2 n = glm::vec2{-(e - s).y, (e - s).x} / span;
  out.line(s + 4.0f * n, s + 28.0f * n, kGripBlue, 1.0f);
  out.line(e + 4.0f * n, e + 28.0f * n, kGripBlue, 1.0f);
  out.line(s + 24.0f * n, e + 24.0f * n, kGripBlue, 1.0f);
  // Measured in the model, height included, so zoom does not alter it: 4 ft along and 3 ft up
  // reads as 5 ft, 1524 mm.
  const double length_mm = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]) * kMillimetresPerFoot;
  std::string label = format_length(model.unit, length_mm);
  const glm::vec2 middle = (s + e) * 0.5f + 24.0f * n;
  // Leaves 3 pixels beside the estimated text on either hand. The ground is painted after the
  // dimension line and before the text, so the line does not run through the figures.
  const glm::vec2 half{(estimate_text_width(label, kLabelSize) + 6) / 2, (kLabelSize + 2) / 2};
  out.polygon({middle - half,
               {middle.x + half.x, middle.y - half.y},
               middle + half,
               {middle.x - half.x, middle.y + half.y}},
              kLabelGround, {}, 0.0f);
  out.text(middle, std::move(label), kLabelSize, kLabelBlue, TextAnchor::Centre);
}

void paint_pin_marks(CanvasOverlay& out, const Model& model, const PlanViewState& view,
                     const PlanCanvasRect& rect) {
  for (const std::int64_t id : model.pinned) {
    const Element* element = model.element(id);
    if (!element) continue;
    // The middle of the element's plan box decides whether the pin is drawn, so a pin near the
    // canvas edge may reach past it.
    const glm::vec2 at = screen(view, rect, (element->lo[0] + element->hi[0]) / 2,
                                (element->lo[1] + element->hi[1]) / 2);
    // Edges included; a box of no number fails both tests.
    if (!(at.x >= rect.min[0] && at.x <= rect.max[0] && at.y >= rect.min[1] && at.y <= rect.max[1]))
      continue;
    // The toolkit's font cannot draw the pin emoji (beyond 16 bits): a pin
    // of a head and its needle stands where its glyph would, up and right.
    const glm::vec2 tip{at.x + 7, at.y - 8}, head{at.x + 13, at.y - 15};
    out.line(tip, head, kPinRed, 1.5f);
    out.disc(head, 3.0f, kPinRed);
  }
}

}  // namespace dorvek
