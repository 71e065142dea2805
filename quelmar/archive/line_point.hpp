#pragma once

// The point of a straight line at a parameter, as the end points of stored
// lines are computed from their origin, direction and end parameters.

#include <array>

namespace quelmar {

// origin + direction * t per coordinate: the product rounded, then the sum
// rounded (never one fused multiply-add, which the build switches off), so
// that end points come out bit for bit as Revit computes them. The
// direction is not normalised and t is not clamped.
inline std::array<double, 3> line_point_at(const std::array<double, 3>& origin,
                                           const std::array<double, 3>& direction, double t) {
  return {direction[0] * t + origin[0], direction[1] * t + origin[1], direction[2] * t + origin[2]};
}

}  // namespace quelmar
