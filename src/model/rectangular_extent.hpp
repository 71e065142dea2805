#pragma once

// The upright box that best encloses an element's meshes, in plan
// millimetres: what the structural services take for a beam's or a
// column's body when they look for where members meet.

#include <array>

namespace dorvek {

struct RectangularExtent {
  std::array<double, 2> centre{};    // plan, mm
  std::array<double, 2> axis{1, 0};  // unit, along the longer side; x > 0, or x = 0 and y > 0
  double length = 0;                 // along `axis`, mm
  double width = 0;                  // across it, mm
  double bottom = 0;                 // mm
  double height = 0;                 // mm
  bool exact = false;                // every triangle lies on one face of the box
};

}  // namespace dorvek
