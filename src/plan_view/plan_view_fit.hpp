#pragma once

// Placing a plan view: the fit rule (a box fills 90 % of the canvas, no
// extent counted below 1 m), the model's fit, the level drawing's fit and
// the empty model's default of 12 m by 8 m around the origin. Every result
// keeps the scale within its limits, also for a canvas without area.

#include <array>

#include "src/plan_view/plan_view_state.hpp"

namespace dorvek {

struct Model;

// The canvas size in points, 1200 by 800 when none was recorded yet.
std::array<float, 2> plan_canvas_size_or_default(const PlanViewState& state);

// A box in millimetres.
void fit_plan_box_mm(PlanViewState& state, double x0, double x1, double y0, double y1,
                     std::array<float, 2> canvas);
void fit_plan_box_ft(PlanViewState& state, const PlanFeetBox& box, std::array<float, 2> canvas);
void fit_plan_empty_default(PlanViewState& state, std::array<float, 2> canvas);
// The box of all elements without outliers, or the empty default.
void fit_plan_model(PlanViewState& state, const Model& model, std::array<float, 2> canvas);
// The finite end points of the linework and of the level's grids, detail
// lines, room separation lines and text notes; false when there is no such point (the view stays,
// unless the model is empty, which gets the default).
bool fit_plan_level_drawing(PlanViewState& state, const Model& model, std::array<float, 2> canvas);

// The elevation of the state's level in feet, 0 when the index is past the levels.
double plan_level_elevation_ft(const Model& model, std::uint64_t level_index);

}  // namespace dorvek
