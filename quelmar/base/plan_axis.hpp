#pragma once

// Whether a plan direction runs exactly along x or y, and the bound below
// which a plan coordinate keeps the sums of a box's coordinates finite: the
// two tests that let a wall's extent across (or along) its line be taken
// from its meshes' boxes instead of from every vertex. The editor's wall
// lines and the building model's walls along their lines both take it so;
// each reads the same bits from the boxes as from the vertices only where
// both tests hold.

#include <cmath>
#include <optional>

namespace quelmar {

// 0 for a unit direction exactly (±1, ±0), 1 for exactly (±0, ±1); none
// for any other (one off by a rounding, not of unit length, or not a
// number). A direction along an axis places a vertex's offset along it on
// that one coordinate alone, times ±1, plus a zero.
inline std::optional<int> plan_axis_of(double x, double y) {
  const auto unit = [](double n) { return n == 1 || n == -1; };
  if (y == 0 && unit(x)) return 0;
  if (x == 0 && unit(y)) return 1;
  return std::nullopt;
}

// The largest magnitude of a line's start or a placing's shift taken with
// the boxes: the difference or sum of one of them and a float coordinate
// (at most about 3.4e38) then stays far from overflowing, so that no
// infinity meets a product by zero. Not a number is never within it.
inline constexpr double kPlanBound = 1e300;
inline bool within_plan_bound(double v) { return std::abs(v) <= kPlanBound; }

}  // namespace quelmar
