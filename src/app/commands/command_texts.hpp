#pragma once

// The Russian source texts of the command set, by command number: what
// `Command::tooltip` and `Command::label` translate. Internal to the command
// set and its tests (which check every text against the translation rows and
// every code written in one against the code table).

#include <optional>
#include <string_view>

#include "src/app/commands/command.hpp"

namespace dorvek::commands::command_texts {

// The source tooltip of a command value.
std::string_view tooltip_source(const Command& command);
// The source repeat label, or none.
std::optional<std::string_view> label_source(const Command& command);

}  // namespace dorvek::commands::command_texts
