#include "src/mcp/tool_defs/family_tools.hpp"
#include "src/mcp/tool_defs/tool_definition.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonValue;

namespace {

constexpr std::string_view kPluginTools = R"json([
{"name":"dorvek_plugin_sdk",
 "description":"Discover how to build a third-party plugin for this DORVEK editor. Returns the versioned manifest schema, Rust starter information and the contract for connecting to the open editor. Available without an open model.",
 "inputSchema":{"type":"object","properties":{},"additionalProperties":false}},
{"name":"dorvek_list_plugins",
 "description":"List installed native DORVEK plugins and the commands they contribute to the Plugins tab.",
 "inputSchema":{"type":"object","properties":{},"additionalProperties":false}}
])json";

constexpr std::string_view kSheetListing = R"json([
{"name":"dorvek_list_native_sheets",
 "description":"List native Revit sheet IDs, numbers, names and placement counts. Use these IDs when exporting a sheet set.",
 "inputSchema":{"type":"object","properties":{},"additionalProperties":false},
 "annotations":{"readOnlyHint":true}}
])json";

// The undo and redo tools differ only in their verb; the export adds its sheets.
constexpr std::string_view kWindowModelActions = R"json([
{"name":"dorvek_undo",
 "description":"Undo one desktop model history step. Obtain model_id, document_token and current revision from dorvek_list_issues. Issue statuses have their own history.",
 "inputSchema":{"type":"object","properties":{
   "model_id":{"type":"string"},"document_token":{"type":"string"},
   "expected_model_revision":{"type":"integer","minimum":0}},
  "required":["model_id","document_token","expected_model_revision"],"additionalProperties":false}},
{"name":"dorvek_redo",
 "description":"Redo one desktop model history step. Obtain model_id, document_token and current revision from dorvek_list_issues. Issue statuses have their own history.",
 "inputSchema":{"type":"object","properties":{
   "model_id":{"type":"string"},"document_token":{"type":"string"},
   "expected_model_revision":{"type":"integer","minimum":0}},
  "required":["model_id","document_token","expected_model_revision"],"additionalProperties":false}},
{"name":"dorvek_export_sheets_pdf",
 "description":"Export selected native sheets to one PDF, preserving their order and individual paper sizes. Use dorvek_list_native_sheets and scope from dorvek_list_issues.",
 "inputSchema":{"type":"object","properties":{
   "model_id":{"type":"string"},"document_token":{"type":"string"},
   "expected_model_revision":{"type":"integer","minimum":0},
   "sheet_ids":{"type":"array","minItems":1,"items":{"type":"integer"},"description":"Native sheet IDs in desired page order."},
   "output_path":{"type":"string","description":"Destination PDF on the local computer."},
   "allow_partial":{"type":"boolean","default":false,"description":"Allow known unsupported sheet contents to be omitted and returned as warnings."}},
  "required":["model_id","document_token","expected_model_revision","sheet_ids","output_path"],
  "additionalProperties":false}}
])json";

constexpr std::string_view kArcWallProperties = R"json({
 "start_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
 "through_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
 "end_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
 "height_m":{"type":"number","exclusiveMinimum":0,"default":3.0},
 "width_m":{"type":"number","exclusiveMinimum":0,"default":0.2},
 "level_index":{"type":"integer","minimum":0,"default":0}
})json";

constexpr std::string_view kWallJoinGraph = R"json(
{"name":"dorvek_export_wall_join_graph",
 "description":"Create a Dynamo graph for the selected wall contacts in a saved Revit 2023 project. Open the same saved copy in Autodesk Revit 2023, run the graph in Dynamo and save the result in Revit. This tool writes a new .dyn file and leaves the RVT unchanged.",
 "inputSchema":{"type":"object","properties":{
   "element_ids":{"type":"array","items":{"type":"integer"},"minItems":2,"uniqueItems":true,"description":"Wall IDs in the open DORVEK model."},
   "output_path":{"type":"string","minLength":1,"description":"Absolute path to a new .dyn file in an existing directory."}},
  "required":["element_ids","output_path"],"additionalProperties":false},
 "annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":false}}
)json";

constexpr std::string_view kLinkTools = R"json([
{"name":"dorvek_list_links",
 "description":"List local read-only RVT references of the open saved project, their revision, load errors and update progress. These are DORVEK links in internal project coordinates.",
 "inputSchema":{"type":"object","properties":{},"required":[],"additionalProperties":false}},
{"name":"dorvek_link_elements",
 "description":"Read source element IDs, world bounds in metres and the last revision diff. Missing IDs are tombstones. Source IDs cannot be used as host edit targets. Compare identity when resolving an older issue.",
 "inputSchema":{"type":"object","properties":{
   "link_id":{"type":"string","description":"Stable link_id returned by dorvek_list_links. Source element IDs are in a separate document."},
   "source_element_id":{"type":"integer","minimum":1},
   "query":{"type":"string"},
   "changed_only":{"type":"boolean"},
   "offset":{"type":"integer","minimum":0},
   "limit":{"type":"integer","minimum":1,"maximum":500}},
  "required":["link_id"],"additionalProperties":false}},
{"name":"dorvek_reload_link",
 "description":"Enqueue a background refresh of an already attached local RVT. Poll dorvek_list_links until loading is false and check error before using the new revision.",
 "inputSchema":{"type":"object","properties":{
   "link_id":{"type":"string","description":"Stable link_id returned by dorvek_list_links. Source element IDs are in a separate document."}},
  "required":["link_id"],"additionalProperties":false}}
])json";

}  // namespace

JsonArray plugin_tool_definitions() { return builtin_entries(kPluginTools); }

JsonArray model_action_tool_definitions(bool live) {
  JsonArray entries = builtin_entries(kSheetListing);
  if (live) {
    for (JsonValue& entry : builtin_entries(kWindowModelActions)) {
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

JsonValue arc_wall_properties_schema() { return parse_builtin_json(kArcWallProperties); }

JsonValue arc_wall_tool_definition() {
  static constexpr std::string_view kRequired[] = {"start_m", "through_m", "end_m"};
  return tool_definition(
      "dorvek_create_arc_wall",
      "Create one circular arc wall from three distinct, non-collinear XY points in metres. "
      "through_m lies on the desired arc between start_m and end_m, including for arcs longer "
      "than 180 degrees. The RVT wall-category DirectShape carries the DORVEK analytic axis. The "
      "IFC export carries the circular axis. Inspect the result with dorvek_get_element.",
      arc_wall_properties_schema(), kRequired);
}

JsonValue wall_join_graph_tool_definition() { return parse_builtin_json(kWallJoinGraph); }

JsonArray link_tool_definitions() { return builtin_entries(kLinkTools); }

}  // namespace dorvek::mcp
