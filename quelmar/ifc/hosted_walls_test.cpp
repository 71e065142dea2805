#include "quelmar/ifc/hosted_walls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/held_type_facts.hpp"
#include "quelmar/ifc/element_boxes.hpp"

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

// A stacked wall along the line from (0,0) to (10,10), its two members one
// above the other (the upper set back 0.25 ft), and walls that only look
// like members: a shorter one on the line and a parallel one 5 ft away.
ModelGeometry stacked_project() {
  ModelGeometry g;
  GeometryMesh cube;  // the unit cube's corners
  for (const float z : {0.f, 1.f})
    for (const float y : {0.f, 1.f})
      for (const float x : {0.f, 1.f}) cube.positions.insert(cube.positions.end(), {x, y, z});
  cube.normals.assign(cube.positions.size(), 0);
  cube.indices = {0, 1, 2, 4, 5, 6};
  g.meshes.push_back(cube);
  const double s = std::sqrt(0.5);  // along (s, s), across (-s, s)
  const auto wall = [&](std::int64_t id, std::int64_t category, double from, double to,
                        double across, std::optional<std::pair<double, double>> up) {
    g.element_categories[id] = category;
    ElementInfo& info = g.infos[id];
    info.wall_axis = {{{from * s - across * s, from * s + across * s, 0},
                       {to * s - across * s, to * s + across * s, 0}}};
    if (!up) return;
    // A thin slab of the cube along the line: length (to - from), 0.5 thick.
    Transform t;
    t.basis_x = {(to - from) * s, (to - from) * s, 0};
    t.basis_y = {-0.5 * s, 0.5 * s, 0};
    t.basis_z = {0, 0, up->second - up->first};
    t.origin = {from * s - (across - 0.25) * s, from * s + (across - 0.25) * s, up->first};
    g.instances[id] = {MeshInstance{0, t}};
  };
  const double length = std::hypot(10.0, 10.0);
  wall(10, kStackedWallsCategoryId, 0, length, 0, std::nullopt);
  wall(11, kWallsCategoryId, 0, length, 0, std::pair{0.0, 4.0});       // lower member
  wall(12, kWallsCategoryId, length, 0, 0.25, std::pair{4.0, 9.0});    // upper, set back, reversed
  wall(13, kWallsCategoryId, 0, length / 2, 0, std::pair{0.0, 20.0});  // shorter, on the line
  wall(14, kWallsCategoryId, 0, length, 5, std::pair{0.0, 20.0});      // parallel, too far
  wall(20, kStackedWallsCategoryId, 100, 110, 0, std::nullopt);        // no member at all
  return g;
}

TEST(HostedWalls, AStackedWallStandsOnTheBoxOfItsMembersAlongItsLine) {
  const ModelGeometry g = stacked_project();
  std::vector<BuildingElement> elements;
  OrderedIdSet seen;
  EXPECT_EQ(place_stacked_walls(g, elements, seen), 1u);
  ASSERT_EQ(elements.size(), 1u);
  const BuildingElement& wall = elements[0];
  EXPECT_EQ(wall.type_guid, "10");
  EXPECT_TRUE(seen.contains(10));
  EXPECT_FALSE(seen.contains(20));
  ASSERT_TRUE(wall.extrusion && wall.location_feet && wall.rotation_radians);
  // Its own length along the line, not the plan box of a wall at 45 degrees;
  // both members' height; across, both members' slabs (0.5 + 0.25 set back).
  EXPECT_NEAR(wall.extrusion->width_feet, std::hypot(10.0, 10.0), 1e-4);
  EXPECT_NEAR(wall.extrusion->height_feet, 9, 1e-4);
  EXPECT_NEAR(wall.extrusion->depth_feet, 0.75, 1e-4);
  EXPECT_NEAR(*wall.rotation_radians, std::atan2(1.0, 1.0), 1e-9);
  EXPECT_NEAR((*wall.location_feet)[2], 0, 1e-6);
  // Once placed it is not placed again.
  EXPECT_EQ(place_stacked_walls(g, elements, seen), 0u);
}

TEST(HostedWalls, AStackedWallWithItsOwnMeshOrAlreadyAnElementIsLeftAlone) {
  for (const bool own_mesh : {true, false}) {
    SCOPED_TRACE(own_mesh ? "own mesh" : "already an element");
    ModelGeometry g = stacked_project();
    OrderedIdSet seen;
    if (own_mesh)
      g.instances[10] = {MeshInstance{0, {}}};
    else
      ASSERT_TRUE(seen.insert(10));
    std::vector<BuildingElement> elements;
    EXPECT_EQ(place_stacked_walls(g, elements, seen), 0u);
    EXPECT_TRUE(elements.empty());
  }
}

// An element placed on its meshes is among the mesh boxes, not in `seen`:
// a placer that asked `seen` alone would make the wall a second time. The
// wall here has no placed mesh the geometry knows of, so that only the
// mesh boxes keep it out; without its box the same wall is placed.
TEST(HostedWalls, AWallAmongTheMeshBoxesButNotSeenIsLeftAlone) {
  using Placer = std::uint64_t (*)(const ModelGeometry&, const WallPlacementFacts&,
                                   std::span<const ElementMeshBox>, std::vector<BuildingElement>&,
                                   OrderedIdSet&);
  struct Case {
    const char* name;
    ModelGeometry (*project)();
    std::int64_t wall;
    Placer place;
  };
  const Case cases[] = {
      {"hosted curtain wall", curtain_project, 50, place_hosted_walls},
      {"stacked wall", stacked_project, 10, place_stacked_walls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelGeometry g = c.project();
    ASSERT_FALSE(g.instances.contains(c.wall));
    const WallPlacementFacts facts = wall_placement_facts(g);
    std::vector<ElementMeshBox> boxes = element_mesh_boxes(g);
    for (const bool wall_has_box : {false, true}) {
      SCOPED_TRACE(wall_has_box ? "among the mesh boxes" : "no box of its own");
      std::vector<ElementMeshBox> with = boxes;
      if (wall_has_box) {
        const ElementMeshBox own{c.wall, BoundingBox{0, 0, 0, 1, 1, 1}};
        with.insert(std::ranges::lower_bound(with, c.wall, {}, &ElementMeshBox::first), own);
      }
      OrderedIdSet seen;
      ASSERT_TRUE(seen.insert(70));  // the curtain project's wall found in the walk
      std::vector<BuildingElement> elements;
      EXPECT_EQ(c.place(g, facts, with, elements, seen), wall_has_box ? 0u : 1u);
      EXPECT_EQ(elements.size(), wall_has_box ? 0u : 1u);
      EXPECT_EQ(seen.contains(c.wall), !wall_has_box);
    }
  }
}

TEST(HostedWalls, PlacementFactsHoldTheWallKindsWithTheirCategories) {
  // Ids far apart and close together, so that the categories looked up
  // along the ids are both stepped to and searched for; elements of other
  // categories or none between. A type is listed: each placement tells.
  // Held types' records come in among the element records' by id; a held
  // one is listed only when it is no type.
  ModelGeometry g;
  struct Case {
    const char* name;
    std::int64_t id;
    std::optional<std::int64_t> category;
    bool type, listed, held = false;
  };
  const Case cases[] = {
      {"a wall", 5, kWallsCategoryId, false, true},
      {"a door between", 6, kDoorsCategory, false, false},
      {"a stacked wall", 7, kStackedWallsCategoryId, false, true},
      {"an element of no category", 8, std::nullopt, false, false},
      {"a wall type", 9, kWallsCategoryId, true, true},
      {"a held wall", 10, kWallsCategoryId, false, true, true},
      {"a held wall type", 11, kWallsCategoryId, true, false, true},
      {"a panel far on", 5000, kCurtainPanelsCategoryId, false, true},
      {"a mullion next to it", 5001, kCurtainMullionsCategoryId, false, true},
      {"a held door", 6000, kDoorsCategory, false, false, true},
      {"a door type far on", 90000, kDoorsCategory, true, false},
      {"the last, a wall", 90001, kWallsCategoryId, false, true},
      {"a held panel after the element records", 95000, kCurtainPanelsCategoryId, false, true,
       true},
  };
  HeldTypeCopies held;
  for (const Case& c : cases) {
    if (c.held) {
      TypeRecordFacts facts;
      facts.info.emplace().level = c.id;
      held[c.id].emplace_back(std::make_shared<const TypeRecordFacts>(std::move(facts)));
    } else {
      g.infos[c.id];
    }
    if (c.category) g.element_categories[c.id] = *c.category;
    if (c.type) g.types.insert(c.id);
  }
  g.held_types = std::make_shared<const HeldTypeFacts>(
      [] {
        return RvtResult<RvtFile>(
            std::unexpected(RvtError(RvtErrorKind::Io, "no file in this test")));
      },
      nullptr, std::nullopt, std::move(held));
  // Categories of ids no element has, before, between and after the elements'.
  for (const std::int64_t other : {1, 100, 4999, 100000})
    g.element_categories[other] = kWallsCategoryId;
  // Walked in slices on more than one thread.
  for (const int threads : {1, 4}) {
    WallPlacementFacts facts;
    tbb::task_arena(threads).execute([&] { facts = wall_placement_facts(g); });
    auto fact = facts.begin();
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " on " << threads);
      if (!c.listed) continue;
      ASSERT_NE(fact, facts.end());
      EXPECT_EQ(fact->id, c.id);
      if (c.held) {
        ASSERT_NE(fact->info, nullptr);
        EXPECT_EQ(fact->info->level, c.id);
      } else {
        EXPECT_EQ(fact->info, &g.infos.at(c.id));
      }
      EXPECT_EQ(fact->category, c.category);
      ++fact;
    }
    EXPECT_EQ(fact, facts.end());
    // The same along the categories' list.
    WallPlacementFacts along_list;
    tbb::task_arena(threads).execute([&] {
      along_list = wall_placement_facts(g, element_info_list(g), g.element_categories.entries());
    });
    ASSERT_EQ(along_list.size(), facts.size());
    for (std::size_t k = 0; k < facts.size(); ++k) {
      EXPECT_EQ(along_list[k].id, facts[k].id);
      EXPECT_EQ(along_list[k].info, facts[k].info);
      EXPECT_EQ(along_list[k].category, facts[k].category);
    }
  }
}

}  // namespace
}  // namespace quelmar
