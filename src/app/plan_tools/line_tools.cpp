/*
 * Routes each plan click to the handler for the current tool kind and paints the finished
 * measurement. Two-click tools keep their start in the tool's points, where an empty list means
 * the next click is the first. Detail and model lines then chain, each end becoming the next
 * start, while a measurement ends after its second click. Model text needs one click, and elements
 * along a line are passed to `line_element_click`.
 */
#include "src/app/plan_tools/line_tools.hpp"

#include <cmath>

#include "src/app/plan_tools/line_element_tool.hpp"
#include "src/app/plan_tools/note_tools.hpp"
#include "src/app/plan_tools/tool_previews.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/length_units.hpp"
#include "src/model/lettering/model_text.hpp"
#include "src/plan_view/plan_screen.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

double distance(Point a, Point b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

// A chained tool goes on from the end of what it drew.
void chain_from(const LineToolContext& c, Point end) {
  // Resets the tool but keeps its kind, then stores the one point. First clicks use it as well, to
  // record their start.
  c.tool = Tool::initial(c.tool.kind);
  c.tool.points = {end};
  c.tool.started = true;
}

void measure_click(const LineToolContext& c, Point p) {
  if (c.tool.points.empty()) {
    // Starting a new measurement removes the previous one, which stays until then.
    c.measure_line.reset();
    chain_from(c, p);
    return;
  }
  const Point start = c.tool.points.front();
  const double d = distance(start, p);
  // The start point is kept, so the user only has to click again elsewhere. The negated form also
  // catches a NaN distance.
  if (!(d >= 1e-6)) {
    c.status = tr("Укажите вторую точку измерения.");
    return;
  }
  c.measure_line = MeasureLine{start, p};
  c.status = tr_format("Расстояние: {0}", format_length(c.model.unit, d));
  c.tool = Tool::initial(ToolKind::Measure);
}

void detail_line_click(const LineToolContext& c, Point p) {
  if (c.tool.points.empty()) {
    chain_from(c, p);
    return;
  }
  const Point start = c.tool.points.front();
  // A line from a point to itself draws nothing.
  if (start == p) return;
  // The mark must be taken before the line is added, so that the commit can record the addition as
  // one undo step.
  const AnnotationMark mark = c.model.annotation_mark();
  // The user's own detail line, which the save writes as one of the
  // file's; not one of the symbol lines the editor draws for its openings,
  // which have no native form.
  c.model.detail_lines.push_back(DetailLine{c.level_index, start, p});
  c.model.commit_annotation_step(mark);
  c.status = tr_format("Линия детализации: {0}", format_length(c.model.unit, distance(start, p)));
  chain_from(c, p);
}

void model_line_click(const LineToolContext& c, Point p) {
  if (c.tool.points.empty()) {
    chain_from(c, p);
    return;
  }
  const Point start = c.tool.points.front();
  const std::optional<ElementId> made = place_model_line(c.model, c.level_index, start, p);
  // When no line is made, the start, selection and status all stay as they were, and the next
  // click tries again from the same start.
  if (!made) return;
  c.selection = {*made};
  c.status = tr_format("Линия модели: {0}", format_length(c.model.unit, distance(start, p)));
  chain_from(c, p);
}

void model_text_click(const LineToolContext& c, Point p) {
  // The tool is left unchanged, so every further click places the text again. A refusal shows the
  // model's reason and keeps the selection.
  const auto made = place_model_text(c.model, c.level_index, p, c.options.model_text,
                                     c.options.text_size_mm, c.options.text_depth_mm);
  if (!made) {
    c.status = made.error();
    return;
  }
  c.selection = {*made};
  c.status = tr_format("Текст модели «{0}» построен.", trimmed_note_text(c.options.model_text));
}

}  // namespace

// These are the kinds `line_tool_click` handles; a kind added to one switch belongs in the other,
// as both defaults pass over it silently.
bool is_line_tool(ToolKind kind) {
  switch (kind) {
    case ToolKind::Measure:
    case ToolKind::DetailLine:
    case ToolKind::ModelLine:
    case ToolKind::ModelText:
    case ToolKind::Line: return true;
    default: return false;
  }
}

void line_tool_click(const LineToolContext& c, Point point) {
  switch (c.tool.kind) {
    case ToolKind::Measure: measure_click(c, point); break;
    case ToolKind::DetailLine: detail_line_click(c, point); break;
    case ToolKind::ModelLine: model_line_click(c, point); break;
    case ToolKind::ModelText: model_text_click(c, point); break;
    case ToolKind::Line: line_element_click(c, point); break;
    default: break;
  }
}

// Only the end points go through the view transform. Line width, disc radius and text size are
// given in screen units, so they do not scale with zoom, and the label gives the model distance,
// not the one on screen.
void paint_measure_line(CanvasOverlay& overlay, const PlanViewState& view,
                        const PlanCanvasRect& rect, const MeasureLine& line, LengthUnit unit) {
  const std::array<float, 2> a = plan_model_to_screen(view, rect, line[0]);
  const std::array<float, 2> b = plan_model_to_screen(view, rect, line[1]);
  const glm::vec2 sa{a[0], a[1]}, sb{b[0], b[1]};
  overlay.line(sa, sb, kPreviewBlue, 1.2f);
  overlay.disc(sa, 3.0f, kPreviewBlue);
  overlay.disc(sb, 3.0f, kPreviewBlue);
  // The label's bottom edge sits on the segment's middle: its centre half
  // its height above.
  constexpr float kSize = 12.0f;
  overlay.text((sa + sb) / 2.0f - glm::vec2{0, kSize / 2},
               format_length(unit, distance(line[0], line[1])), kSize, kPreviewBlue,
               TextAnchor::Centre);
}

}  // namespace dorvek
