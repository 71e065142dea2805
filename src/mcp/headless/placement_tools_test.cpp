// The placement tools as an agent calls them in a headless session: every
// object by its name with the points it needs, what a call added (an elbow
// and a beam system's beams included), and refusals that name the missing
// argument or carry the model's reason with the model unchanged.

#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/mcp/headless/headless_tools.hpp"
#include "src/mcp/rpc/test_json.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonValue;
using testing::parse;

// Millimetres in one foot: the model stores feet, so every size given here in millimetres is
// divided by it. A 3000 mm wall height becomes 3000 / 304.8, about 9.84 ft.
constexpr double kMm = 304.8;

// Two levels, 0 and 10 ft, and the four 200 mm walls of a closed
// 4000 x 3000 mm rectangle on the first.
Model walled_model() {
  Model m;
  m.name = "Проект";
  m.levels = {{1, "Level 1", 0.0}, {2, "Level 2", 10.0}};
  // Corners in millimetres, in order around the outline, so that each neighbouring pair is one
  // wall.
  const PlanPoint corners[] = {{0, 0}, {4000, 0}, {4000, 3000}, {0, 3000}};
  for (int k = 0; k < 4; ++k) {
    const PlanPoint& a = corners[k];
    // The remainder closes the outline: for k = 3 the end is corner 0 again. Without that fourth
    // wall the room test would have no enclosed space to find.
    const PlanPoint& b = corners[(k + 1) % 4];
    Element e;
    e.id = 101 + k;
    e.ifc = "IFCWALL";
    e.level = 1;
    // The line runs through the middle of the wall, followed by its height and thickness. Each
    // wall therefore takes 100 mm from the room on its side, which is where the 3.8 x 2.8 m of the
    // room test comes from.
    e.wall_line =
        WallLine{{a[0] / kMm, a[1] / kMm, 0}, {b[0] / kMm, b[1] / kMm, 0}, 3000 / kMm, 200 / kMm};
    // Minimum and maximum are needed because the third and fourth walls run towards smaller
    // coordinates: the third goes from x = 4000 to x = 0. The box follows the line and leaves out
    // the thickness.
    e.lo = {std::min(a[0], b[0]) / kMm, std::min(a[1], b[1]) / kMm, 0};
    e.hi = {std::max(a[0], b[0]) / kMm, std::max(a[1], b[1]) / kMm, 3000 / kMm};
    m.elements[e.id] = e;
  }
  return m;
}

class Placement : public ::testing::Test {
 protected:
  // The language is set before any call because the expected names and refusals below are compared
  // as Russian text.
  void SetUp() override {
    set_current_language(Language::Russian);
    set_session_model(session, walled_model());
  }
  // Runs a tool through the session's entry point with the arguments parsed from JSON text. The
  // outcome holds either the tool's result or the refusal text.
  ToolOutcome call(std::string_view name, std::string_view arguments) {
    return call_headless_tool(session, name, parse(arguments));
  }
  // Asks the session again at each use, because the table test below gives the session a new model
  // for every row.
  const Model& model() { return *session_model(session); }
  HeadlessSession session;
};

// Each row is one call with the number of elements it must report and the name of the first of
// them. The names also check how arguments are converted and defaulted: 0.3 x 0.5 m shows as
// 300×500, and a desk without sizes still gets 1200×700.
TEST_F(Placement, EveryObjectIsPlacedByItsNameWithTheElementsItAdded) {
  const struct {
    const char* arguments;
    // Counts model elements, not the parts an element stands for. The bolt array covers 1 m at
    // 0.25 m, which is 1 / 0.25 + 1 = 5 bolts in one element, while the beam system covers 6 m at
    // 1.5 m and adds 6 / 1.5 + 1 = 5 separate beams.
    std::size_t created;
    const char* first_name;
  } cases[] = {
      {R"({"object":"column","point_m":[1,1],"width_m":0.3,"depth_m":0.5})", 1,
       "Колонна ж/б 300×500"},
      {R"({"object":"column","point_m":[1,1],"section":2,"level_index":1})", 1,
       "Колонна круглая Ø400"},
      {R"({"object":"arch_column","point_m":[1,1]})", 1, "Колонна арх. Ø400"},
      {R"({"object":"stepped_footing","point_m":[1,1],"angle_deg":30})", 1,
       "Фундамент столбчатый ступенчатый 1400×1400"},
      {R"({"object":"beam","start_m":[0,0],"end_m":[4,0],"section":0})", 1,
       "Балка двутавр I400×200"},
      {R"({"object":"desk","point_m":[1,1]})", 1, "Стол рабочий 1200×700"},
      {R"({"object":"air_terminal","point_m":[1,1]})", 1, "Корпус воздухораспределителя"},
      {R"({"object":"light_fixture","point_m":[1,1]})", 1, "Светильник LED потолочный 600×600"},
      {R"({"object":"washbasin","point_m":[1,1]})", 1, "Умывальник на пьедестале 620×460"},
      {R"({"object":"curtain_mullions","start_m":[0,0],"end_m":[4,0]})", 1,
       "Импост витража 65×140"},
      {R"({"object":"curtain_mullions","start_m":[0,0],"end_m":[4,0],"transom":true,"base_offset_m":1.2})",
       1, "Ригель разрезки витража (Z=1200)"},
      {R"({"object":"toposurface","start_m":[0,0],"end_m":[20,15],"height_m":0.3})", 1,
       "Топоповерхность TIN (рельеф +0.3 м)"},
      {R"({"object":"bolt_array","start_m":[0,0],"end_m":[1,0],"spacing_m":0.25})", 1,
       "Болты M20 · 5 шт."},
      {R"({"object":"trace_run","start_m":[0,0],"end_m":[4,0],"section":2,"width_m":0.11})", 1,
       "Труба Ø110"},
      {R"({"object":"beam_system","start_m":[0,0],"end_m":[3,6],"spacing_m":1.5})", 5,
       "Балка системы 1 из 5"},
      {R"({"object":"bolted_joint","start_m":[0,0],"end_m":[0.3,0]})", 1, "Болтовой стык"},
      {R"({"object":"area_reinforcement","start_m":[0,0],"end_m":[1,1]})", 1,
       "Распределённая арматура Ø16"},
      {R"({"object":"path_reinforcement","start_m":[0,0],"end_m":[1,0],"width_m":0.4})", 1,
       "Арматура по траектории Ø16"},
      {R"({"object":"fillet_weld","start_m":[0,0],"end_m":[1,0],"width_m":0.008})", 1,
       "Угловой сварной шов K8"},
      {R"({"object":"rebar","start_m":[0,0],"end_m":[1,0]})", 1, "Арматурный стержень Ø16"},
      {R"({"object":"tree","point_m":[5,5]})", 1, "Дерево лиственное H=4.4м"},
      {R"({"object":"model_line","start_m":[0,0],"end_m":[1,0]})", 1, "Линия модели"},
      {R"({"object":"opening","start_m":[1,1],"end_m":[2,2],"shaft":true})", 1,
       "Шахта проёма (3D контур)"},
      {R"({"object":"model_text","point_m":[0,0],"text":" Дом ","size_m":0.5})", 1, "Дом"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // A fresh model for every row, so that nothing placed by an earlier row can change the count.
    // Two runs that meet, for instance, add an elbow as well.
    set_session_model(session, walled_model());
    const auto placed = call("dorvek_place_object", c.arguments);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(*placed->find("op"), JsonValue("place_object"));
    EXPECT_EQ(*placed->find("dirty"), JsonValue(true));
    const auto& ids = *placed->find("created_ids")->as_array();
    // Asserted rather than expected, since the next check reads the first id and needs the list to
    // be filled.
    ASSERT_EQ(ids.size(), c.created);
    EXPECT_EQ(model().elements.at(*ids[0].as_i64()).name, c.first_name);
    // All of it is one undo step.
    Model& m = *session_model(session);
    // A single undo has to remove every reported id. For the beam system this fails if the five
    // beams were recorded as separate edits.
    m.undo();
    for (const JsonValue& id : ids) EXPECT_FALSE(m.elements.contains(*id.as_i64()));
  }
}

// Both runs start at the origin, one along x and one along y, so the second meets the first at a
// right angle. Only the second call can add the elbow, which is why the first is just required to
// succeed.
TEST_F(Placement, ARunsElbowIsAmongTheElementsItAdded) {
  ASSERT_TRUE(call("dorvek_place_object",
                   R"({"object":"trace_run","start_m":[0,0],"end_m":[4,0],"section":2})"));
  const auto second = call("dorvek_place_object",
                           R"({"object":"trace_run","start_m":[0,0],"end_m":[0,3],"section":2})");
  ASSERT_TRUE(second) << second.error();
  const auto& ids = *second->find("created_ids")->as_array();
  ASSERT_EQ(ids.size(), 2u);
  // The order of the ids matters: the run comes first and its fitting second.
  EXPECT_EQ(model().elements.at(*ids[1].as_i64()).ifc, "IFCPIPEFITTING");
}

// Rows go from argument checks to reasons that depend on the model. An unknown object and a
// missing one give the same text, while a missing point and a point with one coordinate give
// different ones. Level index 9 is out of range for two levels, and (0, 1.5) lies on the line of
// the fourth wall.
TEST_F(Placement, RefusalsNameTheArgumentOrCarryTheModelsReason) {
  const struct {
    const char* tool;
    const char* arguments;
    const char* error;
  } cases[] = {
      {"dorvek_place_object", R"({"object":"spaceship","point_m":[0,0]})", "Укажите object."},
      {"dorvek_place_object", R"({"point_m":[0,0]})", "Укажите object."},
      {"dorvek_place_object", R"({"object":"column"})", "Требуется массив point_m [x_m, y_m]."},
      {"dorvek_place_object", R"({"object":"beam","start_m":[0,0]})",
       "Требуется массив end_m [x_m, y_m]."},
      {"dorvek_place_object", R"({"object":"tree","point_m":[0]})",
       "point_m должен содержать [x_m, y_m]."},
      {"dorvek_place_object",
       R"({"object":"bolt_array","start_m":[0,0],"end_m":[1,0],"spacing_m":0})",
       "Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов."},
      {"dorvek_place_object",
       R"({"object":"trace_run","start_m":[0,0],"end_m":[1,0],"level_index":9})",
       "Выберите уровень для трассы."},
      {"dorvek_place_object", R"({"object":"model_line","start_m":[1,1],"end_m":[1,1]})",
       "Начало и конец объекта должны различаться."},
      {"dorvek_place_object", R"({"object":"model_text","point_m":[0,0],"text":"  "})",
       "Введите текст модели."},
      {"dorvek_place_room", R"({"point_m":[-5,-5]})",
       "Контур стен вокруг точки не замкнут (укажите 2 угла вручную или закройте стены)."},
      {"dorvek_place_room", R"({"point_m":[0,1.5]})",
       "Точка попала на стену. Щёлкните внутри замкнутого помещения."},
      {"dorvek_place_room", R"({"name":"Кухня"})", "Требуется массив point_m [x_m, y_m]."},
  };
  // The model is not rebuilt between rows, as each refusal must leave it as it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Taken before the call and compared after it. The revision shows an edit that leaves the
    // element count the same, such as a changed property.
    const auto revision = model().revision;
    const auto elements = model().elements.size();
    const auto outcome = call(c.tool, c.arguments);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.error);
    EXPECT_EQ(model().revision, revision);
    EXPECT_EQ(model().elements.size(), elements);
  }
}

// The point is the middle of the 4 x 3 m rectangle, given in metres although the model is in feet.
TEST_F(Placement, RoomToolFindsTheRoomAroundThePoint) {
  const auto room = call("dorvek_place_room", R"({"point_m":[2,1.5],"name":"Кухня"})");
  ASSERT_TRUE(room) << room.error();
  EXPECT_EQ(*room->find("op"), JsonValue("place_room"));
  // The inner faces of the walls: 3.8 × 2.8 m, within a raster cell along
  // the boundary.
  const double area = *room->find("area_m2")->as_f64();
  // The expected area is 10.64 m². The tolerance is a strip 0.16 m wide along the perimeter of 2 *
  // (3.8 + 2.8) = 13.2 m, about 2.11 m².
  EXPECT_NEAR(area, 3.8 * 2.8, 0.16 * 2 * (3.8 + 2.8));
  const ElementId id = *(*room->find("created_ids")->as_array())[0].as_i64();
  EXPECT_EQ(model().elements.at(id).ifc, "IFCSPACE");
  // Only the beginning is compared, so the name may carry more text after the requested one.
  EXPECT_TRUE(model().elements.at(id).name.starts_with("Кухня"));
}

}  // namespace
}  // namespace dorvek::mcp
