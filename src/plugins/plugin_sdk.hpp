#pragma once

// The machine-readable plug-in contract for authors and agents: what
// `dorvek --plugin-sdk` prints, `dorvek_plugin_sdk` returns and
// dorvek://plugins/sdk serves.

#include "src/json/value.hpp"

namespace dorvek {

// Contract version, manifest file name and schema, example manifest, the
// plugins folder, the command lines and MCP entry points, the process rules
// of a command and the guide. The command lines always name dorvek.exe: the
// contract is the Windows editor's, whatever this program is called.
json::JsonValue plugin_sdk_descriptor();

}  // namespace dorvek
