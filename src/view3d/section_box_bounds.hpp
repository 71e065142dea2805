#pragma once

// The section box's bounds in metres, for anchoring a review issue to the
// section box of the 3D view.

#include <array>
#include <optional>

#include "src/view3d/section_box.hpp"

namespace dorvek {

struct MetreBounds {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
  friend bool operator==(const MetreBounds&, const MetreBounds&) = default;
};

// The bounds of the corners with index in [first, end) (pass 0 and 8 for the
// whole box), each corner shifted by `shift_feet` and converted to metres.
// None for an empty range or when any coordinate is not finite.
std::optional<MetreBounds> section_box_bounds(const SectionBox& box,
                                              const std::array<double, 3>& shift_feet,
                                              unsigned first = 0, unsigned end = 8);

}  // namespace dorvek
