#pragma once

// One line of a plan's linework: two ends in plan millimetres (x east, y
// north), the element it was drawn for, and whether it is where the
// element is cut by the plan's cutting plane (drawn heavy) or an edge seen
// from above (drawn thin). The hit grid, the snap and the line picture all
// read lists of these; item numbers are positions in such a list.

#include <array>
#include <cstdint>

namespace dorvek {

struct PlanSegment {
  std::array<double, 2> a{};
  std::array<double, 2> b{};
  std::int64_t element = 0;
  std::uint8_t cut = 0;  // 1 = cut line, 0 = projected edge
  friend bool operator==(const PlanSegment&, const PlanSegment&) = default;
};

}  // namespace dorvek
