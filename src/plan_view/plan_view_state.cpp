#include "src/plan_view/plan_view_state.hpp"

#include <algorithm>
#include <cmath>

namespace dorvek {

double clamp_plan_scale(double scale) {
  if (std::isnan(scale)) return 0.05;
  return std::clamp(scale, kMinPlanScale, kMaxPlanScale);
}

PlanViewState::PlanViewState(std::uint64_t level) : level_index(level) {}

PlanViewState::~PlanViewState() = default;

void PlanViewState::release_gpu() {
  line_renderer.reset();
  // The next frame uploads the present lines into a new renderer and
  // writes the flags again; the view stays where it is.
  highlight_key.reset();
}

}  // namespace dorvek
