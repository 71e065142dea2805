/*
 * Collects clicks in the tool's points until they make an angular or radial measurement, then
 * stores it in the model as one undo step. The click handler and the preview both go through
 * finished() and figure_of(), so the preview judges a point by the same test as the click. The
 * tool's points are the only state between clicks.
 */
#include "src/app/plan_tools/measured_dimension_tools.hpp"

#include <optional>

#include "src/app/plan_tools/tool_previews.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/dimension_figures.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/plan_view/plan_figure_strokes.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

// The measurement the tool's points and the last click make: a vertex
// first, then a point on each side, as the model keeps an angle.
std::optional<MeasuredDimension> finished(const Tool& tool, std::uint64_t level, Point p) {
  // The clicks come as side, vertex, side, but the vertex is stored first: clicks (0, 0), (1000,
  // 0), (0, 1000) are kept as (1000, 0), (0, 0), (0, 1000).
  if (tool.kind == ToolKind::AngularDimension && tool.points.size() >= 2)
    return MeasuredDimension{level, MeasureKind::Angular, {tool.points[1], tool.points[0], p}};
  if (tool.kind == ToolKind::RadialDimension && !tool.points.empty())
    return MeasuredDimension{level, MeasureKind::Radial, {tool.points[0], p}};
  return std::nullopt;
}

// Empty when the points define no dimension, which callers take as a refusal.
std::optional<DimensionFigure> figure_of(const MeasuredDimension& m, LengthUnit unit) {
  const auto kind = dimension_kind_of(m);
  if (!kind) return std::nullopt;
  return build_dimension_annotation_figure(*kind, unit);
}

}  // namespace

bool is_measured_dimension_tool(ToolKind kind) {
  return kind == ToolKind::AngularDimension || kind == ToolKind::RadialDimension;
}

void measured_dimension_click(const MeasuredDimensionContext& c, Point p) {
  Tool& tool = c.tool;
  const auto measured = finished(tool, c.level_index, p);
  if (!measured) {
    // A vertex on the first side's point would give the angle no side.
    if (tool.kind == ToolKind::AngularDimension && !tool.points.empty() && tool.points.front() == p)
      return;
    // Reached only while points are still missing, so an angle holds at most two points here and a
    // radius one.
    tool.points.push_back(p);
    tool.started = true;
    return;
  }
  // The figure is built before the model is touched. A refused point, such as a radius point on
  // its own centre, therefore leaves the model and the earlier points alone.
  const auto figure = figure_of(*measured, c.model.unit);
  if (!figure) {
    c.status = tr("Укажите отличную точку для построения размера.");
    return;
  }
  // The mark has to be taken before the push, so that the commit counts the new dimension as part
  // of its step.
  const AnnotationMark mark = c.model.annotation_mark();
  c.model.measured_dims.push_back(*measured);
  c.model.commit_annotation_step(mark);
  c.status = tr_format(
      "Размер для плана и экспорта: {0}. Запись этого типа размера в RVT "
      "недоступна.",
      figure->label);
  // Drops the collected points but keeps the kind, ready for the next dimension.
  tool = Tool::initial(tool.kind);
}

void paint_measured_dimension_preview(CanvasOverlay& overlay, const PlanViewState& view,
                                      const PlanCanvasRect& rect, const Model& model,
                                      const Tool& tool, Point p) {
  const auto at = [&](Point mm) {
    const auto s = plan_model_to_screen(view, rect, mm);
    return glm::vec2{s[0], s[1]};
  };
  // The first side while the vertex is still to come.
  if (tool.kind == ToolKind::AngularDimension && tool.points.size() == 1) {
    overlay.line(at(tool.points[0]), at(p), kPreviewBlue, 1.2f);
    return;
  }
  const auto measured = finished(tool, view.level_index, p);
  if (!measured) return;
  const auto figure = figure_of(*measured, model.unit);
  if (!figure) {
    // The first stored point is the vertex of an angle or the centre of a radius, so the dashes
    // run from there to the pointer.
    overlay.dashed_line(at(measured->points[0]), at(p), kErrorRed, 1.2f, 8, 4);
    return;
  }
  paint_figure_strokes(view, overlay, rect, *figure, kPreviewBlue, 1.2f);
}

}  // namespace dorvek
