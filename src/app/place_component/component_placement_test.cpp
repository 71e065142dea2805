#include "src/app/place_component/component_placement.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kColumns = -2001330;  // structural columns
constexpr std::int64_t kLights = -2001120;

// Two levels; a column type with an instance on the first level only, and
// a light type with no instance at all.
Model two_level_model() {
  Model model;
  model.levels = {{11, "Уровень 1", 0.0}, {12, "Уровень 2", 10.0}};
  Element column(500, {});
  column.level = 11;
  column.type_id = 70;
  model.elements.emplace(500, column);
  return model;
}

const std::vector<FamilyTypeEntry> kCatalog = {{"Колонна 300", 70, kColumns},
                                               {"Светильник", 71, kLights}};

FamilyCatalogReader reader_of(std::vector<FamilyTypeEntry> catalog, int* reads = nullptr) {
  return [catalog = std::move(catalog),
          reads]() -> std::expected<std::vector<FamilyTypeEntry>, std::string> {
    if (reads) ++*reads;
    return catalog;
  };
}

// A placement prepared on one plan, then used on another: the sample of the
// chosen type is the one on the plan in use.
TEST(ComponentPlacement, TheSampleFollowsThePlanInUse) {
  set_current_language(Language::Russian);
  Model model = two_level_model();
  Element upper(600, {});
  upper.level = 12;
  upper.type_id = 70;
  model.elements.emplace(600, upper);
  ComponentPlacement placement;
  ToolOptions options = ToolOptions::defaults();
  prepare_component_placement(placement, options, model, ParametricFamilyKind::StructuralColumn, 0,
                              reader_of(kCatalog));
  ASSERT_EQ(placement.sample_instance, 500);
  struct Step {
    const char* behaviour;
    std::size_t level;
    std::optional<std::int64_t> sample;
    bool needs_sample;
  };
  const Step steps[] = {
      {"the upper plan has its own instance", 1, 600, false},
      {"back on the first plan", 0, 500, false},
      {"a level index past the levels has none", 5, std::nullopt, true},
  };
  for (const Step& step : steps) {
    follow_sample_level(placement, model, step.level);
    EXPECT_EQ(placement.sample_instance, step.sample) << step.behaviour;
    EXPECT_EQ(placement.needs_sample, step.needs_sample) << step.behaviour;
  }
  // Without a chosen type (a sample taken from the selection) nothing moves.
  ComponentPlacement similar;
  similar.sample_instance = 500;
  follow_sample_level(similar, model, 1);
  EXPECT_EQ(similar.sample_instance, 500);
}

// Doors and windows: the editor's own families, with their default sizes
// whenever the kind changes, and the user's sizes kept while it does not.
TEST(ComponentPlacement, DoorsAndWindowsKeepTheUsersSizesOnlyWithinTheirKind) {
  set_current_language(Language::Russian);
  const Model model = two_level_model();
  ComponentPlacement placement;
  ToolOptions options = ToolOptions::defaults();
  const std::string cut =
      "Задайте размеры и щёлкните по новой стене. Вырез сохраняется как геометрия DirectShape.";
  EXPECT_EQ(prepare_component_placement(placement, options, model, ParametricFamilyKind::Door, 0,
                                        reader_of(kCatalog)),
            cut);
  EXPECT_EQ(placement.active_kind, 0);
  EXPECT_EQ(options.opening_width_mm, 900);
  options.opening_width_mm = 1000;  // the user's width
  prepare_component_placement(placement, options, model, ParametricFamilyKind::Door, 0, {});
  EXPECT_EQ(options.opening_width_mm, 1000);
  prepare_component_placement(placement, options, model, ParametricFamilyKind::Window, 0, {});
  EXPECT_EQ(options.opening_width_mm, 1200);
  EXPECT_EQ(options.opening_height_mm, 1500);
  EXPECT_EQ(options.opening_sill_mm, 900);
  EXPECT_FALSE(placement.family_catalog);  // doors and windows never read it
}

// The other kinds prefer a loaded type of their category: with an instance
// on the level it is copied; without one a sample file is asked for; with
// no type of the category the editor's family stands in. The catalog is
// read once.
TEST(ComponentPlacement, LoadedTypesComeFirstAndTheCatalogIsReadOnce) {
  set_current_language(Language::Russian);
  const Model model = two_level_model();
  ComponentPlacement placement;
  ToolOptions options = ToolOptions::defaults();
  int reads = 0;
  const FamilyCatalogReader read = reader_of(kCatalog, &reads);
  EXPECT_EQ(prepare_component_placement(placement, options, model,
                                        ParametricFamilyKind::StructuralColumn, 0, read),
            "Укажите точку вставки на плане.");
  EXPECT_EQ(placement.active_kind, kNativePlacementKind);
  EXPECT_EQ(placement.native_type, 70);
  EXPECT_EQ(placement.sample_instance, 500);
  EXPECT_FALSE(placement.needs_sample);
  // On the second level the column type has no instance.
  EXPECT_EQ(prepare_component_placement(placement, options, model,
                                        ParametricFamilyKind::StructuralColumn, 1, read),
            "Выберите RVT с экземпляром этого типа на нужном уровне.");
  EXPECT_TRUE(placement.needs_sample);
  EXPECT_FALSE(placement.sample_instance);
  // No tree type in the project: the editor's tree.
  EXPECT_EQ(prepare_component_placement(placement, options, model,
                                        ParametricFamilyKind::SiteComponent, 0, read),
            "3D-дерево (ствол + ярусная крона) · укажите место на плане.");
  EXPECT_EQ(placement.active_kind, static_cast<std::uint8_t>(ParametricFamilyKind::SiteComponent));
  EXPECT_FALSE(placement.native_type);
  // The model component takes any type: the first with an instance here.
  prepare_component_placement(placement, options, model, ParametricFamilyKind::Component, 0, read);
  EXPECT_EQ(placement.native_type, 70);
  EXPECT_EQ(reads, 1);
}

// An empty catalog gives the editor's desk; a failed read says why with
// the placement that tried it, and then stays an empty list.
TEST(ComponentPlacement, AnEmptyOrUnreadableCatalog) {
  set_current_language(Language::Russian);
  const Model model = two_level_model();
  ToolOptions options = ToolOptions::defaults();
  ComponentPlacement empty;
  EXPECT_EQ(prepare_component_placement(empty, options, model, ParametricFamilyKind::Component, 0,
                                        reader_of({})),
            "Компонент модели (рабочий стол 1200×700 мм) · укажите место на плане.");
  EXPECT_EQ(empty.active_kind, 9);
  ComponentPlacement failed;
  const FamilyCatalogReader broken =
      []() -> std::expected<std::vector<FamilyTypeEntry>, std::string> {
    return std::unexpected("поток повреждён");
  };
  EXPECT_EQ(prepare_component_placement(failed, options, model,
                                        ParametricFamilyKind::LightingFixture, 0, broken),
            "Каталог семейств не прочитан. Потолочный LED-светильник 600×600 с корпусом. поток "
            "повреждён");
  EXPECT_EQ(prepare_component_placement(failed, options, model,
                                        ParametricFamilyKind::LightingFixture, 0, broken),
            "Потолочный LED-светильник 600×600 с корпусом · укажите место на плане.");
}

// The catalogue's instances give their types once each, in their order.
TEST(ComponentPlacement, TypesOfTheCataloguedInstances) {
  Model model;
  model.catalog.element_types = {{1, 70}, {2, 70}, {3, 71}};
  const std::vector<FamilyInstanceEntry> instances = {
      {"Колонна: 1", 1, kColumns}, {"Колонна: 2", 2, kColumns}, {"Свет: 3", 3, kLights}};
  const auto types = family_types_of(model, instances);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].type_id, 70);
  EXPECT_EQ(types[0].category_id, kColumns);
  EXPECT_EQ(types[1].type_id, 71);
  EXPECT_EQ(family_kind_category(ParametricFamilyKind::Component), std::nullopt);
  EXPECT_EQ(instance_of_type_on_level(two_level_model(), 70, 5), std::nullopt);
}

}  // namespace
}  // namespace dorvek
