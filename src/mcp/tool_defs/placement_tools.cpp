/*
 * Holds the entries for placing an object, placing a room and tagging a level as JSON text and
 * turns them into arrays on request. The two builders keep placement and tagging apart, yet
 * list_tools appends both in either mode and, without a window, removes the tagging entry by its
 * name afterwards. The schemas fix types and ranges, while rules that depend on the kind of object
 * stand only in the description text.
 */
#include "src/mcp/tool_defs/placement_tools.hpp"

#include "src/json/tool_definition.hpp"

namespace dorvek::mcp {
namespace {

// Only object is required for dorvek_place_object, since the points it needs depend on the enum
// value. So {"object":"beam"} matches the schema, although the description asks for start_m and
// end_m as well; that check is left to whatever carries out the call. For dorvek_place_room only
// point_m is required: a height_m of 1.0 is below the minimum of 1.5, and leaving it out stands
// for 3.
constexpr std::string_view kPlacementTools = R"json([
{"name":"dorvek_place_object",
 "description":"Place a ready-made parametric object as one authored element (one Undo step; a beam system's beams and a run's elbow fitting come with it). Points are internal project X,Y in metres on the level given by level_index; sizes are metres. Point objects (column, arch_column, stepped_footing, desk, air_terminal, light_fixture, washbasin, tree) take point_m and angle_deg, model_text point_m, text, size_m and depth_m; the others take start_m and end_m, which are opposite corners for toposurface, beam_system, area_reinforcement and opening (which cuts the slabs, roofs and coverings authored in this session, or stands as an opening volume where it cuts none). width_m is also the diameter of a round section, the weld leg (fillet_weld) and the cross-bar length (path_reinforcement); height_m is also the relief of a toposurface. section: 0 steel, 1 concrete, 2 round for columns and beams; 0 duct, 1 flexible duct, 2 pipe, 3 cable tray, 4 conduit for trace_run. Refusals return the editor's reason and change nothing.",
 "inputSchema":{"type":"object","properties":{
   "object":{"type":"string","enum":["column","arch_column","stepped_footing","beam","desk","air_terminal","light_fixture","washbasin","curtain_mullions","toposurface","bolt_array","trace_run","beam_system","bolted_joint","area_reinforcement","path_reinforcement","fillet_weld","rebar","tree","model_line","model_text","opening"]},
   "level_index":{"type":"integer","minimum":0,"default":0},
   "point_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
   "start_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
   "end_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
   "angle_deg":{"type":"number","default":0},
   "width_m":{"type":"number"},
   "depth_m":{"type":"number"},
   "height_m":{"type":"number"},
   "base_offset_m":{"type":"number","description":"Above the level: a beam's or run's bottom or centre line, a terminal's mounting height, a mullion bar's or transom's height."},
   "spacing_m":{"type":"number"},
   "section":{"type":"integer","minimum":0,"maximum":9},
   "transom":{"type":"boolean","default":false,"description":"curtain_mullions: a transom instead of a mullion frame."},
   "shaft":{"type":"boolean","default":false,"description":"opening: a shaft through every level instead of a frame on this one."},
   "text":{"type":"string","description":"model_text: the letters, laid from point_m along X."},
   "size_m":{"type":"number","description":"model_text: the font's em height, 0.01 to 10 m."},
   "depth_m":{"type":"number","description":"model_text: how far the letters rise from the level, 0.001 to 1 m."}},
  "required":["object"],"additionalProperties":false}},
{"name":"dorvek_place_room",
 "description":"Find the room the walls and room separation lines enclose around a plan point (internal project X,Y in metres) on the level given by level_index and add it with its area parameter and label (one Undo step each). Refused, with the reason, for a point on a wall, outside every closed contour or on a level with too few walls.",
 "inputSchema":{"type":"object","properties":{
   "level_index":{"type":"integer","minimum":0,"default":0},
   "point_m":{"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2},
   "name":{"type":"string"},
   "height_m":{"type":"number","minimum":1.5,"maximum":12,"default":3}},
  "required":["point_m"],"additionalProperties":false}}
])json";

// Here level_index is required and has no default, unlike in the placement tools, so a caller must
// name the level before a whole plan is tagged. Leaving out category covers all of them, but an
// empty string fails minLength. The tool's name is repeated in the list inside is_headless_tool;
// renaming it here alone would let it into the headless catalogue.
constexpr std::string_view kTaggingTools = R"json([
{"name":"dorvek_tag_level",
 "description":"Tag every element of a level that has no tag there yet, optionally of one category (as dorvek_list_categories names it), as one Undo step. Returns the number of tags added.",
 "inputSchema":{"type":"object","properties":{
   "level_index":{"type":"integer","minimum":0},
   "category":{"type":"string","minLength":1}},
  "required":["level_index"],"additionalProperties":false}}
])json";

}  // namespace

// These two entries follow the wall join graph tool in both catalogues, dorvek_place_object first.
json::JsonArray placement_tool_definitions() { return json::builtin_entries(kPlacementTools); }

json::JsonArray tagging_tool_definitions() { return json::builtin_entries(kTaggingTools); }

}  // namespace dorvek::mcp
