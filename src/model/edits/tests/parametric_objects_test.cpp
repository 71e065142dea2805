/*
 * Builds railings, stair flights, curtain walls, polyline walls and roofs on small models and
 * compares the outcome with sizes worked out by hand. A table of shapes drives the successful
 * cases through add, undo and redo, and a second table drives the refused input; both hold the
 * call to make as a function, so one loop serves every builder. Calls take millimetres, while the
 * stored bounds, volumes and parameters are in feet, so `10 * kMm` passed to a builder means ten
 * feet in the result. Level 0 lies at 0 and level 1 at 10 ft, which is the 10 in the expected
 * heights.
 */
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/edits/tests/mesh_checks.hpp"

namespace dorvek {
namespace {

using test::closed_volume;
using test::mesh_of;

constexpr double kMm = 304.8;
constexpr double kSlab = 0.7217847769028871;  // the gable roof's 220 mm

using Add = std::function<std::expected<ElementId, std::string>(Model&)>;

// A parameter that is missing or not a double gives NaN, and EXPECT_NEAR fails on NaN, so an
// absent quantity cannot pass for a correct one.
double param(const Element& e, std::int64_t id) {
  for (const auto& [p, v] : e.params)
    if (p == id)
      if (const auto* d = std::get_if<ParamValue::Double>(&v.value)) return d->value;
  return std::nan("");
}

// One object with its expected result. The bounds are in feet with the level's elevation included.
// The volume is the sum over the closed parts in cubic feet, so where two parts overlap the shared
// space counts twice.
struct Shape {
  const char* what;
  Add add;
  const char* name;
  const char* ifc;
  std::array<std::uint8_t, 4> colour;
  std::size_t triangles;
  std::array<double, 3> lo, hi;
  double volume;  // NaN: the shape is not closed (boxes without extent)
};

// Each object on its own model: one undo step, the geometry the sizes ask
// for, and undo and redo back and forth exactly.
TEST(ParametricObjects, GeometryNamesAndOneUndoStepEach) {
  set_current_language(Language::Russian);
  const double nan = std::nan("");
  // A flight of 9 ft with 3 steps 3000 mm high in all: risers of 3.28 ft.
  const double riser = 3000 / kMm / 3;
  const double stair_width = 1000 / kMm;
  const double ridge = 2000 / kMm;
  const Shape shapes[] = {
      {"railing of 10 ft: 3 intervals, 4 posts",
       [](Model& m) {
         // Two rails and four posts are six boxes of 12 triangles, 72 in all. The posts are 0.14
         // ft wide and centred on the ends of the line, so the bounds pass each end by 0.07.
         return m.add_railing(0, {0, 0}, {10 * kMm, 0});
       },
       "Ограждение 1000 мм",
       "IFCRAILING",
       {120, 130, 140, 255},
       (2 + 4) * 12,
       {-0.07, -0.09, 0},
       {10.07, 0.09, 3.28},
       10 * (0.18 * 0.15 + 0.1 * 0.08) + 4 * 0.14 * 0.14 * 3.28},
      {"railing of no length: two posts in one place",
       [](Model& m) {
         // At least one interval is kept, hence two posts. Without a direction the boxes have no
         // extent in plan: `lo` and `hi` agree in x and y, and there is no closed volume to
         // measure.
         return m.add_railing(1, {100, 200}, {100, 200});
       },
       "Ограждение 1000 мм",
       "IFCRAILING",
       {120, 130, 140, 255},
       (2 + 2) * 12,
       {100 / kMm, 200 / kMm, 10},
       {100 / kMm, 200 / kMm, 13.28},
       nan},
      {"stair asked for 2 steps has 3",
       [](Model& m) {
         return m.add_stair_flight(0, {0, 0}, {9 * kMm, 0}, 2, 1000, 3000);
       },
       "Лестничный марш (3 ст.)",
       "IFCSTAIR",
       {196, 188, 174, 255},
       3 * 12,
       {0, -stair_width / 2, 0},
       {9, stair_width / 2, (0.85 * 2 + 1) * riser},
       9 * stair_width * riser},
      {"stair asked for 100 steps has 40; tiny sizes are raised",
       [](Model& m) {
         // A width of 0 becomes 1 ft and a rise of 0 becomes 0.8 ft, so a riser is 0.8 / 40 = 0.02
         // ft and the top lies at 10 + 0.02 · 34.15 = 10.683 ft.
         return m.add_stair_flight(1, {0, 0}, {0, 40 * kMm}, 100, 0, 0);
       },
       "Лестничный марш (40 ст.)",
       "IFCSTAIR",
       {196, 188, 174, 255},
       40 * 12,
       {-0.5, 0, 10},
       {0.5, 40, 10 + 0.8 / 40 * (0.85 * 39 + 1)},
       40 * 1.0 * 0.8 / 40},
      {"curtain wall of 2 ft at 3000 mm spacing: 2 mullions",
       [](Model& m) {
         // 2 ft is shorter than the spacing, so there is one interval with a mullion at each end.
         // The mullions are 0.3 ft wide and centred on the ends, which gives −0.15 and 2.15; the
         // other three boxes run the length of the wall.
         return m.add_curtain_wall(0, {0, 0}, {2 * kMm, 0}, 3000, 3000);
       },
       "Витражная система",
       "IFCCURTAINWALL",
       {170, 192, 204, 110},
       (3 + 2) * 12,
       {-0.15, -0.175, 0},
       {2.15, 0.175, 3000 / kMm},
       2 * (3000 / kMm * 0.16 + 2 * 0.25 * 0.35) + 2 * 0.3 * 0.35 * 3000 / kMm},
      {"polyline wall of three points",
       [](Model& m) {
         // Each segment is a box of its own with no mitre at the corner. The second one is centred
         // on x = 10, so half its 0.2 ft thickness sticks out to 10.1, and the volume is simply
         // the total length of 15 ft times the section.
         const PlanPoint points[] = {{0, 0}, {10 * kMm, 0}, {10 * kMm, 5 * kMm}};
         return m.add_polyline_wall(0, points, 3000, 50);  // raised to 0.2 ft
       },
       "Дуговая стена",
       "IFCWALL",
       {205, 198, 188, 255},
       2 * 12,
       {0, -0.1, 0},
       {10.1, 5, 3000 / kMm},
       15 * 0.2 * 3000 / kMm},
      {"gable roof over 1 x 1 mm: 0.2 ft long, 0.1 ft deep",
       [](Model& m) {
         // The minimum footprint grows about the middle of the rectangle, 0.5 mm from the corner,
         // not from the corner itself. The 220 mm are measured vertically, so the volume is the
         // plan area times `kSlab` whatever the slope.
         return m.add_roof(1, {0, 0}, {1, 1}, 2000, 500, false);
       },
       "Двускатная крыша",
       "IFCROOF",
       {115, 91, 81, 255},
       10 * 2,
       {0.5 / kMm - 0.1, 0.5 / kMm - 0.05, 10 + 500 / kMm},
       {0.5 / kMm + 0.1, 0.5 / kMm + 0.05, 10 + 500 / kMm + ridge + kSlab},
       0.2 * 0.1 * kSlab},
      {"flat roof: a 240 mm slab",
       [](Model& m) {
         // The rise of 2000 has no effect on a flat roof: the slab goes from the 100 mm offset to
         // 340 mm.
         return m.add_roof(0, {0, 0}, {3 * kMm, 2 * kMm}, 2000, 100, true);
       },
       "Плоская крыша",
       "IFCROOF",
       {115, 91, 81, 255},
       12,
       {0, 0, 100 / kMm},
       {3, 2, 340 / kMm},
       3 * 2 * 240 / kMm},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    Model m = test::small_model();
    const std::string start = test::model_digest(m);
    const std::size_t steps = m.history->undo.size();
    const auto id = shape.add(m);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(m.history->undo.size(), steps + 1);
    const Element& e = m.elements.at(*id);
    EXPECT_EQ(e.name, shape.name);
    EXPECT_EQ(e.ifc, shape.ifc);
    EXPECT_EQ(m.catalog.geometry->materials.at(*id), shape.colour);
    EXPECT_EQ(mesh_of(m, *id).triangle_count(), shape.triangles);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(e.lo[k], shape.lo[k], 1e-5) << "axis " << k;
      EXPECT_NEAR(e.hi[k], shape.hi[k], 1e-5) << "axis " << k;
    }
    // A mesh that is not closed gives NaN, which compares unequal to everything, so it needs a
    // branch of its own.
    const double volume = closed_volume(mesh_of(m, *id));
    if (std::isnan(shape.volume)) {
      EXPECT_TRUE(std::isnan(volume));
    } else {
      EXPECT_NEAR(volume, shape.volume, 1e-4 * shape.volume);
    }

    // Copied, because undo takes out the element that `e` refers to.
    const Element added = e;
    m.undo();
    EXPECT_EQ(test::model_digest(m), start);
    m.redo();
    EXPECT_EQ(m.elements.at(*id), added);
  }
}

// A flat roof is the box builder's slab, nothing else.
TEST(ParametricObjects, FlatRoofIsTheBoxSlab) {
  set_current_language(Language::Russian);
  Model roof = test::small_model(), box = test::small_model();
  // The corners are neither lowest nor highest, so both builders must order them alike. Offset 50
  // and thickness 240 are what the box has to be given to match.
  ASSERT_TRUE(roof.add_roof(1, {500, 0}, {0, 800}, 1500, 50, true));
  ASSERT_TRUE(box.add_box_element("IFCROOF", "Плоская крыша", 1, {500, 0}, {0, 800}, 50, 240,
                                  {115, 91, 81, 255}));
  EXPECT_EQ(test::edit_digest(roof), test::edit_digest(box));
}

// What the wall tools and the quantities read: a straight polyline wall
// carries its axis, a gable roof its sloped area and slab volume, and the
// stored entry that undo and redo restore from says the same.
TEST(ParametricObjects, StraightWallAxisAndRoofQuantitiesSurviveRedo) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  // The plan offsets 3 and 4 ft make an axis of exactly 5 ft, so the expected length, area and
  // volume follow directly: 5, 5h = 3.281 and 5ht = 3.229.
  const PlanPoint two[] = {{0, 0}, {3 * kMm, 4 * kMm}};
  const auto wall = m.add_polyline_wall(1, two, 100, 300);  // height raised to 200 mm
  ASSERT_TRUE(wall) << wall.error();
  const double h = 200 / kMm, t = 300 / kMm;
  {
    const Element& w = m.elements.at(*wall);
    EXPECT_EQ(w.name, "Стена");
    // Just the two-point wall is checked for an axis; the wall of three points above goes by
    // another name, "Дуговая стена".
    ASSERT_TRUE(w.wall_line);
    const WallLine& line = *w.wall_line;
    const double expected[] = {0, 0, 10, 3, 4, 10, h, t};
    const double got[] = {line.start[0], line.start[1], line.start[2], line.end[0],
                          line.end[1],   line.end[2],   line.height,   line.thickness};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << "field " << i;
    EXPECT_NEAR(param(w, -1004005), 5, 1e-9);
    EXPECT_NEAR(param(w, -1012805), 5 * h, 1e-9);
    EXPECT_NEAR(param(w, -1012806), 5 * h * t, 1e-9);
    EXPECT_EQ(m.custom_elements.back().element, w);
  }
  // The ridge runs along the 10 ft side, so each slope spans half of the 6 ft and rises 4 ft. The
  // sloped area is 2 · 5 · 10 = 100 square feet, while the volume uses the plan area: 60 · 0.7218
  // = 43.31 cubic feet.
  const auto roof = m.add_roof(0, {0, 0}, {10 * kMm, 6 * kMm}, 4 * kMm, 0, false);
  ASSERT_TRUE(roof) << roof.error();
  const Element roof_added = m.elements.at(*roof);
  EXPECT_NEAR(param(roof_added, -1012805), 2 * 5 * 10, 1e-6);  // slopes of hypot(3, 4) = 5
  EXPECT_NEAR(param(roof_added, -1012806), 60 * kSlab, 1e-9);
  EXPECT_EQ(m.custom_elements.back().element, roof_added);
  // Copied before the undos, like the roof, since both elements leave the model.
  const Element wall_added = m.elements.at(*wall);

  // Undo takes the roof first and then the wall; the redos bring them back in the order they were
  // added.
  m.undo();
  m.undo();
  EXPECT_FALSE(m.elements.contains(*wall));
  m.redo();
  m.redo();
  EXPECT_EQ(m.elements.at(*wall), wall_added);
  EXPECT_EQ(m.elements.at(*roof), roof_added);
}

// Input that gives no object is refused with its reason and leaves the
// model as it was; no id is used up.
TEST(ParametricObjects, BadInputIsRefusedAndChangesNothing) {
  set_current_language(Language::Russian);
  const double nan = std::nan("");
  const double inf = INFINITY;
  const std::string not_finite = "Точки и размеры объекта должны быть конечными числами.";
  const std::string too_far = "Объект выходит за пределы допустимых координат.";
  const std::string too_long = "Объект слишком длинный: больше 10000 пролётов между стойками.";
  const struct {
    const char* what;
    Add add;
    std::string error;
    // The default lets the cases above leave the flag out; the last one alone sets it.
    bool level_elevation_nan = false;
  } cases[] = {
      {"railing end no number",
       [&](Model& m) {
         return m.add_railing(0, {0, 0}, {nan, 0});
       },
       not_finite},
      {"railing of 100 km",
       [](Model& m) {
         return m.add_railing(0, {0, 0}, {1e8, 0});
       },
       too_long},
      {"railing beyond the coordinates",
       [](Model& m) {
         // The two ends are only 1 mm apart, so the interval limit is not what refuses it: the
         // position is.
         return m.add_railing(0, {1e300, 0}, {1e300, 1});
       },
       too_far},
      {"wall point no number",
       [&](Model& m) {
         // The bad value sits in the third point, so checking just the first segment would miss
         // it.
         const PlanPoint points[] = {{0, 0}, {1000, 0}, {0, inf}};
         return m.add_polyline_wall(0, points, 3000, 200);
       },
       not_finite},
      {"wall height no number",
       [&](Model& m) {
         const PlanPoint points[] = {{0, 0}, {1000, 0}};
         return m.add_polyline_wall(0, points, nan, 200);
       },
       not_finite},
      {"wall of one point",
       [](Model& m) {
         const PlanPoint points[] = {{0, 0}};
         return m.add_polyline_wall(0, points, 3000, 200);
       },
       "Для стены укажите не менее двух точек."},
      {"stair width infinite",
       [&](Model& m) {
         return m.add_stair_flight(0, {0, 0}, {3000, 0}, 10, inf, 3000);
       },
       not_finite},
      {"stair rise beyond the coordinates",
       [](Model& m) {
         // 1e40 is a finite double and passes the check for numbers; the limit on coordinates has
         // to catch it.
         return m.add_stair_flight(0, {0, 0}, {3000, 0}, 10, 1000, 1e40);
       },
       too_far},
      {"gable roof rise no number",
       [&](Model& m) {
         return m.add_roof(0, {0, 0}, {3000, 3000}, nan, 0, false);
       },
       not_finite},
      {"flat roof corner beyond the coordinates",
       [](Model& m) {
         return m.add_roof(0, {0, 0}, {3e40, 3000}, 0, 0, true);
       },
       too_far},
      {"curtain wall spacing no number",
       [&](Model& m) {
         return m.add_curtain_wall(0, {0, 0}, {3000, 0}, 3000, nan);
       },
       not_finite},
      {"curtain wall of 10 km at the least spacing",
       [](Model& m) {
         // A spacing of 0 is raised to the least allowed one instead of being divided by. 10 km is
         // then more than 10000 intervals, so the limit bounds the work even when the spacing
         // asked for is useless.
         return m.add_curtain_wall(0, {0, 0}, {0, 1e7}, 3000, 0);
       },
       too_long},
      {"level elevation no number",
       [](Model& m) {
         // The points are valid here; the elevation that the loop sets to NaN is the reason for
         // the refusal.
         return m.add_railing(1, {0, 0}, {1000, 0});
       },
       "Отметка уровня должна быть конечной.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model m = test::small_model();
    if (c.level_elevation_nan) m.levels[1].elevation = std::nan("");
    const std::string before = test::edit_digest(m);
    // The meshes are counted separately, because one built before the refusal would stay in the
    // catalog with no element using it.
    const std::size_t meshes = m.catalog.geometry->meshes.size();
    const auto result = c.add(m);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(test::edit_digest(m), before);
    EXPECT_TRUE(m.history->undo.empty());
    // The next id must not move on a refusal, or later objects would be numbered differently
    // depending on failed attempts.
    EXPECT_EQ(m.next_custom, kFirstCustomElementId);
    EXPECT_TRUE(m.custom_elements.empty());
    EXPECT_EQ(m.catalog.geometry->meshes.size(), meshes);
  }
}

}  // namespace
}  // namespace dorvek
