/*
 * Measures between two picked references: two clicks store snapped points in the tool and their
 * snap results in the marks, and a third places the dimension line. Points and marks describe the
 * same picks, so they are set and cleared together. The third click tries a grid dimension in a
 * native floor plan where one applies, and otherwise a face dimension. A change of level drops the
 * picks through follow_dimension_level. The preview builds its record from the same marks and the
 * same choice of target, without adding it to the model.
 */
#include "src/app/plan_tools/dimension_tools.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "src/app/plan_tools/tool_previews.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/face_dimension_measure.hpp"
#include "src/model/grid_dimensions.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

// The tolerance of a reference pick: 10 screen points in millimetres.
double pick_tolerance(const PlanViewState& view) { return 10.0 / view.scale; }
// The stored references are snapped again this close, to tell what they lie on.
constexpr double kResnapMm = 0.01;

// Each kind of witness keeps its plan point under its own member. The last std::get throws for any
// other alternative, so a new kind of witness needs a branch here.
Point witness_point(const Witness& w) {
  if (const auto* face = std::get_if<WallSideWitness>(&w)) return face->original;
  if (const auto* at = std::get_if<PointWitness>(&w)) return at->at;
  return std::get<MissingWitness>(w).at;
}

std::set<ElementId> excluded_of(const ElementIdSet& hidden) {
  return std::set<ElementId>(hidden.begin(), hidden.end());
}

// Keeps the kind of tool, so the next click starts another dimension of the same sort. The snaps
// go with the points, or the next preview could pair old references with new points.
void restart(const DimensionClickContext& c) {
  c.tool = Tool::initial(c.tool.kind);
  c.marks.dimension_level.reset();
  c.marks.dimension_snaps = {};
}

// Whether a reference taken by an earlier click lay on a wall the model no
// longer holds (removed or undone since): the dimension would measure
// nothing the user picked.
bool reference_gone(const Model& model, const std::optional<PlanSnapResult>& snap) {
  // Only a wall side can be gone in this sense; a free point or a missing witness passes. An empty
  // slot also counts as not gone.
  return snap && std::holds_alternative<WallSideWitness>(snap->witness) &&
         std::holds_alternative<std::monostate>(resolve_witness_point(snap->witness, model));
}

// The third click. Success restarts the tool, while a refusal only sets the status and keeps both
// references, so a further click tries again.
void place_dimension(const DimensionClickContext& c, Point line_point) {
  const std::uint64_t level = c.view.level_index;
  if (reference_gone(c.model, c.marks.dimension_snaps[0]) ||
      reference_gone(c.model, c.marks.dimension_snaps[1])) {
    c.status = tr("Утрачена опора");
    return;
  }
  const bool linear = c.tool.kind == ToolKind::LinearDimension;
  const std::set<ElementId> excluded = excluded_of(c.hidden);
  std::array<PlanSnapResult, 2> ends;
  // Both references are snapped afresh at their stored points against the model as it stands now.
  // The tiny tolerance keeps them from jumping to a neighbour that the wider pick tolerance would
  // reach.
  for (std::size_t k = 0; k < 2; ++k)
    ends[k] =
        c.model.snap_plan_point(level, c.tool.points[k], c.tool.points[k], kResnapMm, excluded);
  const auto [native, view] =
      dimension_plan_target(level, c.view.ceiling, c.options.dimension_plan_view, c.model);
  // A native dimension goes only into the native floor plan chosen for
  // this level: without one the model would take it for no view at all.
  if (!c.view.ceiling && native && ends[0].from_grid && ends[1].from_grid) {
    // The mark precedes the addition, and the step is committed only when a distance comes back. A
    // refusal falls through to the face dimension below.
    const AnnotationMark mark = c.model.annotation_mark();
    const auto distance = c.model.add_grid_dimension(
        level, kGridDimensionOnNativePlan, view, witness_point(ends[0].witness),
        witness_point(ends[1].witness), line_point, kResnapMm, linear);
    if (distance) {
      c.model.commit_annotation_step(mark);
      c.status =
          tr_format("Нативный размер между осями: {0}", format_length(c.model.unit, *distance));
      restart(c);
      return;
    }
    // Refused between the axes: the editor's own dimension measures them.
  }
  const auto label = c.model.add_face_dimension(
      level, native, view, {ends[0].witness, ends[1].witness}, line_point, linear);
  if (!label) {
    c.status = label.error();
    return;
  }
  c.status = tr_format("Размер DORVEK: {0}. Доступен в DORVEK и на его листах.", *label);
  restart(c);
}

}  // namespace

bool is_dimension_tool(ToolKind kind) {
  return kind == ToolKind::ParallelDimension || kind == ToolKind::LinearDimension;
}

// Gives whether the target is native, and its view id. A ceiling plan is native with id 0. A
// chosen view counts as native only if it is a dimension plan of this very level: view 12
// belonging to another level gives (false, 12), and no choice gives (false, 0).
std::pair<bool, ElementId> dimension_plan_target(std::uint64_t level_index, bool ceiling,
                                                 std::optional<ElementId> chosen_view,
                                                 const Model& model) {
  if (ceiling) return {true, 0};
  if (chosen_view && level_index < model.levels.size() &&
      std::any_of(model.dimension_plans.begin(), model.dimension_plans.end(),
                  [&](const DimensionFloorPlan& plan) {
                    return plan.id == *chosen_view && plan.level_id == model.levels[level_index].id;
                  }))
    return {true, *chosen_view};
  return {false, chosen_view.value_or(0)};
}

void follow_dimension_level(Tool& tool, PlanToolMarks& marks, std::uint64_t level) {
  if (!is_dimension_tool(tool.kind) || tool.points.empty()) return;
  // An empty mark equals no level, so points held without a recorded level are dropped as well.
  if (marks.dimension_level == level) return;
  tool = Tool::initial(tool.kind);
  marks.dimension_level.reset();
  marks.dimension_snaps = {};
}

// The number of points held selects the phase: none takes the first reference, one takes the
// second, two place the line. The placing click uses the point as given, without snapping it to a
// reference.
void dimension_tool_click(const DimensionClickContext& c, Point pointer, Point point) {
  if (c.tool.points.size() >= 2) {
    place_dimension(c, point);
    return;
  }
  // The tolerance follows the zoom: at 0.1 screen points per millimetre, 10 points reach 100 mm.
  const PlanSnapResult snapped = c.model.snap_plan_point(
      c.view.level_index, pointer, point, pick_tolerance(c.view), excluded_of(c.hidden));
  const Point at = witness_point(snapped.witness);
  if (c.tool.points.empty()) {
    c.marks.dimension_level = c.view.level_index;
    // The second slot is emptied so that no reference from an earlier measurement remains beside
    // the new first one.
    c.marks.dimension_snaps = {snapped, std::nullopt};
    c.tool = Tool::initial(c.tool.kind);
    c.tool.points = {at};
    c.tool.started = true;
    return;
  }
  // Compares the snapped points, not the pointer positions, so two distant clicks that snap to one
  // spot are refused too. The first reference stays, and the next click again seeks the second.
  if (std::hypot(at[0] - c.tool.points[0][0], at[1] - c.tool.points[0][1]) < 1.0) {
    c.status = tr("Укажите вторую отличную точку для размера.");
    return;
  }
  c.marks.dimension_snaps[1] = snapped;
  c.tool.points.push_back(at);
}

// Shows the picked references as discs, and once both are held the whole dimension as it would
// stand with its line at the given point. Without marks, or when the record cannot be built or
// resolved, the discs remain alone.
void paint_dimension_preview(CanvasOverlay& overlay, const PlanViewState& view,
                             const PlanCanvasRect& rect, const Model& model, const Tool& tool,
                             const commands::ToolOptions& options, const PlanToolMarks* marks,
                             Point point) {
  const auto screen = [&](Point mm) {
    const auto s = plan_model_to_screen(view, rect, mm);
    return glm::vec2{s[0], s[1]};
  };
  for (const Point& reference : tool.points) overlay.disc(screen(reference), 3.0f, kPreviewBlue);
  if (tool.points.size() < 2 || !marks || !marks->dimension_snaps[0] || !marks->dimension_snaps[1])
    return;
  const auto [native, target] =
      dimension_plan_target(view.level_index, view.ceiling, options.dimension_plan_view, model);
  // The model is const here, so following the pointer leaves no dimension behind.
  const auto record = model.build_face_dimension(
      view.level_index, native, target,
      {marks->dimension_snaps[0]->witness, marks->dimension_snaps[1]->witness}, point,
      tool.kind == ToolKind::LinearDimension);
  if (!record) return;
  const auto figure = resolve_face_dimension(*record, model);
  if (!figure) return;
  std::vector<glm::vec2> lines;
  // The ends go in pairs, two entries to a segment, so their order must be kept.
  for (const auto& [a, b] : figure->figure.segments) {
    lines.push_back(screen(a));
    lines.push_back(screen(b));
  }
  overlay.segments(std::move(lines), kPreviewBlue, 1.2f);
  overlay.text(screen(figure->figure.label_at) - glm::vec2{0, 8}, figure->figure.label, 12.0f,
               kReadoutBlue, TextAnchor::Centre);
}

}  // namespace dorvek
