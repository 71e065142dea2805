#pragma once

// The few widgets every project dialog body draws the same way: buttons the
// window checks find by what they read, and the grey caption line under a
// list.

#include <string_view>

namespace dorvek {

// A button that reads `text` (already translated), described for the
// window checks, which click it by that text; a disabled one is drawn
// greyed and never reports a click.
bool dialog_button(std::string_view text, bool enabled = true);

// One line of grey caption text.
void dialog_caption(std::string_view text);

}  // namespace dorvek
