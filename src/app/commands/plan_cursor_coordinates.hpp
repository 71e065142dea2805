#pragma once

// Whether plans show the model's own X and Y under the pointer (in the
// project's length unit): a check box the user sets once and the editor
// remembers between sessions.

#include <string_view>

#include "src/ui/gui_memory.hpp"

namespace dorvek::commands {

// The id the choice is kept under.
inline constexpr std::string_view kPlanCursorCoordinatesId = "show plan cursor coordinates";

// The check box "Координаты курсора" in the current window, with its hover
// text; a click is stored at once.
void plan_cursor_coordinates_setting(GuiMemory& memory);

// The kept choice; off when the user never made one.
bool show_plan_cursor_coordinates(const GuiMemory& memory);

}  // namespace dorvek::commands
