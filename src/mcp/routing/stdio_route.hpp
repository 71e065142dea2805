#pragma once

// Where the messages of a `dorvek --mcp` session go, decided once at start:
// to one running window (pinned by its instance id, each message forwarded
// over loopback HTTP), to the headless backend in this process, or nowhere
// (a configuration error every request is answered with).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "src/json/value.hpp"
#include "src/mcp/headless/editor_catalog.hpp"
#include "src/mcp/routing/http_exchange.hpp"
#include "src/mcp/rpc/headless_session.hpp"
#include "src/mcp/rpc/tool_catalog.hpp"

namespace dorvek::mcp {

struct PinnedRoute {
  std::string instance;
  std::optional<std::string> protocol_version;
  std::uint16_t port = 0;
};
struct HeadlessRoute {
  HeadlessSession session;
  std::optional<std::string> protocol_version;
};
struct FailedRoute {
  std::string message;
};
using StdioRoute = std::variant<PinnedRoute, HeadlessRoute, FailedRoute>;

// An environment variable, none when absent or not valid UTF-8.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_environment(const char* name);

// DORVEK_MCP_MODE, DORVEK_MCP_PORT, DORVEK_MCP_INSTANCE and the registry in
// `data_dir`. Never fails: problems become a FailedRoute.
StdioRoute read_stdio_route_config(const std::filesystem::path& data_dir,
                                   const EnvLookup& env = process_environment);

// One parsed message; none means nothing is written for it.
std::optional<json::JsonValue> route_stdio_message(StdioRoute& route,
                                                   const json::JsonValue& message,
                                                   const McpCatalog& catalog = editor_catalog());

// Whether `reply` (or a batch of replies) answers `request` (or a batch).
bool reply_matches_request(const json::JsonValue& request, const json::JsonValue& reply);

}  // namespace dorvek::mcp
