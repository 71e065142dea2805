#pragma once

// Dimensions between two parallel grid axes on a plan: the user picks a
// point near each axis and a point the dimension line passes through. The
// model builds the pending native dimension (written into the document by
// the native plan-dimension writer when the model is saved), checks that it
// can be written and appends it to `native_dims`. The operations are
// members of `Model` (model.hpp); the plan tools record the undo step.

#include <array>
#include <string>

#include "src/model/model_records.hpp"

namespace dorvek {

// What the native writer needs besides the dimension itself: which axes it
// measures between (their labels), and the picked and placement points in
// feet.
struct PendingGridDimension {
  NativePlanDimension dimension;  // no element id, no owner view yet
  std::string first_axis;
  std::string second_axis;
  std::array<PlanPoint, 3> points_ft{};  // first pick, second pick, placement
};

// The owner view kinds of a grid dimension: a native floor plan must carry
// the level; other views need nothing.
inline constexpr std::uint8_t kGridDimensionOnNativePlan = 1;

}  // namespace dorvek
