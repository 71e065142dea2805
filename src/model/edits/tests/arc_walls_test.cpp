/*
 * Builds arc walls through Model::add_arc_wall and checks the results two ways: the triangle mesh
 * is measured directly, while the quantities and the stored arc record are compared with exact
 * circle formulas. Drawing input is in millimetres and model geometry in feet, so expectations
 * cross over through kMm. The first test covers a wall that is accepted, in both turning
 * directions. The second feeds one shared model a table of bad inputs, then shows that the model
 * is unchanged and still accepts a wall close to the limits.
 */
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;

// Gives NaN when the id is absent or holds something other than a double. EXPECT_NEAR fails on
// NaN, so a missing parameter can't pass unnoticed.
double param(const Element& e, std::int64_t id) {
  for (const auto& [p, v] : e.params)
    if (p == id)
      if (const auto* d = std::get_if<ParamValue::Double>(&v.value)) return d->value;
  return std::nan("");
}

// The signed volume the mesh's triangles enclose (cubic feet): positive and
// equal to the body's volume only when the mesh is closed and every face
// turns outwards.
double enclosed_volume(const Model& m, ElementId id) {
  // Reads the first part's mesh in its own coordinates, without the part's transform; at() throws
  // if the element, part or mesh is missing.
  const auto& part = m.elements.at(id).parts.at(0);
  const auto& mesh = m.catalog.geometry->meshes.at(part.mesh_index);
  double volume = 0;
  for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
    std::array<std::array<double, 3>, 3> v{};
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) v[k][a] = mesh.positions[mesh.indices[t * 3 + k] * 3 + a];
    // A sixth of the determinant is the signed volume of the tetrahedron from the origin to this
    // triangle. Triangles facing the origin subtract what the far ones add too much, so a closed
    // mesh gives the same sum wherever it lies.
    volume += (v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
               v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
               v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0])) /
              6;
  }
  return volume;
}

std::size_t triangles(const Model& m, ElementId id) {
  const auto& part = m.elements.at(id).parts.at(0);
  return m.catalog.geometry->meshes.at(part.mesh_index).triangle_count();
}

// A semicircle of radius 5000 mm, 200 mm thick and 3000 mm high on level 2:
// 56 chords a quarter, a closed mesh whose faces all turn outwards, given
// clockwise or counter-clockwise; its quantities, record and insertion.
TEST(ArcWalls, SemicircleMeshRecordAndQuantities) {
  // Names and refusal reasons are compared as Russian text, so the language must be set before the
  // wall is made.
  set_current_language(Language::Russian);
  for (const bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
    Model m = test::small_model();
    const PlanPoint start{0, 0}, end{10000, 0};
    // Start and end stay the same; the sign of the middle point's y alone picks the side the arc
    // bulges to, and with it the turning direction.
    const PlanPoint through{5000, clockwise ? 5000.0 : -5000.0};
    const std::size_t steps = m.history->undo.size();
    const auto id = m.add_arc_wall(1, start, through, end, 3000, 200);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(m.history->undo.size(), steps + 1);
    const Element& wall = m.elements.at(*id);
    EXPECT_EQ(wall.ifc, "IFCWALL");
    EXPECT_EQ(wall.name, "Дуговая стена");
    // A semicircle has 2 * 56 = 112 chords with four quads apiece (inner, outer, top, bottom),
    // plus two end caps: 450 quads, 900 triangles. At radius 5000 a chord strays 0.492 mm from the
    // arc with 56 a quarter, but 0.510 mm with 55, over the 0.5 mm tolerance.
    EXPECT_EQ(triangles(m, *id), 2 * (4 * (2 * 56) + 2));
    // Chords lie inside the arc: the volume is a little below π·R·w·h.
    const double exact = std::numbers::pi * 5000 * 200 * 3000 / (kMm * kMm * kMm);
    const double volume = enclosed_volume(m, *id);
    // With 112 chords the expected ratio is sin(x)/x for x = π/112, about 0.99987.
    EXPECT_GT(volume, 0.999 * exact);
    EXPECT_LT(volume, 1.0001 * exact);
    EXPECT_NEAR(param(wall, -1004005), std::numbers::pi * 5000 / kMm, 1e-6);
    // The schedules' quantities come from the record, the same arc.
    const Quantities q = element_quantities(m, wall);
    ASSERT_TRUE(q.length && q.volume);
    EXPECT_NEAR(*q.length, std::numbers::pi * 5000 / kMm, 1e-6);
    // This tolerance is tighter than the mesh's shortfall of about 0.00013, so a volume summed
    // from the chords would fail here.
    EXPECT_NEAR(*q.volume, exact, 1e-6 * exact);
    EXPECT_NEAR(wall.lo[2] * kMm, 3048, 0.01);  // level 2 at 10 ft
    EXPECT_NEAR((wall.hi[2] - wall.lo[2]) * kMm, 3000, 0.01);
    // The outer face lies at radius 5000 + 200 / 2 = 5100, on the side the arc bulges to.
    EXPECT_NEAR(std::abs(clockwise ? wall.hi[1] : wall.lo[1]) * kMm, 5100, 0.01);
    ASSERT_TRUE(m.arc_walls.contains(*id));
    const PlacedArcWall& placed = m.arc_walls.at(*id);
    EXPECT_EQ(placed.arc.points_mm[1], through);
    EXPECT_NEAR(placed.arc.base_mm, 3048, 1e-9);
    EXPECT_EQ(placed.arc.height_mm, 3000);
    EXPECT_EQ(placed.arc.width_mm, 200);
    EXPECT_LE(placed.arc.ifc_key, -(std::int64_t{1} << 62));
    // The record keeps the insertion point the arc was drawn at; later placements are worked out
    // against it.
    EXPECT_EQ(placed.insert, wall.insert);
    EXPECT_EQ(m.custom_elements.back().element, wall);
  }
}

TEST(ArcWalls, RefusalsChangeNothing) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  const std::string not_an_arc = "Для дуги нужны три разные точки вне одной прямой.";
  const std::string sizes = "Проверьте высоту и толщину дуговой стены.";
  const std::string radius = "Радиус дуги должен быть больше половины толщины стены.";
  const struct {
    const char* what;
    std::size_t level;
    PlanPoint start, through, end;
    double height, width;
    std::string reason;
  } cases[] = {
      {"no such level", 5, {0, 0}, {100, 100}, {200, 0}, 3000, 100, "Выберите план этажа."},
      {"collinear", 0, {0, 0}, {100, 0}, {200, 0}, 3000, 100, not_an_arc},
      {"start is end", 0, {0, 0}, {100, 100}, {0, 0}, 3000, 100, not_an_arc},
      {"a point is no number", 0, {0, 0}, {std::nan(""), 100}, {200, 0}, 3000, 100, not_an_arc},
      {"zero height", 0, {0, 0}, {100, 100}, {200, 0}, 0, 100, sizes},
      {"negative width", 0, {0, 0}, {100, 100}, {200, 0}, 3000, -100, sizes},
      {"width no number", 0, {0, 0}, {100, 100}, {200, 0}, 3000, std::nan(""), sizes},
      {"radius of half the width", 0, {0, 0}, {100, 100}, {200, 0}, 3000, 200, radius},
      {"more than 512 chords",
       0,
       {0, 0},
       {200000, 200000},
       {400000, 0},
       3000,
       200,
       "Для допуска 0,5 мм дуге требуется более 512 сегментов. Измените точки дуги."},
      {"a half circle of 1e9 ft",
       0,
       {0, 0},
       {1e9 * kMm, 1e9 * kMm},
       {2e9 * kMm, 0},
       3000,
       200,
       "Для допуска 0,5 мм дуге требуется более 512 сегментов. Измените точки дуги."},
      {"chords under 20 mm",
       0,
       {0, 0},
       {5, 0.01},
       {10, 0},
       3000,
       1,
       "Сегменты дуги короче допустимой длины стены. Измените точки дуги."},
      {"a small circle's chords under 20 mm",
       0,
       {0, 0},
       {100, 100},
       {200, 0},
       3000,
       199.9,
       "Сегменты дуги короче допустимой длины стены. Измените точки дуги."},
  };
  // Taken once before the loop, so a change left behind by any refused case shows in the
  // comparison after it.
  const std::string before = test::edit_digest(m);
  for (const auto& c : cases) {
    const auto result = m.add_arc_wall(c.level, c.start, c.through, c.end, c.height, c.width);
    // Must stop the test on an unexpected success, because the next line reads error().
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.reason) << c.what;
  }
  EXPECT_EQ(test::edit_digest(m), before);
  EXPECT_TRUE(m.arc_walls.empty());
  // Radius 150 with width 299.9 just clears the half-width rule. Ten chords a quarter are about
  // 23.5 mm long, above the 20 mm limit, whereas radius 100 needs eight of about 19.6 mm and is
  // refused.
  EXPECT_TRUE(m.add_arc_wall(0, {0, 0}, {150, 150}, {300, 0}, 3000, 299.9));
}

}  // namespace
}  // namespace dorvek
