#pragma once

// Which commands this build can carry out. A command whose subsystem has not
// landed yet is shown disabled with a tooltip that says so, and running it
// (from a typed code, a menu or a script) reports the same text instead of
// doing nothing in silence.

#include <optional>
#include <string>
#include <string_view>

#include "src/app/commands/command.hpp"

namespace dorvek::commands {

// The Russian source text of why `command` cannot run in this build, or
// none when it can.
std::optional<std::string_view> command_unavailable_reason(const Command& command);

// The tools the plan canvas runs (Select aside); the others stay greyed.
bool plan_tool_runs(const Tool& tool);

// The commands whose ribbon buttons react while no model is open.
bool command_runs_without_model(const Command& command);

// The tooltip a button of `command` shows: its own, and on a new line the
// translated reason when it cannot run in this build.
std::string command_button_tooltip(const Command& command);

}  // namespace dorvek::commands
