// The plan tabs' states: one per level and kind, kept while the model stays,
// dropped with it.

#include "src/plan_view/plan_views.hpp"

#include <gtest/gtest.h>

#include "src/model/model.hpp"
#include "src/plan_view/plan_test_models.hpp"

namespace dorvek {
namespace {

TEST(PlanViews, OneStatePerLevelAndKindUntilTheModelChanges) {
  const Model a = plan_test::boxes_model({{1, {0, 0, 0}, {1, 1, 1}}});
  const Model b = plan_test::boxes_model({{1, {0, 0, 0}, {1, 1, 1}}});
  PlanViews views;
  PlanViewState& floor0 = views.state_for(a, 0, false);
  floor0.center_mm = {1, 2};
  EXPECT_EQ(&views.state_for(a, 0, false), &floor0);
  PlanViewState& ceiling0 = views.state_for(a, 0, true);
  EXPECT_NE(&ceiling0, &floor0);
  EXPECT_TRUE(ceiling0.ceiling);
  EXPECT_FALSE(floor0.ceiling);
  EXPECT_EQ(views.edges_for(a).size(), 1u);
  // Another model: fresh states, never built, so its first frame fits it.
  const PlanViewState& again = views.state_for(b, 0, false);
  EXPECT_EQ(again.center_mm, (std::array<double, 2>{0, 0}));
  EXPECT_TRUE(again.built_key.never_built());
}

// An edit gives the model a new mesh catalogue: the plans stay where the
// user put them and rebuild with the revision, the edges follow the meshes.
// Forgetting (another document adopted) starts afresh.
TEST(PlanViews, AnEditKeepsTheViewsAndRenewsTheEdges) {
  Model m = plan_test::boxes_model({{1, {0, 0, 0}, {1, 1, 1}}});
  PlanViews views;
  PlanViewState& floor0 = views.state_for(m, 0, false);
  floor0.center_mm = {1, 2};
  EXPECT_EQ(views.edges_for(m).size(), 1u);
  auto edited = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  edited->meshes.push_back(plan_test::box_mesh({2, 0, 0}, {3, 1, 1}));
  m.catalog.geometry = edited;
  ++m.revision;
  EXPECT_EQ(views.state_for(m, 0, false).center_mm, (std::array<double, 2>{1, 2}));
  EXPECT_EQ(views.edges_for(m).size(), 2u);
  views.forget();
  EXPECT_EQ(views.find_state(0, false), nullptr);
  EXPECT_TRUE(views.state_for(m, 0, false).built_key.never_built());
}

// The family lines a model brought from its load job are the plans' own:
// the views never read the file again (this model's bytes would not read).
TEST(PlanViews, TheModelsOwnFamilyLinesAreTakenNotRead) {
  Model m = plan_test::boxes_model({{1, {0, 0, 0}, {1, 1, 1}}});
  m.elements.at(1).ifc = "IFCDOOR";
  const std::vector<std::uint8_t> junk(64, 0x5a);
  m.source = quelmar::SharedBytes(junk);
  PlanViews reading;
  EXPECT_TRUE(reading.state_for(m, 0, false).symbol_lines->elements.empty());
  EXPECT_NE(reading.symbol_lines_error(), "");
  PlanSymbolLines lines;
  lines.elements[1].lines.push_back({{0, 0, 0}, {1, 0, 0}, 0, 4, 7});
  m.plan_symbol_lines = std::make_shared<const PlanSymbolLines>(lines);
  PlanViews taking;
  EXPECT_EQ(taking.state_for(m, 0, false).symbol_lines, m.plan_symbol_lines);
  EXPECT_EQ(taking.state_for(m, 0, true).symbol_lines, m.plan_symbol_lines);
  EXPECT_EQ(taking.symbol_lines_error(), "");
}

}  // namespace
}  // namespace dorvek
