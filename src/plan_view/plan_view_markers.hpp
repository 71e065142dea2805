#pragma once

// The section and elevation views on the plan: a section as a dashed line
// with its end strokes and a head showing the view direction, an
// elevation as a circle with an arrow towards what it looks at, each with
// its name; the hit test a double click opens a view by; and the readout
// of the model coordinates under the pointer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "src/model/length_units.hpp"
#include "src/plan_view/plan_overlay.hpp"
#include "src/view3d/section_camera.hpp"

namespace dorvek {


struct PlanViewMarker {
  SectionLine line;  // feet; an elevation stands at line_start looking at line_end
  std::string name;
  std::uint32_t number = 0;
};

// The first marker (in list order) within 8 points of a section's line or
// 14 points of an elevation's marker point; distances in screen points.
std::optional<std::uint32_t> plan_view_marker_hit(const PlanViewState& state,
                                                  const PlanCanvasRect& rect,
                                                  std::span<const PlanViewMarker> markers,
                                                  std::array<float, 2> screen);

void paint_plan_view_markers(const PlanViewState& state, CanvasOverlay& out,
                             const PlanCanvasRect& rect, std::span<const PlanViewMarker> markers,
                             const TextMeasure& measure);

// "Внутренние  ·  X {0}  Y {1}" of the model point under the pointer, in
// the model's length unit, boxed at the canvas's bottom left.
std::string plan_cursor_text(const PlanViewState& state, const PlanCanvasRect& rect,
                             std::array<float, 2> pointer, LengthUnit unit);
void paint_plan_cursor_readout(CanvasOverlay& out, const PlanCanvasRect& rect,
                               const std::string& text, const TextMeasure& measure);

}  // namespace dorvek
