#pragma once

// Checks on the commands a plug-in manifest declares: finding the command a
// request names, and refusing arguments that could not reach a started
// process intact (a NUL byte ends a C argument string, so the process would
// see a shorter argument than the manifest says).

#include <span>
#include <string>
#include <string_view>

#include "src/plugins/manifest.hpp"

namespace dorvek {

// The first command whose id equals `id` byte for byte (letter case counts,
// nothing is trimmed); null when none does.
const PluginCommand* find_plugin_command(std::span<const PluginCommand> commands,
                                         std::string_view id);

// Whether any argument contains a NUL character.
bool command_args_have_nul(std::span<const std::string> args);

}  // namespace dorvek
