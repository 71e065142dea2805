#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/edits/tests/mesh_checks.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;
constexpr std::int64_t kAreaParam = -1012805;
const std::string kOpen =
    "Контур стен вокруг точки не замкнут (укажите 2 угла вручную или закройте стены).";
const std::string kOnWall = "Точка попала на стену. Щёлкните внутри замкнутого помещения.";
const std::string kNotANumber = "Точки и размеры объекта должны быть конечными числами.";
const std::string kBeyondReach = "Объект выходит за пределы допустимых координат.";
const std::string kTooFew = "Недостаточно стен вокруг точки для автоопределения помещения.";

// A model of two levels (0 and 10 ft) with no walls of its own.
Model empty_model() {
  Model m = test::small_model();
  m.elements.erase(20);
  return m;
}

// A wall element along a plan segment (mm), 200 mm thick, standing on a
// level at `base_ft` and 3 m high.
void wall(Model& m, ElementId id, PlanPoint a, PlanPoint b, double base_ft = 0,
          double thickness_mm = 200) {
  Element e;
  e.id = id;
  e.ifc = "IFCWALL";
  e.level = 1;
  e.wall_line = WallLine{{a[0] / kMm, a[1] / kMm, base_ft},
                         {b[0] / kMm, b[1] / kMm, base_ft},
                         3000 / kMm,
                         thickness_mm / kMm};
  e.lo = {std::min(a[0], b[0]) / kMm, std::min(a[1], b[1]) / kMm, base_ft};
  e.hi = {std::max(a[0], b[0]) / kMm, std::max(a[1], b[1]) / kMm, base_ft + 3000 / kMm};
  m.elements[id] = e;
}

// The walls of a closed 4000 x 3000 mm rectangle (axes), from (x, y).
void rectangle(Model& m, double x = 0, double y = 0, double base_ft = 0) {
  wall(m, 101, {x, y}, {x + 4000, y}, base_ft);
  wall(m, 102, {x + 4000, y}, {x + 4000, y + 3000}, base_ft);
  wall(m, 103, {x + 4000, y + 3000}, {x, y + 3000}, base_ft);
  wall(m, 104, {x, y + 3000}, {x, y}, base_ft);
}

double param(const Element& e, std::int64_t id) {
  for (const auto& [p, v] : e.params)
    if (p == id)
      if (const auto* d = std::get_if<ParamValue::Double>(&v.value)) return d->value;
  return std::nan("");
}

// Cell centres run 80 mm beyond the click in steps of 160 mm; a wall of
// 100 mm half width blocks every centre within 172 mm of its axis. Clicked
// at (2000, 1500) the rectangle keeps centres x = 320 … 3680 (22 columns)
// and y = 300 … 2700 (16 rows): 352 cells of 0.0256 m², 76 cell edges round.
constexpr double kRectangleArea = 352 * 0.0256;
constexpr double kRectanglePerimeter = 76 * 0.16;

TEST(RoomAtPoint, ClosedRectangleGivesItsCellsAreaBodyAndLabel) {
  set_current_language(Language::Russian);
  Model m = empty_model();
  rectangle(m);
  const auto undo_before = m.history->undo.size();
  const auto placed = m.place_room_at_point(0, {2000, 1500}, "  Кухня \t", 2700);
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_NEAR(placed->area_m2, kRectangleArea, 1e-9);
  EXPECT_NEAR(placed->perimeter_m, kRectanglePerimeter, 1e-9);
  const Element& room = m.elements.at(placed->id);
  EXPECT_EQ(room.ifc, "IFCSPACE");
  EXPECT_EQ(room.name, "Кухня (9.0 м²)");
  EXPECT_EQ(room.level, std::optional<ElementId>(1));
  EXPECT_NEAR(param(room, kAreaParam), kRectangleArea / 0.09290304, 1e-9);
  // The body: the outline of the cells, closed and outward, area × height.
  const double volume_mm3 = test::closed_volume(test::mesh_of(m, placed->id)) * kMm * kMm * kMm;
  EXPECT_NEAR(volume_mm3, kRectangleArea * 1e6 * 2700, 1e-6 * volume_mm3);
  EXPECT_NEAR(room.lo[0] * kMm, 240, 1e-3);
  EXPECT_NEAR(room.hi[0] * kMm, 3760, 1e-3);
  EXPECT_NEAR(room.lo[1] * kMm, 220, 1e-3);
  EXPECT_NEAR(room.hi[1] * kMm, 2780, 1e-3);
  // The label at the centre of the cells, its own undo step after the room's.
  ASSERT_FALSE(m.text_notes.empty());
  EXPECT_EQ(m.text_notes.back().text, "Кухня\nS = 9.01 м²");
  EXPECT_NEAR(m.text_notes.back().at[0], 2000, 1e-9);
  EXPECT_NEAR(m.text_notes.back().at[1], 1500, 1e-9);
  EXPECT_EQ(m.history->undo.size(), undo_before + 2);
  m.undo();
  EXPECT_TRUE(m.text_notes.empty());
  EXPECT_TRUE(m.elements.contains(placed->id));
  m.undo();
  EXPECT_FALSE(m.elements.contains(placed->id));
  m.redo();
  ASSERT_TRUE(m.elements.contains(placed->id));
  EXPECT_NEAR(param(m.elements.at(placed->id), kAreaParam), kRectangleArea / 0.09290304, 1e-9);
}

// A free-standing column inside the room: a hole through both caps with
// inner side faces, the area without its cells.
TEST(RoomAtPoint, ColumnInsideLeavesAHole) {
  set_current_language(Language::Russian);
  Model m = empty_model();
  rectangle(m);
  // A 400 mm thick stub at (1200, 1100): its 272 mm band blocks the centres
  // x = 960 … 1440 by y = 940 … 1260 (4 × 3) but the four corners, 288 mm
  // away: 8 cells in a cross whose outline has 14 cell edges.
  wall(m, 105, {1200, 1100}, {1200, 1100.5}, 0, 400);
  const auto placed = m.place_room_at_point(0, {2000, 1500}, "", 3000);
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_NEAR(placed->area_m2, kRectangleArea - 8 * 0.0256, 1e-9);
  EXPECT_NEAR(placed->perimeter_m, kRectanglePerimeter + 14 * 0.16, 1e-9);
  EXPECT_EQ(m.elements.at(placed->id).name, "Помещение (8.8 м²)");
  const double volume_mm3 = test::closed_volume(test::mesh_of(m, placed->id)) * kMm * kMm * kMm;
  EXPECT_NEAR(volume_mm3, placed->area_m2 * 1e6 * 3000, 1e-6 * volume_mm3);
}

TEST(RoomAtPoint, RefusalsLeaveTheModelUnchanged) {
  set_current_language(Language::Russian);
  const struct {
    const char* what;
    std::function<void(Model&)> build;
    std::size_t level;
    PlanPoint at;
    std::string refusal;
  } cases[] = {
      {"two walls",
       [](Model& m) {
         wall(m, 101, {0, 0}, {4000, 0});
         wall(m, 102, {0, 0}, {0, 3000});
       },
       0,
       {2000, 1500},
       kTooFew},
      {"walls of the storey above",
       [](Model& m) { rectangle(m, 0, 0, 10); },
       0,
       {2000, 1500},
       kTooFew},
      {"walls below the band",
       [](Model& m) { rectangle(m, 0, 0, -10.6); },
       0,
       {2000, 1500},
       kTooFew},
      {"a click on the wall's axis", [](Model& m) { rectangle(m); }, 0, {2000, -50}, kOnWall},
      // The centre cell lies 80 mm above the click: within 172 mm of the axis.
      {"a click just inside the wall's face",
       [](Model& m) { rectangle(m); },
       0,
       {2000, 10},
       kOnWall},
      {"a click outside the rectangle", [](Model& m) { rectangle(m); }, 0, {6000, 1500}, kOpen},
      {"a gap of a metre",
       [](Model& m) {
         rectangle(m);
         wall(m, 101, {0, 0}, {1500, 0});
         wall(m, 105, {2500, 0}, {4000, 0});
       },
       0,
       {2000, 1500},
       kOpen},
      {"a separation line on another level does not close the gap",
       [](Model& m) {
         rectangle(m);
         wall(m, 101, {0, 0}, {1500, 0});
         wall(m, 105, {2500, 0}, {4000, 0});
         m.gost.room_separators.push_back({1, {1400, 0}, {2600, 0}});
       },
       0,
       {2000, 1500},
       kOpen},
      {"a file's separation line on another level does not close the gap",
       [](Model& m) {
         rectangle(m);
         wall(m, 101, {0, 0}, {1500, 0});
         wall(m, 105, {2500, 0}, {4000, 0});
         m.native_room_separators.push_back({1, {1400, 0}, {2600, 0}});
       },
       0,
       {2000, 1500},
       kOpen},
      {"a room wider than the raster reaches",
       [](Model& m) {
         wall(m, 101, {0, 0}, {12000, 0});
         wall(m, 102, {12000, 0}, {12000, 3000});
         wall(m, 103, {12000, 3000}, {0, 3000});
         wall(m, 104, {0, 3000}, {0, 0});
       },
       0,
       {500, 1500},
       kOpen},
      {"a click that is no number",
       [](Model& m) { rectangle(m); },
       0,
       {std::nan(""), 0},
       kNotANumber},
      {"a click beyond reach", [](Model& m) { rectangle(m); }, 0, {2e12, 0}, kBeyondReach},
  };
  for (const auto& c : cases) {
    Model m = empty_model();
    c.build(m);
    const std::string before = test::model_digest(m);
    const auto undo_before = m.history->undo.size();
    const auto placed = m.place_room_at_point(c.level, c.at, "Комната", 3000);
    ASSERT_FALSE(placed) << c.what;
    EXPECT_EQ(placed.error(), c.refusal) << c.what;
    EXPECT_EQ(test::model_digest(m), before) << c.what;
    EXPECT_EQ(m.history->undo.size(), undo_before) << c.what;
  }
}

// The editor's own separator and the file's room separation line close a
// gap alike; closing a room leaves the file's lines as they were.
TEST(RoomAtPoint, SeparationLineOnTheLevelClosesAGap) {
  set_current_language(Language::Russian);
  for (const bool file_line : {false, true}) {
    Model m = empty_model();
    rectangle(m);
    wall(m, 101, {0, 0}, {1500, 0});
    wall(m, 105, {2500, 0}, {4000, 0});
    (file_line ? m.native_room_separators : m.gost.room_separators)
        .push_back({0, {1400, 0}, {2600, 0}});
    const auto separators = m.native_room_separators;
    const auto placed = m.place_room_at_point(0, {2000, 1500}, "", 3000);
    ASSERT_TRUE(placed) << placed.error() << (file_line ? " (the file's line)" : "");
    // The line's narrower band keeps a little more than the wall did.
    EXPECT_GE(placed->area_m2, kRectangleArea);
    EXPECT_LT(placed->area_m2, kRectangleArea + 22 * 0.0256 + 1e-9);
    EXPECT_EQ(m.native_room_separators, separators);
    EXPECT_EQ(m.gost.room_separators.size(), file_line ? 0u : 1u);
  }
}

TEST(RoomAtPoint, HeightIsKeptWithinItsRangeAndLevelsGiveTheBase) {
  set_current_language(Language::Russian);
  const struct {
    std::size_t level;
    double base_ft;
    double height_mm, body_mm;
  } cases[] = {
      {0, 0, 500, 1500},   {0, 0, 20000, 12000}, {0, 0, 2800, 2800},
      {1, 10, 3000, 3000}, {7, 0, 3000, 3000},  // a level past the list stands at 0
  };
  for (const auto& c : cases) {
    Model m = empty_model();
    rectangle(m, 0, 0, c.base_ft);
    const auto placed = m.place_room_at_point(c.level, {2000, 1500}, "", c.height_mm);
    ASSERT_TRUE(placed) << placed.error();
    const Element& room = m.elements.at(placed->id);
    EXPECT_NEAR(room.lo[2], c.base_ft, 1e-6);
    EXPECT_NEAR((room.hi[2] - room.lo[2]) * kMm, c.body_mm, 1e-3) << c.height_mm;
  }
}

TEST(RoomAtPoint, NamesAndLabelsInTheUsersLanguage) {
  set_current_language(Language::English);
  Model m = empty_model();
  rectangle(m);
  const auto placed = m.place_room_at_point(0, {2000, 1500}, " \u00a0 ", 3000);
  set_current_language(Language::Russian);
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(m.elements.at(placed->id).name, "Room (9.0 m²)");
  EXPECT_EQ(m.text_notes.back().text, "Room\nS = 9.01 m²");
}

}  // namespace
}  // namespace dorvek
