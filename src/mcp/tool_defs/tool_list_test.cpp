/*
 * Pins the tool catalogues and the resource list as a client would receive them: names, order,
 * schemas and exact written JSON. Small helpers reduce a catalogue to its names, write a value as
 * compact text and look an entry up by name; the tests build catalogues with list_tools and
 * compare them through these helpers. Many checks depend on position, such as the first 20 entries
 * being the core tools, so inserting or moving a tool can affect several tests at once. One test
 * switches the interface language, which the others share, and puts it back.
 */
#include "src/mcp/tool_defs/tool_list.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/json/writer.hpp"
#include "src/mcp/tool_defs/resource_list.hpp"
#include "src/model/arc_wall_tool_entry.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonArray;
using json::JsonValue;

// Copies each name into a string of its own, so the result stays valid when the catalogue passed
// in is a temporary, as in names(list_tools(true)).
std::vector<std::string> names(const JsonArray& list) {
  std::vector<std::string> out;
  for (const JsonValue& entry : list) out.emplace_back(tool_name(entry));
  return out;
}

// Gives the value as text without layout, so one string comparison covers key order and number
// forms too. A writer that fails to finish marks the test as failed, but the text written so far
// is still returned.
std::string compact(const JsonValue& value) {
  std::string text;
  json::JsonWriter writer(text, json::JsonLayout::Compact);
  writer.value(value);
  EXPECT_TRUE(writer.finish());
  return text;
}

// The result refers into the list, so the list has to outlive it; callers therefore keep the
// catalogue in a local variable. With duplicate names the first entry would win.
const JsonValue& entry_named(const JsonArray& list, std::string_view name) {
  for (const JsonValue& entry : list) {
    if (tool_name(entry) == name) return entry;
  }
  // This failure does not stop the test, so the function still needs something to return.
  ADD_FAILURE() << "no entry " << name;
  // Static, because a reference to a local value would dangle after the return.
  static const JsonValue none;
  return none;
}

// The order is that of the appends in list_tools: 20 core tools, two for plug-ins, four model
// actions, two for walls, two for placement, one for tagging, then the groups only a window gets,
// with three link tools, twelve for issues and four for wall grids. That makes 50. A new tool has
// to be added at the place where its group is appended.
const std::vector<std::string> kLiveOrder = {"dorvek_status",
                                             "dorvek_open_model",
                                             "dorvek_new_project",
                                             "dorvek_list_levels",
                                             "dorvek_list_categories",
                                             "dorvek_query_elements",
                                             "dorvek_get_element",
                                             "dorvek_select_elements",
                                             "dorvek_set_section_box",
                                             "dorvek_switch_view",
                                             "dorvek_set_parameter",
                                             "dorvek_create_wall",
                                             "dorvek_delete_elements",
                                             "dorvek_find_clashes",
                                             "dorvek_export",
                                             "dorvek_save_model",
                                             "dorvek_get_selection",
                                             "dorvek_show_elements",
                                             "dorvek_override_colors",
                                             "dorvek_batch_set_params",
                                             "dorvek_plugin_sdk",
                                             "dorvek_list_plugins",
                                             "dorvek_list_native_sheets",
                                             "dorvek_undo",
                                             "dorvek_redo",
                                             "dorvek_export_sheets_pdf",
                                             "dorvek_create_arc_wall",
                                             "dorvek_export_wall_join_graph",
                                             "dorvek_place_object",
                                             "dorvek_place_room",
                                             "dorvek_tag_level",
                                             "dorvek_list_links",
                                             "dorvek_link_elements",
                                             "dorvek_reload_link",
                                             "dorvek_create_issue",
                                             "dorvek_show_issue",
                                             "dorvek_list_issues",
                                             "dorvek_get_issue",
                                             "dorvek_export_issues",
                                             "dorvek_queue_issues",
                                             "dorvek_claim_issue",
                                             "dorvek_cancel_issue",
                                             "dorvek_edit_issue",
                                             "dorvek_inspect_opening",
                                             "dorvek_preview_issue",
                                             "dorvek_complete_issue",
                                             "dorvek_inspect_wall_grid",
                                             "dorvek_set_wall_grid_lock",
                                             "dorvek_clear_wall_grid_lock",
                                             "dorvek_move_locked_grid"};

TEST(ToolList, LiveCatalogueHoldsTheFiftyToolsInOrderOnce) {
  const std::vector<std::string> live = names(list_tools(true));
  EXPECT_EQ(live, kLiveOrder);
  // The set drops duplicates, so its size reaches 50 only if no name occurs twice. Comparing with
  // kLiveOrder alone would not notice a name repeated in both.
  EXPECT_EQ(std::set<std::string>(live.begin(), live.end()).size(), 50u);
}

// Checks the headless names first and then the content of each entry against its counterpart in
// the window catalogue. The 22 names are written out instead of being derived from kLiveOrder, so
// a change to the filter cannot alter the expectation along with the result.
TEST(ToolList, HeadlessCatalogueIsTheLiveOrderWithoutWindowTools) {
  const std::vector<std::string> headless = names(list_tools(false));
  const std::vector<std::string> expected = {"dorvek_status",
                                             "dorvek_open_model",
                                             "dorvek_new_project",
                                             "dorvek_list_levels",
                                             "dorvek_list_categories",
                                             "dorvek_query_elements",
                                             "dorvek_get_element",
                                             "dorvek_set_parameter",
                                             "dorvek_create_wall",
                                             "dorvek_delete_elements",
                                             "dorvek_find_clashes",
                                             "dorvek_export",
                                             "dorvek_save_model",
                                             "dorvek_batch_set_params",
                                             "dorvek_plugin_sdk",
                                             "dorvek_list_plugins",
                                             "dorvek_list_native_sheets",
                                             "dorvek_export_sheets_pdf",
                                             "dorvek_create_arc_wall",
                                             "dorvek_export_wall_join_graph",
                                             "dorvek_place_object",
                                             "dorvek_place_room"};
  EXPECT_EQ(headless, expected);
  // An entry both catalogues hold is the same in both, but for the sheet
  // export's document scope, which only a window has: there its arguments
  // are the window's without the scope.
  const JsonArray live = list_tools(true);
  // The temporary catalogue lives until the loop ends, so the pointers taken from entry inside the
  // body stay valid.
  for (const JsonValue& entry : list_tools(false)) {
    // The whole entry must be equal for every tool but this one. Its description differs between
    // the modes as well, and that difference is not compared; only the arguments are.
    if (tool_name(entry) != "dorvek_export_sheets_pdf") {
      EXPECT_EQ(entry, entry_named(live, tool_name(entry))) << tool_name(entry);
      continue;
    }
    const JsonValue* schema = entry.find("inputSchema");
    const JsonValue* window_schema = entry_named(live, tool_name(entry)).find("inputSchema");
    ASSERT_TRUE(schema && window_schema);
    const auto* properties = schema->find("properties")->as_object();
    const auto* window_properties = window_schema->find("properties")->as_object();
    ASSERT_TRUE(properties && window_properties);
    // Counts the window arguments that the headless export must have too. The window schema has
    // six properties, three of them scope, so the count ends at three.
    std::size_t shared = 0;
    for (const json::JsonMember& member : *window_properties) {
      const std::string& key = member.key;
      const JsonValue& value = member.value;
      const bool scope =
          key == "model_id" || key == "document_token" || key == "expected_model_revision";
      const JsonValue* own = properties->find(key);
      if (scope) {
        EXPECT_EQ(own, nullptr) << key;
      } else {
        // Has to be an ASSERT, because the next line dereferences own.
        ASSERT_NE(own, nullptr) << key;
        EXPECT_EQ(*own, value) << key;
        ++shared;
      }
    }
    // The loop walks the window's properties only and would not see an argument that exists just
    // in the headless schema. Equal counts rule that out: a fourth headless property would give 4
    // against 3.
    EXPECT_EQ(properties->size(), shared);
    // Compared as text, so the order of the two names matters too.
    EXPECT_EQ(compact(*schema->find("required")), R"(["sheet_ids","output_path"])");
  }
}

// Covers the three paths through the filter: a listed view tool is refused, while a name that is a
// number and a missing name both count as headless, since neither can be matched.
TEST(ToolList, HeadlessFilterLooksOnlyAtStringNames) {
  EXPECT_FALSE(is_headless_tool(json::parse_json_text(R"({"name":"dorvek_switch_view"})").value()));
  EXPECT_TRUE(is_headless_tool(json::parse_json_text(R"({"name":7})").value()));
  EXPECT_TRUE(is_headless_tool(json::parse_json_text(R"({"description":"x"})").value()));
}

// Goes through the live catalogue only. The headless entries are covered indirectly, as they are
// equal to these apart from the sheet export.
TEST(ToolList, EveryEntryHasAnObjectSchemaAndOnlyTheSixCarryAnnotations) {
  std::set<std::string> annotated;
  for (const JsonValue& entry : list_tools(true)) {
    const JsonValue* schema = entry.find("inputSchema");
    ASSERT_TRUE(schema && schema->as_object()) << tool_name(entry);
    // Dereferences the result of find without a check, so a schema that lacks type would crash
    // here and not merely fail.
    EXPECT_EQ(*schema->find("type"), JsonValue("object")) << tool_name(entry);
    EXPECT_TRUE(schema->find("properties") && schema->find("properties")->as_object());
    const JsonValue* description = entry.find("description");
    EXPECT_TRUE(description && description->as_string() && !description->as_string()->empty());
    // Limits the top level to four known keys, so a misspelt one such as "inputschema" is reported
    // by name.
    for (const json::JsonMember& member : *entry.as_object()) {
      EXPECT_TRUE(member.key == "name" || member.key == "description" ||
                  member.key == "inputSchema" || member.key == "annotations")
          << member.key;
    }
    // Collects names instead of counting, so a mismatch below shows which tool gained or lost its
    // annotations.
    if (entry.find("annotations")) annotated.emplace(tool_name(entry));
  }
  EXPECT_EQ(annotated,
            (std::set<std::string>{"dorvek_list_native_sheets", "dorvek_export_wall_join_graph",
                                   "dorvek_inspect_wall_grid", "dorvek_set_wall_grid_lock",
                                   "dorvek_clear_wall_grid_lock", "dorvek_move_locked_grid"}));
}

// Written forms agents and the clients' validators receive, key order and
// number forms included.
TEST(ToolList, WrittenFormsOfChosenEntries) {
  const JsonArray live = list_tools(true);
  struct Case {
    std::string_view tool;
    std::string_view expected;
  };
  // The constants for these tools start with name, but the written text starts with description or
  // annotations: keys come out in alphabetical order at each level. Expected strings must be typed
  // in that order, whatever order the source uses.
  const Case cases[] = {
      {"dorvek_plugin_sdk",
       R"({"description":"Discover how to build a third-party plugin for this DORVEK editor. Returns the versioned manifest schema, Rust starter information and the contract for connecting to the open editor. Available without an open model.","inputSchema":{"additionalProperties":false,"properties":{},"type":"object"},"name":"dorvek_plugin_sdk"})"},
      {"dorvek_list_native_sheets",
       R"({"annotations":{"readOnlyHint":true},"description":"List native Revit sheet IDs, numbers, names and placement counts. Use these IDs when exporting a sheet set.","inputSchema":{"additionalProperties":false,"properties":{},"type":"object"},"name":"dorvek_list_native_sheets"})"},
      {"dorvek_list_levels",
       R"({"description":"List all building levels in the open model with IDs, names and elevations in meters and feet.","inputSchema":{"properties":{},"type":"object"},"name":"dorvek_list_levels"})"},
  };
  // The cases differ on purpose: one has no annotations, one has them, and dorvek_list_levels has
  // no additionalProperties.
  for (const Case& c : cases) EXPECT_EQ(compact(entry_named(live, c.tool)), c.expected);
  const JsonValue& wall = entry_named(live, "dorvek_create_wall");
  // Real numbers keep their fraction when written, so the default is 3.0 and not 3. Changing the
  // literal to an integer in the entry would break this check.
  EXPECT_EQ(compact(*wall.find("inputSchema")->find("properties")->find("height_m")),
            R"({"default":3.0,"maximum":50.0,"minimum":0.2,"type":"number"})");
  // Integers stay without a fraction, in contrast to height_m above.
  EXPECT_EQ(compact(*entry_named(live, "dorvek_find_clashes")
                         .find("inputSchema")
                         ->find("properties")
                         ->find("limit")),
            R"({"default":50,"maximum":200,"minimum":1,"type":"integer"})");
  EXPECT_EQ(compact(*entry_named(live, "dorvek_export").find("inputSchema")->find("required")),
            R"(["format","output_path"])");
  const JsonValue& arc = entry_named(live, "dorvek_create_arc_wall");
  // Both forms meet in one property: 0.2 is written as a real number and the bound 0 as an
  // integer. The bound is exclusive, so a width of 0 is not allowed.
  EXPECT_EQ(compact(*arc.find("inputSchema")->find("properties")->find("width_m")),
            R"({"default":0.2,"exclusiveMinimum":0,"type":"number"})");
}

// Relies on the core tools filling positions 0 to 19, from dorvek_status to
// dorvek_batch_set_params. Position 20 is dorvek_plugin_sdk, which forbids further members too, so
// a core tool added or removed means changing the bound of the loop.
TEST(ToolList, OnlyStatusAmongTheCoreToolsForbidsFurtherMembers) {
  const JsonArray live = list_tools(true);
  for (std::size_t i = 0; i < 20; ++i) {
    const JsonValue* schema = live[i].find("inputSchema");
    // Looks at whether the key is present, not at its value: it must exist at index 0 and be
    // absent from 1 to 19.
    EXPECT_EQ(schema->find("additionalProperties") != nullptr, i == 0) << tool_name(live[i]);
  }
  const JsonValue* year =
      entry_named(live, "dorvek_new_project").find("inputSchema")->find("properties")->find("year");
  // With no default in the schema, a client is not told of a year that stands in when it leaves
  // the argument out.
  EXPECT_EQ(year->find("default"), nullptr);
  EXPECT_EQ(compact(*year->find("enum")), "[2023,2026]");
}

// Compares the edits argument of the preview and the completion of an issue, then examines the
// kinds of edit the completion accepts. The pointers refer into live, which must therefore stay in
// scope.
TEST(ToolList, ReviewEditListHasElevenTaggedKindsAndPreviewNeedsOne) {
  const JsonArray live = list_tools(true);
  const JsonValue* preview = entry_named(live, "dorvek_preview_issue")
                                 .find("inputSchema")
                                 ->find("properties")
                                 ->find("edits");
  const JsonValue* complete = entry_named(live, "dorvek_complete_issue")
                                  .find("inputSchema")
                                  ->find("properties")
                                  ->find("edits");
  ASSERT_TRUE(preview && complete);
  EXPECT_EQ(*preview->find("minItems"), JsonValue(1));
  // Without minItems an empty edits array matches the schema for completion, while the preview
  // needs at least one edit.
  EXPECT_EQ(complete->find("minItems"), nullptr);
  const JsonArray& kinds = *complete->find("items")->find("oneOf")->as_array();
  // Stops the test if the count is off, because the checks below index kinds[3] and kinds[5]
  // directly. Those positions are part of the expectation: a kind inserted before them moves the
  // delete and arc-wall edits.
  ASSERT_EQ(kinds.size(), 11u);
  EXPECT_EQ(
      compact(kinds[3]),
      R"({"additionalProperties":false,"properties":{"id":{"type":"integer"},"op":{"enum":["delete"],"type":"string"}},"required":["op","id"],"type":"object"})");
  // The arc-wall edit takes the same properties as the arc-wall tool.
  EXPECT_EQ(*kinds[5].find("properties")->find("through_m"),
            *arc_wall_properties_schema().find("through_m"));
  const JsonValue& export_issues = entry_named(live, "dorvek_export_issues");
  // The empty required list is written out and not omitted, so dropping it from the entry would
  // change the text.
  EXPECT_EQ(compact(*export_issues.find("inputSchema")),
            R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
}

// Builds a catalogue under each language and inspects both afterwards. The texts are fixed when
// the entries are built, so a catalogue kept across a language change still shows the old one and
// has to be built again.
TEST(ToolList, TranslatedTextsFollowTheInterfaceLanguage) {
  const Language before = current_language();
  set_current_language(Language::English);
  const JsonArray english = list_tools(true);
  set_current_language(Language::Russian);
  const JsonArray russian = list_tools(true);
  // Restored before the first check, so a failure further down cannot leave Russian set for the
  // tests that follow in the same process.
  set_current_language(before);
  EXPECT_EQ(*entry_named(english, "dorvek_set_section_box").find("description"),
            JsonValue("Control the 3D Section Box: enable/disable, apply preset "
                      "('reset','z','x','y','floor_band','view'), slice by floor level_index, or "
                      "set exact min_m/max_m [x,y,z] bounds in meters."));
  const std::string* ru =
      entry_named(russian, "dorvek_set_section_box").find("description")->as_string();
  // Looks for one phrase only, so the rest of the translation can be reworded freely. The search
  // compares bytes, so this source must use the same encoding as the translated text.
  EXPECT_NE(ru->find("Границы 3D вида"), std::string::npos);
}

// Checks the ends of the list, the first entry in full and the last by its address, and the MIME
// type of every entry.
TEST(ResourceList, FiveJsonResourcesWithThePluginSdkLast) {
  const JsonArray resources = list_resources();
  // Guards the access to resources[4], which would read past the end of a shorter list.
  ASSERT_EQ(resources.size(), 5u);
  EXPECT_EQ(*resources[4].find("uri"), JsonValue("dorvek://plugins/sdk"));
  // list_resources inserts uri first, yet it is written last, because keys are in alphabetical
  // order here as well.
  EXPECT_EQ(
      compact(resources[0]),
      R"({"description":"High-level summary of the currently open Revit model.","mimeType":"application/json","name":"Model Summary","uri":"dorvek://model/summary"})");
  for (const JsonValue& r : resources)
    EXPECT_EQ(*r.find("mimeType"), JsonValue("application/json"));
}

}  // namespace
}  // namespace dorvek::mcp
