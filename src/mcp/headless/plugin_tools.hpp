#pragma once

// The two plug-in tools and the SDK resource that both MCP servers answer
// themselves, with neither a model nor the window: the plug-in contract for
// authors and agents, and the installed packages.

#include <filesystem>

#include "src/json/value.hpp"

namespace dorvek::mcp {

// The contract: manifest file name and schema, example manifest, the
// plugins folder, command lines, MCP entry points and process rules.
json::JsonValue plugin_sdk_descriptor();

// {"errors": [...], "plugins": [manifests]} of the packages under
// `plugins_dir` (the per-user plugins folder by default); problems become
// error texts, the scan itself never fails.
json::JsonValue scan_installed_plugins_json(const std::filesystem::path& plugins_dir);
std::filesystem::path plugins_directory();

}  // namespace dorvek::mcp
