// The read-only handlers on small hand-made models: what each member of the
// summary, level list, category counts, element list and inspection says.

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/json/document.hpp"
#include "src/json/writer.hpp"
#include "src/mcp/model_tools/element_details.hpp"
#include "src/mcp/model_tools/element_edits.hpp"
#include "src/mcp/model_tools/element_query.hpp"
#include "src/mcp/model_tools/model_summary.hpp"
#include "src/mcp/model_tools/native_sheets.hpp"
#include "src/model/param_text/param_value_text.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonValue;

// Fills the box of an element that has no geometry.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Writes a value as one line of JSON so that tests can compare whole answers as text, which pins
// the member order and the number format as well. Numbers that are not finite come out as null.
std::string compact(const JsonValue& value) {
  std::string text;
  json::JsonWriter writer(text, json::JsonLayout::Compact, json::NonFinite::WriteNull);
  writer.value(value);
  EXPECT_TRUE(writer.finish());
  return text;
}

JsonValue parse(std::string_view text) { return json::parse_json_text(text).value(); }

// Sets only the id, the class and the box in feet; level, type and parameters keep their defaults
// until a test assigns them.
Element element(ElementId id, std::string ifc, Point3d lo, Point3d hi) {
  Element e;
  e.id = id;
  e.ifc = std::move(ifc);
  e.lo = lo;
  e.hi = hi;
  return e;
}

// A model with four elements, each there for a different path: a wall with a level, type and
// parameters, a door placed only by its box, a beam without geometry and a wall with a negative
// id. GoogleTest builds a new fixture for each test, so changes to the model do not carry over.
class SmallModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is shared by the whole process and outlives a fixture, so it is set again
    // before each test that compares Russian text.
    set_current_language(Language::Russian);
    model.name = "Дом.rvt";
    model.path = "/projects/Дом.rvt";
    model.rvt_version = 2023;
    // Ids 0 and 7 stand for levels of the file and the negative one for an authored level. Its
    // elevation of 1/3 ft has no short decimal form, which exercises the rounding to metres.
    model.levels = {{0, "Уровень 1", 0.0}, {7, "Уровень 2", 10.0}, {-80000001, "Рабочий", 1.0 / 3}};
    auto geometry = std::make_shared<quelmar::ModelGeometry>();
    // Five meshes, two of them marked historical below, make the summary report 3.
    geometry->meshes.resize(5);
    // The wall's type_id is 100, so this text is the type name that queries and inspections show
    // for it.
    geometry->names[100] = "Стена 200";
    model.catalog.geometry = geometry;
    model.historical_meshes = 2;
    Element wall = element(10, "IFCWALL", {0, 0, 0}, {10, 1, 10});
    wall.level = 0;
    wall.type_id = 100;
    wall.params = {{-1001203, ParamValue{ParamValue::Double{12}}},
                   {-1010106, ParamValue{ParamValue::Text{"наружная"}}}};
    model.elements[10] = wall;
    // No level is assigned. The lowest point, 10.5 ft, lies above the level at 10 ft, and that is
    // how the door comes to belong to it.
    model.elements[11] = element(11, "IFCDOOR", {1, 0, 10.5}, {2, 1, 17});
    // A box of NaN marks missing geometry, which the answers show as a null bounds_m.
    model.elements[12] = element(12, "IFCBEAM", {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN});
    // The negative id puts this wall ahead of the others in query results, and it makes the wall
    // count 2.
    model.elements[-1'000'000'000'001] =
        element(-1'000'000'000'001, "IFCWALL", {0, 0, 0}, {1, 1, 1});
  }
  Model model;
};

TEST_F(SmallModel, SummaryReportsCountsStateAndPath) {
  // A fresh model already has revision 1 and still shows no unsaved edits, so its saved revision
  // starts at the same number.
  EXPECT_EQ(compact(mcp_tool_status(&model, "headless", 0, false)),
            R"({"active_view":"headless","can_redo":false,"can_undo":false,"dirty":false,)"
            R"("elements":4,"levels":3,"meshes":3,"model_revision":1,"name":"Дом.rvt",)"
            R"("open":true,"path":"/projects/Дом.rvt","rvt_version":2023,)"
            R"("section_box_active":false,"selected":0,"unsaved_edits":0})");
  // The revisions are set directly, without making edits: 4 against 2 must give dirty and a
  // distance of 2.
  model.revision = 4;
  model.saved_revision = 2;
  model.path.reset();
  model.rvt_version.reset();
  const JsonValue edited = mcp_tool_status(&model, "3d", 3, true);
  EXPECT_EQ(*edited.find("dirty"), JsonValue(true));
  EXPECT_EQ(*edited.find("unsaved_edits"), JsonValue(2));
  // A missing path or version stays in the answer as null; find returns the member instead of a
  // null pointer.
  EXPECT_TRUE(edited.find("path")->is_null());
  EXPECT_TRUE(edited.find("rvt_version")->is_null());
  EXPECT_EQ(*edited.find("selected"), JsonValue(3));
}

// A model read from a damaged file says so in its status, streams listed;
// a whole one has no such member at all.
TEST_F(SmallModel, SummaryNamesTheDamageOfADamagedReading) {
  EXPECT_EQ(mcp_tool_status(&model, "headless", 0, false).find("damaged"), nullptr);
  // The counts are added up, 2 + 1 = 3 frames, while the streams are listed by name.
  model.damaged_frames = {{"Partitions/4", 2}, {"Partitions/10", 1}};
  const JsonValue status = mcp_tool_status(&model, "headless", 0, false);
  ASSERT_NE(status.find("damaged"), nullptr);
  EXPECT_EQ(*status.find("damaged"), JsonValue("damaged: 3 frames in Partitions/4, Partitions/10"));
}

TEST(ModelSummary, WithoutModelOnlyFourMembersAndTheGivenCountIgnored) {
  // The arguments 5 and true must not show through: the answer says 0 and false.
  EXPECT_EQ(compact(mcp_tool_status(nullptr, "headless", 5, true)),
            R"({"active_view":"headless","open":false,"section_box_active":false,"selected":0})");
}

TEST_F(SmallModel, LevelRowsRoundMetresAndNameTheirSource) {
  // The rename is kept apart from the level itself, whose stored name remains "Уровень 2"; the row
  // has to show the new one.
  model.renamed[7] = "Этаж 2";
  EXPECT_EQ(
      compact(mcp_tool_list_levels(model)),
      R"({"count":3,"levels":[)"
      R"({"elevation_ft":0.0,"elevation_m":0.0,"id":0,"index":0,"name":"Уровень 1","source":"revit"},)"
      R"({"elevation_ft":10.0,"elevation_m":3.048,"id":7,"index":1,"name":"Этаж 2","source":"revit"},)"
      R"({"elevation_ft":0.3333333333333333,"elevation_m":0.102,"id":-80000001,"index":2,"name":"Рабочий","source":"dorvek"}]})");
}

TEST_F(SmallModel, CategoriesCountByLabelInByteOrder) {
  // The two walls share one row although one is from the file and the other authored. The total of
  // 4 equals the sum of the counts.
  EXPECT_EQ(compact(mcp_tool_list_categories(model)),
            R"({"categories":[{"category":"Балки","count":1},{"category":"Двери","count":1},)"
            R"({"category":"Стены","count":2}],"total_elements":4})");
  // With no elements the list is empty but still present.
  EXPECT_EQ(compact(mcp_tool_list_categories(Model{})), R"({"categories":[],"total_elements":0})");
}

// Checks that the category list, the query and the inspection give the same names in each
// language, and that a name from an answer works as a filter.
TEST_F(SmallModel, CategoryNamesFollowTheInterfaceLanguage) {
  struct Case {
    Language language;
    std::string_view categories, queried, inspected;
  };
  const Case cases[] = {
      {Language::English,
       R"([{"category":"Beams","count":1},{"category":"Doors","count":1},)"
       R"({"category":"Walls","count":2}])",
       "Walls", "Beams"},
      {Language::German,
       R"([{"category":"Träger","count":1},{"category":"Türen","count":1},)"
       R"({"category":"Wände","count":2}])",
       "Wände", "Träger"},
      {Language::Russian,
       R"([{"category":"Балки","count":1},{"category":"Двери","count":1},)"
       R"({"category":"Стены","count":2}])",
       "Стены", "Балки"},
  };
  for (const Case& c : cases) {
    // The model is not rebuilt between languages, so the names have to be translated at the time
    // of each call.
    set_current_language(c.language);
    EXPECT_EQ(compact(*mcp_tool_list_categories(model).find("categories")), c.categories);
    // The filter takes the name the answer gave, in that language.
    const JsonValue walls = mcp_tool_query_elements(
        model, parse(R"({"category":")" + to_lower_unicode(c.queried) + R"("})"));
    // The filter was lowercased first, so a match also shows that case is ignored. This must be an
    // ASSERT, because the next line takes the front of the array.
    ASSERT_EQ(*walls.find("total"), JsonValue(std::uint64_t{2})) << c.queried;
    EXPECT_EQ(*walls.find("elements")->as_array()->front().find("category"), JsonValue(c.queried));
    const auto beam = mcp_tool_get_element(model, 12);
    ASSERT_TRUE(beam);
    EXPECT_EQ(*beam->find("category"), JsonValue(c.inspected));
  }
  // Puts back the language that the fixture's other tests expect.
  set_current_language(Language::Russian);
}

// Each case checks three things: the total before paging, the size of the page and the id it
// starts with.
TEST_F(SmallModel, QueryPagesFiltersAndClampsItsArguments) {
  struct Case {
    std::string_view arguments;
    std::uint64_t total, returned;
    std::string_view first_id;  // of the page, "" for an empty page
  };
  // A limit of 0 becomes 1, while a negative, fractional or text limit counts as absent. An offset
  // equal to the total gives an empty page but keeps the total. Category filters accept a part of
  // the name and the name in another language. Searching for "12" finds wall 10 by its parameter
  // and not the beam, whose id is 12.
  const Case cases[] = {
      {"{}", 4, 4, "-1000000000001"},  // authored elements first
      {R"({"limit":0})", 4, 1, "-1000000000001"},
      {R"({"limit":1000})", 4, 4, "-1000000000001"},
      {R"({"limit":-5})", 4, 4, "-1000000000001"},
      {R"({"limit":2.5})", 4, 4, "-1000000000001"},
      {R"({"limit":"10"})", 4, 4, "-1000000000001"},
      {R"({"offset":1,"limit":2})", 4, 2, "10"},
      {R"({"offset":4})", 4, 0, ""},
      {R"({"category":"walls"})", 2, 2, "-1000000000001"},
      {R"({"category":"СТЕНЫ"})", 2, 2, "-1000000000001"},
      {R"({"category":"двер"})", 1, 1, "11"},
      {R"({"level":"уровень 2"})", 1, 1, "11"},  // lowest point above level 2
      {R"({"search":"12"})", 1, 1, "10"},        // a Double mark of 12
      {R"({"search":"12.0000"})", 1, 1, "10"},
      {R"({"search":"стена 200"})", 1, 1, "10"},  // its type's name
      {R"({"search":"nothing like it"})", 0, 0, ""},
  };
  for (const Case& c : cases) {
    const JsonValue page = mcp_tool_query_elements(model, parse(c.arguments));
    EXPECT_EQ(*page.find("total"), JsonValue(c.total)) << c.arguments;
    EXPECT_EQ(*page.find("returned"), JsonValue(c.returned)) << c.arguments;
    const json::JsonArray& elements = *page.find("elements")->as_array();
    // Stops the test on a wrong size, before an entry of the page is read.
    ASSERT_EQ(elements.size(), c.returned) << c.arguments;
    if (!elements.empty()) {
      EXPECT_EQ(compact(*elements[0].find("id")), c.first_id) << c.arguments;
    }
  }
}

TEST_F(SmallModel, QueryEntriesShowMetricBoxesAndNullWithoutGeometry) {
  // The offset skips the authored wall, so the entries are wall 10, door 11 and beam 12, in that
  // order.
  const JsonValue page = mcp_tool_query_elements(model, parse(R"({"offset":1})"));
  const json::JsonArray& elements = *page.find("elements")->as_array();
  // The box is stored in feet and shown in metres: 10 ft is 3.048 and 1 ft is 0.3048.
  EXPECT_EQ(compact(elements[0]),
            R"({"bounds_m":{"max":[3.048,0.3048,3.048],"min":[0.0,0.0,0.0]},"category":"Стены",)"
            R"("family":"","id":10,"level":"Уровень 1","type":"Стена 200"})");
  // This is the beam: its NaN box becomes one null, not arrays of nulls.
  EXPECT_TRUE(elements[2].find("bounds_m")->is_null());
}

TEST_F(SmallModel, InspectionOfAWallWithALock) {
  // The offset is stored in millimetres and answered in metres, 200 becoming 0.2. The grid appears
  // by name, and its id is left out of the answer.
  model.wall_grid.locks[10] = WallGridLock{.grid_id = 5, .grid = "A", .face = 1, .offset_mm = 200};
  model.pinned.insert(10);
  const auto inspected = mcp_tool_get_element(model, 10);
  ASSERT_TRUE(inspected);
  EXPECT_EQ(compact(*inspected->find("wall_grid_lock")),
            R"({"face":1,"grid":"A","maintained_by":"dorvek","offset_m":0.2})");
  EXPECT_EQ(*inspected->find("pinned"), JsonValue(true));
  EXPECT_EQ(*inspected->find("level"), JsonValue("Уровень 1"));
  EXPECT_EQ(*inspected->find("type"), JsonValue("Стена 200"));
  // No type is offered for this wall, and the next member carries the reason in the interface
  // language.
  EXPECT_EQ(compact(*inspected->find("compatible_types")), "[]");
  EXPECT_EQ(*inspected->find("type_change_reason"),
            JsonValue("Смена типа существующей стены требует перестроения её слоёв и примыканий."));
  const json::JsonArray& parameters = *inspected->find("parameters")->as_array();
  ASSERT_EQ(parameters.size(), 2u);
  // The raw text of a Double has four decimals, unlike the display text, which follows the
  // parameter's kind.
  EXPECT_EQ(*parameters[0].find("raw"), JsonValue("12.0000"));
  EXPECT_EQ(*parameters[1].find("raw"), JsonValue("наружная"));
  // The member is left out, not null, for a wall that has no arc.
  EXPECT_EQ(inspected->find("arc_wall"), nullptr);
}

// The axis a straight wall stores, where joins and snaps meet it: an agent
// checks a wall drawn end to end against it.
TEST_F(SmallModel, AStraightWallShowsItsStoredAxisInMetres) {
  // The line runs 10 ft along y, which must come out as 3.048 m at the end point.
  model.elements[10].wall_line = WallLine{{0, 0, 0}, {0, 10, 0}, 9, 0.5};
  const auto inspected = mcp_tool_get_element(model, 10);
  ASSERT_TRUE(inspected);
  EXPECT_EQ(compact(*inspected->find("wall_axis_m")),
            R"({"end":[0.0,3.048,0.0],"start":[0.0,0.0,0.0]})");
  // The door stores no such line, so the member is missing altogether.
  EXPECT_EQ(mcp_tool_get_element(model, 11)->find("wall_axis_m"), nullptr);
}

// An agent reads a value as the palette shows it: a length in millimetres
// with one decimal and no unit, so that it parses back under the palette's
// rules; every other kind is the palette's text too.
TEST_F(SmallModel, ParameterDisplaysAreThePalettesTextWithoutAUnit) {
  struct Case {
    std::int64_t param;
    ParamValue value;
    const char* display;
  };
  // Lengths are stored in feet, so each case divides by 304.8 and expects the millimetres back:
  // 8000 / 304.8 ft reads "8000.0".
  const Case cases[] = {
      {-1001105, ParamValue{ParamValue::Double{8000 / 304.8}}, "8000.0"},  // unconnected height
      {-1001108, ParamValue{ParamValue::Double{-150 / 304.8}}, "-150.0"},  // base offset
      {-1010106, ParamValue{ParamValue::Text{"наружная"}}, "наружная"},
  };
  Element& wall = model.elements[10];
  // Removes the fixture's parameters, one of which uses an id that also appears in the cases.
  wall.params.clear();
  for (const Case& c : cases) wall.params.emplace_back(c.param, c.value);
  const auto inspected = mcp_tool_get_element(model, 10);
  ASSERT_TRUE(inspected);
  for (const Case& c : cases) {
    const JsonValue* shown = nullptr;
    for (const JsonValue& row : *inspected->find("parameters")->as_array())
      if (*row.find("id") == JsonValue(c.param)) shown = row.find("display");
    // The pointer stays null when no row has the id, so the test must stop here before reading
    // through it.
    ASSERT_NE(shown, nullptr) << c.param;
    EXPECT_EQ(*shown, JsonValue(c.display)) << c.param;
    const ParamValueKind kind = param_info(model, c.param).value_kind;
    // Comparing with the formatter itself ties the answer to the shared text rules, beyond the
    // literals in the cases.
    EXPECT_EQ(*shown, JsonValue(format_param_value(c.param, c.value, kind, model))) << c.param;
    if (kind == ParamValueKind::Length) {
      const std::string text = *shown->as_string();
      std::size_t used = 0;
      const double mm = std::stod(text, &used);
      // std::stod stops at the first character it cannot use, so consuming the whole text proves
      // that no unit follows the number.
      EXPECT_EQ(used, text.size()) << text;
      // One decimal can be off by at most half a step, which is 0.05 mm.
      EXPECT_NEAR(mm, std::get<ParamValue::Double>(c.value.value).value * 304.8, 0.05);
    }
  }
}

TEST_F(SmallModel, InspectionOfAnUnknownIdOrAnElementWithoutGeometry) {
  // An unknown id is an expected outcome: the handler returns an error text, written in the
  // language current at the call.
  const auto missing = mcp_tool_get_element(model, 999);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Элемент #999 не найден в открытой модели.");
  set_current_language(Language::English);
  EXPECT_EQ(mcp_tool_get_element(model, 999).error(),
            "Element #999 was not found in the open model.");
  const auto beam = mcp_tool_get_element(model, 12);
  ASSERT_TRUE(beam);
  // The element is found despite having no geometry, family or type; those members are present and
  // null.
  EXPECT_TRUE(beam->find("bounds_m")->is_null());
  EXPECT_TRUE(beam->find("family")->is_null());
  EXPECT_TRUE(beam->find("type_id")->is_null());
}

// The inspection and the parameter edit answer for the same ids: an element,
// the project information, a type and another named record are found by
// both, an id that names nothing by neither. What the edit set on a record
// that is no element is what the inspection shows.
TEST_F(SmallModel, TheInspectionFindsEveryRecordTheParameterEditTakes) {
  // Both ids are unused by the fixture's elements, so a hit on them can only come from the project
  // information or the type set.
  constexpr ElementId kInfo = 30, kType = 101;
  quelmar::ProjectInfo info{kInfo, "Дом", std::nullopt, "Заказчик"};
  info.parameters = {{quelmar::kProjectNameParam, ParamValue{ParamValue::Text{"Дом"}}},
                     {quelmar::kClientNameParam, ParamValue{ParamValue::Text{"Заказчик"}}}};
  info.text_set = quelmar::ValueSetState::Present;
  model.project_info = info;
  // The catalog refers to its geometry as const, so the type is added to a copy, which then
  // replaces the original.
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*model.catalog.geometry);
  geometry->types.insert(kType);
  model.catalog.geometry = geometry;
  struct Case {
    ElementId id;
    const char* kind;  // null: an element, or nothing
    bool found;
  };
  // Id 100 has a name in the geometry but is not in its set of types, so it is reported as a
  // "record"; 101 is in the set and is a "type".
  const Case cases[] = {{10, nullptr, true},
                        {kInfo, "project_information", true},
                        {kType, "type", true},
                        {100, "record", true},
                        {999, nullptr, false}};
  for (const Case& c : cases) {
    const auto inspected = mcp_tool_get_element(model, c.id);
    // The value contains the id, "№30" for instance, so text found on one record cannot have come
    // from the edit of another.
    const auto edited = set_element_parameter(
        model,
        parse(fmt::format(R"({{"id": {}, "param": "comments", "value": "№{}"}})", c.id, c.id)));
    EXPECT_EQ(inspected.has_value(), c.found) << c.id;
    EXPECT_EQ(edited.has_value(), c.found) << c.id << ": " << (edited ? "" : edited.error());
    if (!inspected || c.kind == nullptr) continue;
    EXPECT_EQ(*inspected->find("kind"), JsonValue(c.kind)) << c.id;
    // The first inspection was made before the edit, so a second one is needed to see the new
    // value.
    const auto after = mcp_tool_get_element(model, c.id);
    ASSERT_TRUE(after) << c.id;
    // Collects over all rows, since the position of the edited parameter is not fixed. The name
    // "comments" in the request stands for the id -1010106 looked for here.
    bool shown = false;
    for (const JsonValue& row : *after->find("parameters")->as_array())
      shown |= *row.find("id") == JsonValue(-1010106) &&
               *row.find("raw") == JsonValue(fmt::format("№{}", c.id));
    EXPECT_TRUE(shown) << c.id;
  }
  const auto project = mcp_tool_get_element(model, kInfo);
  ASSERT_TRUE(project);
  EXPECT_EQ(*project->find("name"), JsonValue("Дом"));
  // The two parameters the record began with, plus the comment added by the edit in the loop.
  EXPECT_EQ(project->find("parameters")->as_array()->size(), 3u);
}

// A value the file's project information cannot take is refused when the
// edit is made, with the reason, and nothing is left for the save.
TEST_F(SmallModel, AProjectInformationValueTheFileCannotTakeIsRefusedAtOnce) {
  // The record has no text values yet, has integer values and cannot be rewritten whole. A text
  // therefore has nowhere to go, while an integer does.
  quelmar::ProjectInfo info{30, std::nullopt, std::nullopt, std::nullopt};
  info.text_set = quelmar::ValueSetState::Empty;
  info.int_set = quelmar::ValueSetState::Present;
  info.decodes_whole = false;
  model.project_info = info;
  const auto refused =
      set_element_parameter(model, parse(R"({"id": 30, "param": -1006317, "value": "Дом"})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Сведения о проекте в этом файле ещё не хранят значений такого вида, а их запись "
            "содержит данные, которые нельзя переписать целиком (например, расширяемое "
            "хранилище): значение не может быть сохранено.");
  // A refused edit must leave neither an override nor a journal entry, or a later save would still
  // pick it up.
  EXPECT_TRUE(model.param_overrides.empty());
  EXPECT_TRUE(model.journal.empty());
  // An integer goes into the set the record has.
  EXPECT_TRUE(set_element_parameter(model, parse(R"({"id": 30, "param": -1006321, "value": 4})")));
  // A release the library does not write refuses the edit too.
  model.rvt_version = 2014;
  // The same parameter was accepted just above, so the version is the only thing that can cause
  // this refusal.
  const auto old =
      set_element_parameter(model, parse(R"({"id": 30, "param": -1006321, "value": 5})"));
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error(), "Изменения в файлах Revit 2014 пока не сохраняются.");
}

TEST(ElementLevel, FallsBackToTheNativeLevelBelowThenTheFirst) {
  Model model;
  // The authored level comes first and shares elevation 0 with a native one, so the expected id 1
  // below shows that native levels are preferred over list order.
  model.levels = {{-5, "Рабочий", 0}, {1, "Низ", 0}, {2, "Верх", 10}};
  // The lowest point is 0.005 ft under the upper level, close enough to count as standing on it.
  Element e = element(1, "IFCWALL", {0, 0, 9.995}, {1, 1, 12});
  e.level = 42;                                 // not among the levels
  EXPECT_EQ(model.level_of_element(e)->id, 2);  // within 0.01 ft of 10
  e.lo[2] = -3;
  EXPECT_EQ(model.level_of_element(e)->id, 1);  // below all: the lowest native
  // With no native level left, the first level in the list is used even though it is authored.
  model.levels = {{-5, "Рабочий", 0}};
  EXPECT_EQ(model.level_of_element(e)->id, -5);
  // Without levels there is nothing to fall back to, and callers get a null pointer.
  model.levels.clear();
  EXPECT_EQ(model.level_of_element(e), nullptr);
}

TEST(ParamRawText, FourDecimalsForDoublesAndHashForIds) {
  // Short values are padded to four decimals, so 3.5 reads "3.5000".
  EXPECT_EQ(param_raw_text(ParamValue{ParamValue::Double{3.5}}), "3.5000");
  EXPECT_EQ(param_raw_text(ParamValue{ParamValue::Double{-0.25}}), "-0.2500");
  EXPECT_EQ(param_raw_text(ParamValue{ParamValue::Int{-7}}), "-7");
  // The hash goes in front of the sign, also for a negative id.
  EXPECT_EQ(param_raw_text(ParamValue{ParamValue::Id{-1}}), "#-1");
  EXPECT_EQ(param_raw_text(ParamValue{ParamValue::Text{"A-1"}}), "A-1");
}

TEST(ArcWallGeometry, CircleThroughThreePointsWhereTheWallStandsNow) {
  Model model;
  constexpr ElementId id = -1'000'000'000'005;
  Element wall(id, {});
  wall.ifc = "IFCWALL";
  // Three coordinates in feet, then a rotation in radians.
  wall.insert = std::array<double, 4>{0, 0, 0, 0};
  // The element is copied into the model, so the local wall keeps the original placement for the
  // steps further down.
  model.elements.emplace(id, wall);
  // A half circle of radius 1 m from (0,0) over (1,1) to (2,0).
  model.arc_walls[id] =
      PlacedArcWall{.arc = ArcWall{.points_mm = {{{0, 0}, {1000, 1000}, {2000, 0}}},
                                   .base_mm = 0,
                                   .height_mm = 3000,
                                   .width_mm = 200,
                                   .ifc_key = 11},
                    .insert = wall.insert};
  const auto arc = arc_wall_geometry_json(model, id);
  ASSERT_TRUE(arc);
  EXPECT_EQ(compact(*arc->find("center_m")), "[1.0,0.0]");
  EXPECT_DOUBLE_EQ(*arc->find("radius_m")->as_f64(), 1.0);
  // Half the circumference of a circle of radius 1 m is pi metres.
  EXPECT_NEAR(*arc->find("length_m")->as_f64(), 3.14159265, 1e-6);
  // Moved 10 ft along x and turned a quarter: the placed points, not the
  // stored ones.
  model.elements.at(id).insert = std::array<double, 4>{10, 0, 0, std::numbers::pi / 2};
  const auto moved = arc_wall_geometry_json(model, id);
  ASSERT_TRUE(moved);
  // The stored end (2, 0) m turns a quarter to (0, 2) and then shifts by 10 ft, or 3.048 m, to
  // (3.048, 2). The centre (1, 0) goes the same way to (3.048, 1).
  EXPECT_NEAR(*(*moved->find("end_m")->as_array())[0].as_f64(), 3.048, 1e-12);
  EXPECT_NEAR(*(*moved->find("end_m")->as_array())[1].as_f64(), 2.0, 1e-12);
  EXPECT_NEAR(*(*moved->find("center_m")->as_array())[1].as_f64(), 1.0, 1e-12);
  // Puts the wall back where its points were stored, so the cases below start from an unmoved arc.
  model.elements.at(id).insert = wall.insert;
  // The same ends through the lower point take the other half.
  model.arc_walls[id].arc.points_mm[1] = {1000, -1000};
  // The point (1, -1) lies on the same circle, so the length is again pi metres.
  EXPECT_NEAR(*arc_wall_geometry_json(model, id)->find("length_m")->as_f64(), 3.14159265, 1e-6);
  model.arc_walls[id].arc.points_mm[1] = {1000, 0};  // collinear
  // Three points on one line define no circle, so there is no geometry to report.
  EXPECT_FALSE(arc_wall_geometry_json(model, id));
  EXPECT_FALSE(arc_wall_geometry_json(model, id - 1));  // no element
}

// Lists two sheets, one changed through the journal and one as it was read, and checks which
// values each shows.
TEST(NativeSheets, NewestJournalEditNamesTheSheet) {
  Model model;
  NativeSheet plan;
  plan.id = 30;
  plan.number = "A1";
  plan.name = "План";
  // The views carry no content; only their number matters, and it appears as viewports.
  plan.views.resize(2);
  NativeSheet cover;
  cover.id = 20;
  cover.number = "A0";
  cover.name = "Обложка";
  // What the document read places on the cover is counted as read.
  cover.drawn_by = "Автор";
  cover.layout_resolved = true;
  cover.title_blocks = {21};
  // Only the first of the two instances has the title block category, and the answer counts one
  // title block.
  cover.family_instances = {{21, 22, 23, quelmar::kTitleBlockCategory}, {24, 25, 26, -2000150}};
  // Both entries count as schedules, including the one whose second field is -1.
  cover.schedules = {{27, 28, std::nullopt, 0, 21}, {29, -1, std::nullopt, 0, std::nullopt}};
  // Sheet 30 is added first, yet the answer starts with sheet 20: the rows go by id.
  model.native_sheets[30] = plan;
  model.native_sheets[20] = cover;
  // Both edits concern sheet 30, and the later one decides number, name and author together. The
  // sheet stored in the model is left unchanged. The entries are pushed straight into the journal,
  // so the revision in the answer stays 1.
  model.journal.push_back(edit::SetSheetProperties{30, "A2", "План 1", "Иванов"});
  model.journal.push_back(edit::SetSheetProperties{30, "A3", "План 2", "Петров"});
  EXPECT_EQ(
      compact(mcp_tool_list_native_sheets(model)),
      R"({"model_revision":1,"sheets":[)"
      R"({"drawn_by":"Автор","id":20,"layout_resolved":true,"name":"Обложка","number":"A0","schedules":2,"title_blocks":1,"viewports":0},)"
      R"({"drawn_by":"Петров","id":30,"layout_resolved":false,"name":"План 2","number":"A3","schedules":0,"title_blocks":0,"viewports":2}],"total":2})");
  // A model without sheets still answers with its revision, an empty list and a total of 0.
  EXPECT_EQ(compact(mcp_tool_list_native_sheets(Model{})),
            R"({"model_revision":1,"sheets":[],"total":0})");
}

}  // namespace
}  // namespace dorvek::mcp
