#pragma once

// The link tools of the window (dorvek_list_links, dorvek_link_elements,
// dorvek_reload_link): they answer for the links of the open saved project,
// so the window's links are first bound to that project's path.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "src/json/value.hpp"
#include "src/mcp/http/editor_request.hpp"
#include "src/review_issues/anchor.hpp"

namespace dorvek {

struct App;

bool is_link_tool(std::string_view name);
// Refuses "Open a saved desktop RVT project." without an open model that has
// a path on disk; a rebind to a new host stays whatever the tool then does.
mcp::ToolReply run_link_tool(App& app, std::string_view name, const json::JsonValue& arguments);

// A linked element named by an agent as an issue target: refused unless the
// link's revision and the element's identity are still the ones it read,
// then as `check_link_target`.
std::expected<std::pair<Anchor, ViewContext>, std::string> resolve_link_issue_target(
    const App& app, const std::string& link_id, std::int64_t source_element_id,
    const std::string& identity, std::uint64_t link_revision);

// The element's anchor and the view that shows it: the active plan when the
// element stands on its level, else the plan of the first level it stands
// on, else the 3D view; refused when the links belong to another host.
std::expected<std::pair<Anchor, ViewContext>, std::string> check_link_target(
    const App& app, const std::string& link_id, std::int64_t source_element_id);

// Whether a box from `lowest_m` to `highest_m` (heights in metres) stands on
// a level at `elevation_m`: from 0.02 m below to 1.2 m above it; NaN never.
bool fits_level_band(double elevation_m, double lowest_m, double highest_m);

}  // namespace dorvek
