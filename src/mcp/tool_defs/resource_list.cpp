/*
 * Keeps one constant table of resources and offers it both as a pointer range and as a JSON array
 * for listing. Both views read the same rows, so an edit to the table reaches each of them in the
 * same order.
 */
#include "src/mcp/tool_defs/resource_list.hpp"

#include <array>

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {
// The size must match the rows: a sixth row would not compile, but a removed one would leave an
// entry with empty views at the end.
constexpr std::array<ResourceEntry, 5> kResources = {{
    {kSummaryResource, "Model Summary", "High-level summary of the currently open Revit model."},
    {kLevelsResource, "Building Levels", "All levels and metric elevations of the open model."},
    {kCategoriesResource, "Categories", "Element counts grouped by BIM category."},
    {kSelectionResource, "Active Selection", "Currently selected element IDs in the viewport."},
    {kPluginSdkResource, "DORVEK Plugin SDK",
     "Manifest schema, Rust template and live editor API for third-party commands."},
}};
}  // namespace

const ResourceEntry* resource_entries_begin() { return kResources.data(); }
const ResourceEntry* resource_entries_end() { return kResources.data() + kResources.size(); }

JsonArray list_resources() {
  JsonArray entries;
  for (const ResourceEntry& resource : kResources) {
    JsonObject entry;
    entry.insert("uri", JsonValue(resource.uri));
    entry.insert("name", JsonValue(resource.name));
    entry.insert("description", JsonValue(resource.description));
    entry.insert("mimeType", JsonValue("application/json"));
    entries.push_back(JsonValue(std::move(entry)));
  }
  return entries;
}

}  // namespace dorvek::mcp
