/*
 * Holds the catalogue text of the link tools as JSON and turns it into an array on request.
 */
#include "src/linked_models/link_tool_entries.hpp"

#include <string_view>

#include "src/json/tool_definition.hpp"

namespace dorvek::links {

namespace {

// The names must equal those that link_tool_call compares, or a listed tool would be answered as
// unknown. The bounds repeat the checks in link_elements (limit 1 to 500, source_element_id from
// 1, offset from 0), so a change to one needs the same change in the other. The raw string lets
// the JSON quotes stand unescaped.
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

// The text is handed over on each call; no parsed copy is kept here.
json::JsonArray link_tool_definitions() { return json::builtin_entries(kLinkTools); }

}  // namespace dorvek::links
