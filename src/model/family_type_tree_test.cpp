// The families tree of the project browser: every element exactly once,
// under its category, family and type, with the fallbacks for elements
// without a type or a family.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

Element element(ElementId id, std::string ifc, std::optional<ElementId> type) {
  Element e;
  e.id = id;
  e.ifc = std::move(ifc);
  e.type_id = type;
  return e;
}

TEST(FamilyTypeTree, EveryElementUnderCategoryFamilyAndTypeInByteOrder) {
  set_current_language(Language::Russian);
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->names[500] = "Одиночная";  // family of doors
  geometry->names[101] = "900 x 2100";
  geometry->names[102] = "800 x 2100";
  geometry->type_family[101] = 500;
  geometry->type_family[102] = 500;
  geometry->names[201] = "Типовая";  // a type without a family
  model.catalog.geometry = geometry;
  // Stored out of order and with a type that names nothing.
  for (const Element& e :
       {element(7, "IFCDOOR", 101), element(3, "IFCDOOR", 102), element(5, "IFCDOOR", 101),
        element(9, "IFCWALL", 201), element(4, "IFCWALL", std::nullopt), element(8, "IFCSLAB", 999),
        element(-2, "IFCWALL", std::nullopt)})
    model.elements[e.id] = e;

  const FamilyTypeTree tree = model.family_type_tree();
  const std::string doors(category_label_for_ifc_class("IFCDOOR"));
  const std::string walls(category_label_for_ifc_class("IFCWALL"));
  const std::string slabs(category_label_for_ifc_class("IFCSLAB"));
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree.at(doors).at("Одиночная").at("900 x 2100"), (std::vector<ElementId>{5, 7}));
  EXPECT_EQ(tree.at(doors).at("Одиночная").at("800 x 2100"), (std::vector<ElementId>{3}));
  EXPECT_EQ(tree.at(doors).at("Одиночная").begin()->first, "800 x 2100");  // byte order
  EXPECT_EQ(tree.at(walls).at("Системное семейство").at("—"), (std::vector<ElementId>{-2, 4}));
  EXPECT_EQ(tree.at(walls).at("Системное семейство").at("Типовая"), (std::vector<ElementId>{9}));
  EXPECT_EQ(tree.at(slabs).at("Системное семейство").at("—"), (std::vector<ElementId>{8}));
  std::size_t total = 0;
  for (const auto& [category, families] : tree)
    for (const auto& [family, types] : families)
      for (const auto& [type, ids] : types) total += ids.size();
  EXPECT_EQ(total, model.elements.size());

  set_current_language(Language::English);
  EXPECT_TRUE(model.family_type_tree().at(walls).contains(std::string(tr("Системное семейство"))));
  set_current_language(Language::Russian);
}

// Names with line feeds, right-to-left text and a thousand characters are
// keys like any other; an empty model gives an empty tree.
TEST(FamilyTypeTree, OddNamesAreKeptAndAnEmptyModelHasNoRows) {
  EXPECT_TRUE(Model{}.family_type_tree().empty());
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  const std::string long_name(1000, 'x');
  const std::string names[] = {"две\nстроки", "\u05e9\u05dc\u05d5\u05dd", long_name};
  for (ElementId i = 0; i < 3; ++i) {
    geometry->names[100 + i] = names[i];
    geometry->type_family[100 + i] = 50;
    model.elements[i + 1] = element(i + 1, "IFCFURNITURE", 100 + i);
  }
  geometry->names[50] = "Мебель";
  model.catalog.geometry = geometry;
  const FamilyTypeTree tree = model.family_type_tree();
  const auto& types = tree.begin()->second.at("Мебель");
  ASSERT_EQ(types.size(), 3u);
  for (const std::string& name : names) EXPECT_EQ(types.at(name).size(), 1u) << name.size();
}

}  // namespace
}  // namespace dorvek
