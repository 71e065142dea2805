#include "src/model/i_section_outline.hpp"

#include <algorithm>

namespace dorvek {

std::array<std::array<double, 2>, 12> i_section_outline(double width_mm, double height_mm) {
  const double c0 = std::max(width_mm / 2, 15.0);
  const double c1 = std::max(height_mm / 2, 20.0);
  // The upper bounds are at least the lower ones for every size above the
  // minimums: 0.42 × 20 > 8 and 0.42 × 20 < 10 only below 47.62 mm of
  // height, where the flange takes the smaller bound.
  const double tf = std::min(std::max(0.13 * height_mm, 10.0), 0.42 * c1);
  const double tw = std::min(std::max(0.11 * width_mm, 8.0), 0.42 * c0);
  return {{{-c0, -c1},
           {c0, -c1},
           {c0, -c1 + tf},
           {tw, -c1 + tf},
           {tw, c1 - tf},
           {c0, c1 - tf},
           {c0, c1},
           {-c0, c1},
           {-c0, c1 - tf},
           {-tw, c1 - tf},
           {-tw, -c1 + tf},
           {-c0, -c1 + tf}}};
}

}  // namespace dorvek
