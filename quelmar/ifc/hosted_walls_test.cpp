#include "quelmar/ifc/hosted_walls.hpp"

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/direct_shape_app_data.hpp"

namespace quelmar {
namespace {

constexpr std::int64_t kDoorsCategory = -2000023;

// One mesh, a 1 x 1 x 2 ft box's corners, placed where each member stands.
ModelGeometry curtain_project() {
  ModelGeometry g;
  GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 2};
  mesh.normals.assign(mesh.positions.size(), 0);
  mesh.indices = {0, 1, 2, 0, 1, 3};
  g.meshes.push_back(mesh);
  const auto member = [&](std::int64_t id, std::int64_t category, std::int64_t host, double x) {
    g.element_categories[id] = category;
    g.infos[id].refs = {{"m_typeId", 999}, {"m_hostId", host}};
    Transform t;
    t.origin = {x, 0, 0};
    g.instances[id] = {MeshInstance{0, t}};
  };
  for (const std::int64_t wall : {50, 60, 70, 80}) g.element_categories[wall] = kWallsCategoryId;
  g.types.insert(80);
  member(100, kCurtainPanelsCategoryId, 50, 0);
  member(101, kCurtainMullionsCategoryId, 50, 9);
  member(102, kDoorsCategory, 60, 0);            // a door hosted by a wall without meshes
  member(103, kCurtainPanelsCategoryId, 70, 0);  // its wall is an element already
  member(104, kCurtainPanelsCategoryId, 80, 0);  // its "wall" is a type
  return g;
}

TEST(HostedWalls, ACurtainWallWithoutItsOwnMeshStandsOnItsPanelsBox) {
  const ModelGeometry g = curtain_project();
  std::vector<BuildingElement> elements;
  OrderedIdSet seen;
  ASSERT_TRUE(seen.insert(70));
  EXPECT_EQ(place_hosted_walls(g, elements, seen), 1u);
  ASSERT_EQ(elements.size(), 1u);
  const BuildingElement& wall = elements[0];
  EXPECT_EQ(wall.type_guid, "50");
  EXPECT_TRUE(seen.contains(50));
  ASSERT_TRUE(wall.extrusion && wall.location_feet);
  EXPECT_DOUBLE_EQ(wall.extrusion->width_feet, 10);  // from x 0 to 10: both members
  EXPECT_DOUBLE_EQ(wall.extrusion->height_feet, 2);
  EXPECT_DOUBLE_EQ((*wall.location_feet)[0], 5);
  // Once placed it is not placed again.
  EXPECT_EQ(place_hosted_walls(g, elements, seen), 0u);
  EXPECT_EQ(elements.size(), 1u);
}

TEST(HostedWalls, AWallWithItsOwnMeshIsLeftToThePlacementOfMeshes) {
  ModelGeometry g = curtain_project();
  g.instances[50] = {MeshInstance{0, {}}};
  std::vector<BuildingElement> elements;
  OrderedIdSet seen;
  ASSERT_TRUE(seen.insert(70));
  EXPECT_EQ(place_hosted_walls(g, elements, seen), 0u);
  EXPECT_TRUE(elements.empty());
}

}  // namespace
}  // namespace quelmar
