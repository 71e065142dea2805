/*
 * Pure arithmetic from an available size to a bounded measurement, with nothing stored between
 * calls.
 */
#include "src/app/application/home_layout.hpp"

#include <algorithm>
#include <cmath>

namespace dorvek {

float start_card_width(float available_width) {
  return std::clamp(available_width - 32, 240.0f, 360.0f);
}

float start_card_top_gap(float available_height) {
  const float gap = std::clamp(available_height * 0.14f, 18.0f, 120.0f);
  // A height of 333 gives 46.62, which rounds to 1492/32 = 46.625.
  return std::round(gap * 32) / 32;
}

float quick_create_button_width(float card_width) { return std::max((card_width - 8) / 2, 100.0f); }

}  // namespace dorvek
