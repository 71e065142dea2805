/*
 * Finds a command by exact id and tests arguments for NUL bytes; the pointer found leads into the
 * caller's list and is valid only as long as that is.
 */
#include "src/plugins/plugin_commands.hpp"

#include <algorithm>

namespace dorvek {

const PluginCommand* find_plugin_command(std::span<const PluginCommand> commands,
                                         std::string_view id) {
  const auto it = std::ranges::find(commands, id, &PluginCommand::id);
  return it == commands.end() ? nullptr : &*it;
}

bool command_args_have_nul(std::span<const std::string> args) {
  return std::ranges::any_of(
      args, [](const std::string& arg) { return arg.find('\0') != std::string::npos; });
}

}  // namespace dorvek
