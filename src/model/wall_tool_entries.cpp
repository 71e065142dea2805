/*
 * Builds catalogue entries that describe wall tools to a client; nothing here runs a tool. The
 * wall-join entry is one complete JSON text that is only parsed. The four grid entries are
 * assembled from a table of names, texts and property names, with the property schemas looked up
 * by name in one shared JSON object. A new grid tool therefore needs a table row, plus a schema
 * there for each property not yet present.
 */
#include "src/model/wall_tool_entries.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using json::parse_builtin_json;
using json::tool_definition;

namespace {

constexpr std::string_view kWallJoinGraph = R"json(
{"name":"dorvek_export_wall_join_graph",
 "description":"Create a Dynamo graph for the selected wall contacts in a saved Revit 2023 project. Open the same saved copy in Autodesk Revit 2023, run the graph in Dynamo and save the result in Revit. This tool writes a new .dyn file and leaves the RVT unchanged.",
 "inputSchema":{"type":"object","properties":{
   "element_ids":{"type":"array","items":{"type":"integer"},"minItems":2,"uniqueItems":true,"description":"Wall IDs in the open DORVEK model."},
   "output_path":{"type":"string","minLength":1,"description":"Absolute path to a new .dyn file in an existing directory."}},
  "required":["element_ids","output_path"],"additionalProperties":false},
 "annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":false}}
)json";

}  // namespace

JsonValue wall_join_graph_tool_definition() { return parse_builtin_json(kWallJoinGraph); }

// Entries come out in table order, and the table and schemas hold no per-call state, so repeated
// calls describe the same tools.
JsonArray wall_grid_tool_descriptors() {
  struct GridTool {
    std::string_view name;
    std::string_view description;
    // Each name here must be a key of the shared schema object below, since the lookup result is
    // dereferenced without a check.
    std::initializer_list<std::string_view> own;
    // A name in own but not here is an optional argument: grid may be left out when inspecting,
    // but not when setting a lock.
    std::initializer_list<std::string_view> required;
    bool read_only;
  };
  static const GridTool kTools[] = {
      {"dorvek_inspect_wall_grid",
       "Inspect an isolated straight native wall and its parallel grids, finish face offsets, "
       "current DORVEK lock and positive perpendicular normal. Specify grid to get a diagnostic "
       "for that exact pairing. Get document scope from dorvek_list_issues.",
       {"wall_id", "grid"},
       {"wall_id"},
       true},
      {"dorvek_set_wall_grid_lock",
       "Set or replace an DORVEK finish-face alignment on a saved straight grid (RVT 2023/2026). "
       "Autodesk Revit reads the native geometry; its Save As removes the DORVEK-specific "
       "association. Undoable in DORVEK; saving is separate.",
       {"wall_id", "grid", "face", "offset_mm"},
       {"wall_id", "grid", "face", "offset_mm"},
       false},
      {"dorvek_clear_wall_grid_lock",
       "Remove the DORVEK relationship of one wall, preserving its physical position. Undoable; "
       "saving is separate.",
       {"wall_id"},
       {"wall_id"},
       false},
      {"dorvek_move_locked_grid",
       "Translate a native straight grid and its DORVEK-locked walls by a signed perpendicular "
       "displacement. Native dependencies, stale locks and pinned targets are checked. All "
       "changes undo together; saving is separate.",
       {"grid", "delta_mm"},
       {"grid", "delta_mm"},
       false},
  };
  const JsonValue all = parse_builtin_json(R"json({
    "model_id":{"type":"string","minLength":1},
    "document_token":{"type":"string","minLength":1},
    "expected_model_revision":{"type":"integer","minimum":0},
    "wall_id":{"type":"integer","minimum":1,"description":"Stable native wall element ID."},
    "grid":{"type":"string","minLength":1,"description":"Exact name of a straight native grid."},
    "face":{"type":"integer","enum":[-1,1]},
    "offset_mm":{"type":"number","description":"Signed millimetres along positive_normal_xy returned by dorvek_inspect_wall_grid."},
    "delta_mm":{"type":"number","description":"Signed millimetres along positive_normal_xy returned by dorvek_inspect_wall_grid."}})json");
  JsonArray entries;
  for (const GridTool& tool : kTools) {
    JsonObject properties;
    // These three are both accepted and required by each grid tool, so the table leaves them out.
    // Inspecting thus ends with five properties, of which four are required.
    std::vector<std::string_view> required = {"model_id", "document_token",
                                              "expected_model_revision"};
    // This must run before the tool's required names are appended; afterwards it would insert
    // wall_id or grid here and again from own.
    for (std::string_view name : required) properties.insert(std::string(name), *all.find(name));
    for (std::string_view name : tool.own) properties.insert(std::string(name), *all.find(name));
    required.insert(required.end(), tool.required.begin(), tool.required.end());
    JsonValue entry =
        tool_definition(tool.name, tool.description, JsonValue(std::move(properties)), required);
    // Only the read-only hint varies by tool: true for inspecting, false for the three that change
    // locks or geometry.
    JsonObject annotations;
    annotations.insert("readOnlyHint", JsonValue(tool.read_only));
    annotations.insert("destructiveHint", JsonValue(false));
    annotations.insert("openWorldHint", JsonValue(false));
    entry.as_object()->insert("annotations", JsonValue(std::move(annotations)));
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace dorvek
