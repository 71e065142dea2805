/*
 * Checks three rules behind the element rows: the refusal of wall edits, the read-only decision
 * and the layer function labels. Each test builds by hand only the data its rule reads, so no
 * document is loaded. Expected labels and messages are compared as text, and for that reason the
 * tests that read them set the interface language first.
 */
#include "src/app/properties/element_params.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// A native straight wall in a model group may not be edited from the palette:
// its group would no longer match its type.
TEST(WallEditRefusal, AWallInAGroupIsRefused) {
  set_current_language(Language::Russian);
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  // Both walls need a class, or they would be refused as not native before the group is looked at.
  geometry->classes[5] = "Wall";
  geometry->classes[6] = "Wall";
  model.catalog.geometry = geometry;
  Element wall;
  wall.id = 5;
  // The straight line gets both walls past the first check. The copy below differs only in its id,
  // so group membership alone decides the outcome.
  wall.wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 10, 0.5};
  Element free_wall = wall;
  free_wall.id = 6;
  quelmar::ModelGroup group;
  group.id = 900;
  group.members = {5};
  model.groups.push_back(group);
  EXPECT_EQ(wall_edit_refusal(model, wall), "Для этой операции нужна стена без проёмов и группы.");
  EXPECT_EQ(wall_edit_refusal(model, free_wall), std::nullopt);
}

// The rules in their order, the first that decides winning: a definition
// marked read-only, the computed values, a wall's structural usage unless
// the wall is structural, a wall's height while a level bounds its top.
TEST(ParamReadOnly, FollowsTheRulesInOrder) {
  // The ids are written out as numbers instead of taken from the header, so a changed constant
  // there shows up as a failed case.
  static constexpr std::int64_t kIfcGuid = -1019000, kUserHeight = -1001105,
                                kStructuralUsage = -1001119, kStructuralSignificant = -1001596,
                                kComments = -1010106, kShared = 5001;
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->param_defs[kShared].read_only = true;
  // This definition exists and is open, which tests the flag itself and not just a missing
  // definition.
  geometry->param_defs[kShared + 1].read_only = false;
  model.catalog.geometry = geometry;
  const auto element = [&](std::string ifc, std::optional<ParamValue> significant) {
    Element e;
    e.id = 5;
    e.ifc = std::move(ifc);
    if (significant) e.params.push_back({kStructuralSignificant, *significant});
    return e;
  };
  // The text "1" looks like a yes but is not an integer, so the usage has to stay locked.
  const ParamValue yes{ParamValue::Int{1}}, no{ParamValue::Int{0}}, text{ParamValue::Text{"1"}};
  struct Case {
    const char* what;
    std::int64_t param;
    Element element;
    bool top_bound;
    bool read_only;
  };
  // Slab cases stand beside the wall cases to show that usage and height are locked for walls
  // alone.
  const Case cases[] = {
      {"a definition marked read-only", kShared, element("IFCSLAB", {}), false, true},
      {"a definition open to edits", kShared + 1, element("IFCSLAB", {}), false, false},
      {"the GUID of any element", kIfcGuid, element("IFCSLAB", {}), false, true},
      {"a wall's usage without significance", kStructuralUsage, element("IFCWALL", {}), false,
       true},
      {"a wall's usage, not structural", kStructuralUsage, element("IFCWALL", no), false, true},
      {"a wall's usage, structural", kStructuralUsage, element("IFCWALL", yes), false, false},
      {"a wall's usage, significance as text", kStructuralUsage, element("IFCWALL", text), false,
       true},
      {"a slab's usage", kStructuralUsage, element("IFCSLAB", {}), false, false},
      {"a free wall's height", kUserHeight, element("IFCWALL", {}), false, false},
      {"a bound wall's height", kUserHeight, element("IFCWALL", {}), true, true},
      {"a bound slab's height", kUserHeight, element("IFCSLAB", {}), true, false},
      {"comments", kComments, element("IFCWALL", {}), true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(param_read_only(c.param, c.element, model, c.top_bound), c.read_only) << c.what;
}

TEST(LayerFunctionLabel, NamesTheSevenFunctionsAndNoneForTheRest) {
  set_current_language(Language::Russian);
  // The codes 0, 6, -1 and 101 lie next to known ones and must fall through to the default label.
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {1, "Структура [1]"},
      {2, "Основа [2]"},
      {3, "Термическая/воздушная прослойка [3]"},
      {4, "Отделка 1 [4]"},
      {5, "Отделка 2 [5]"},
      {100, "Мембранный слой"},
      {200, "Несущий профлист [1]"},
      {0, "Нет"},
      {6, "Нет"},
      {-1, "Нет"},
      {101, "Нет"},
  };
  for (const auto& [code, label] : cases) EXPECT_EQ(layer_function_label(code), label) << code;
  // The same function has to answer in the new language at once, with no label kept from the calls
  // above.
  set_current_language(Language::English);
  EXPECT_EQ(layer_function_label(3), "Thermal/Air Layer [3]");
  EXPECT_EQ(layer_function_label(7), "None");
  // The setting outlasts the test, so Russian is put back for those that run later.
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
