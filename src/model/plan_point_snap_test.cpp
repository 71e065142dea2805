/*
 * Checks how plan points snap to wall faces and grid axes, and how dimensions between two axes are
 * built, previewed and added. The tests set up small models or grid lists in memory, call the
 * model's methods and read the returned witness, axis or refusal text. Points are given in
 * millimetres, while wall lines are stored in feet. Tests that compare refusal texts set Russian
 * first, because those texts are translated.
 */
#include "src/model/plan_point_snap.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/face_dimension_measure.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr double kFt = 304.8;

// A straight wall from a to b (mm) of the given thickness (mm) on level `level`.
Element wall(ElementId id, PlanPoint a, PlanPoint b, double thickness_mm, ElementId level = 1) {
  Element e(id, {});
  e.ifc = "IFCWALL";
  e.level = level;
  e.wall_line = WallLine{{a[0] / kFt, a[1] / kFt, 0}, {b[0] / kFt, b[1] / kFt, 0}, 10,
                         thickness_mm / kFt};
  return e;
}

Model two_level_model() {
  Model m;
  // Ids 1 and 2 stand at indices 0 and 1. Snap calls and grid lines take the index but a wall
  // takes the id, so level 0 in a call matches walls with level 1.
  m.levels = {{1, "L1", 0.0}, {2, "L2", 10.0}};
  m.rvt_version = 2023;
  return m;
}

// A 200 mm wall along x from (0,0) to (4000,0): its left face is y = 100.
TEST(PlanPointSnap, WallFaces) {
  Model m = two_level_model();
  m.elements.emplace(5, wall(5, {0, 0}, {4000, 0}, 200));
  const auto at = [&](PlanPoint p, std::set<ElementId> excluded = {}, std::size_t level = 0) {
    return m.snap_to_wall_faces(level, p, 10, excluded);
  };
  const auto left = std::get<WallSideWitness>(at({1000, 103}));
  EXPECT_EQ(left.wall, 5);
  EXPECT_EQ(left.side, 1);
  EXPECT_DOUBLE_EQ(left.along, 0.25);
  EXPECT_NEAR(left.original[1], 100, 1e-9);
  EXPECT_EQ(std::get<WallSideWitness>(at({1000, -95})).side, -1);
  // The foot is clamped to the wall's end at (4000, 0), so the face point is (4000, 100), 5 mm
  // away and within the tolerance of 10.
  EXPECT_DOUBLE_EQ(std::get<WallSideWitness>(at({4005, 100})).along, 1);  // beyond the end
  EXPECT_TRUE(std::holds_alternative<PointWitness>(at({1000, 150})));
  EXPECT_TRUE(std::holds_alternative<PointWitness>(at({1000, 103}, {5})));
  EXPECT_TRUE(std::holds_alternative<PointWitness>(at({1000, 103}, {}, 1)));  // other level
  EXPECT_TRUE(std::holds_alternative<PointWitness>(at({1000, 103}, {}, 2)));  // no such level

  // Walls that never attract: zero length, zero thickness, another level.
  Model odd = two_level_model();
  odd.elements.emplace(6, wall(6, {0, 0}, {0, 0}, 200));
  odd.elements.emplace(7, wall(7, {0, 0}, {4000, 0}, 0));
  // The left face of this wall runs through the tested point, so its level alone keeps it out.
  odd.elements.emplace(8, wall(8, {0, 0}, {4000, 0}, 200, 2));
  EXPECT_TRUE(std::holds_alternative<PointWitness>(odd.snap_to_wall_faces(0, {1000, 100}, 10, {})));

  // A corner where the faces of two walls are equally near is no face.
  Model corner = two_level_model();
  corner.elements.emplace(5, wall(5, {0, 0}, {4000, 0}, 200));
  corner.elements.emplace(6, wall(6, {0, 0}, {0, 4000}, 200));
  // Wall 5 offers (103, 100) and wall 6, which runs along +y, offers (100, 103) on its right face.
  // Both are 3 mm away, so the gap is 0 and no face is chosen.
  EXPECT_TRUE(std::holds_alternative<PointWitness>(corner.snap_to_wall_faces(0, {103, 103}, 10, {})));
}

TEST(PlanPointSnap, GridLinesAndTheirIntersections) {
  set_current_language(Language::Russian);
  const std::vector<GridLine> grids{{0, {0, 0}, {10000, 0}, "A"}, {0, {0, -5000}, {0, 5000}, "1"},
                                    {1, {0, 50}, {10000, 50}, "B"}};
  const auto near = Model::snap_to_grid_lines(grids, 0, {3000, 4}, 5);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->grid, 0u);
  EXPECT_EQ(near->foot, (PlanPoint{3000, 0}));
  EXPECT_EQ(Model::snap_to_grid_lines(grids, 0, {3000, 6}, 5).error(),
            "Укажите прямую ось. Для измерения между произвольными точками используйте «Измерить».");
  // 0.4 mm from A and 1.2 mm from axis 1: too near the crossing; 1.5 mm is not.
  EXPECT_EQ(Model::snap_to_grid_lines(grids, 0, {1.2, 0.4}, 5).error(),
            "Укажите ось вдали от пересечения.");
  EXPECT_EQ(Model::snap_to_grid_lines(grids, 0, {1.5, 0.4}, 5)->grid, 0u);
  // B passes through this very point, while A is 50 mm away.
  EXPECT_FALSE(Model::snap_to_grid_lines(grids, 0, {3000, 50}, 5));  // B is on level 1
}

// The grid line wins a tie with a wall face within 1e-6 mm; a point that
// lies on a face keeps it; with nothing near the fallback point comes back.
TEST(PlanPointSnap, GridLineOrWallFaceOrFallback) {
  Model m = two_level_model();
  m.elements.emplace(5, wall(5, {0, 0}, {4000, 0}, 200));
  m.grids = {{0, {0, 110}, {4000, 110}, "A"}};
  // The face at y = 100 and the axis at y = 110 are both 5 mm away.
  const auto tie = m.snap_plan_point(0, {1000, 105}, {0, 0}, 10, {});
  EXPECT_TRUE(tie.from_grid);
  EXPECT_EQ(std::get<PointWitness>(tie.witness).at, (PlanPoint{1000, 110}));
  m.grids = {{0, {0, 110.0000005}, {4000, 110.0000005}, "A"}};
  EXPECT_TRUE(m.snap_plan_point(0, {1000, 105.0000005}, {0, 0}, 10, {}).from_grid);
  m.grids.clear();
  const auto face = m.snap_plan_point(0, {1000, 104}, {7, 7}, 10, {});
  EXPECT_FALSE(face.from_grid);
  EXPECT_EQ(std::get<WallSideWitness>(face.witness).side, 1);
  // Nothing is near the point itself, but the fallback lies on the right face at y = -100 and
  // keeps it.
  const auto kept = m.snap_plan_point(0, {1000, 300}, {2000, -100}, 10, {});
  EXPECT_EQ(std::get<WallSideWitness>(kept.witness).side, -1);
  const auto free = m.snap_plan_point(0, {1000, 300}, {7, 7}, 10, {});
  EXPECT_EQ(std::get<PointWitness>(free.witness).at, (PlanPoint{7, 7}));
  EXPECT_FALSE(free.from_grid);
}

TEST(GridDimensions, BuildPreviewAndAdd) {
  set_current_language(Language::Russian);
  Model m = two_level_model();
  m.grids = {{0, {0, 0}, {10000, 0}, "A"},     {0, {0, 6000}, {10000, 6000}, "B"},
             {1, {0, 0.0005}, {10000, 0.0005}, "C"}, {0, {0, 9000}, {10000, 9000}, "a"},
             {0, {0, 0}, {-5000, 5000}, "D1"},   {0, {0, 3000}, {-5000, 8000}, "D2"},
             {0, {20000, 0}, {20000, 9000}, "9"}};
  m.dimension_plans = {{311, 1, "Plan 1"}, {312, 2, "Plan 2"}};
  // Captures the model by reference, so the version change at the end of the test reaches later
  // calls.
  const auto build = [&](PlanPoint a, PlanPoint b, bool parallel_only = true) {
    return m.build_grid_dimension(0, a, b, {5000, 3000}, 5, parallel_only);
  };
  const auto ab = build({5000, 2}, {5000, 5998});
  ASSERT_TRUE(ab) << ab.error();
  // The picks are 5996 mm apart; the distance is taken between the axes.
  EXPECT_DOUBLE_EQ(ab->dimension.axis_distance_mm, 6000);
  EXPECT_EQ(ab->first_axis, "A");
  // The point (5000, 3000) passed by build comes back moved onto the first axis.
  EXPECT_EQ(ab->dimension.placement, (PlanPoint{5000, 0}));
  EXPECT_EQ(ab->dimension.normal, (PlanPoint{-0.0, 1}));
  EXPECT_EQ(build({5000, 1}, {5000, 9001}).error(), "Укажите две разные оси.");  // A and a
  // C lies 0.0005 mm from A (both moved to level 1 here): exact picks with
  // tolerance 0 reach each, and the two coincide.
  Model close = m;
  for (GridLine& g : close.grids) g.level = g.label == "A" || g.label == "C" ? 1 : 0;
  // A tolerance of 5 would put both axes in reach of either pick, and snap_to_grid_lines refuses
  // that as a crossing.
  EXPECT_EQ(close.build_grid_dimension(1, {5000, 0}, {5000, 0.0005}, {0, 0}, 0, true).error(),
            "Оси совпадают.");
  EXPECT_EQ(build({5000, 6001}, {20001, 5000}).error(), "Для размера нужны параллельные оси.");
  // D1 and D2 are parallel but slanted: the flag refuses them here, and the same picks pass once
  // it is false.
  EXPECT_EQ(build({-1000, 1000}, {-1000, 4000}).error(),
            "Для наклонных осей используйте «Параллельный размер».");
  EXPECT_TRUE(build({-1000, 1000}, {-1000, 4000}, false));
  EXPECT_EQ(m.build_grid_dimension(2, {5000, 2}, {5000, 5998}, {0, 0}, 5, true).error(),
            "Не найден уровень плана.");
  // A negative tolerance is refused as bad input, not as a missed axis.
  EXPECT_EQ(m.build_grid_dimension(0, {5000, 2}, {5000, 5998}, {0, 0}, -1, true).error(),
            "Некорректные координаты размера.");

  const auto preview = m.preview_grid_dimension(0, {5000, 2}, {5000, 5998}, {7000, 3000}, 5, true);
  ASSERT_TRUE(preview) << preview.error();
  // A successful preview may still hold nothing, so the inner value is tested before its line is
  // read.
  ASSERT_TRUE(*preview);
  // The preview line spans the picks, 5998 - 2 = 5996, unlike the 6000 between the axes.
  EXPECT_NEAR((*preview)->line_end[1] - (*preview)->line_start[1], 5996, 1e-9);

  // Plan 312 belongs to level id 2, while index 0 is level id 1.
  EXPECT_EQ(m.add_grid_dimension(0, kGridDimensionOnNativePlan, 312, {5000, 2}, {5000, 5998},
                                 {0, 0}, 5, true)
                .error(),
            "Выберите нативный план этажа на текущем уровне.");
  // Read before the call: the new dimension takes this id, and the counter then goes down by one.
  const ElementId id = m.next_custom;
  const auto added =
      m.add_grid_dimension(0, kGridDimensionOnNativePlan, 311, {5000, 2}, {5000, 5998}, {0, 0}, 5,
                           true);
  ASSERT_TRUE(added);
  EXPECT_DOUBLE_EQ(*added, 6000);
  ASSERT_EQ(m.native_dims.size(), 1u);
  EXPECT_EQ(m.native_dims[0].element, id);
  EXPECT_EQ(m.native_dims[0].owner_view, 311);
  EXPECT_EQ(m.next_custom, id - 1);

  m.rvt_version = 2024;
  EXPECT_EQ(build({5000, 2}, {5000, 5998}).error(),
            "Запись размеров по осям поддерживается для RVT Revit 2023 и 2026.");
}

}  // namespace
}  // namespace dorvek
