/*
 * Maps points between canvas and model and answers picks by converting the screen input to
 * millimetres and handing it to the state's hit grid. The grid is searched together with the
 * state's segment list, and without a grid both picks return nothing. A click becomes a radius
 * search; the two rectangle picks share rect_pick and differ only in its enclosed flag. The state
 * is only read.
 */
#include "src/plan_view/plan_screen.hpp"

#include <algorithm>

namespace dorvek {
namespace {

std::vector<std::int64_t> rect_pick(const PlanViewState& state, const PlanCanvasRect& rect,
                                    std::array<float, 2> first, std::array<float, 2> second,
                                    bool enclosed, const ElementIdSet& hidden) {
  // A drag may run in any direction, so the corners are sorted first. Dragging from (30, 20) to
  // (10, 50) gives lo (10, 20) and hi (30, 50); a then comes from (10, 50) and b from (30, 20).
  const std::array<float, 2> lo{std::min(first[0], second[0]), std::min(first[1], second[1])};
  const std::array<float, 2> hi{std::max(first[0], second[0]), std::max(first[1], second[1])};
  // Screen y grows downwards: the top-left corner is the model's minimum x
  // and maximum y.
  const auto a = plan_screen_to_model(state, rect, {lo[0], hi[1]});
  const auto b = plan_screen_to_model(state, rect, {hi[0], lo[1]});
  const auto set =
      state.hit_grid->elements_in_rect(state.segments, a[0], a[1], b[0], b[1], enclosed, hidden);
  return {set.begin(), set.end()};
}

}  // namespace

std::array<float, 2> plan_model_to_screen(const PlanViewState& state, const PlanCanvasRect& rect,
                                          std::array<double, 2> p) {
  const auto m = rect.centre();
  // The centre is subtracted in double and only the result narrowed to float, so large model
  // coordinates keep their precision.
  return {static_cast<float>(m[0] + (p[0] - state.center_mm[0]) * state.scale),
          static_cast<float>(m[1] - (p[1] - state.center_mm[1]) * state.scale)};
}

std::array<double, 2> plan_screen_to_model(const PlanViewState& state, const PlanCanvasRect& rect,
                                           std::array<float, 2> s) {
  const auto m = rect.centre();
  const double scale = clamp_plan_scale(state.scale);
  // On a 240 by 160 canvas at the origin with scale 0.5, screen point (180, 80) is 60 points right
  // of the centre, hence 120 mm east of center_mm.
  return {state.center_mm[0] + (double(s[0]) - m[0]) / scale,
          state.center_mm[1] - (double(s[1]) - m[1]) / scale};
}

std::vector<std::int64_t> plan_elements_in_screen_area(const PlanViewState& state,
                                                       const PlanCanvasRect& rect,
                                                       std::array<float, 2> first,
                                                       std::array<float, 2> second,
                                                       const ElementIdSet& hidden) {
  if (!state.hit_grid) return {};
  if (first == second) {
    const auto p = plan_screen_to_model(state, rect, first);
    // Dividing by the scale keeps the radius constant on screen: at 0.1 points per millimetre, 6
    // points reach 60 mm.
    const auto id = state.hit_grid->nearest_element(
        state.segments, p[0], p[1], kPlanPickRadiusPoints / clamp_plan_scale(state.scale), hidden);
    if (!id) return {};
    return {*id};
  }
  return rect_pick(state, rect, first, second, false, hidden);
}

std::vector<std::int64_t> plan_elements_enclosed_by_screen_area(const PlanViewState& state,
                                                                const PlanCanvasRect& rect,
                                                                std::array<float, 2> first,
                                                                std::array<float, 2> second,
                                                                const ElementIdSet& hidden) {
  if (!state.hit_grid) return {};
  // Equal points get no click treatment here; they form a rectangle of zero size.
  return rect_pick(state, rect, first, second, true, hidden);
}

}  // namespace dorvek
