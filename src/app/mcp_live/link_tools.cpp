/*
 * Runs the MCP link tools and turns an element of a linked model into an anchor with the view
 * context to show it in. Tool calls go on to the linked-models code with the app's live links and
 * window services. A target is resolved in two stages: the link, its revision and the element's
 * identity must match what the caller read earlier, then the anchor is built and its height range
 * picks the view.
 */
#include "src/app/mcp_live/link_tools.hpp"

#include <memory>

#include "quelmar/base/units.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/links_window/linked_element_target.hpp"
#include "src/app/mcp_live/comment_tools.hpp"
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
  WindowServices services(app);
  return links::link_tool_call(bind_live_links(app.links, services), name, arguments);
}

namespace {

using quelmar::kMetresPerFoot;

// The view a linked element is shown in, from the window's active tab.
std::expected<ViewRef, std::string> view_for_linked(const App& app, double lowest_m,
                                                    double highest_m) {
  const std::optional<ViewRef> active = app.active_view();
  if (!active) return ViewRef::default_3d();
  switch (active->kind) {
    case ViewRef::Kind::FloorPlan:
    case ViewRef::Kind::CeilingPlan: {
      if (!app.model) return std::unexpected(std::string("Откройте модель."));
      const auto& levels = app.model->levels;
      // A negative value turns into a huge index here, which is why the sign is tested before the
      // index is used.
      const auto index = static_cast<std::size_t>(active->value);
      if (active->value >= 0 && index < levels.size() &&
          fits_level_band(levels[index].elevation * kMetresPerFoot, lowest_m, highest_m))
        return *active;
      // The first fitting level in list order wins, not the nearest one, and the result is a floor
      // plan even if a ceiling plan was active.
      for (std::size_t i = 0; i < levels.size(); ++i)
        if (fits_level_band(levels[i].elevation * kMetresPerFoot, lowest_m, highest_m))
          return ViewRef::floor_plan(i);
      return ViewRef::default_3d();
    }
    case ViewRef::Kind::Default3d:
    // Kept whatever the element's height; only plans are checked against it.
    case ViewRef::Kind::SavedView: return *active;
    default: return ViewRef::default_3d();
  }
}

}  // namespace

// Both ends count as inside. A level at 3.0 m covers about 2.98 to 4.2 m: an element from 4.0 to
// 5.0 fits, one from 4.5 to 6.0 or one ending at 2.9 does not.
bool fits_level_band(double elevation_m, double lowest_m, double highest_m) {
  // Written so that a NaN on either side fails both comparisons.
  return elevation_m + 1.2 >= lowest_m && highest_m >= elevation_m - 0.02;
}

std::expected<std::pair<Anchor, ViewContext>, std::string> resolve_link_issue_target(
    const App& app, const std::string& link_id, std::int64_t source_element_id,
    const std::string& identity, std::uint64_t link_revision) {
  const links::LiveLink* link = nullptr;
  if (app.links.live) {
    const auto found = app.links.live->links.find(link_id);
    if (found != app.links.live->links.end()) link = &found->second;
  }
  // Having no live links at all gives the same answer as an unknown id.
  if (!link) return std::unexpected(std::string("Unknown link_id."));
  if (link->revision != link_revision)
    return std::unexpected(
        std::string("The linked RVT revision changed. Read dorvek_link_elements again."));
  const auto known = link->identities.find(source_element_id);
  // The identity is compared as decimal text, so "42" matches 42 and "042" does not.
  if (known == link->identities.end() || std::to_string(known->second) != identity)
    return std::unexpected(std::string(
        "The external element identity changed or disappeared. Read dorvek_link_elements again."));
  return check_link_target(app, link_id, source_element_id);
}

// Checks neither revision nor identity; a caller holding values from an earlier read needs
// resolve_link_issue_target.
std::expected<std::pair<Anchor, ViewContext>, std::string> check_link_target(
    const App& app, const std::string& link_id, std::int64_t source_element_id) {
  auto anchor = linked_element_target(app.links, saved_model_path(app), link_id, source_element_id);
  if (!anchor) return std::unexpected(std::move(anchor.error()));
  // Index 2 is the vertical axis, in metres. The heights are read here because the anchor is moved
  // away in the return.
  auto view = view_for_linked(app, anchor->min_m[2], anchor->max_m[2]);
  if (!view) return std::unexpected(std::move(view.error()));
  auto context = view_context_of(app, *view, std::nullopt);
  if (!context) return std::unexpected(std::move(context.error()));
  return std::pair<Anchor, ViewContext>{Anchor(std::move(*anchor)), std::move(*context)};
}

}  // namespace dorvek
