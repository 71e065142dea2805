#include "quelmar/ifc/export_geometry.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

BuildingElement element_with_id(std::optional<std::int64_t> id) {
  BuildingElement e;
  e.ifc_type = "IFCWALL";
  e.name = "W";
  if (id) e.property_set = PropertySet{"Pset", {{"ElementId", IntegerValue{*id}}}};
  return e;
}

TEST(IfcEntitySourceId, IsTheFirstIntegerElementIdProperty) {
  BuildingElement e = element_with_id(std::nullopt);
  EXPECT_EQ(ifc_entity_source_id(e), std::nullopt);
  e.property_set = PropertySet{"P",
                               {{"ElementId", TextValue{"7"}},
                                {"ElementId", IntegerValue{8}},
                                {"ElementId", IntegerValue{9}}}};
  EXPECT_EQ(ifc_entity_source_id(e), 8);
  EXPECT_EQ(ifc_entity_source_id(IfcEntity{Project{}}), std::nullopt);
}

// The id is found by its property's name whichever text holds it: lasting
// text, as the annotation writes it, or a text of its own, as a model read
// back or a storey names it; a name that only looks alike is no id.
TEST(IfcEntitySourceId, IsFoundByTheNamesTextWhicheverTextHoldsIt) {
  static const LastingText lasting("ElementId");
  struct Case {
    const char* what;
    std::vector<Property> properties;
    std::optional<std::int64_t> id;
  };
  const Case cases[] = {
      {"lasting text", {{lasting, IntegerValue{5}}}, 5},
      {"a text of its own", {{SharedText(std::string("ElementId")), IntegerValue{6}}}, 6},
      {"after another property",
       {{"CategoryId", IntegerValue{-1}}, {"ElementId", IntegerValue{7}}},
       7},
      {"a longer name", {{"ElementIdX", IntegerValue{8}}}, std::nullopt},
      {"a shorter name", {{"ElementI", IntegerValue{9}}}, std::nullopt},
      {"another case", {{"elementid", IntegerValue{10}}}, std::nullopt},
      {"no name", {{SharedText(), IntegerValue{11}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    BuildingElement e = element_with_id(std::nullopt);
    e.property_set = PropertySet{"Pset", c.properties};
    EXPECT_EQ(building_element_source_id(e), c.id) << c.what;
  }
}

// A property list may keep its items in runs it shares with other lists:
// the id is the first integer "ElementId" of the list read in order, in
// whichever run it lies, an empty run or a text id before it passed over.
TEST(IfcEntitySourceId, IsTheFirstIntegerElementIdAcrossTheListsRuns) {
  using Run = std::vector<Property>;
  const Property text_id{"ElementId", TextValue{"1"}};
  const Property category{"CategoryId", IntegerValue{-2}};
  struct Case {
    const char* what;
    Run own, first, second;
    std::optional<std::int64_t> id;
  };
  const Case cases[] = {
      {"in its own run", {{"ElementId", IntegerValue{3}}}, {category}, {}, 3},
      {"own before shared",
       {{"ElementId", IntegerValue{4}}},
       {{"ElementId", IntegerValue{5}}},
       {},
       4},
      {"in the first shared run", {text_id}, {category, {"ElementId", IntegerValue{6}}}, {}, 6},
      {"no own run", {}, {}, {{"ElementId", IntegerValue{7}}}, 7},
      {"in the second past a first", {category}, {text_id}, {{"ElementId", IntegerValue{8}}}, 8},
      {"none in any", {text_id}, {category}, {category}, std::nullopt},
  };
  for (const Case& c : cases) {
    BuildingElement e = element_with_id(std::nullopt);
    e.property_set = PropertySet{"Pset", PropertyList(c.own, c.first, c.second)};
    EXPECT_EQ(building_element_source_id(e), c.id) << c.what;
  }
}

TEST(WeldExportMesh, MergesEqualPositionsInOrderOfUseAndDropsWhatCannotBeATriangle) {
  // 0 and 3 are the same position; 4 is -0.0 where 1 has 0.0 (not equal bit
  // for bit); 5 is never used.
  const std::vector<float> v{1, 1, 1, 0, 0, 0, 2, 0, 0, 1, 1, 1, -0.0f, 0, 0, 9, 9, 9};
  const std::vector<std::uint32_t> i{2, 0, 1,   // first use order: 2, 0, 1
                                     3, 1, 4,   // 3 is 0 again; 4 is new
                                     0, 3, 2,   // two corners on one vertex: dropped
                                     0, 1, 77,  // a corner past the vertices: dropped
                                     1, 2};     // a trailing partial triangle: dropped
  const ExportMesh m = weld_mesh_vertices({v, i});
  const std::vector<Point3> vertices{{2, 0, 0}, {1, 1, 1}, {0, 0, 0}, {-0.0, 0, 0}};
  EXPECT_EQ(m.vertices, vertices);
  const std::vector<std::array<std::uint32_t, 3>> triangles{{0, 1, 2}, {1, 2, 3}};
  EXPECT_EQ(m.triangles, triangles);
}

// The editor's side of the export in a few maps: mesh instances by element,
// the model's meshes, cleaned wall layers by element.
struct SourceMaps {
  using Instances = std::vector<std::pair<std::uint32_t, Placement12>>;
  std::map<std::int64_t, Instances> instances;
  std::vector<std::pair<std::vector<float>, std::vector<std::uint32_t>>> meshes;
  std::map<std::int64_t,
           std::pair<std::pair<std::vector<float>, std::vector<std::uint32_t>>, Placement12>>
      walls;

  ElementGeometry geometry() const {
    ElementGeometry source;
    source.wall_layers =
        [this](std::int64_t id) -> std::optional<std::pair<SourceMesh, Placement12>> {
      const auto it = walls.find(id);
      if (it == walls.end()) return std::nullopt;
      return std::pair{SourceMesh{it->second.first.first, it->second.first.second},
                       it->second.second};
    };
    source.instances = [this](std::int64_t id) -> std::span<const Instances::value_type> {
      const auto it = instances.find(id);
      if (it == instances.end()) return {};
      return it->second;
    };
    source.mesh = [this](std::uint32_t position) -> std::optional<SourceMesh> {
      if (position >= meshes.size()) return std::nullopt;
      return SourceMesh{meshes[position].first, meshes[position].second};
    };
    return source;
  }
};

TEST(CollectExportGeometry, WeldsEachModelMeshOnceAndPrefersCleanedWallLayers) {
  IfcModel model;
  model.entities = {Project{},           element_with_id(10),
                    element_with_id(11), element_with_id(std::nullopt),
                    element_with_id(12), element_with_id(13)};
  const std::vector<float> tri{0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<std::uint32_t> idx{0, 1, 2};
  const Placement12 a{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
  const Placement12 b{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0};
  SourceMaps maps;
  maps.meshes = {{tri, idx}, {tri, idx}};
  maps.instances = {{10, {{1, a}}}, {11, {{1, b}, {0, a}}}, {12, {{1, a}}}, {13, {{99, a}}}};
  maps.walls = {{12, {{tri, idx}, b}}};
  const ElementGeometry source = maps.geometry();
  const IfcExportGeometry g = collect_export_geometry(model, source);
  // Model mesh 1 once for both elements, model mesh 0, the wall's layers.
  ASSERT_EQ(g.meshes.size(), 3u);
  const std::map<std::size_t, std::vector<ExportMeshInstance>> overrides{
      {1, {{0, a}}}, {2, {{0, b}, {1, a}}}, {4, {{2, b}}}};
  EXPECT_EQ(g.overrides, overrides);  // 3 has no id, 5 names no mesh: both keep their own
}

// A mesh restored from a cache or damaged otherwise names a corner past its
// vertices: it is left out and reported once, and every element that uses
// it keeps its own geometry rather than part of its body. A mesh whose
// triangles all collapse adds nothing, and an element left with no mesh
// keeps its own geometry too.
TEST(CollectExportGeometry, AnElementWithADamagedMeshKeepsItsOwnGeometry) {
  IfcModel model;
  model.entities = {Project{}};
  for (const std::int64_t id : {10, 11, 12, 13, 14, 15})
    model.entities.push_back(element_with_id(id));
  const std::vector<float> tri{0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<std::uint32_t> good{0, 1, 2}, past{0, 1, 7}, collapsed{0, 0, 2};
  const Placement12 a{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
  SourceMaps maps;
  maps.meshes = {{tri, good}, {tri, past}, {tri, collapsed}};
  maps.instances = {{10, {{0, a}}},
                    {11, {{0, a}, {1, a}}},
                    {12, {{1, a}}},
                    {13, {{2, a}}},
                    {14, {{2, a}, {0, a}}}};
  maps.walls = {{15, {{tri, past}, a}}};
  const ElementGeometry source = maps.geometry();
  const IfcExportGeometry g = collect_export_geometry(model, source);
  ASSERT_EQ(g.meshes.size(), 1u);
  const std::map<std::size_t, std::vector<ExportMeshInstance>> overrides{{1, {{0, a}}},
                                                                         {5, {{0, a}}}};
  EXPECT_EQ(g.overrides, overrides);
  const std::vector<std::string> report{
      "model mesh 1: a triangle corner lies past its 3 vertices; its elements keep their own "
      "geometry",
      "wall layers of element 15: a triangle corner lies past its 3 vertices; its elements keep "
      "their own geometry"};
  EXPECT_EQ(g.report, report);
  EXPECT_TRUE(mesh_corners_in_range({tri, good}));
  EXPECT_FALSE(mesh_corners_in_range({tri, past}));
}

}  // namespace
}  // namespace quelmar
