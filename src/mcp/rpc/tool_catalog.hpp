#pragma once

// The tools and resources the MCP server offers. Tool modules add their
// entries declaratively (name, description, input schema, handlers) before
// the server answers its first list; from then on the catalogue is read-only
// and its two tool lists (headless and desktop) are built once.
//
//   mcp_catalog().add_tool({
//       .name = "dorvek_status",
//       .description = "…",
//       .input_schema = schema,
//       .headless = [](HeadlessSession& s, const JsonValue& args) -> BackendResult { … },
//   });
//
// A desktop tool is carried out by the window (the live bridge answers the
// forwarded call); only `local` tools are answered on the request's thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "src/json/value.hpp"
#include "src/mcp/rpc/backend.hpp"
#include "src/mcp/rpc/headless_session.hpp"

namespace dorvek::mcp {

enum class ToolAvailability : std::uint8_t {
  HeadlessAndDesktop,  // in both lists
  DesktopOnly,         // only in the list of a desktop window
};

struct McpTool {
  std::string name;
  std::string description = {};
  // A JSON Schema within the subset validate_tool_arguments understands.
  json::JsonValue input_schema = {};
  // Behaviour hints ({"readOnlyHint", …}); listed only when not null.
  json::JsonValue annotations = {};
  ToolAvailability availability = ToolAvailability::HeadlessAndDesktop;
  // What the headless server lists and checks instead, when not empty (null):
  // a tool whose window form takes a scope only a window can give.
  std::string headless_description = {};
  json::JsonValue headless_input_schema = {};
  // Answered by both servers on the request's thread, with neither a model
  // nor the window (the plug-in tools). When set, the other handler is unused.
  std::function<BackendResult(const json::JsonValue& arguments)> local = {};
  // Run by the headless server on the session's state.
  std::function<BackendResult(HeadlessSession&, const json::JsonValue& arguments)> headless = {};
};

struct McpResource {
  std::string uri;
  std::string name = {};
  std::string description = {};
  // Answered by both servers without model or window; the value is sent as
  // its "text" member when that is a string, else as compact JSON.
  std::function<BackendResult()> local = {};
  // The resource text, read by the headless server on the session's state.
  std::function<std::expected<std::string, std::string>(HeadlessSession&)> headless = {};
};

class McpCatalog {
 public:
  McpCatalog() = default;
  McpCatalog(const McpCatalog&) = delete;
  McpCatalog& operator=(const McpCatalog&) = delete;

  // Refused for an empty or repeated name, a schema that is neither an
  // object nor a boolean, a headless-capable tool without a handler, and
  // once the catalogue has been read.
  std::expected<void, std::string> add_tool(McpTool tool);
  std::expected<void, std::string> add_resource(McpResource resource);

  // [{"description","inputSchema","name"}…] of the tools the headless server
  // (live false) or a desktop window (live true) offers, in the order added.
  const json::JsonArray& tool_list(bool live) const;
  // [{"description","mimeType","name","uri"}…], the same for both servers.
  const json::JsonArray& resource_list() const;

  // Lookups by exact name; null when absent. Reading freezes the catalogue.
  const McpTool* find_tool(std::string_view name) const;
  const McpResource* find_resource(std::string_view uri) const;

 private:
  void freeze() const;

  mutable std::mutex mutex_;
  mutable std::once_flag built_;
  mutable bool frozen_ = false;
  std::vector<McpTool> tools_;
  std::vector<McpResource> resources_;
  mutable json::JsonArray headless_list_;
  mutable json::JsonArray live_list_;
  mutable json::JsonArray resource_list_;
};

// The catalogue of this process.
McpCatalog& mcp_catalog();

// The tool list of the process catalogue for the live flag, built once.
const json::JsonArray& cached_tool_list(bool live);

}  // namespace dorvek::mcp
