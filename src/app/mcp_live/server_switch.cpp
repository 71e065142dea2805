#include <utility>

#include "src/app/mcp_live/live_bridge.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/headless/editor_catalog.hpp"
#include "src/mcp/http/desktop_server.hpp"

namespace dorvek {
namespace {

// Connection threads wake the window through the frame request it was given.
class FrameRequest final : public mcp::McpGuiContext {
 public:
  explicit FrameRequest(std::function<void()> request_frame)
      : request_frame_(std::move(request_frame)) {}
  void request_repaint() override {
    if (request_frame_) request_frame_();
  }

 private:
  std::function<void()> request_frame_;
};

}  // namespace

void start_mcp_server(App& app) {
  if (app.mcp.server) return;
  auto server = mcp::start_desktop_mcp_server(
      mcp::kDefaultMcpPort, std::make_shared<FrameRequest>(app.context.request_frame), true);
  if (!server) {
    app.status = server.error();
    return;
  }
  app.status = tr_format("MCP-сервер запущен: {0}", server->url());
  app.mcp.server.reset(new mcp::McpServerHandle(std::move(*server)));
}

void stop_mcp_server(App& app) {
  if (!app.mcp.server) return;
  // Out of the window first: from here on nothing drains or answers. The
  // handle's end stops the listener, wakes it, removes the registration and
  // drops the queue with the requests waiting in it.
  auto server = std::move(app.mcp.server);
  server.reset();
  // Jobs started for agents lose their requesters with the server; an open
  // is stopped, a save already writing finishes and is not marked saved.
  if (app.mcp_live) {
    app.mcp_live->open.reset();
    app.mcp_live->save.reset();
  }
  abandon_issue_edit(app);
  abandon_sheet_export(app);
  app.status = std::string(tr("MCP-сервер остановлен."));
}

void switch_mcp_server(App& app) {
  if (app.mcp.server)
    stop_mcp_server(app);
  else
    start_mcp_server(app);
}

std::vector<std::string> live_tool_names() {
  std::vector<std::string> names;
  for (const json::JsonValue& tool : mcp::editor_catalog().tool_list(true)) {
    const json::JsonValue* name = tool.find("name");
    if (const std::string* text = name ? name->as_string() : nullptr) names.push_back(*text);
  }
  return names;
}

}  // namespace dorvek
