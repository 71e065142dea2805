// The materials dialog's changes to the model: a colour reaching the
// catalogue and the edits the save keeps, created materials under fresh ids,
// names refused with the model untouched, and the edits laid over a
// document's catalogue read again.

#include "src/model/edits/material_store.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

Model model_with_material(std::int64_t id, std::string name) {
  set_current_language(Language::Russian);
  Model m;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->materials[id] = {200, 100, 50, 255};
  geometry->names[id] = std::move(name);
  m.catalog.geometry = std::move(geometry);
  return m;
}

TEST(MaterialStore, AColourReachesTheCatalogueAndTheKeptEdits) {
  Model m = model_with_material(412, "Бетон");
  const auto shared = m.catalog.geometry;  // a view that still draws the old one
  const std::uint64_t revision = m.revision;
  ASSERT_TRUE(set_material_colour(m, 412, {1, 2, 3, 0}).has_value());
  // A material never disappears: a transparency of 100 % still shows it.
  const MaterialColour expected{1, 2, 3, 15};
  EXPECT_EQ(m.catalog.geometry->materials.at(412), expected);
  EXPECT_EQ(m.material_edits.colours.at(412), expected);
  EXPECT_EQ(shared->materials.at(412), (MaterialColour{200, 100, 50, 255}));
  EXPECT_GT(m.revision, revision);
  // The colour it has already is no change.
  const MaterialEdits kept = m.material_edits;
  const std::uint64_t now = m.revision;
  ASSERT_TRUE(set_material_colour(m, 412, expected).has_value());
  EXPECT_EQ(m.revision, now);

  const auto unknown = set_material_colour(m, 99, {1, 2, 3, 255});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "Материал #99 не найден в модели.");
  EXPECT_EQ(m.material_edits, kept);
}

TEST(MaterialStore, CreatedMaterialsTakeIdsDownwardsAndNamesAreChecked) {
  Model m = model_with_material(412, "Бетон");
  const auto first = create_material(m, "  Кирпич ");
  const auto second = create_material(m, "Стекло");
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, kFirstEditorMaterialId);
  EXPECT_EQ(*second, kFirstEditorMaterialId - 1);
  EXPECT_EQ(material_name(m, *first), "Кирпич");
  EXPECT_EQ(m.catalog.geometry->materials.at(*second), kNewMaterialColour);
  const MaterialEdits expected{{}, {{*second, "Стекло"}, {*first, "Кирпич"}}};
  EXPECT_EQ(m.material_edits, expected);

  const std::string long_name(1025, 'x');
  const struct {
    std::string name, reason;
  } refused[] = {
      {"   ", "Введите имя материала."},
      {long_name, "Введите имя материала длиной до 1024 байт без управляющих символов."},
      {"Кир\tпич", "Введите имя материала длиной до 1024 байт без управляющих символов."},
      {"бетон", "Материал «бетон» уже есть в проекте."},  // the document's, without case
      {"КИРПИЧ", "Материал «КИРПИЧ» уже есть в проекте."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.reason);
    const auto created = create_material(m, c.name);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), c.reason);
  }
  EXPECT_EQ(m.material_edits, expected);
  // A name of 1024 bytes is still a name.
  EXPECT_TRUE(create_material(m, std::string(1024, 'y')).has_value());
}

// Opening lays the kept edits over the document's catalogue: the colour
// over the document's own, a created material with its name and colour.
TEST(MaterialStore, KeptEditsLieOverTheDocumentsCatalogue) {
  quelmar::ModelGeometry geometry;
  geometry.materials[412] = {200, 100, 50, 255};
  geometry.names[412] = "Бетон";
  const MaterialEdits edits{
      {{412, {9, 9, 9, 99}}, {kFirstEditorMaterialId, {5, 5, 5, 255}}},
      {{kFirstEditorMaterialId, "Кирпич"}, {kFirstEditorMaterialId - 1, "Стекло"}}};
  lay_material_edits(geometry, edits);
  EXPECT_EQ(geometry.materials.at(412), (MaterialColour{9, 9, 9, 99}));
  EXPECT_EQ(geometry.names.at(412), "Бетон");
  EXPECT_EQ(geometry.materials.at(kFirstEditorMaterialId), (MaterialColour{5, 5, 5, 255}));
  EXPECT_EQ(geometry.names.at(kFirstEditorMaterialId - 1), "Стекло");
  EXPECT_EQ(geometry.materials.at(kFirstEditorMaterialId - 1), kNewMaterialColour);
}

}  // namespace
}  // namespace dorvek
