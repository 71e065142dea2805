#include "quelmar/access/param_value.hpp"

#include <cmath>

namespace quelmar {
namespace {

// A difference below this is rounding noise from a save round trip, not an edit.
constexpr double kDoubleTolerance = 1e-8;

}  // namespace

bool ParamValue::approx_eq(const ParamValue& other) const {
  if (value.index() != other.value.index()) return false;
  return std::visit(
      [&](const auto& mine) {
        using T = std::decay_t<decltype(mine)>;
        const T& theirs = std::get<T>(other.value);
        if constexpr (std::is_same_v<T, Double>) {
          return std::fabs(mine.value - theirs.value) < kDoubleTolerance;
        } else {
          return mine.value == theirs.value;
        }
      },
      value);
}

}  // namespace quelmar
