#pragma once

// The closed plan outline of an I-shaped (double-T) steel section, used when
// beams and columns of that profile are placed: twelve points in
// millimetres, centred on the origin, counter-clockwise from the lower left
// corner. Flange and web thickness follow the section's size (13 % of the
// height and 11 % of the width, kept between 10 and 8 mm and 42 % of the
// half sizes), and a section smaller than 30 × 40 mm is widened to it.

#include <array>

namespace dorvek {

std::array<std::array<double, 2>, 12> i_section_outline(double width_mm, double height_mm);

}  // namespace dorvek
