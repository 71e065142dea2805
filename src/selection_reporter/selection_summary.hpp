#pragma once

// What the example plug-in does with the window's answer, and how it finds
// the window: the endpoint and instance the plug-in runner puts in its
// environment, checked before any connection is made.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek::selection_reporter {

// The window the plug-in was started from.
struct EditorEndpoint {
  std::string host;  // a loopback address: 127.x.y.z, or ::1
  std::uint16_t port = 0;
  std::string instance;  // ASCII letters, digits and "-"
};

// From DORVEK_MCP_URL and DORVEK_MCP_INSTANCE as given ("http://<address>:<port>/mcp"
// with a numeric address); the message of the first check that fails.
std::expected<EditorEndpoint, std::string> parse_endpoint(std::string_view url,
                                                          std::string_view instance);

// "Выбрано элементов: N. ID: a, b, …" from dorvek_get_selection's structured
// content: at most 20 ids, then ", …" when there are more; the request to
// select something for an empty selection.
std::expected<std::string, std::string> summarize_selection_ids(const json::JsonValue& content);

// The structured content of a tools/call reply body, or why there is none
// (a JSON-RPC error, a failed tool, no structured content).
std::expected<json::JsonValue, std::string> tool_call_content(std::string_view reply_body);

// The request body of one tools/call with empty arguments, compact, keys in
// byte order.
std::string tool_call_body(std::string_view tool);

// One tools/call to the window over HTTP; 10 s for the connection and for
// each read and write.
std::expected<json::JsonValue, std::string> call_tool(const EditorEndpoint& editor,
                                                      std::string_view tool);

}  // namespace dorvek::selection_reporter
