#include "src/app/mcp_live/link_tools.hpp"

#include <memory>

#include "src/app/application/app.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/model/model.hpp"

namespace dorvek {

bool is_link_tool(std::string_view name) {
  return name == "dorvek_list_links" || name == "dorvek_link_elements" ||
         name == "dorvek_reload_link";
}

mcp::ToolReply run_link_tool(App& app, std::string_view name, const json::JsonValue& arguments) {
  // Links belong to a host file: a model that was never saved has none.
  if (!app.model || !app.model->path || app.model->path->empty())
    return std::unexpected(std::string("Open a saved desktop RVT project."));
  if (!app.live_links) app.live_links = std::make_shared<links::LiveLinks>();
  links::LiveLinks& live = *app.live_links;
  // The same host is the same path component by component; nothing on disk
  // is looked at.
  const std::filesystem::path& host = *app.model->path;
  if (!live.host_path || *live.host_path != host) live.rebind(host);
  return links::link_tool_call(live, name, arguments);
}

}  // namespace dorvek
