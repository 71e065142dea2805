#pragma once

#include <array>

namespace quelmar {

// A straight segment of a plan: (start x, start y, end x, end y), feet.
using PlanSegment = std::array<double, 4>;

}  // namespace quelmar
