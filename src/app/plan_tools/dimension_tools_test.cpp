// The linear and aligned dimension tools on the small model's plan: a
// dimension between two faces of the wall becomes one of the editor's own,
// between two grid axes with the level's native plan chosen a native one,
// each one undo step; references of another level and coinciding
// references start over or are refused.

#include "src/app/plan_tools/dimension_tools.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

// Two horizontal grid axes 3000 mm apart above the wall, and the native
// floor plan 311 of level 1.
void add_grids(test::Plan& plan) {
  plan.model.rvt_version = 2023;
  plan.model.grids = {{0, {-1000, 3000}, {4000, 3000}, "A"}, {0, {-1000, 6000}, {4000, 6000}, "B"}};
  plan.model.dimension_plans = {{311, 1, "План 1"}};
}

TEST(DimensionTools, BetweenWallFacesTheEditorsOwnDimensionIsAddedInOneStep) {
  for (const ToolKind kind : {ToolKind::ParallelDimension, ToolKind::LinearDimension}) {
    test::Plan plan;
    plan.tool = Tool::initial(kind);
    const std::size_t undo = plan.model.history->undo.size();
    // Two points on the wall's upper face (y = 0.25 ft), the line above.
    plan.click_ft({2, 0.27});
    ASSERT_EQ(plan.tool.points.size(), 1u);
    EXPECT_NEAR(plan.tool.points[0][1], 0.25 * 304.8, 1e-6);  // on the face
    plan.click_ft({8, 0.27});
    ASSERT_EQ(plan.tool.points.size(), 2u);
    // Before the third click the dimension shows where the pointer is: its
    // line, extension lines and ticks.
    const PlanToolOutcome preview = plan.hover_ft({5, 3});
    EXPECT_TRUE(std::any_of(
        preview.overlay.shapes.begin(), preview.overlay.shapes.end(), [](const OverlayShape& s) {
          return s.kind == OverlayShape::Kind::Segments && s.points.size() >= 10;
        }));
    EXPECT_TRUE(plan.model.face_dims.empty());
    plan.click_ft({5, 3});
    ASSERT_EQ(plan.model.face_dims.size(), 1u) << plan.status;
    const FaceDimension& d = plan.model.face_dims[0];
    EXPECT_TRUE(std::holds_alternative<WallSideWitness>(d.witnesses[0]));
    EXPECT_EQ(std::get<WallSideWitness>(d.witnesses[1]).wall, 20);
    EXPECT_EQ(d.direction == FaceDimensionDirection::Aligned, kind == ToolKind::ParallelDimension);
    EXPECT_TRUE(plan.status.starts_with("Размер DORVEK: ")) << plan.status;
    EXPECT_TRUE(plan.status.ends_with(". Доступен в DORVEK и на его листах.")) << plan.status;
    EXPECT_EQ(plan.tool, Tool::initial(kind));
    EXPECT_EQ(plan.model.history->undo.size(), undo + 1);
    plan.model.undo();
    EXPECT_TRUE(plan.model.face_dims.empty());
  }
}

TEST(DimensionTools, BetweenGridAxesOnTheChosenNativePlanANativeDimensionOfTheirDistance) {
  test::Plan plan;
  add_grids(plan);
  plan.options.dimension_plan_view = 311;
  plan.tool = Tool::initial(ToolKind::LinearDimension);
  plan.click_ft({3, 3000 / 304.8 + 0.05});
  plan.click_ft({3, 6000 / 304.8 - 0.05});
  plan.click_ft({10, 15});
  ASSERT_EQ(plan.model.native_dims.size(), 1u) << plan.status;
  EXPECT_EQ(plan.model.native_dims[0].owner_view, 311);
  EXPECT_DOUBLE_EQ(plan.model.native_dims[0].axis_distance_mm, 3000);
  EXPECT_EQ(plan.status, "Нативный размер между осями: 3000 мм");
  EXPECT_TRUE(plan.model.face_dims.empty());
  plan.model.undo();
  EXPECT_TRUE(plan.model.native_dims.empty());

  // Without the chosen plan, or on a ceiling plan, the same clicks make the
  // editor's own dimension.
  for (const bool ceiling : {false, true}) {
    test::Plan other;
    add_grids(other);
    other.view.ceiling = ceiling;
    other.options.dimension_plan_view = ceiling ? std::optional<ElementId>(311) : std::nullopt;
    other.tool = Tool::initial(ToolKind::LinearDimension);
    other.click_ft({3, 3000 / 304.8 + 0.05});
    other.click_ft({3, 6000 / 304.8 - 0.05});
    other.click_ft({10, 15});
    EXPECT_TRUE(other.model.native_dims.empty()) << ceiling;
    EXPECT_EQ(other.model.face_dims.size(), 1u) << ceiling << ": " << other.status;
  }
}

TEST(DimensionTools, TargetPlanFollowsTheChosenViewOfThisLevel) {
  test::Plan plan;
  add_grids(plan);
  const Model& m = plan.model;
  EXPECT_EQ(dimension_plan_target(0, true, 311, m), std::make_pair(true, ElementId{0}));
  EXPECT_EQ(dimension_plan_target(0, false, 311, m), std::make_pair(true, ElementId{311}));
  EXPECT_EQ(dimension_plan_target(1, false, 311, m), std::make_pair(false, ElementId{311}));
  EXPECT_EQ(dimension_plan_target(0, false, std::nullopt, m), std::make_pair(false, ElementId{0}));
  EXPECT_EQ(dimension_plan_target(7, false, 311, m), std::make_pair(false, ElementId{311}));
}

TEST(DimensionTools, ASecondReferenceOnTheFirstIsRefusedAndAnotherLevelStartsOver) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::ParallelDimension);
  const std::string before = test::edit_digest(plan.model);
  // In open space the references are the clicked points themselves.
  plan.click_ft({3, 10});
  plan.click_ft({3, 10 + 0.9 / 304.8});
  EXPECT_EQ(plan.status, "Укажите вторую отличную точку для размера.");
  EXPECT_EQ(plan.tool.points.size(), 1u);
  plan.click_ft({3, 10 + 1.2 / 304.8});
  EXPECT_EQ(plan.tool.points.size(), 2u);
  // The plan turned to another level: the references taken on this one no
  // longer count.
  plan.view.level_index = 1;
  plan.hover_ft({4, 4});
  EXPECT_EQ(plan.tool, Tool::initial(ToolKind::ParallelDimension));
  plan.escape();
  EXPECT_EQ(plan.tool.kind, ToolKind::Select);
  EXPECT_EQ(test::edit_digest(plan.model), before);
}

// A reference taken on a wall that is gone by the third click (removed,
// or its drawing undone) is refused with the warning a stored dimension
// would show, and the tool keeps its points; the model is as it was.
TEST(DimensionTools, AReferenceOnAWallThatIsGoneIsRefusedAtTheThirdClick) {
  for (const int gone : {0, 1}) {
    test::Plan plan;
    plan.tool = Tool::initial(ToolKind::ParallelDimension);
    plan.click_ft({2, 0.27});
    plan.click_ft(gone == 0 ? Point{8, 0.27} : Point{8, 5});
    ASSERT_EQ(plan.tool.points.size(), 2u);
    plan.model.elements.erase(20);
    const std::string before = test::edit_digest(plan.model);
    plan.click_ft({5, 3});
    EXPECT_EQ(plan.status, "Утрачена опора") << gone;
    EXPECT_TRUE(plan.model.face_dims.empty()) << gone;
    EXPECT_EQ(plan.tool.points.size(), 2u) << gone;
    EXPECT_EQ(test::edit_digest(plan.model), before) << gone;
    plan.escape();
    EXPECT_EQ(test::edit_digest(plan.model), before) << gone;
  }
  // The model refuses such a dimension whoever asks for it.
  test::Plan plan;
  const auto refused = plan.model.add_face_dimension(
      0, false, 0, {WallSideWitness{77, 1, 0.5, {0, 0}}, PointWitness{{1000, 0}}}, {500, 500},
      false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Утрачена опора");
}

}  // namespace
}  // namespace dorvek
