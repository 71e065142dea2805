#pragma once

// How the mesh writers place a mesh's local vertex in the world: the
// placement's 3x3 axes (column by column) and its translation, in 64-bit
// floats, feet in and feet out. One place, so that OBJ, STL and GLB put the
// same vertex at the same point and wind mirrored instances alike.

#include <array>

namespace dorvek {

using Placement = std::array<double, 12>;

inline std::array<double, 3> place_point(const Placement& t, double x, double y, double z) {
  std::array<double, 3> world{};
  for (int axis = 0; axis < 3; ++axis) {
    world[axis] = x * t[axis] + y * t[3 + axis] + z * t[6 + axis] + t[9 + axis];
  }
  return world;
}

// Axes that form a left-handed frame mirror the mesh; its triangles are then
// written the other way round so their faces stay outward.
inline bool placement_mirrors(const Placement& t) {
  const double det = t[0] * (t[4] * t[8] - t[5] * t[7]) - t[1] * (t[3] * t[8] - t[5] * t[6]) +
                     t[2] * (t[3] * t[7] - t[4] * t[6]);
  return det < 0;
}

}  // namespace dorvek
