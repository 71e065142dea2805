#pragma once

// What the JSON-RPC handler leaves to a backend: running a tool and reading a
// resource. The headless backend does both in this process; the live backend
// of a window hands them to the window's interface thread.

#include <expected>
#include <string>
#include <variant>

#include "src/json/value.hpp"

namespace dorvek::mcp {

// A JSON value, or an error text the handler turns into a tool result with
// "isError" (tools) or an error reply (resources).
using BackendResult = std::expected<json::JsonValue, std::string>;

struct CallTool {
  std::string name;
  json::JsonValue arguments;  // an object
  // The JSON-RPC id the call answers (null when it has none), by which a
  // later "notifications/cancelled" names it.
  json::JsonValue request_id;
};
struct ReadResource {
  std::string uri;
};
using BackendRequest = std::variant<CallTool, ReadResource>;

class McpBackend {
 public:
  virtual ~McpBackend() = default;
  virtual BackendResult call_tool(CallTool call) = 0;
  virtual BackendResult read_resource(std::string uri) = 0;
  // "notifications/cancelled": the client no longer waits for the call with
  // this id. A backend whose work can stop midway stops it; the call then
  // still answers (with its cancelled text) and nobody reads that answer.
  virtual void cancel_call(const json::JsonValue& request_id) { static_cast<void>(request_id); }
};

}  // namespace dorvek::mcp
