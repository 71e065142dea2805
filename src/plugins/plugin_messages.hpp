#pragma once

// The messages the add-in manager shows when a package's manifest does not
// read, an installation step fails, or a command's process does not start.

#include <string>
#include <string_view>

namespace dorvek {

// "<manifest path>: <reader message>"
std::string manifest_failure_message(std::string_view manifest_path, std::string_view message);

// "Установка <what>: <system error>", in the interface language.
std::string installation_failure_message(std::string_view what, std::string_view system_error);

// "<plug-in id>/<command id>: <system error>"
std::string command_start_failure_message(std::string_view plugin_id, std::string_view command_id,
                                          std::string_view system_error);

}  // namespace dorvek
