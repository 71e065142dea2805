// The types selected instances may switch to and the switch itself, as the
// palette's type line and the MCP tools offer them.

#include "src/model/edits/type_change.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

// Instances 10 and 12 of type 100 and 11 of type 101, one family; type 102
// of another family; wall 20.
Model three_instances() {
  // The fixture changes both sources a type switch reads: the catalog's type-to-family table and
  // the elements themselves. Types 100 and 101 share family 7 and 102 stands alone in family 8.
  Model m = test::small_model();
  // The geometry is copied, changed and put back as a new shared object, so other holders of the
  // old one see no change.
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->type_family = {{100, 7}, {101, 7}, {102, 8}};
  geometry->classes[11] = "FamilyInstance";
  geometry->classes[12] = "FamilyInstance";
  m.catalog.geometry = geometry;
  m.names[100] = "Стол 1200";
  m.names[101] = "Стол 1600";
  m.names[102] = "Стул";
  auto base = *m.base;
  Element other(11, {MeshPlacement{1, {1, 0, 0, 0, 1, 0, 0, 0, 1, 30, 0, 0}}});
  other.ifc = "IFCFURNISHINGELEMENT";
  other.insert = std::array<double, 4>{30, 0, 0, 0};
  other.type_id = 101;
  Element third = base.at(10);
  third.id = 12;
  // A placement holds nine rotation numbers, then the x, y and z shift, so index 10 is y;
  // `insert[1]` has to move by the same 20.
  for (MeshPlacement& part : third.parts.edit()) part.transform[10] += 20;
  third.insert.edit()[1] += 20;
  for (Element* e : {&other, &third}) {
    // Instance 12 still carries the box of 10 from the copy, so the bounds are worked out again
    // from the moved parts.
    std::tie(e->lo, e->hi) = element_bounds_from_parts(e->parts, *m.mesh_boxes);
    base.emplace(e->id, *e);
  }
  // `base` and `elements` must agree, because undo may rebuild the elements from `base` and the
  // journal.
  m.base = std::make_shared<const std::map<ElementId, Element>>(base);
  m.elements = base;
  return m;
}

TEST(TypeChange, InstancesAreOfferedTheTypesOfTheirFamilyAndWallsNone) {
  set_current_language(Language::Russian);
  const Model m = three_instances();
  const ElementId one[] = {10};
  const auto types = compatible_types(m, one);
  ASSERT_TRUE(types) << types.error();
  const std::vector<std::pair<ElementId, std::string>> expected{{100, "Стол 1200"},
                                                                {101, "Стол 1600"}};
  EXPECT_EQ(*types, expected);
  // One wall is enough to refuse the whole selection, although 10 alone has types to offer.
  const ElementId with_wall[] = {10, 20};
  const auto refused = compatible_types(m, with_wall);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("стены"), std::string::npos) << refused.error();
  const ElementId missing[] = {10, 999};
  EXPECT_FALSE(compatible_types(m, missing));
}

TEST(TypeChange, SeveralInstancesSwitchInOneUndoStep) {
  Model m = three_instances();
  const std::string before = test::edit_digest(m);
  const ElementId ids[] = {10, 12};
  ASSERT_TRUE(change_instance_types(m, ids, 101));
  EXPECT_EQ(m.elements.at(10).type_id, 101);
  EXPECT_EQ(m.elements.at(12).type_id, 101);
  // Instance 11 had type 101 from the start and was not selected.
  EXPECT_EQ(m.elements.at(11).type_id, 101);
  m.undo();
  EXPECT_EQ(test::edit_digest(m), before);
}

TEST(TypeChange, ATypeOfAnotherFamilyIsRefusedAndNothingChanges) {
  set_current_language(Language::Russian);
  Model m = three_instances();
  const std::string before = test::edit_digest(m);
  // The undo height is compared as well as the digest, so a step left behind by a refused switch
  // would be noticed.
  const std::size_t steps = m.history->undo.size();
  const ElementId ids[] = {10, 12};
  const auto refused = change_instance_types(m, ids, 102);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Выбранный тип несовместим с одним или несколькими экземплярами.");
  EXPECT_EQ(test::edit_digest(m), before);
  EXPECT_EQ(m.history->undo.size(), steps);
}

}  // namespace
}  // namespace dorvek
