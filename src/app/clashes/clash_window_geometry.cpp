/*
 * Clamps the available height at zero, so a negative one gives zero.
 */
#include "src/app/clashes/clash_window_geometry.hpp"

#include <algorithm>

namespace dorvek {

float clash_sheet_height(float available_height) {
  return std::min(0.84f * std::max(available_height, 0.0f), 660.0f);
}

}  // namespace dorvek
