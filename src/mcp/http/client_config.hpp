#pragma once

// The texts the MCP window puts on the clipboard so that an agent's client
// can reach this editor: the standard-input/output server (the client starts
// this program with "--mcp", and that process forwards to the window named
// by the environment given here) as a TOML table and as a JSON
// "mcpServers" entry, and the window's HTTP endpoint as a JSON entry.

#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek::mcp {

class McpServerHandle;

// {"args": ["--mcp"], "command": <this program's path, else "dorvek">,
// "env": {DORVEK_MCP_INSTANCE, DORVEK_MCP_MODE "live", DORVEK_MCP_PORT as a
// string}}; "env" only while the window's server runs (`server` not null).
json::JsonValue mcp_client_config_object(const McpServerHandle* server);
json::JsonValue mcp_client_config_object(std::string_view command, std::uint16_t port,
                                         std::string_view instance, bool with_server);

// "[mcp_servers.dorvek]" with command and args, and "[mcp_servers.dorvek.env]"
// when the object has an env; every line ends with a line feed.
std::string mcp_client_config_snippet(const json::JsonValue& config);
std::string mcp_client_config_snippet(const McpServerHandle* server);
// {"mcpServers": {"dorvek": config}} indented by two spaces, no final line feed.
std::string mcp_client_config_json(const McpServerHandle* server);
// The HTTP form: {"url": url, "headers": {"X-DORVEK-Instance": instance}}
// (no headers for an empty instance), wrapped like the others.
std::string mcp_client_url_config_json(std::string_view url, std::string_view instance);
std::string mcp_client_url_config_json(const McpServerHandle& server);
// The indented form of that wrapper around any configuration object.
std::string mcp_servers_json(json::JsonValue config);

}  // namespace dorvek::mcp
