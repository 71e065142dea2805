/*
 * Computes axis-aligned metre bounds by visiting box corners, which already include the rotation,
 * and growing an inverted infinite range.
 */
#include "src/view3d/section_box_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quelmar/base/units.hpp"

namespace dorvek {

std::optional<MetreBounds> section_box_bounds(const SectionBox& box,
                                              const std::array<double, 3>& shift_feet,
                                              unsigned first, unsigned end) {
  using quelmar::kMetresPerFoot;
  constexpr double inf = std::numeric_limits<double>::infinity();
  MetreBounds bounds{{inf, inf, inf}, {-inf, -inf, -inf}};
  // A box has eight corners; indexes past them would repeat corners.
  for (unsigned index = first; index < std::min(end, 8u); ++index) {
    const glm::vec3 corner = box.corner(index);
    for (int axis = 0; axis < 3; ++axis) {
      // The shift is added in feet, before the conversion: a corner at 0 shifted by 1 gives
      // 0.3048.
      const double metres = (static_cast<double>(corner[axis]) + shift_feet[axis]) * kMetresPerFoot;
      // Stop here, because std::min and std::max would keep the old bound for a NaN and hide it.
      // Overflow to infinity ends the same way.
      if (!std::isfinite(metres)) return std::nullopt;
      bounds.min[axis] = std::min(bounds.min[axis], metres);
      bounds.max[axis] = std::max(bounds.max[axis], metres);
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    // Also catches the empty range, whose bounds stay infinite.
    if (!std::isfinite(bounds.min[axis]) || !std::isfinite(bounds.max[axis]) ||
        bounds.min[axis] > bounds.max[axis]) {
      return std::nullopt;
    }
  }
  return bounds;
}

}  // namespace dorvek
