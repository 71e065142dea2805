#pragma once

// The command buttons of the top bar's quick-access row, as data: the row
// draws them, the tests check the codes their tooltips name.

#include <span>
#include <string_view>

#include "src/app/commands/command.hpp"
#include "src/ui/icon.hpp"

namespace dorvek::commands {

struct QuickAccessCommand {
  Icon icon;
  std::string_view tooltip;  // Russian source text
  Command command;
};

// Measure, the 3D view, thin lines and closing the inactive views, in order.
std::span<const QuickAccessCommand> quick_access_commands();

}  // namespace dorvek::commands
