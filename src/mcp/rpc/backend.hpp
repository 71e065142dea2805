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
};
struct ReadResource {
  std::string uri;
};
using BackendRequest = std::variant<CallTool, ReadResource>;

class McpBackend {
 public:
  virtual ~McpBackend() = default;
  virtual BackendResult call_tool(std::string name, json::JsonValue arguments) = 0;
  virtual BackendResult read_resource(std::string uri) = 0;
};

}  // namespace dorvek::mcp
