/*
 * Supplies the catalogue entries for the plug-in tools and for listing sheets, undo, redo and PDF
 * export, all written as JSON text in constants that builtin_entries turns into a JsonArray. The
 * model action builder starts from the sheet listing and appends one of two sets, picked by its
 * live flag. Both sets hold an entry named dorvek_export_sheets_pdf with different arguments, so a
 * catalogue must take one set and not both. The order of the objects in each constant carries
 * through to the finished list, where the tool list tests check it name by name.
 */
#include "src/json/tool_definition.hpp"
#include "src/mcp/tool_defs/family_tools.hpp"

namespace dorvek::mcp {

using json::builtin_entries;
using json::JsonArray;
using json::JsonValue;

namespace {

// An empty properties object together with additionalProperties false means a call matches the
// schema only with {} as its arguments. The pair does not depend on the mode; list_tools places it
// straight after the core tools.
constexpr std::string_view kPluginTools = R"json([
{"name":"dorvek_plugin_sdk",
 "description":"Discover how to build a third-party plugin for this DORVEK editor. Returns the versioned manifest schema, Rust starter information and the contract for connecting to the open editor. Available without an open model.",
 "inputSchema":{"type":"object","properties":{},"additionalProperties":false}},
{"name":"dorvek_list_plugins",
 "description":"List installed native DORVEK plugins and the commands they contribute to the Plugins tab.",
 "inputSchema":{"type":"object","properties":{},"additionalProperties":false}}
])json";

// Kept apart from the export sets because both modes need it: the IDs it lists are what sheet_ids
// of either export takes. A test fixes the set of tools that carry annotations, so adding
// readOnlyHint to another entry means extending that set too.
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

// Without a window there is no document scope to name: the session's own
// model is the one exported, as it is when the call comes.
constexpr std::string_view kSessionSheetExport = R"json([
{"name":"dorvek_export_sheets_pdf",
 "description":"Export selected native sheets of the session's model to one PDF, preserving their order and individual paper sizes. Use dorvek_list_native_sheets for the IDs.",
 "inputSchema":{"type":"object","properties":{
   "sheet_ids":{"type":"array","minItems":1,"items":{"type":"integer"},"description":"Native sheet IDs in desired page order."},
   "output_path":{"type":"string","description":"Destination PDF on the local computer."},
   "allow_partial":{"type":"boolean","default":false,"description":"Allow known unsupported sheet contents to be omitted and returned as warnings."}},
  "required":["sheet_ids","output_path"],
  "additionalProperties":false}}
])json";

}  // namespace

JsonArray plugin_tool_definitions() { return builtin_entries(kPluginTools); }

// With live true the result is the listing, undo, redo and the scoped export, four entries; with
// false it is the listing and the session export, two entries.
JsonArray model_action_tool_definitions(bool live) {
  JsonArray entries = builtin_entries(kSheetListing);
  if (live) {
    // The entries are moved out of the array builtin_entries returns, so that array must belong to
    // this call alone. The range-for keeps the temporary alive until the loop ends.
    for (JsonValue& entry : builtin_entries(kWindowModelActions)) {
      entries.push_back(std::move(entry));
    }
  } else {
    // This export has no model_id, document_token or expected_model_revision, and a call that
    // still sends one of them does not match its schema, because additionalProperties is false.
    for (JsonValue& entry : builtin_entries(kSessionSheetExport))
      entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace dorvek::mcp
