#pragma once

// Whether a loop of plan curves (a floor or roof profile) closes: each
// curve's end meets the next one's start, the last meeting the first.

#include <array>
#include <span>

namespace quelmar {

// Start x, y then end x, y (feet).
using PlanCurveEnds = std::array<double, 4>;

// Largest plan distance (feet) between an end and the next start that
// still counts as joined.
inline constexpr double kCurveChainJoin = 1e-6;

// True at the first joint farther apart than kCurveChainJoin (a distance
// that is not a number counts as apart); false for an empty list. A single
// curve is compared with itself: a circle closes, a line does not.
bool curve_chain_has_gap(std::span<const PlanCurveEnds> curves);

}  // namespace quelmar
