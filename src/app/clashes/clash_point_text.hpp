#pragma once

// The clash point as the detail pane's "Копировать" puts it on the
// clipboard: metres with three decimals, then whole millimetres.

#include <string>

#include "quelmar/clash/clash_detector.hpp"

namespace dorvek {

// "x, y, z м (x, y, z мм)", translated, from a point in feet.
std::string clash_point_clipboard_text(const quelmar::Vec3& point_ft);

}  // namespace dorvek
