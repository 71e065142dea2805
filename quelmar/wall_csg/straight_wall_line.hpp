#pragma once

// The driving line of a straight wall, read from its driving curve ("GLine":
// "m_origin", "m_dirVec", "m_endParams") and checked to be one the wall
// edits can move: horizontal, of unit plan direction, with a positive
// length. Lengths are feet.

#include <array>
#include <expected>
#include <string>

#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

struct StraightWallLine {
  std::array<double, 2> start{};      // origin + first end parameter × direction, in plan
  std::array<double, 2> direction{};  // unit, in plan
  double length = 0;                  // second end parameter − first

  std::array<double, 2> end() const {
    return {start[0] + direction[0] * length, start[1] + direction[1] * length};
  }
};

// "malformed wall driving line" unless the three fields hold exactly 3, 3
// and 2 numbers; "wall requires a straight horizontal driving line" when
// the direction leaves the plan (|z| > 1e-6), is not of unit plan length
// (within 1e-5) or the end parameters do not ascend.
std::expected<StraightWallLine, std::string> read_straight_wall_line(const Object& curve);

}  // namespace quelmar
