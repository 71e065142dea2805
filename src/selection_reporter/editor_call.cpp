// The one HTTP exchange of the example plug-in with its window.

#include <httplib.h>

#include "src/selection_reporter/selection_summary.hpp"

namespace dorvek::selection_reporter {

std::expected<json::JsonValue, std::string> call_tool(const EditorEndpoint& editor,
                                                      std::string_view tool) {
  httplib::Client client(editor.host, editor.port);
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(10, 0);
  client.set_write_timeout(10, 0);
  // The request goes out as its head and then its body: without this the
  // body waits until the window has acknowledged the head.
  client.set_tcp_nodelay(true);
  const httplib::Headers headers = {{"X-DORVEK-Instance", editor.instance},
                                    {"Accept", "application/json, text/event-stream"},
                                    {"Connection", "close"}};
  const httplib::Result reply =
      client.Post("/mcp", headers, tool_call_body(tool), "application/json");
  if (!reply) return std::unexpected(httplib::to_string(reply.error()));
  if (reply->status != 200)
    return std::unexpected("DORVEK HTTP error: " + std::to_string(reply->status) + " " +
                           reply->reason);
  return tool_call_content(reply->body);
}

}  // namespace dorvek::selection_reporter
