/*
 * Drives the two panel tools through whole clicks on a small test plan and checks the model, the
 * selection, the status and the undo history afterwards. One test follows a successful cut and
 * then a mesh in one of the new panels. The other two cover a click that finds no suitable element
 * and a click whose element the model refuses, and both compare the model's digest before and
 * after to show that nothing changed.
 */
#include "src/app/plan_tools/panel_tools.hpp"

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using test::Plan;

// The elements of one IFC class, by id.
std::set<std::int64_t> of_class(const Model& m, std::string_view ifc) {
  // A set, so that the result compares directly with the selection, which has the same type.
  std::set<std::int64_t> out;
  for (const auto& [id, e] : m.elements)
    if (e.ifc == ifc) out.insert(id);
  return out;
}

TEST(PanelTools, AWallIsCutIntoPanelsThatBecomeTheSelectionAndTakeAMesh) {
  Plan p;
  p.selection = {10};
  p.options.panel_max_length_mm = 1000;
  p.tool = Tool::initial(ToolKind::SplitIntoPanels);
  const std::size_t undo = p.model.history->undo.size();
  p.click_ft({5, 0});
  const std::set<std::int64_t> panels = of_class(p.model, "IFCBUILDINGELEMENTPART");
  ASSERT_EQ(panels.size(), 4u) << p.status;  // 3048 mm in panels of at most 1000
  EXPECT_EQ(p.status, "Создано сборных панелей: 4.");
  EXPECT_EQ(p.selection, panels) << "exactly the new panels, whatever was selected";
  // The four panels count as one edit, so a single undo step is expected for the whole cut.
  EXPECT_EQ(p.model.history->undo.size(), undo + 1);
  EXPECT_EQ(p.tool.kind, ToolKind::SplitIntoPanels) << "the tool stays";

  // A mesh into the panel under the pointer.
  p.tool = Tool::initial(ToolKind::PanelRebarMesh);
  // The mesh tool takes no wall, so this part depends on the panels made by the cut above.
  p.options.grid_step_mm = 200;
  p.click_ft({1, 0});
  const std::set<std::int64_t> meshes = of_class(p.model, "IFCREINFORCINGMESH");
  ASSERT_EQ(meshes.size(), 1u) << p.status;
  EXPECT_EQ(p.status, "Сетка размещена внутри сборной панели.");
  EXPECT_EQ(p.selection, meshes);
}

TEST(PanelTools, NothingTheToolTakesShowsItsPromptAndChangesNothing) {
  struct Case {
    const char* name;
    ToolKind kind;
    std::array<double, 2> at_ft;
  } cases[] = {
      {"cut of empty space", ToolKind::SplitIntoPanels, {5, -20}},
      {"cut of an instance", ToolKind::SplitIntoPanels, {5, 5}},
      {"mesh of a wall not yet cut", ToolKind::PanelRebarMesh, {5, 0}},
  };
  for (const Case& c : cases) {
    // A new plan for each case keeps one click's effects out of the next.
    Plan p;
    p.selection = {10};
    const std::string before = test::edit_digest(p.model);
    p.tool = Tool::initial(c.kind);
    p.click_ft(c.at_ft);
    // The click must repeat the tool's own prompt. The next check ties plan_tool_prompt to the
    // same text, which lets the status line show it once.
    EXPECT_EQ(p.status, tr(panel_tool_prompt(c.kind))) << c.name;
    EXPECT_EQ(plan_tool_prompt(p.tool), p.status) << c.name;
    EXPECT_EQ(test::edit_digest(p.model), before) << c.name;
    EXPECT_EQ(p.selection, (std::set<std::int64_t>{10})) << c.name;
  }
}

TEST(PanelTools, TheModelsRefusalIsShownAndTheSelectionKept) {
  Plan p;
  p.selection = {10};
  p.options.panel_max_length_mm = 4000;  // the wall is shorter already
  p.tool = Tool::initial(ToolKind::SplitIntoPanels);
  const std::string before = test::edit_digest(p.model);
  p.click_ft({5, 0});
  // Here the click does find the wall, so the status must carry the model's error and not the
  // tool's prompt.
  EXPECT_EQ(p.status, "Длина элемента уже укладывается в заданный размер панели.");
  EXPECT_EQ(test::edit_digest(p.model), before);
  EXPECT_EQ(p.selection, (std::set<std::int64_t>{10}));
}

}  // namespace
}  // namespace dorvek
