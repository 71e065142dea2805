/*
 * Assembles the argument schemas of the comment and review tools from JSON literals. The comment
 * tools are parsed as they stand, while review_tool_definitions() composes each entry from shared
 * fragments, properties of its own and, for preview and completion, a list of edits. That list
 * comes from edit_list(), which turns each row of kEditKinds into a tagged object schema through
 * edit_op_schema(). Several tables hold marker words where a schema would be expected; they are
 * replaced during assembly and must not reach the finished definitions.
 */
#include <initializer_list>
#include <string>
#include <vector>

#include "src/json/tool_definition.hpp"
#include "src/mcp/tool_defs/family_tools.hpp"
#include "src/model/arc_wall_tool_entry.hpp"

namespace dorvek::mcp {

using json::builtin_entries;
using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using json::parse_builtin_json;
using json::tool_definition;

namespace {

// The comment tools and their six target kinds. Each target kind is tagged
// by a single "kind" value, so a target matches one kind or none.
constexpr std::string_view kCommentTools = R"json([
{"name":"dorvek_create_issue",
 "description":"Create a tagged review comment in the current desktop model. Read model_id, document_token and model_revision with list_issues. New comments are drafts unless status is queued. Each call creates a new issue.",
 "inputSchema":{"type":"object","additionalProperties":false,
  "required":["model_id","document_token","expected_model_revision","text","target"],
  "properties":{
   "model_id":{"type":"string","minLength":1},
   "document_token":{"type":"string","minLength":1},
   "expected_model_revision":{"type":"integer","minimum":0},
   "text":{"type":"string","minLength":1},
   "status":{"type":"string","enum":["draft","queued"],"default":"draft"},
   "target":{
    "description":"Use the current selection, the pending GUI attachment, the active 3D section box, explicit element IDs, or an axis-aligned box in internal project metres. The editor supplies actual IDs, view, level and available properties. Area membership uses intersections of model element bounds, excluding manually hidden elements.",
    "oneOf":[
     {"type":"object","additionalProperties":false,"required":["kind"],
      "properties":{"kind":{"type":"string","enum":["selection"]}}},
     {"type":"object","additionalProperties":false,"required":["kind"],
      "properties":{"kind":{"type":"string","enum":["attachment"]}}},
     {"type":"object","additionalProperties":false,"required":["kind"],
      "properties":{"kind":{"type":"string","enum":["section_box"]}}},
     {"type":"object","additionalProperties":false,
      "required":["kind","link_id","source_element_id","identity","link_revision"],
      "properties":{"kind":{"type":"string","enum":["linked_element"]},
       "link_id":{"type":"string","minLength":1},
       "source_element_id":{"type":"integer","minimum":1},
       "identity":{"type":"string","minLength":1},
       "link_revision":{"type":"integer","minimum":0}}},
     {"type":"object","additionalProperties":false,"required":["kind","ids"],
      "properties":{"kind":{"type":"string","enum":["elements"]},
       "ids":{"type":"array","minItems":1,"maxItems":256,"uniqueItems":true,"items":{"type":"integer"}}}},
     {"type":"object","additionalProperties":false,"required":["kind","min_m","max_m"],
      "properties":{"kind":{"type":"string","enum":["area"]},
       "min_m":{"type":"array","minItems":3,"maxItems":3,"items":{"type":"number"}},
       "max_m":{"type":"array","minItems":3,"maxItems":3,"items":{"type":"number"}}}}]}}}},
{"name":"dorvek_show_issue",
 "description":"Open the comment panel and restore this issue's saved view, focus and selection in the live editor. Returns selected_ids that still exist and the issue with its original spatial anchor.",
 "inputSchema":{"type":"object","additionalProperties":false,
  "required":["model_id","document_token","expected_model_revision","id","version"],
  "properties":{
   "model_id":{"type":"string","minLength":1},
   "document_token":{"type":"string","minLength":1},
   "expected_model_revision":{"type":"integer","minimum":0},
   "id":{"type":"integer","minimum":0},
   "version":{"type":"integer","minimum":0}}}}
])json";

// Argument fragments of the review tools, copied into each tool.
constexpr std::string_view kReviewFragments = R"json({
 "model_id":{"type":"string","minLength":1},
 "document_token":{"type":"string","minLength":1},
 "id":{"type":"integer","minimum":0},
 "version":{"type":"integer","minimum":0},
 "expected_model_revision":{"type":"integer","minimum":0},
 "claim_token":{"type":"string","minLength":64,"maxLength":64,"description":"Private token returned by a protected claim. Omit for legacy claims."}
})json";

// The eleven edit kinds of a completion, each tagged by one "op" value.
constexpr std::string_view kPlanPoint =
    R"json({"type":"array","description":"Internal project X,Y in metres.","minItems":2,"maxItems":2,"items":{"type":"number"}})json";
// Each row is [op, properties, required names]; "op" itself is not listed, as edit_op_schema()
// adds it to both. A string in place of a property schema stands for a plan point, and a string in
// place of the whole properties object stands for the arc wall properties. The code looks only at
// the type, not at the word, so a new marker with another meaning would be expanded like the
// existing ones unless edit_list() learns to tell them apart.
constexpr std::string_view kEditKinds = R"json([
 ["set_parameter",{"id":{"type":"integer"},
   "param":{"description":"Numeric parameter ID or alias mark/comments."},
   "value":{"description":"Text, integer, number, or boolean."}},["id","param","value"]],
 ["change_type",{"id":{"type":"integer"},"type_id":{"type":"integer"}},["id","type_id"]],
 ["move",{"id":{"type":"integer"},
   "delta_m":{"type":"array","minItems":3,"maxItems":3,"items":{"type":"number"}}},["id","delta_m"]],
 ["delete",{"id":{"type":"integer"}},["id"]],
 ["create_wall",{"start_m":"PLAN","end_m":"PLAN",
   "height_m":{"type":"number","exclusiveMinimum":0},
   "level_index":{"type":"integer","minimum":0}},["start_m","end_m"]],
 ["create_arc_wall","ARC",["start_m","through_m","end_m"]],
 ["create_opening",{"wall_id":{"type":"integer"},"center_m":"PLAN",
   "width_m":{"type":"number","minimum":0.1},"height_m":{"type":"number","minimum":0.1},
   "sill_m":{"type":"number","minimum":0,"description":"Height above wall base in metres. Defaults to zero."}},
  ["wall_id","center_m","width_m","height_m"]],
 ["place_hosted_door",{"wall_id":{"type":"integer"},
   "donor_id":{"type":"integer","description":"Placed native door instance identifying the family/type."},
   "center_m":"PLAN"},["wall_id","donor_id","center_m"]],
 ["lock_wall_to_grid",{"wall_id":{"type":"integer"},"grid":{"type":"string","minLength":1},
   "face":{"type":"integer","enum":[-1,1],"description":"Side relative to the grid normal (positive dominant component)."},
   "offset_m":{"type":"number","description":"Signed face-to-grid offset in metres. Moves an eligible native wall; association is maintained by DORVEK."}},
  ["wall_id","grid","face","offset_m"]],
 ["unlock_wall_grid",{"wall_id":{"type":"integer"}},["wall_id"]],
 ["move_locked_grid",{"grid":{"type":"string","minLength":1},
   "delta_m":{"type":"number","description":"Signed translation in metres along the grid normal. Also moves its locked walls."}},
  ["grid","delta_m"]]
])json";

// One row of the review tool table. Its views and lists own nothing and refer to literals and to
// arrays that have to live as long as the row.
struct ReviewTool {
  std::string_view name;
  std::string_view description;
  std::initializer_list<std::string_view> fragments;  // in building order
  // Two words are reserved here, PREVIEW and COMPLETE. They are not JSON and select the branches
  // that add the edit list.
  std::string_view own_properties;                    // JSON object text; empty for none
  // Arguments the caller must give. A name in the fragments but not here is an optional argument,
  // as claim_token is for preview and completion.
  std::initializer_list<std::string_view> required;
};

// Parses the fragments and moves the object out of the temporary result, which lives until the
// return value is built. The literal must be a JSON object, because the pointer is not tested.
JsonObject fragments() { return std::move(*parse_builtin_json(kReviewFragments).as_object()); }

// An object schema tagged by `op`; the edit kinds of the review tools.
JsonValue edit_op_schema(std::string_view op, JsonValue properties, const JsonArray& own_required) {
  JsonObject kind;
  // An enum of one value acts as the tag: for "delete" it is ["delete"]. As "op" is also required
  // below, an edit can match no more than one of the kinds in the oneOf, provided that no two rows
  // share an op.
  kind.insert("enum", JsonValue(JsonArray{JsonValue(op)}));
  kind.insert("type", JsonValue("string"));
  properties.as_object()->insert("op", JsonValue(std::move(kind)));
  // The tag comes first, then the names of the row: "move" gives ["op","id","delta_m"].
  JsonArray required{JsonValue("op")};
  for (const JsonValue& name : own_required) required.push_back(name);
  JsonObject schema;
  schema.insert("type", JsonValue("object"));
  schema.insert("properties", std::move(properties));
  schema.insert("required", JsonValue(std::move(required)));
  // Closes the schema, so an edit with a member its kind does not name matches no kind at all,
  // even when its op is right.
  schema.insert("additionalProperties", JsonValue(false));
  return JsonValue(std::move(schema));
}

// Builds the schema of an edit batch: an array of at most 256 items, each matching one edit kind.
// It sets no lower bound, because a completion may come with an empty batch; the preview adds its
// own minimum.
JsonValue edit_list() {
  const JsonValue plan_point = parse_builtin_json(kPlanPoint);
  JsonArray kinds;
  for (JsonValue& row : builtin_entries(kEditKinds)) {
    JsonArray& cells = *row.as_array();
    // Moves only the middle cell out of the row; the op and the required names are still read from
    // cells 0 and 2 below.
    JsonValue properties = std::move(cells[1]);
    // This test has to come before the loop over members, since a row whose properties are a
    // string has no object to iterate.
    if (properties.as_string()) {
      properties = arc_wall_properties_schema();
    } else {
      // Iterates over a copy, because the insert changes the object the members come from and
      // could invalidate a loop running over it. In create_opening only center_m is a string and
      // becomes a two-number point; wall_id, width_m, height_m and sill_m keep their schemas.
      for (const json::JsonMember& member : JsonObject(*properties.as_object())) {
        if (member.value.as_string()) properties.as_object()->insert(member.key, plan_point);
      }
    }
    kinds.push_back(
        edit_op_schema(*cells[0].as_string(), std::move(properties), *cells[2].as_array()));
  }
  JsonObject one_of;
  one_of.insert("oneOf", JsonValue(std::move(kinds)));
  JsonObject list;
  list.insert("type", JsonValue("array"));
  list.insert("maxItems", JsonValue(256));
  list.insert("items", JsonValue(std::move(one_of)));
  return JsonValue(std::move(list));
}

}  // namespace

JsonArray comment_tool_definitions() { return builtin_entries(kCommentTools); }

// Returns the entries in the order of kTools. The table is set up once, but the schemas are parsed
// and assembled on every call, so the caller gets an array of its own.
JsonArray review_tool_definitions() {
  // The braces initialise the static rows directly, which keeps the arrays behind their
  // initializer_list members alive as long as the table. A row made elsewhere and copied in would
  // be left with lists whose arrays are gone.
  static const ReviewTool kTools[] = {
      {"dorvek_list_issues",
       "Read tagged review comments from the live desktop model. Returns model_id, "
       "document_token, model_revision and issues with versions, statuses, prompts and spatial "
       "targets.",
       {},
       R"({"status":{"type":"string","enum":["draft","queued","processing","applied","rejected"]}})",
       {}},
      {"dorvek_get_issue",
       "Inspect one tagged comment including its target, view, captured model revision and "
       "result.",
       {"model_id", "id"},
       "",
       {"model_id", "id"}},
      {"dorvek_export_issues",
       "Export all queued tagged comments as a structured multi-prompt handoff. Reading does not "
       "claim them.",
       {},
       "",
       {}},
      {"dorvek_queue_issues",
       "Queue a batch of draft comments together. Supply the id and current version of each.",
       {"model_id", "document_token"},
       R"({"issues":{"type":"array","minItems":1,"items":{"type":"object",
           "properties":{"id":{"type":"integer","minimum":0},"version":{"type":"integer","minimum":0}},
           "required":["id","version"],"additionalProperties":false}}})",
       {"model_id", "document_token", "issues"}},
      {"dorvek_claim_issue",
       "Claim the current queued version before doing work. Use protect_claim=true to isolate "
       "agents sharing the same window. Keep claim_token from this response and supply it with "
       "the processing version.",
       {"model_id", "document_token", "id", "version"},
       R"({"protect_claim":{"type":"boolean","description":"Use true for multi-agent work. Returns a private, one-time-disclosed claim_token required for preview and completion of the resulting processing version."}})",
       {"model_id", "document_token", "id", "version"}},
      {"dorvek_cancel_issue",
       "Cancel queued or in-progress work and return it to drafts. This invalidates outstanding "
       "claims.",
       {"model_id", "document_token", "id", "version"},
       "",
       {"model_id", "document_token", "id", "version"}},
      {"dorvek_edit_issue",
       "Replace the prompt text and invalidate the old version.",
       {"model_id", "document_token", "id", "version"},
       R"({"text":{"type":"string","minLength":1}})",
       {"model_id", "document_token", "id", "version", "text"}},
      {"dorvek_inspect_opening",
       "Get the native straight wall axis, height and thickness in metres. To check a hosted "
       "door, supply donor_id from query_elements and inspect its compatibility, type and fixed "
       "placement on this wall. For a rectangular void, validate the exact dimensions and centre "
       "using preview_issue.",
       {"model_id", "document_token"},
       R"({"wall_id":{"type":"integer"},"donor_id":{"type":"integer"}})",
       {"model_id", "document_token", "wall_id"}},
      {"dorvek_preview_issue",
       "Simulate a nonempty edit batch on a private copy of this queued or claimed issue's open "
       "model and check the result with the native RVT writer. No edits, claims or saves are "
       "published. Returned created IDs are provisional. For place_hosted_door use the centre "
       "from inspect_opening. Use claim_issue before completing queued work.",
       {"model_id", "document_token", "id", "version", "claim_token", "expected_model_revision"},
       "PREVIEW",
       {"model_id", "document_token", "id", "version", "expected_model_revision", "edits"}},
      {"dorvek_complete_issue",
       "Finish a processing comment with a result. Optional edits are applied atomically to the "
       "open model in one undo group. Use the current model revision. For rejected, omit edits. "
       "A linked-element anchor accepts only text in the host; edit the source document "
       "separately. create_opening cuts an editable DORVEK wall or creates a native Opening on a "
       "compatible Revit 2023 wall using the local adapter. place_hosted_door places a real "
       "compatible native donor door at its inspected location. Save the model separately.",
       {"model_id", "document_token", "id", "version", "claim_token", "expected_model_revision"},
       "COMPLETE",
       {"model_id", "document_token", "id", "version", "status", "result",
        "expected_model_revision"}},
  };
  // Both are built once before the loop and copied into the tools that need them; being const,
  // they cannot pick up a change meant for a single tool.
  const JsonObject shared = fragments();
  const JsonValue edits = edit_list();
  JsonArray entries;
  for (const ReviewTool& tool : kTools) {
    JsonObject properties;
    for (std::string_view name : tool.fragments) {
      // The name must be a key of kReviewFragments, as the result of find() is dereferenced
      // without a test. A new shared argument therefore goes into that literal first.
      properties.insert(std::string(name), *shared.find(name));
    }
    // The two markers are compared before the general branch, which would otherwise hand a bare
    // word to the JSON parser.
    if (tool.own_properties == "PREVIEW") {
      // A copy, so that the minimum of one edit applies to the preview alone and the completion
      // still accepts an empty list.
      JsonValue list = edits;
      list.as_object()->insert("minItems", JsonValue(1));
      properties.insert("edits", std::move(list));
    } else if (tool.own_properties == "COMPLETE") {
      // Narrower than the status filter of dorvek_list_issues: of its five values only the two
      // that end the work can be given here.
      properties.insert("status",
                        parse_builtin_json(R"({"type":"string","enum":["applied","rejected"]})"));
      properties.insert("result", parse_builtin_json(R"({"type":"string","minLength":1})"));
      // Added without being required, so a completion can leave the edits out, as the description
      // asks for a rejected issue.
      properties.insert("edits", edits);
    } else if (!tool.own_properties.empty()) {
      // Held in a named value because as_object() only points into it, and the loop reads the
      // members until its last round.
      const JsonValue own = parse_builtin_json(tool.own_properties);
      for (const json::JsonMember& member : *own.as_object()) {
        properties.insert(member.key, member.value);
      }
    }
    const std::vector<std::string_view> required(tool.required);
    // Properties and required names are passed separately and have to agree. dorvek_preview_issue
    // arrives with seven properties, six fragments plus edits, and six required names;
    // dorvek_complete_issue has nine properties and seven required names, leaving claim_token and
    // edits optional.
    entries.push_back(
        tool_definition(tool.name, tool.description, JsonValue(std::move(properties)), required));
  }
  return entries;
}

}  // namespace dorvek::mcp
