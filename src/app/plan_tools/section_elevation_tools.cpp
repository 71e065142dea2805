/*
 * Turns clicks in plan millimetres into view requests in feet, and paints what the next click
 * would give. State between clicks lives in the caller's Tool: a section keeps its first point
 * there, an elevation needs none. Click and preview share the length test and the elevation
 * target, so both judge a point alike.
 */
#include "src/app/plan_tools/section_elevation_tools.hpp"

#include <cmath>

#include "quelmar/base/units.hpp"
#include "src/app/plan_tools/tool_previews.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_view_markers.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;
using quelmar::kMillimetresPerFoot;

Point to_feet(Point mm) { return {mm[0] / kMillimetresPerFoot, mm[1] / kMillimetresPerFoot}; }

// Also false for a point that is no finite number: it spans no line.
bool long_enough(Point a, Point b) {
  // The bound is inclusive: from {0, 0}, the point {0, 100} passes and {0, 99.9} does not.
  return std::hypot(b[0] - a[0], b[1] - a[1]) >= kMinSectionLineMm;
}

}  // namespace

bool is_view_marker_tool(ToolKind kind) {
  return kind == ToolKind::Section || kind == ToolKind::Elevation;
}

Point elevation_target_ft(const Model& model, Point marker) {
  const Model::Box box = model.building_bounds();
  Point c{(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2};
  // Bounds without a finite middle fall back to the marker, which the next test then shifts: a
  // marker at {10, 20} looks at {10, 21}.
  if (!std::isfinite(c[0]) || !std::isfinite(c[1])) c = marker;
  // A view needs a direction to look in.
  if (std::hypot(marker[0] - c[0], marker[1] - c[1]) < 0.001) c[1] += 1.0;
  return c;
}

// Expects a kind that is_view_marker_tool accepts: whatever is not Elevation is handled as a
// section.
std::optional<PlanViewRequest> view_marker_tool_click(const Model& model, Tool& tool,
                                                      std::string& status, Point p) {
  if (tool.kind == ToolKind::Elevation) {
    tool = Tool{};
    const Point marker = to_feet(p);
    return PlanViewRequest{{marker, elevation_target_ft(model, marker), false}};
  }
  if (tool.points.empty()) {
    tool = Tool::initial(ToolKind::Section);
    tool.points = {p};
    tool.started = true;
    return std::nullopt;
  }
  // Copied before the reset below, which drops the stored points.
  const Point start = tool.points.front();
  // A new section needs the tool again, however this click turns out.
  tool = Tool{};
  if (!long_enough(start, p)) {
    status = tr("Линия разреза слишком короткая.");
    return std::nullopt;
  }
  return PlanViewRequest{{to_feet(start), to_feet(p), true}};
}

void paint_view_marker_preview(CanvasOverlay& overlay, const PlanViewState& view,
                               const PlanCanvasRect& rect, const Model& model, const Tool& tool,
                               Point p) {
  PlanViewMarker marker;
  if (tool.kind == ToolKind::Elevation) {
    const Point at = to_feet(p);
    marker.line = {at, elevation_target_ft(model, at), false};
  } else if (!tool.points.empty()) {
    const Point start = tool.points.front();
    if (!long_enough(start, p)) {
      // Screen conversion takes the points in millimetres, whereas the marker below needs feet.
      const auto a = plan_model_to_screen(view, rect, start);
      const auto b = plan_model_to_screen(view, rect, p);
      overlay.dashed_line({a[0], a[1]}, {b[0], b[1]}, kErrorRed, 1.2f, 8, 4);
      return;
    }
    marker.line = {to_feet(start), to_feet(p), true};
  } else {
    return;
  }
  paint_plan_view_markers(view, overlay, rect, {&marker, 1}, {});
}

}  // namespace dorvek
