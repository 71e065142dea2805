#pragma once

// Between the plan's model millimetres (x east, y north) and the canvas's
// interface points (y down): the canvas centre shows `center_mm`, and one
// millimetre is `scale` points. Plus the pick that turns a click or a
// dragged rectangle on the canvas into element ids.

#include <array>
#include <cstdint>
#include <vector>

#include "src/plan_view/plan_view_state.hpp"

namespace dorvek {

struct PlanCanvasRect {
  std::array<float, 2> min{}, max{};
  std::array<float, 2> centre() const { return {(min[0] + max[0]) / 2, (min[1] + max[1]) / 2}; }
  float width() const { return max[0] - min[0]; }
  float height() const { return max[1] - min[1]; }
};

// Pick radius of hover, click and secondary click, in points.
inline constexpr double kPlanPickRadiusPoints = 6.0;

std::array<float, 2> plan_model_to_screen(const PlanViewState& state, const PlanCanvasRect& rect,
                                          std::array<double, 2> model_mm);
std::array<double, 2> plan_screen_to_model(const PlanViewState& state, const PlanCanvasRect& rect,
                                           std::array<float, 2> screen);

// Equal points: the nearest element within 6 points, or nothing. Otherwise
// the rectangle they span: every element with a segment meeting it
// (crossing selection), ascending.
std::vector<std::int64_t> plan_elements_in_screen_area(const PlanViewState& state,
                                                       const PlanCanvasRect& rect,
                                                       std::array<float, 2> first,
                                                       std::array<float, 2> second,
                                                       const ElementIdSet& hidden);
// The window selection of a dragged rectangle: only the elements whose lines
// all lie inside it.
std::vector<std::int64_t> plan_elements_enclosed_by_screen_area(const PlanViewState& state,
                                                                const PlanCanvasRect& rect,
                                                                std::array<float, 2> first,
                                                                std::array<float, 2> second,
                                                                const ElementIdSet& hidden);

}  // namespace dorvek
