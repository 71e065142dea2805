#include "src/app/place_component/instance_sample.hpp"

#include <functional>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/place_component/component_placement.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr ElementId kType = 70;
constexpr ElementId kLevel1 = 11, kLevel2 = 12;
const std::string kRefused =
    "В образце нужен тот же загруженный тип из ревизии проекта того же выпуска Revit.";

// A project revision of Revit 2024 that knows the column type 70; `instances`
// are (id, level, free-standing) and are typed 70 both in the element and in
// the catalogue's references.
Model revision(std::vector<std::tuple<ElementId, ElementId, bool>> instances) {
  Model model;
  model.rvt_version = 2024;
  model.levels = {{kLevel1, "Уровень 1", 0.0}, {kLevel2, "Уровень 2", 10.0}};
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->types = {kType};
  geometry->names[kType] = "Колонна 300";
  geometry->type_family[kType] = 60;
  geometry->class_tags[kType] = 412;
  geometry->element_categories[kType] = -2001330;
  for (const auto& [id, level, free] : instances) {
    Element element(id, {});
    element.level = level;
    element.type_id = kType;
    model.elements.emplace(id, element);
    geometry->infos[id].refs = {{"m_symbolId", kType}};
    if (free) geometry->movable[id] = {double(id), 2, 0, 0.5};
  }
  model.catalog.geometry = std::move(geometry);
  return model;
}

// The test's own catalogue, made mutable, changed before any reader shares it.
quelmar::ModelGeometry& geometry_of(Model& model) {
  return const_cast<quelmar::ModelGeometry&>(*model.catalog.geometry);
}

TEST(InstanceSample, TheSampleMustBeARevisionWithTheSameType) {
  set_current_language(Language::Russian);
  const Model open = revision({});
  struct Case {
    const char* name;
    std::function<void(Model&)> change;
  };
  const Case cases[] = {
      {"another release", [](Model& m) { m.rvt_version = 2023; }},
      {"no release", [](Model& m) { m.rvt_version.reset(); }},
      {"type unknown", [](Model& m) { geometry_of(m).types.clear(); }},
      {"type renamed", [](Model& m) { geometry_of(m).names[kType] = "Колонна 400"; }},
      {"other family", [](Model& m) { geometry_of(m).type_family[kType] = 61; }},
      {"other class", [](Model& m) { geometry_of(m).class_tags.erase(kType); }},
      {"other parameters",
       [](Model& m) {
         geometry_of(m).type_params[kType] = {{-1001, {}}};
       }},
      {"no catalogue", [](Model& m) { m.catalog.geometry.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model sample = revision({{500, kLevel1, true}});
    c.change(sample);
    const auto found = sample_instances_by_level(open, sample, kType);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), kRefused);
  }
  EXPECT_FALSE(sample_instances_by_level(open, revision({{500, kLevel1, true}}), 71))
      << "a type neither file knows";
}

// One instance per level, the largest id of each; instances that are not
// free-standing, not of the type by their references, without a level or
// made in a session (negative ids) are passed over.
TEST(InstanceSample, OneFreeStandingInstancePerLevel) {
  const Model open = revision({});
  Model sample = revision(
      {{500, kLevel1, true}, {520, kLevel1, true}, {530, kLevel1, false}, {610, kLevel2, true}});
  sample.elements.at(610).level.reset();
  Element session(-4, {});
  session.level = kLevel2;
  session.type_id = kType;
  sample.elements.emplace(-4, session);
  geometry_of(sample).movable[-4] = {0, 0, 0, 0};
  Element other_reference(700, {});
  other_reference.level = kLevel2;
  other_reference.type_id = kType;
  sample.elements.emplace(700, other_reference);
  geometry_of(sample).movable[700] = {0, 0, 0, 0};
  geometry_of(sample).infos[700].refs = {{"m_symbolId", 71}};

  const auto found = sample_instances_by_level(open, sample, kType);
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->at(kLevel1), (SampleInstance{520, {520, 2, 0, 0.5}}));
}

// The adopted sample stays while the chosen type does, and goes with it.
TEST(InstanceSample, ASampleGoesWhenTheTypeChanges) {
  set_current_language(Language::Russian);
  const Model model = revision({{500, kLevel1, true}});
  ComponentPlacement placement;
  ToolOptions options = ToolOptions::defaults();
  const FamilyCatalogReader read = [] {
    return std::expected<std::vector<FamilyTypeEntry>, std::string>(
        std::vector<FamilyTypeEntry>{{"Колонна 300", kType, -2001330}});
  };
  // No instance of the type on the second level: a sample is asked for.
  prepare_component_placement(placement, options, model, ParametricFamilyKind::StructuralColumn, 1,
                              read);
  ASSERT_TRUE(placement.needs_sample);
  placement.instance_sample = InstanceSample{{}, "ревизия.rvt", kType, {}};
  prepare_component_placement(placement, options, model, ParametricFamilyKind::StructuralColumn, 1,
                              read);
  EXPECT_TRUE(placement.instance_sample) << "the same type keeps its sample";
  prepare_component_placement(placement, options, model, ParametricFamilyKind::Door, 1, read);
  EXPECT_FALSE(placement.instance_sample) << "a door has no native type";
  placement.instance_sample = InstanceSample{{}, "ревизия.rvt", kType, {}};
  prepare_component_placement(placement, options, model, ParametricFamilyKind::LightingFixture, 1,
                              read);
  EXPECT_FALSE(placement.native_type);
  EXPECT_FALSE(placement.instance_sample) << "no type of the category";
}

}  // namespace
}  // namespace dorvek
