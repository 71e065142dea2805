/*
 * Measures each joint of the loop in turn, wrapping at the end.
 */
#include "quelmar/grep_mesh/curve_chain.hpp"

#include <cmath>

namespace quelmar {

bool curve_chain_has_gap(std::span<const PlanCurveEnds> curves) {
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const PlanCurveEnds& here = curves[i];
    const PlanCurveEnds& next = curves[(i + 1) % curves.size()];
    const double gap = std::hypot(here[2] - next[0], here[3] - next[1]);
    // Negated because gap > kCurveChainJoin is false for NaN and would pass it.
    if (!(gap <= kCurveChainJoin)) return true;
  }
  return false;
}

}  // namespace quelmar
