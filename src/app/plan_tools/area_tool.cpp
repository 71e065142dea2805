/*
 * Collects clicked plan points into a contour and turns it into an area and perimeter readout. A
 * click near the first point or an explicit finish leads to the same closing step, which adds a
 * text note to the model and resets the tool. The preview measures with the same function, so its
 * figures match the final ones.
 */
#include "src/app/plan_tools/area_tool.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "src/app/plan_tools/tool_previews.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

std::string two_decimals(double v) { return fmt::format("{:.2f}", v); }

// Divides by the point count, so callers must ensure the contour is not empty; both require three
// points. The label sits at the mean of the vertices, which can lie outside a concave contour.
void close_polygon(const AreaClickContext& c) {
  const auto [area, perimeter] = polygon_area_perimeter(c.tool.points);
  Point centre{0, 0};
  for (const Point& p : c.tool.points) centre = {centre[0] + p[0], centre[1] + p[1]};
  const double n = static_cast<double>(c.tool.points.size());
  centre = {centre[0] / n, centre[1] / n};
  // Taken before the note is added, so that the commit below has the earlier state to compare
  // with.
  const AnnotationMark mark = c.model.annotation_mark();
  c.model.text_notes.push_back(
      TextNote{c.level_index, centre, tr_format("S = {0} м²", two_decimals(area))});
  c.model.commit_annotation_step(mark);
  c.status = tr_format("Площадь: {0} м², периметр: {1}", two_decimals(area),
                       format_length(c.model.unit, perimeter));
  c.tool = Tool::initial(ToolKind::AreaMeasure);
}

}  // namespace

// Shoelace sum over millimetre points, the modulo supplying the closing edge. A 4000 by 3000
// rectangle gives twice = 24,000,000, hence 12 m², and a perimeter of 14000. The absolute value
// makes winding direction irrelevant.
std::pair<double, double> polygon_area_perimeter(std::span<const Point> points) {
  if (points.size() < 2) return {0, 0};
  double twice = 0, perimeter = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % points.size()];
    twice += a[0] * b[1] - b[0] * a[1];
    perimeter += std::hypot(b[0] - a[0], b[1] - a[1]);
  }
  return {std::abs(twice) / 2 * 1e-6, perimeter};
}

void area_tool_click(const AreaClickContext& c, Point p) {
  const std::vector<Point>& v = c.tool.points;
  // Dividing by the scale keeps the closing radius constant on screen; the floor prevents division
  // by zero.
  if (v.size() >= 3 &&
      std::hypot(p[0] - v[0][0], p[1] - v[0][1]) <= 12.0 / std::max(c.scale, 0.0001)) {
    close_polygon(c);
    return;
  }
  c.tool.points.push_back(p);
  c.tool.started = true;
  c.status = tr_format("Точек контура: {0}. Щёлкните ещё или нажмите Enter для расчёта.",
                       c.tool.points.size());
}

bool finish_area(const AreaClickContext& c) {
  if (c.tool.points.size() < 3) return false;
  close_polygon(c);
  return true;
}

void paint_area_preview(CanvasOverlay& overlay, const PlanViewState& view,
                        const PlanCanvasRect& rect, const Tool& tool, LengthUnit unit,
                        std::optional<std::array<float, 2>> pointer) {
  if (tool.points.empty()) return;
  std::vector<glm::vec2> screen;
  for (const Point& p : tool.points) {
    const auto s = plan_model_to_screen(view, rect, p);
    screen.push_back({s[0], s[1]});
  }
  overlay.polyline(screen, false, kPreviewBlue, 1.2f);
  if (screen.size() >= 3)
    for (std::size_t i = 0; i < screen.size(); ++i)
      overlay.dashed_line(screen[i], screen[(i + 1) % screen.size()], kPreviewBlue, 1.2f, 5, 4);
  // With two points the area reads 0.00 and the perimeter counts the segment twice.
  if (tool.points.size() < 2 || !pointer) return;
  const auto [area, perimeter] = polygon_area_perimeter(tool.points);
  overlay.text(glm::vec2{(*pointer)[0] + 14, (*pointer)[1] + 14},
               tr_format("S = {0} м², P = {1} (Enter — завершить)", two_decimals(area),
                         format_length(unit, perimeter)),
               12.0f, kReadoutBlue, TextAnchor::LeftTop);
}

}  // namespace dorvek
