/*
 * Chooses the centre and scale at which a plan view shows a given extent. Element boxes arrive in
 * feet and are converted on the way, while linework and annotations are already in millimetres;
 * every path ends by writing center_mm and scale, with the scale clamped. The level fit reads the
 * state's segments, so these must be built for the level before it runs.
 */
#include "src/plan_view/plan_view_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/model/element_extents.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_linework.hpp"

namespace dorvek {

std::array<float, 2> plan_canvas_size_or_default(const PlanViewState& state) {
  return state.canvas_size.value_or(std::array<float, 2>{1200.0f, 800.0f});
}

void fit_plan_box_mm(PlanViewState& state, double x0, double x1, double y0, double y1,
                     std::array<float, 2> canvas) {
  state.center_mm = {(x0 + x1) / 2, (y0 + y1) / 2};
  const double w = x1 - x0, h = y1 - y0;
  // The tighter axis decides. A box of 12 m by 6 m on a 400 by 300 canvas gives 400 / 12000 =
  // 0.033 and 300 / 6000 = 0.05, so the scale is 0.9 * 0.033 = 0.03. A canvas of zero width gives
  // 0, which the clamp raises to kMinPlanScale.
  const double sx = canvas[0] / std::max(w, 1000.0), sy = canvas[1] / std::max(h, 1000.0);
  const double s = std::min(sx, sy);
  state.scale = clamp_plan_scale(0.9 * (std::isnan(s) ? sx : s));
}

void fit_plan_box_ft(PlanViewState& state, const PlanFeetBox& box, std::array<float, 2> canvas) {
  fit_plan_box_mm(state, box.min[0] * kMillimetresPerFoot, box.max[0] * kMillimetresPerFoot,
                  box.min[1] * kMillimetresPerFoot, box.max[1] * kMillimetresPerFoot, canvas);
}

void fit_plan_empty_default(PlanViewState& state, std::array<float, 2> canvas) {
  state.center_mm = {0, 0};
  state.scale =
      clamp_plan_scale(0.9 * std::min(canvas[0] / 12000.0, canvas[1] / 8000.000000000001));
}

namespace {

// The union of the finite element boxes (plan extent only).
std::optional<Model::Box> all_elements_box(const Model& model) {
  const double inf = std::numeric_limits<double>::infinity();
  // Starts inside out, so the first finite box sets both corners. The heights stay infinite, which
  // is harmless because the fit reads only x and y.
  Model::Box box{{inf, inf, inf}, {-inf, -inf, -inf}};
  for (const auto& [id, e] : model.elements) {
    // One infinite or not-a-number term makes the whole sum non-finite, so a single test covers
    // all four coordinates.
    if (!std::isfinite(e.lo[0] + e.lo[1] + e.hi[0] + e.hi[1])) continue;
    for (int k = 0; k < 2; ++k)
      box.min[k] = std::min(box.min[k], e.lo[k]), box.max[k] = std::max(box.max[k], e.hi[k]);
  }
  if (box.min[0] > box.max[0]) return std::nullopt;
  return box;
}

}  // namespace

void fit_plan_model(PlanViewState& state, const Model& model, std::array<float, 2> canvas) {
  // Far outliers (a survey point kilometres away) are left out when the
  // model is large enough to tell them.
  std::optional<Model::Box> box = element_extents(model);
  // Without usable extents, fall back to the plain union, outliers included.
  if (!box || !std::isfinite(box->min[0] + box->min[1] + box->max[0] + box->max[1]))
    box = all_elements_box(model);
  if (!box) {
    fit_plan_empty_default(state, canvas);
    return;
  }
  fit_plan_box_ft(state, {box->min, box->max}, canvas);
}

bool fit_plan_level_drawing(PlanViewState& state, const Model& model, std::array<float, 2> canvas) {
  const double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  const auto add = [&](const std::array<double, 2>& p) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return;
    x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
    y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
  };
  for (const PlanSegment& s : state.segments) add(s.a), add(s.b);
  for (const GridLine& g : model.grids)
    if (g.level == state.level_index) add(g.a), add(g.b);
  for (const auto* lines : {&model.detail_lines, &model.native_room_separators})
    for (const DetailLine& d : *lines)
      if (d.level == state.level_index) add(d.a), add(d.b);
  for (const TextNote& t : model.text_notes)
    if (t.level == state.level_index) add(t.at);
  // Still inside out: no finite point was added. The result is false even where the default view
  // was set.
  if (x0 > x1) {
    if (model.elements.empty()) fit_plan_empty_default(state, canvas);
    return false;
  }
  // A single point has no extent, so it is centred at the 1 m minimum.
  fit_plan_box_mm(state, x0, x1, y0, y1, canvas);
  return true;
}

double plan_level_elevation_ft(const Model& model, std::uint64_t level_index) {
  if (level_index >= model.levels.size()) return 0.0;
  return model.levels[level_index].elevation;
}

}  // namespace dorvek
