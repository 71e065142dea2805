/*
 * Converts a point from feet into metre and millimetre strings and lets the translated template
 * put the six in place.
 */
#include "src/app/clashes/clash_point_text.hpp"

#include <fmt/format.h>

#include "src/i18n/tr.hpp"

namespace dorvek {

std::string clash_point_clipboard_text(const quelmar::Vec3& point_ft) {
  std::string metres[3], millimetres[3];
  for (int axis = 0; axis < 3; ++axis) {
    metres[axis] = fmt::format("{:.3f}", point_ft[axis] * 0.3048);
    // Taken from the feet again: 1 ft is 304.8 mm and gives 305.
    millimetres[axis] = fmt::format("{:.0f}", point_ft[axis] * 304.8);
  }
  return tr_format("{0}, {1}, {2} м ({3}, {4}, {5} мм)", metres[0], metres[1], metres[2],
                   millimetres[0], millimetres[1], millimetres[2]);
}

}  // namespace dorvek
