/*
 * Joins the tool groups of several modules into one catalogue in a fixed order. Both modes start
 * from the same groups; a window then gets four more at the end, while a headless session has its
 * list filtered by name through is_headless_tool.
 */
#include "src/mcp/tool_defs/tool_list.hpp"

#include <algorithm>
#include <array>

#include "src/linked_models/link_tool_entries.hpp"
#include "src/mcp/tool_defs/core_tools.hpp"
#include "src/mcp/tool_defs/family_tools.hpp"
#include "src/mcp/tool_defs/placement_tools.hpp"
#include "src/model/arc_wall_tool_entry.hpp"
#include "src/model/wall_tool_entries.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonValue;

namespace {
// Takes the source by value, so its entries can be moved out without emptying an array the caller
// still holds.
void append(JsonArray& to, JsonArray entries) {
  for (JsonValue& entry : entries) to.push_back(std::move(entry));
}
}  // namespace

bool is_headless_tool(const json::ToolDefinition& entry) {
  static constexpr std::array<std::string_view, 7> kViewTools = {
      "dorvek_select_elements", "dorvek_set_section_box", "dorvek_switch_view",
      "dorvek_get_selection",   "dorvek_show_elements",   "dorvek_override_colors",
      "dorvek_tag_level"};
  const JsonValue* name = entry.find("name");
  // An entry without a string name cannot match the list, so it is kept.
  if (!name || !name->as_string()) return true;
  return std::find(kViewTools.begin(), kViewTools.end(), *name->as_string()) == kViewTools.end();
}

JsonArray list_tools(bool live) {
  JsonArray catalogue = core_tool_definitions();
  append(catalogue, plugin_tool_definitions());
  append(catalogue, model_action_tool_definitions(live));
  catalogue.push_back(arc_wall_tool_definition());
  catalogue.push_back(wall_join_graph_tool_definition());
  append(catalogue, placement_tool_definitions());
  append(catalogue, tagging_tool_definitions());
  if (live) {
    append(catalogue, links::link_tool_definitions());
    append(catalogue, comment_tool_definitions());
    append(catalogue, review_tool_definitions());
    append(catalogue, wall_grid_tool_descriptors());
    return catalogue;
  }
  // Runs after the shared groups are joined and keeps the order of what remains. Of 29 entries it
  // drops seven, six core tools and dorvek_tag_level, which leaves 22.
  std::erase_if(catalogue, [](const JsonValue& entry) { return !is_headless_tool(entry); });
  return catalogue;
}

}  // namespace dorvek::mcp
