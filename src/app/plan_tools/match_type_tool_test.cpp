// Type matching on the small model's plan: instance 10 of type 100 and a
// second instance 11 of type 101 in the same family, 12 ft to the right;
// the wall 20 takes no other type.

#include "src/app/plan_tools/match_type_tool.hpp"

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_marks.hpp"
#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;

struct TypedPlan : test::Plan {
  TypedPlan() {
    auto geometry = std::make_shared<quelmar::ModelGeometry>(*model.catalog.geometry);
    geometry->type_family = {{100, 7}, {101, 7}};
    geometry->classes[11] = "FamilyInstance";
    model.catalog.geometry = geometry;
    model.names[100] = "Стол 1200";
    model.names[101] = "Стол 1600";
    auto base = *model.base;
    Element other = base.at(10);
    other.id = 11;
    for (MeshPlacement& part : other.parts.edit()) part.transform[9] += 12;
    other.insert.edit()[0] += 12;
    other.type_id = 101;
    std::tie(other.lo, other.hi) = element_bounds_from_parts(other.parts, *model.mesh_boxes);
    base.emplace(other.id, other);
    model.base = std::make_shared<const std::map<ElementId, Element>>(base);
    model.elements = base;
    refresh();
    tool = Tool::initial(ToolKind::MatchType);
  }
};

TEST(MatchTypeTool, TheSampleTypeGoesToEachElementClickedUntilEscape) {
  TypedPlan plan;
  // Empty space gives no sample.
  plan.click_ft({5, 20});
  EXPECT_EQ(plan.status, "Укажите элемент с назначенным типом.");
  EXPECT_EQ(plan.tool.phase, 0);
  plan.click_ft({17.5, 5.5});
  EXPECT_EQ(plan.status, "Образец выбран (Стол 1600). Щёлкайте целевые элементы.");
  EXPECT_EQ(plan.tool.phase, 1);
  const std::size_t undo = plan.model.history->undo.size();
  plan.click_ft({5.5, 5.5});
  EXPECT_EQ(plan.status, "Тип назначен.");
  EXPECT_EQ(plan.model.element(10)->type_id, 101);
  EXPECT_EQ(plan.model.history->undo.size(), undo + 1);
  // The wall refuses in the model's words, and the sample stays.
  const std::string before = test::edit_digest(plan.model);
  plan.click_ft({5, 0.1});
  EXPECT_EQ(plan.status,
            "Смена типа существующей стены требует перестроения её слоёв и примыканий.");
  EXPECT_EQ(plan.tool.phase, 1);
  // A click on empty space with the sample says and changes nothing.
  plan.status.clear();
  plan.click_ft({5, 20});
  EXPECT_TRUE(plan.status.empty());
  EXPECT_EQ(test::edit_digest(plan.model), before);
  plan.escape();
  EXPECT_EQ(plan.tool.kind, ToolKind::Select);
  EXPECT_FALSE(plan.session.marks->match_sample);
}

}  // namespace
}  // namespace dorvek
