/*
 * Builds the definitions of the core tools from one JSON literal and fills in the two descriptions
 * that depend on the interface language. core_tool_definitions() parses the literal into fresh
 * entries, walks them by tool name and inserts the translated text into the section box entry
 * itself and, through member_path(), into a property nested in the query entry. The other entries
 * go out as the literal has them. Literal and code are tied together by the tool names and by the
 * path to that property, so both have to change together.
 */
#include "src/mcp/tool_defs/core_tools.hpp"

#include "src/i18n/tr.hpp"
#include "src/json/tool_definition.hpp"

namespace dorvek::mcp {

using json::builtin_entries;
using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

// Only `dorvek_status` forbids further members; the others admit what they
// do not name, as agents written against them expect.
constexpr std::string_view kCoreTools = R"json([
{"name":"dorvek_status",
 "description":"Get DORVEK status, open model summary (name, path, Revit version, elements, levels, dirty state), active view and selection count.",
 "inputSchema":{"type":"object","properties":{},"additionalProperties":false}},
{"name":"dorvek_open_model",
 "description":"Open a local Revit project or family file (.rvt, .rfa, .rte, .rft) in DORVEK.",
 "inputSchema":{"type":"object","properties":{
   "path":{"type":"string","description":"Absolute local path to the RVT/RFA file."},
   "discard_unsaved":{"type":"boolean","default":false,"description":"Explicitly discard edits in the currently open model."}},
  "required":["path"]}},
{"name":"dorvek_new_project",
 "description":"Create a new empty metric DORVEK project (Revit 2023 or 2026).",
 "inputSchema":{"type":"object","properties":{
   "name":{"type":"string","description":"Optional project name."},
   "year":{"type":"integer","enum":[2023,2026],"description":"Revit release year (2023 or 2026, default 2026)."},
   "discard_unsaved":{"type":"boolean","default":false,"description":"Explicitly discard edits in the currently open model."}}}},
{"name":"dorvek_list_levels",
 "description":"List all building levels in the open model with IDs, names and elevations in meters and feet.",
 "inputSchema":{"type":"object","properties":{}}},
{"name":"dorvek_list_categories",
 "description":"List all BIM categories present in the open model with element counts.",
 "inputSchema":{"type":"object","properties":{}}},
{"name":"dorvek_query_elements",
 "description":"Query BIM elements in the open model filtered by category, level name, or text substring. Returns IDs, categories, types, levels and metric bounding boxes.",
 "inputSchema":{"type":"object","properties":{
   "category":{"type":"string"},
   "level":{"type":"string","description":"Optional level name substring filter."},
   "search":{"type":"string","description":"Optional substring matching element type, family, mark or name."},
   "limit":{"type":"integer","minimum":1,"maximum":500,"default":50},
   "offset":{"type":"integer","minimum":0,"default":0}}}},
{"name":"dorvek_get_element",
 "description":"Inspect full details, parameters, level, type and metric bounds of a single element by ID.",
 "inputSchema":{"type":"object","properties":{
   "id":{"type":"integer","description":"Element ID."}},
  "required":["id"]}},
{"name":"dorvek_select_elements",
 "description":"Select element IDs in the live viewport and optionally frame/zoom to them.",
 "inputSchema":{"type":"object","properties":{
   "ids":{"type":"array","items":{"type":"integer"}},
   "zoom":{"type":"boolean","default":false}},
  "required":["ids"]}},
{"name":"dorvek_set_section_box",
 "inputSchema":{"type":"object","properties":{
   "enabled":{"type":"boolean"},
   "preset":{"type":"string","enum":["reset","z","x","y","floor_band","view"]},
   "level_index":{"type":"integer","minimum":0},
   "min_m":{"type":"array","items":{"type":"number"},"minItems":3,"maxItems":3},
   "max_m":{"type":"array","items":{"type":"number"},"minItems":3,"maxItems":3}}}},
{"name":"dorvek_switch_view",
 "description":"Switch the active viewport tab to 3D, a floor plan by level_index, or a category schedule.",
 "inputSchema":{"type":"object","properties":{
   "kind":{"type":"string","enum":["3d","plan","schedule"]},
   "level_index":{"type":"integer","minimum":0},
   "category":{"type":"string"}},
  "required":["kind"]}},
{"name":"dorvek_set_parameter",
 "description":"Set an editable parameter on an element via the native RVT edit journal (supports Mark=-1001203, Comments=-1010106, or any numeric parameter ID).",
 "inputSchema":{"type":"object","properties":{
   "id":{"type":"integer","description":"Target element ID."},
   "param":{"description":"Parameter ID (integer) or alias ('mark', 'comments')."},
   "value":{"description":"New value (string, integer or number)."}},
  "required":["id","param","value"]}},
{"name":"dorvek_create_wall",
 "description":"Create a native RVT wall between two XY points in meters with optional height in meters.",
 "inputSchema":{"type":"object","properties":{
   "start_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
   "end_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
   "height_m":{"type":"number","minimum":0.2,"maximum":50.0,"default":3.0},
   "level_index":{"type":"integer","minimum":0,"default":0}},
  "required":["start_m","end_m"]}},
{"name":"dorvek_delete_elements",
 "description":"Delete elements by ID. The default applies eligible deletions individually. Use atomic=true for all-or-nothing deletion in one Undo step, or dry_run=true to inspect the result without changes. Failures report reasons and known dependent IDs.",
 "inputSchema":{"type":"object","properties":{
   "ids":{"type":"array","items":{"type":"integer"}},
   "atomic":{"type":"boolean","default":false},
   "dry_run":{"type":"boolean","default":false}},
  "required":["ids"]}},
{"name":"dorvek_find_clashes",
 "description":"Run 3D geometric clash detection on the open model (optional category filters and clearance tolerance in mm).",
 "inputSchema":{"type":"object","properties":{
   "category_a":{"type":"string"},
   "category_b":{"type":"string"},
   "tolerance_mm":{"type":"number","default":2.0},
   "clearance_mm":{"type":"number","default":0.0},
   "limit":{"type":"integer","minimum":1,"maximum":200,"default":50}}}},
{"name":"dorvek_export",
 "description":"Export the open model to glb, gltf, ifc, obj, stl, csv, json (metadata), dxf or svg at a local output file path.",
 "inputSchema":{"type":"object","properties":{
   "format":{"type":"string","enum":["glb","gltf","ifc","obj","stl","csv","json","dxf","svg"]},
   "output_path":{"type":"string","description":"Absolute destination file path."}},
  "required":["format","output_path"]}},
{"name":"dorvek_save_model",
 "description":"Save pending journal edits back into the native RVT file (in-place or to output_path).",
 "inputSchema":{"type":"object","properties":{
   "output_path":{"type":"string","description":"Optional target .rvt path (defaults to current model path)."}}}},
{"name":"dorvek_get_selection",
 "description":"Get currently selected element IDs in DORVEK viewport.",
 "inputSchema":{"type":"object","properties":{}}},
{"name":"dorvek_show_elements",
 "description":"Select and frame/zoom element IDs in the live 3D viewport (maps to Revit UIDocument.ShowElements).",
 "inputSchema":{"type":"object","properties":{
   "ids":{"type":"array","items":{"type":"integer"}},
   "section_box":{"type":"boolean","default":false}},
  "required":["ids"]}},
{"name":"dorvek_override_colors",
 "description":"Show three audit highlight groups in the live 3D viewport. Dominant red, green or blue RGB channels pick the issue, pass or warning group respectively.",
 "inputSchema":{"type":"object","properties":{
   "overrides":{"type":"array","items":{"type":"object","properties":{
     "id":{"type":"integer"},
     "rgb":{"type":"array","items":{"type":"integer","minimum":0,"maximum":255},"minItems":3,"maxItems":3}},
    "required":["id","rgb"]}},
   "clear":{"type":"boolean","default":false}}}},
{"name":"dorvek_batch_set_params",
 "description":"Apply a batch of parameter edits in one transaction (maps to Revit Transaction.Commit).",
 "inputSchema":{"type":"object","properties":{
   "edits":{"type":"array","items":{"type":"object","properties":{
     "id":{"type":"integer"},"param":{},"value":{}},
    "required":["id","param","value"]}}},
  "required":["edits"]}}
])json";

// Description of dorvek_set_section_box, which the literal above leaves without one. tr() is given
// nothing but this text, so a changed wording may no longer match its translation. The preset
// names repeat the enum of "preset" in the schema, and min_m and max_m are its property names: a
// preset added to the enum has to be added here too, or agents reading the description will not
// learn of it.
constexpr std::string_view kSectionBoxText =
    "Control the 3D Section Box (Границы 3D вида): enable/disable, apply preset "
    "('reset','z','x','y','floor_band','view'), slice by floor level_index, or set exact "
    "min_m/max_m [x,y,z] bounds in meters.";
// Description of the "category" property of dorvek_query_elements, which has only a type in the
// literal. The two Russian examples mean walls and doors. Like the text above it is kept
// untranslated here and passed to tr() at build time; translating it in the initialiser of a
// constant would fix the language at program start.
constexpr std::string_view kCategoryFilterText =
    "Optional category substring filter (Russian or English, e.g. 'Стены', 'Двери').";

// Follows object keys downwards from value and returns a pointer to the member reached, or null as
// soon as a key is absent or the value on the way is not an object. With
// {"inputSchema","properties","category"} on the query entry it takes three steps and ends at
// {"type":"string"}. An empty key list returns value itself. The result points into value and owns
// nothing, so use it before changing the objects it was reached through.
JsonValue* member_path(JsonValue& value, std::initializer_list<std::string_view> keys) {
  JsonValue* at = &value;
  for (std::string_view key : keys) {
    JsonObject* object = at->as_object();
    // Covers both ways to fail: a string or array in the middle of the path gives no object, and
    // an object may lack the key. Either one sets at to null, which has to be tested before the
    // next round dereferences it.
    at = object ? object->find(key) : nullptr;
    if (!at) return nullptr;
  }
  return at;
}

}  // namespace

// Each call parses and translates anew and hands the caller an array of its own, in the order of
// the literal. A list built earlier does not change when the interface language does; it has to be
// built again.
JsonArray core_tool_definitions() {
  JsonArray entries = builtin_entries(kCoreTools);
  // Taken by reference, as the inserts below must reach the array that is returned; with a copy
  // the two descriptions would be lost.
  for (JsonValue& entry : entries) {
    // A view may refer to storage inside the entry, so the name is compared before either branch
    // inserts and is not read afterwards.
    const std::string_view name = tool_name(entry);
    // The match is by exact name. If the tool were renamed only in the literal, nothing would fail
    // here: the entry would simply go out without a description.
    if (name == "dorvek_set_section_box") {
      entry.as_object()->insert("description", JsonValue(tr(kSectionBoxText)));
    } else if (name == "dorvek_query_elements") {
      // The result is used without a null test, which relies on the literal keeping a "category"
      // object under the properties of this tool. Removing or renaming that property means
      // changing this branch as well. dorvek_switch_view and its own "category" are not touched,
      // since the tool name is tested first.
      JsonValue* category = member_path(entry, {"inputSchema", "properties", "category"});
      category->as_object()->insert("description", JsonValue(tr(kCategoryFilterText)));
    }
  }
  return entries;
}

}  // namespace dorvek::mcp
