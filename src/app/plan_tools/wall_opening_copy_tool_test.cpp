// The copy of a wall with its doors and windows on the plan: a drafted wall
// named by itself or by its door goes with its leaves and cuts as one undo
// step and the copies become the selection; refusals leave the model and
// the tool's source point as they were; a native wall goes the native road.
// Also the mirror of a drafted wall in place, after which the selection
// holds the wall that stands in for the old one, and a saved wall opened
// again, which knows its door by its record and is mirrored only as a copy.

#include "src/app/plan_tools/wall_opening_copy_tool.hpp"

#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
constexpr double kFt = 304.8;

// The plan with the drafted wall along y = 4 ft, its door 3 ft from its
// start and a cut 7 ft from it.
struct DraftedPlan : test::Plan {
  ElementId wall = 0;
  ElementId door = 0;
  DraftedPlan() {
    const test::DraftedWallIds ids = test::add_drafted_wall(model);
    wall = ids.wall;
    door = ids.door;
    refresh();
  }
  double door_y(ElementId id) const {
    const Element& e = *model.element(id);
    return (e.lo[1] + e.hi[1]) / 2;
  }
};

TEST(WallOpeningCopy, ADraftedWallGoesWithItsDoorAndCutAsOneStep) {
  struct Case {
    const char* name;
    bool wall, door;  // what is selected
  } cases[] = {{"the wall", true, false}, {"its door", false, true}, {"both", true, true}};
  for (const Case& c : cases) {
    DraftedPlan p;
    if (c.wall) p.selection.insert(p.wall);
    if (c.door) p.selection.insert(p.door);
    const std::string before = test::edit_digest(p.model);
    const std::size_t steps = p.model.history->undo.size();
    const double door_y = p.door_y(p.door);
    p.tool = Tool::initial(ToolKind::CopyWallWithOpening);
    EXPECT_EQ(plan_tool_prompt(p.tool), "Укажите исходную точку копирования стены с проёмом.");
    p.click_ft({1, 1});
    EXPECT_EQ(plan_tool_prompt(p.tool),
              "Укажите положение копии или введите расстояние и нажмите Enter.");
    EXPECT_EQ(test::edit_digest(p.model), before) << c.name << ": the first click changes nothing";
    p.click_ft({1, 4});
    EXPECT_EQ(p.status, "Скопированы стена и её проёмы.") << c.name;
    EXPECT_EQ(p.tool.kind, ToolKind::Select) << c.name;
    EXPECT_EQ(p.model.history->undo.size(), steps + 1) << c.name;
    // The copies are the selection: the new wall and its door's leaf.
    ASSERT_EQ(p.selection.size(), 2u) << c.name;
    ElementId copy = 0;
    for (const auto& [id, entry] : p.model.wall_bases)
      if (id != p.wall) copy = id;
    ASSERT_TRUE(p.selection.contains(copy)) << c.name;
    const WallLayout& layout = p.model.wall_bases.at(copy).layout;
    // The clicks pass through screen points: feet within a float's reach.
    EXPECT_NEAR(layout.axis[0][0], 0, 1e-5) << c.name;
    EXPECT_NEAR(layout.axis[0][1], 7, 1e-5) << c.name;
    ASSERT_EQ(layout.openings.size(), 2u) << c.name << ": the cut goes along";
    ASSERT_TRUE(layout.openings[0].leaf);
    const ElementId leaf = *layout.openings[0].leaf;
    EXPECT_NE(leaf, p.door);
    EXPECT_TRUE(p.selection.contains(leaf)) << c.name;
    EXPECT_NEAR(p.door_y(leaf), door_y + 3, 1e-5) << c.name;
    EXPECT_NEAR(p.door_y(p.door), door_y, 1e-12) << c.name << ": the original stays";
    p.model.undo();
    EXPECT_EQ(test::edit_digest(p.model), before) << c.name;
  }
}

TEST(WallOpeningCopy, RefusalsKeepTheModelAndTheSourcePoint) {
  set_current_language(Language::Russian);
  struct Case {
    const char* name;
    std::size_t level;              // the plan's level index
    std::vector<ElementId> picked;  // 0 stands for the drafted wall
    std::array<double, 2> to;       // the second click, ft (the first at 1, 1)
    std::string status;
  } cases[] = {
      {"no displacement",
       0,
       {0},
       {1, 1},
       "Укажите конечную точку копирования, отличную от исходной."},
      {"the plan of another level",
       1,
       {0},
       {1, 4},
       "Копирование выполняется на плане базового уровня стены."},
      {"with an element of another wall",
       0,
       {0, 10},
       {1, 4},
       "Выберите одну стену с её дверями и окнами."},
      // Not drafted: the native copy's own check answers.
      {"a native wall without a door",
       0,
       {20},
       {1, 4},
       "Выберите одну прямую стену с одиночной дверью или окном."},
      {"nothing", 0, {}, {1, 4}, "Выберите одну прямую стену с одиночной дверью или окном."},
  };
  for (const Case& c : cases) {
    DraftedPlan p;
    p.view.level_index = c.level;
    for (const ElementId id : c.picked) p.selection.insert(id == 0 ? p.wall : id);
    const auto selection = p.selection;
    const std::string before = test::edit_digest(p.model);
    p.tool = Tool::initial(ToolKind::CopyWallWithOpening);
    p.click_ft({1, 1});
    p.click_ft(c.to);
    EXPECT_EQ(p.status, std::string(tr(c.status))) << c.name;
    EXPECT_EQ(p.tool.kind, ToolKind::CopyWallWithOpening) << c.name;
    ASSERT_EQ(p.tool.points.size(), 1u) << c.name;
    EXPECT_NEAR(p.tool.points[0][0], kFt, 1e-3) << c.name;
    EXPECT_EQ(p.selection, selection) << c.name;
    EXPECT_EQ(test::edit_digest(p.model), before) << c.name;
  }
}

TEST(WallOpeningCopy, TheSelectionFollowsADraftedWallMirroredInPlace) {
  DraftedPlan p;
  p.selection = {p.wall};
  p.options.mirror_copy = false;
  p.tool = Tool::initial(ToolKind::Mirror);
  p.click_ft({0, 0});
  p.click_ft({1, 0});
  EXPECT_EQ(p.status, "Отражено: 1");
  ASSERT_EQ(p.selection.size(), 1u);
  const ElementId now = *p.selection.begin();
  EXPECT_NE(now, p.wall);
  EXPECT_FALSE(p.model.elements.contains(p.wall));
  EXPECT_NEAR(p.model.element(now)->wall_line->start[1], -4, 1e-5);
}

// A wall an earlier save wrote, opened again: document wall 20 whose
// record names document element 10 as the door of its opening. Copied
// from its door and mirrored as a copy, it goes with that door, as one
// drawn in this session does, rather than down the native road; mirrored
// in place, it stays.
TEST(WallOpeningCopy, ASavedWallGoesWithTheDoorItsRecordNames) {
  const auto saved_plan = [](test::Plan& p) {
    test::make_saved_wall_with_door(p.model);
    p.refresh();
  };
  {
    test::Plan p;
    saved_plan(p);
    p.selection = {10};
    const std::string before = test::edit_digest(p.model);
    p.tool = Tool::initial(ToolKind::CopyWallWithOpening);
    p.click_ft({1, 1});
    p.click_ft({1, 4});
    EXPECT_EQ(p.status, "Скопированы стена и её проёмы.");
    ASSERT_EQ(p.selection.size(), 2u);
    for (const ElementId id : p.selection) EXPECT_LT(id, 0) << "the copies are the session's";
    EXPECT_TRUE(p.model.elements.contains(20) && p.model.elements.contains(10));
    p.model.undo();
    EXPECT_EQ(test::edit_digest(p.model), before);
  }
  // Mirrored as a copy it goes with that door; in place it stays, as the
  // save could not take the file's wall and door out.
  {
    test::Plan p;
    saved_plan(p);
    p.selection = {20};
    p.options.mirror_copy = true;
    p.tool = Tool::initial(ToolKind::Mirror);
    p.click_ft({0, 2});
    p.click_ft({1, 2});
    EXPECT_EQ(p.status, "Отражено (копия): 1");
    EXPECT_TRUE(p.model.elements.contains(20));
    EXPECT_TRUE(p.model.elements.contains(10));
    std::optional<ElementId> now;
    for (const auto& [id, entry] : p.model.wall_bases)
      if (id != 20) now = id;
    ASSERT_TRUE(now);
    EXPECT_NEAR(p.model.element(*now)->wall_line->start[1], 4, 1e-5);
    const WallLayout& layout = p.model.wall_bases.at(*now).layout;
    ASSERT_TRUE(layout.openings[0].leaf);
    EXPECT_NE(*layout.openings[0].leaf, 10);
    EXPECT_EQ(p.model.element(*layout.openings[0].leaf)->ifc, "IFCDOOR");
    EXPECT_TRUE(layout.openings[0].flip);
  }
  {
    test::Plan p;
    saved_plan(p);
    p.selection = {20};
    p.options.mirror_copy = false;
    const std::string before = test::edit_digest(p.model);
    p.tool = Tool::initial(ToolKind::Mirror);
    p.click_ft({0, 2});
    p.click_ft({1, 2});
    EXPECT_EQ(p.status,
              "Отражено: 0; не изменено 1: Стена, сохранённая с проёмами, перемещается, "
              "поворачивается и отражается только копией: удалить из файла Revit прежнюю стену и "
              "её двери запись не может.");
    EXPECT_EQ(p.selection, std::set<std::int64_t>{20});
    EXPECT_EQ(test::edit_digest(p.model), before);
  }
}

}  // namespace
}  // namespace dorvek
