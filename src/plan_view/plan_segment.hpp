#pragma once

// One line of a plan's linework: two ends in plan millimetres (x east, y
// north), the element it was drawn for, and whether it is where the
// element is cut by the plan's cutting plane (drawn heavy), an edge seen
// from above (drawn thin) or the edge of framing overhead, above the
// cutting plane (drawn thin and dashed). The hit grid, the snap and the
// line picture all read lists of these; item numbers are positions in such
// a list.

#include <array>
#include <cstdint>

namespace dorvek {

inline constexpr std::uint8_t kProjectedLine = 0;
inline constexpr std::uint8_t kCutLine = 1;
inline constexpr std::uint8_t kOverheadLine = 2;

struct PlanSegment {
  std::array<double, 2> a{};
  std::array<double, 2> b{};
  std::int64_t element = 0;
  std::uint8_t cut = kProjectedLine;
  friend bool operator==(const PlanSegment&, const PlanSegment&) = default;
};

}  // namespace dorvek
