#pragma once

// The cameras on the plan: each perspective view made with the camera tool
// is drawn on the plan of the storey its eye stands in, as a small camera
// at the eye turned towards what it looks at, with the opening of its view
// spread as far as the target and its name beside it. A double click near
// the camera opens its view.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/model/records/level.hpp"
#include "src/model/records/saved_3d_view.hpp"
#include "src/plan_view/plan_overlay.hpp"

namespace dorvek {

// The opening drawn on the plan, degrees across: as the camera tool shows
// it while the target is being picked.
inline constexpr double kPlanCameraOpeningDeg = 50.0;
// Screen points from the eye within which a double click takes the camera.
inline constexpr float kPlanCameraPickPoints = 12.0f;

struct PlanCameraSymbol {
  std::int64_t view_id = 0;
  std::string name;
  std::array<double, 2> eye_ft{};
  std::array<double, 2> target_ft{};
};

// The cameras whose eye stands in the storey of `level_index`: at or above
// its elevation and below the next level above (no bound without one). A
// view without eye or target, or whose eye and target coincide in plan or
// are no finite numbers, draws nothing; so does a level index outside the
// list.
std::vector<PlanCameraSymbol> plan_camera_symbols(std::span<const View3DDef> cameras,
                                                  std::span<const Level> levels,
                                                  std::uint64_t level_index);

void paint_plan_cameras(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                        std::span<const PlanCameraSymbol> cameras, const TextMeasure& measure);

// The view of the camera nearest the screen point within
// kPlanCameraPickPoints of its eye; the first in list order on a tie.
std::optional<std::int64_t> plan_camera_hit(const PlanViewState& state, const PlanCanvasRect& rect,
                                            std::span<const PlanCameraSymbol> cameras,
                                            std::array<float, 2> screen);

}  // namespace dorvek
