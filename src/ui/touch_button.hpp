#pragma once

// A button large enough for a finger: at least 44 x 44 points at the cursor,
// wider for a longer label. The label is shown as given (callers translate
// it); `selected` draws the toolkit's selected look for the active mode or
// tool. True only on a press with the primary pointer button.

#include <string_view>

namespace dorvek {

bool touch_button(std::string_view label, bool selected);

}  // namespace dorvek
