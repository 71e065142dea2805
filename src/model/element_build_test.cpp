#include "src/model/element_build.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <ranges>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/held_type_facts.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/document_annotations.hpp"
#include "src/model/element_extents.hpp"

namespace dorvek {
namespace {

// A closed box from (0,0,0) to size, twelve triangles on its six faces.
quelmar::GeometryMesh box_mesh(double sx, double sy, double sz) {
  quelmar::GeometryMesh mesh;
  for (int corner = 0; corner < 8; ++corner) {
    mesh.positions.push_back(static_cast<float>(corner & 1 ? sx : 0));
    mesh.positions.push_back(static_cast<float>(corner & 2 ? sy : 0));
    mesh.positions.push_back(static_cast<float>(corner & 4 ? sz : 0));
    mesh.normals.insert(mesh.normals.end(), {0, 0, 1});
  }
  const std::uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (const auto& f : faces)
    mesh.indices.insert(mesh.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
  return mesh;
}

quelmar::Transform translation(double x, double y, double z) {
  quelmar::Transform t;
  t.origin = {x, y, z};
  return t;
}

struct Fixture {
  quelmar::ModelGeometry catalog;
  quelmar::IfcModel ifc;
  std::map<std::int64_t, std::vector<quelmar::MeshInstance>> historical_parts;
  std::map<std::int64_t, std::int64_t> historical_categories;
  std::vector<MeshBox> boxes;

  BuiltElements build() {
    boxes = compute_mesh_boxes(catalog.meshes);
    return build_elements({catalog, historical_parts, historical_categories, ifc, boxes});
  }
  void place(std::int64_t id, std::uint32_t mesh, const quelmar::Transform& t) {
    catalog.instances[id].push_back({mesh, t});
  }
  void wall_entity(std::int64_t id, std::string ifc_class = "IfcWall") {
    quelmar::BuildingElement e;
    e.ifc_type = std::move(ifc_class);
    e.name = "Wall " + std::to_string(id);
    e.property_set = quelmar::PropertySet{"Pset", {{"ElementId", quelmar::IntegerValue{id}}}};
    ifc.entities.emplace_back(e);
  }
};

TEST(ElementBuild, TakesClassAndNameFromTheBuildingModelAndBoxFromTheMeshes) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(10, 1, 3));
  f.place(5, 0, translation(1, 2, 3));
  f.place(6, 0, translation(0, 0, 0));
  f.wall_entity(5, "IfcWallStandardCase");
  f.catalog.infos[5].level = 77;
  f.catalog.infos[5].refs = {{"m_upToLevelId", 78}, {"m_symbolId", 40}};
  f.catalog.types.insert(40);
  f.catalog.names[40] = "Generic 200";
  const BuiltElements built = f.build();
  ASSERT_EQ(built.current.size(), 2u);
  const Element& wall = built.current.at(5);
  EXPECT_EQ(wall.ifc, "IFCWALLSTANDARDCASE");
  EXPECT_EQ(wall.name, "Wall 5");
  EXPECT_EQ(wall.level, 77);
  EXPECT_EQ(wall.type_id, 40);
  EXPECT_EQ(wall.lo, (Point3d{1, 2, 3}));
  EXPECT_EQ(wall.hi, (Point3d{11, 3, 6}));
  ASSERT_EQ(wall.params.size(), 1u);
  EXPECT_EQ(wall.params[0].first, kWallHeightTypeParam);
  EXPECT_EQ(wall.params[0].second, ParamValue{ParamValue::Id{78}});
  ASSERT_TRUE(wall.wall_line);
  EXPECT_NEAR(wall.wall_line->thickness, 1, 1e-6);
  EXPECT_NEAR(wall.wall_line->height, 3, 1e-6);
  // Without entity, information or category the element is still there, bare.
  const Element& bare = built.current.at(6);
  EXPECT_EQ(bare.ifc, "");
  EXPECT_EQ(bare.name, "");
  EXPECT_FALSE(bare.level);
  EXPECT_FALSE(bare.type_id);
  EXPECT_TRUE(bare.params.empty());
}

// The boxes the building model's conversion took of the meshes are taken as
// they are (here one that is no box of its mesh, to tell it apart), each
// mesh without one computed, as is each past the known list (the historical
// meshes joined after the conversion); the elements are placed on them.
TEST(ElementBuild, TakesTheMeshBoxesKnownAndComputesTheRest) {
  Fixture f;
  for (const double size : {1.0, 2.0, 3.0}) f.catalog.meshes.push_back(box_mesh(size, size, size));
  f.place(5, 1, translation(0, 0, 0));
  f.place(6, 2, translation(0, 0, 0));
  const MeshBox known{-1, -1, -1, 5, 5, 5};
  const std::vector<std::optional<MeshBox>> handed = {std::nullopt, known};
  const BuiltElements built = build_elements(
      {f.catalog, f.historical_parts, f.historical_categories, f.ifc, {}, nullptr, handed});
  ASSERT_EQ(built.mesh_boxes.size(), 3u);
  EXPECT_EQ(built.mesh_boxes[0], mesh_box(f.catalog.meshes[0]));
  EXPECT_EQ(built.mesh_boxes[1], known);
  EXPECT_EQ(built.mesh_boxes[2], mesh_box(f.catalog.meshes[2]));
  EXPECT_EQ(built.mesh_boxes, compute_mesh_boxes(f.catalog.meshes, handed));
  EXPECT_EQ(built.current.at(5).lo, (Point3d{-1, -1, -1}));
  EXPECT_EQ(built.current.at(5).hi, (Point3d{5, 5, 5}));
  EXPECT_EQ(built.current.at(6).hi, (Point3d{3, 3, 3}));
}

// The bar moves through the build of a large project: the share done is
// told as it goes, rising to the whole, and telling it changes nothing built.
TEST(ElementBuild, TellsTheShareBuiltAsItGoes) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(1, 1, 1));
  for (std::int64_t id = 1; id <= 1000; ++id) f.place(id, 0, translation(id, 0, 0));
  f.boxes = compute_mesh_boxes(f.catalog.meshes);
  std::vector<double> shares;
  const BuiltElements told =
      build_elements({f.catalog, f.historical_parts, f.historical_categories, f.ifc, f.boxes},
                     [&](double share) { shares.push_back(share); });
  ASSERT_GE(shares.size(), 4u);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_LT(shares.front(), 0.5);
  EXPECT_EQ(shares.back(), 1.0);
  const BuiltElements quiet = f.build();
  ASSERT_EQ(told.current.size(), 1000u);
  ASSERT_EQ(quiet.current.size(), told.current.size());
  for (const auto& [id, element] : quiet.current) {
    EXPECT_EQ(told.current.at(id).lo, element.lo) << id;
    EXPECT_EQ(told.current.at(id).hi, element.hi) << id;
  }
}

// Elements are built in runs on the pool and joined after: a curtain wall,
// which comes after every other element though its id is lower, and its
// members, which join it, come out alike at one thread and at several.
TEST(ElementBuild, ComesOutTheSameWhateverRunsItWasBuiltIn) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(1, 1, 1));
  constexpr std::int64_t kWall = 50, kFirstMember = 2000, kMembers = 10;
  f.catalog.element_categories[kWall] = quelmar::kWallsCategoryId;
  for (std::int64_t id = 100; id < 3100; ++id) f.place(id, 0, translation(id, 0, 0));
  for (std::int64_t id = kFirstMember; id < kFirstMember + kMembers; ++id) {
    f.catalog.element_categories[id] = kCurtainPanelsCategory;
    f.catalog.infos[id].refs = {{"m_hostId", kWall}};
  }
  f.boxes = compute_mesh_boxes(f.catalog.meshes);
  std::vector<BuiltElements> built;
  for (const int threads : {1, 4}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    built.push_back(f.build());
  }
  const auto& elements = built[0].current;
  ASSERT_EQ(elements.size(), 3000u - kMembers + 1);
  EXPECT_EQ(built[1].current, elements);
  // The editable copy is made run by run beside the elements.
  EXPECT_EQ(built[0].editable, elements);
  EXPECT_EQ(built[1].editable, elements);
  ASSERT_TRUE(elements.contains(kWall));
  EXPECT_EQ(elements.at(kWall).parts.size(), static_cast<std::size_t>(kMembers));
  for (std::int64_t id = kFirstMember; id < kFirstMember + kMembers; ++id)
    EXPECT_FALSE(elements.contains(id)) << id;
  for (const std::int64_t id : {100, 1999, 2010, 3099}) {
    ASSERT_TRUE(elements.contains(id)) << id;
    EXPECT_EQ(elements.at(id).lo[0], static_cast<double>(id)) << id;
  }
}

// A run of entries whose ids strictly ascend gives its nodes in the order
// they are built; any other run (where the placed elements meet the curtain
// walls, whose ids are lower, or the historical elements, some of the same
// ids) is put in order first. Either way each element is its own id's, in
// the list its entry belongs to, once, and the editable copy and the types
// follow the elements kept.
TEST(ElementBuild, EachRunGivesItsElementsInIdOrderWhetherOrNotItsEntriesAscend) {
  struct Case {
    const char* name;
    bool curtain_wall;                  // a wall of a low id, built after every other element
    std::int64_t historical_every;      // 0: none; placed ids that are historical ones too
    std::int64_t historical_low_count;  // historical elements below every placed id
  };
  const Case cases[] = {
      {"placed elements alone", false, 0, 0},
      {"a curtain wall of a low id", true, 0, 0},
      {"historical ones among the placed", false, 9, 0},
      {"historical ones of their own ids", false, 0, 40},
      {"all of them", true, 9, 40},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.catalog.meshes.push_back(box_mesh(1, 1, 1));
    constexpr std::int64_t kWall = 50, kFirstMember = 2000, kMembers = 10;
    std::set<ElementId> current_ids, historical_ids;
    for (std::int64_t id = 100; id < 3100; ++id) {
      f.place(id, 0, translation(static_cast<double>(id), 0, 0));
      f.catalog.infos[id].refs = {{"m_masterSymbolId", 10 + id % 7}};
      const bool member = c.curtain_wall && id >= kFirstMember && id < kFirstMember + kMembers;
      if (c.historical_every != 0 && id % c.historical_every == 0 && !member) {
        f.historical_parts[id].push_back({0, translation(static_cast<double>(id), 0, 0)});
        historical_ids.insert(id);
      } else {
        current_ids.insert(id);
      }
    }
    for (std::int64_t id = 60; id < 60 + c.historical_low_count; ++id) {
      f.historical_parts[id].push_back({0, translation(static_cast<double>(id), 0, 0)});
      historical_ids.insert(id);
    }
    if (c.curtain_wall) {
      f.catalog.element_categories[kWall] = quelmar::kWallsCategoryId;
      f.catalog.infos[kWall].refs = {{"m_masterSymbolId", 12}};
      for (std::int64_t id = kFirstMember; id < kFirstMember + kMembers; ++id) {
        f.catalog.element_categories[id] = kCurtainPanelsCategory;
        f.catalog.infos[id].refs = {{"m_hostId", kWall}};
        current_ids.erase(id);
      }
      current_ids.insert(kWall);
    }
    for (const int threads : {1, 4}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      const BuiltElements built = f.build();
      EXPECT_TRUE(std::ranges::equal(built.current | std::views::keys, current_ids))
          << c.name << threads;
      EXPECT_TRUE(std::ranges::equal(built.historical | std::views::keys, historical_ids))
          << c.name << threads;
      EXPECT_EQ(built.editable, built.current) << c.name << threads;
      // Each element placed by its own id's parts: a node given another
      // entry's element would sit at another place.
      for (const auto* elements : {&built.current, &built.historical})
        for (const auto& [id, element] : *elements) {
          EXPECT_EQ(element.id, id) << c.name << threads;
          if (id != kWall) {
            EXPECT_EQ(element.lo[0], static_cast<double>(id)) << c.name << id;
          }
        }
      std::map<ElementId, ElementId> expected_types;
      for (const ElementId id : current_ids)
        expected_types.emplace(id, id == kWall ? 12 : 10 + id % 7);
      const std::map<ElementId, ElementId> types(built.element_types.begin(),
                                                 built.element_types.end());
      EXPECT_EQ(types, expected_types) << c.name << threads;
    }
  }
}

// The placed elements are walked in slices of their ids' range side by
// side, the meshes' boxes computed beside them when not given, and the
// entries listed in chunks: a build of many elements whose ids bunch at the
// two ends of a wide range (most slices empty), with a curtain wall whose
// members lie in different chunks, comes out alike at one thread and at
// several, with boxes given or not, and taken along the conversion's list
// of the placements or by a walk of their tree.
TEST(ElementBuild, ComesOutTheSameWhateverSlicesTheElementsWereWalkedIn) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(1, 1, 1));
  f.catalog.meshes.push_back(box_mesh(2, 3, 4));
  std::vector<ElementId> ids;
  for (ElementId id = 1; id <= 6000; ++id) ids.push_back(id);
  for (ElementId id = 0; id < 6000; id += 2) ids.push_back((ElementId{1} << 40) + id);
  for (const ElementId id : ids)
    f.place(id, static_cast<std::uint32_t>(id % 2),
            translation(static_cast<double>(id % 977), 0, 0));
  constexpr ElementId kWall = 6001;
  const std::vector<ElementId> members{10, 5000, (ElementId{1} << 40) + 4002};
  f.catalog.element_categories[kWall] = quelmar::kWallsCategoryId;
  for (const ElementId member : members) {
    f.catalog.element_categories[member] = kCurtainPanelsCategory;
    f.catalog.infos[member].refs = {{"m_hostId", kWall}};
    std::erase(ids, member);
  }
  ids.insert(std::ranges::upper_bound(ids, kWall), kWall);
  const std::vector<MeshBox> boxes = compute_mesh_boxes(f.catalog.meshes);
  // The placements as the conversion lists them, every entry in order, and
  // a list that lost one (not read: the tree is walked instead).
  using Placements = std::vector<const quelmar::InstanceMap::value_type*>;
  Placements whole;
  for (const auto& entry : f.catalog.instances) whole.push_back(&entry);
  const Placements short_of_one(whole.begin() + 1, whole.end());
  const Placements* const lists[] = {nullptr, &whole, &short_of_one};
  std::vector<BuiltElements> built;
  for (const int threads : {1, 4}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (const bool given : {true, false})
      for (const Placements* listed : lists) {
        ElementSources sources{f.catalog, f.historical_parts, f.historical_categories, f.ifc,
                               given ? std::span(boxes) : std::span<MeshBox>()};
        if (listed != nullptr) sources.placements = *listed;
        built.push_back(build_elements(std::move(sources)));
        EXPECT_EQ(built.back().mesh_boxes, given ? std::vector<MeshBox>() : boxes)
            << threads << given;
      }
  }
  const auto& elements = built[0].current;
  ASSERT_EQ(elements.size(), ids.size());
  EXPECT_TRUE(std::ranges::equal(elements | std::views::keys, ids));
  EXPECT_EQ(elements.at(1).hi, (Point3d{3, 3, 4}));
  EXPECT_EQ(elements.at(kWall).parts.size(), members.size());
  for (std::size_t k = 1; k < built.size(); ++k) {
    EXPECT_EQ(built[k].current, elements) << k;
    EXPECT_EQ(built[k].editable, elements) << k;
  }
}

// Each element takes the facts of its own id from every table, whichever
// tables hold it: the tables' facts of a run's entries are looked up before
// any of them is built, and an element given a neighbour's facts (or a
// table's answer skipped where an id is missing) would still be a whole
// element. The facts are sparse, each table holding its own share of the
// ids, over many runs of several slices; a curtain wall is built after every other element
// though its id is among the lowest, and its record's facts are its own.
TEST(ElementBuild, EachElementTakesTheFactsOfItsOwnId) {
  struct Share {
    const char* table;
    ElementId every;  // the ids of the table: those divisible by it
  };
  const Share named{"building elements", 2}, movable{"movable instances", 3},
      shapes{"DirectShape classes", 5}, without_record{"no record facts", 7};
  const auto in = [](const Share& share, ElementId id) { return id % share.every == 0; };
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(1, 1, 1));
  // Enough elements for runs that are looked up in several slices.
  constexpr ElementId kFirst = 100, kEnd = 17'100, kWall = 40, kMember = 1500;
  for (ElementId id = kFirst; id < kEnd; ++id) {
    f.place(id, 0, translation(static_cast<double>(id), 0, 0));
    if (in(named, id)) f.wall_entity(id, "IfcSlab");
    if (in(movable, id))
      f.catalog.movable[id] = {static_cast<double>(id), 1, 2, static_cast<double>(id) / 4};
    if (in(shapes, id)) {
      f.catalog.classes[id] = "DirectShape";
      f.catalog.names[id] = "Shape " + std::to_string(id);
    } else {
      f.catalog.classes[id] = "FamilyInstance";
    }
    if (!in(without_record, id)) f.catalog.infos[id].level = id + 1'000'000;
  }
  f.catalog.element_categories[kWall] = quelmar::kWallsCategoryId;
  f.catalog.element_categories[kMember] = kCurtainPanelsCategory;
  f.catalog.infos[kMember].refs = {{"m_hostId", kWall}};
  f.catalog.infos[kWall].level = 7;
  f.catalog.movable[kWall] = {9, 9, 9, 9};
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const BuiltElements built = f.build();
    ASSERT_EQ(built.current.size(), static_cast<std::size_t>(kEnd - kFirst));
    for (ElementId id = kFirst; id < kEnd; ++id) {
      if (id == kMember) continue;
      SCOPED_TRACE(id);
      const Element& e = built.current.at(id);
      const std::string shape_name = "Shape " + std::to_string(id);
      EXPECT_EQ(e.name, in(shapes, id)  ? shape_name
                        : in(named, id) ? "Wall " + std::to_string(id)
                                        : "");
      EXPECT_EQ(e.ifc, in(named, id) ? "IFCSLAB" : "") << named.table;
      EXPECT_EQ(e.insert.has_value(), in(movable, id)) << movable.table;
      if (e.insert) {
        EXPECT_EQ((*e.insert)[3], static_cast<double>(id) / 4) << movable.table;
      }
      EXPECT_EQ(e.level,
                in(without_record, id) ? std::nullopt : std::optional<ElementId>(id + 1'000'000))
          << without_record.table;
    }
    const Element& wall = built.current.at(kWall);
    EXPECT_EQ(wall.ifc, "IFCWALL");
    EXPECT_EQ(wall.level, std::optional<ElementId>(7));
    EXPECT_EQ(wall.insert, (std::array<double, 4>{9, 9, 9, 9}));
    EXPECT_EQ(built.editable, built.current);
  }
}

// Each wall takes the type and the level it reaches up to of its own list
// of references, whether the list is shared with the walls around it, is
// another list of the same items, or one of many different lists met in
// turn: what one list gives is never handed to a wall of another.
TEST(ElementBuild, EachWallTakesTheTypeAndTopLevelOfItsOwnReferences) {
  constexpr std::int64_t kFirstType = 40, kTypes = 6, kFirstTop = 78;
  struct Refs {
    std::int64_t type;
    std::optional<std::int64_t> top;  // none: the wall reaches no level
  };
  const auto refs_of = [](ElementId id) {
    const std::int64_t type = kFirstType + (id * 7) % kTypes;
    return Refs{type, id % 3 == 0 ? std::nullopt : std::optional(kFirstTop + id % 2)};
  };
  const auto items_of = [](const Refs& refs) {
    std::vector<std::pair<std::string, std::int64_t>> items = {{"m_symbolId", refs.type}};
    items.emplace_back("m_upToLevelId", refs.top.value_or(-1));
    return items;
  };
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(10, 1, 3));
  for (std::int64_t type = kFirstType; type < kFirstType + kTypes; ++type) {
    f.catalog.types.insert(type);
    f.catalog.names[type] = "Type " + std::to_string(type);
  }
  // Enough walls for runs of several: one list for every wall of a type and
  // top, but each fifth wall a list of its own of the same items.
  std::map<std::pair<std::int64_t, std::int64_t>, quelmar::ElementRefs> shared;
  constexpr ElementId kWalls = 1200;
  for (ElementId id = 1; id <= kWalls; ++id) {
    f.place(id, 0, translation(static_cast<double>(id) * 20, 0, 0));
    f.wall_entity(id);
    const Refs refs = refs_of(id);
    quelmar::ElementRefs& list = f.catalog.infos[id].refs;
    if (id % 5 == 0) {
      list = items_of(refs);
    } else {
      auto& held = shared[{refs.type, refs.top.value_or(-1)}];
      if (held.empty()) held = items_of(refs);
      list = held;
    }
  }
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const BuiltElements built = f.build();
    ASSERT_EQ(built.current.size(), static_cast<std::size_t>(kWalls));
    for (ElementId id = 1; id <= kWalls; ++id) {
      SCOPED_TRACE(id);
      const Element& wall = built.current.at(id);
      const Refs refs = refs_of(id);
      EXPECT_EQ(wall.type_id, refs.type);
      std::vector<std::pair<std::int64_t, ParamValue>> expected;
      if (refs.top)
        expected.emplace_back(kWallHeightTypeParam, ParamValue{ParamValue::Id{*refs.top}});
      EXPECT_EQ(std::vector(wall.params.begin(), wall.params.end()), expected);
    }
  }
}

// The template walls the build chooses run by run on the pool are those
// chosen over all the elements in id order: the best rank first, then the
// lowest id, across runs whose ids do not follow one another (a curtain
// wall is built after every other element, however low its id).
TEST(ElementBuild, ChoosesTheTemplateWallsOfAChoiceOverAllElements) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(10, 1, 3));
  const auto wall = [&](ElementId id, std::optional<ElementId> type, bool isolated) {
    f.place(id, 0, translation(0, -0.5, 0));
    f.wall_entity(id);
    quelmar::ElementInfo& info = f.catalog.infos[id];
    info.wall_axis = std::array<std::array<double, 3>, 2>{{{0, 0, 0}, {10, 0, 0}}};
    info.native_wall_isolated = isolated;
    if (type) info.refs = {{"m_masterSymbolId", *type}};
  };
  // Type 40: joined walls throughout, standing ones late; type 41: joined
  // walls alone; type 42: walls with cut-outs, none a template; then walls
  // of no type, and a filler of other elements that makes many runs.
  for (ElementId id = 100; id < 3100; ++id) {
    switch (id % 10) {
      case 0: wall(id, 40, id > 2500); break;
      case 1: wall(id, 41, false); break;
      case 2:
        wall(id, 42, true);
        f.catalog.infos[id].native_wall_has_cutout = true;
        break;
      case 3: wall(id, std::nullopt, id > 2000); break;
      default: f.place(id, 0, translation(static_cast<double>(id), 0, 0));
    }
  }
  // A standing curtain wall of one box panel, its id below every other.
  constexpr ElementId kCurtain = 50, kPanel = 3200;
  f.catalog.element_categories[kCurtain] = quelmar::kWallsCategoryId;
  f.catalog.infos[kCurtain].wall_axis =
      std::array<std::array<double, 3>, 2>{{{0, 0, 0}, {10, 0, 0}}};
  f.catalog.infos[kCurtain].native_wall_isolated = true;
  f.place(kPanel, 0, translation(0, -0.5, 0));
  f.catalog.element_categories[kPanel] = kCurtainPanelsCategory;
  f.catalog.infos[kPanel].refs = {{"m_hostId", kCurtain}};
  for (const int threads : {1, 4}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const BuiltElements built = f.build();
    const TemplateWalls serial = choose_template_walls(built.current, f.catalog);
    EXPECT_EQ(serial.by_type, (std::map<ElementId, ElementId>{{40, 2510}, {41, 101}}));
    EXPECT_EQ(serial.template_wall, kCurtain);
    EXPECT_EQ(built.templates.by_type, serial.by_type) << threads;
    EXPECT_EQ(built.templates.template_wall, serial.template_wall) << threads;
  }
  // Without the curtain wall, the first standing wall decides, typed or not.
  f.catalog.infos[kCurtain].native_wall_isolated = false;
  const BuiltElements built = f.build();
  EXPECT_EQ(built.templates.template_wall, 2003);
  EXPECT_EQ(built.templates.template_wall,
            choose_template_walls(built.current, f.catalog).template_wall);
}

// Entities naming one element: the later one gives its class and name,
// whatever order the ids come in and whatever lies between the two.
TEST(ElementBuild, TakesTheLastEntityOfAnId) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, const char*>> entities;  // id, class, in order
    std::vector<std::pair<std::int64_t, const char*>> expected;  // id, class built
  };
  const Case cases[] = {
      {"two of one id", {{5, "IfcWall"}, {5, "IfcColumn"}}, {{5, "IFCCOLUMN"}}},
      {"ids out of order, repeats apart",
       {{7, "IfcBeam"},
        {5, "IfcWall"},
        {9, "IfcSlab"},
        {5, "IfcColumn"},
        {7, "IfcDoor"},
        {3, "IfcWall"},
        {5, "IfcRoof"}},
       {{3, "IFCWALL"}, {5, "IFCROOF"}, {7, "IFCDOOR"}, {9, "IFCSLAB"}}},
      {"three of one id in a row",
       {{4, "IfcBeam"}, {4, "IfcSlab"}, {4, "IfcDoor"}, {2, "IfcRoof"}},
       {{2, "IFCROOF"}, {4, "IFCDOOR"}}},
      {"more runs in id order than are merged",
       {{9, "IfcWall"},
        {8, "IfcBeam"},
        {7, "IfcSlab"},
        {6, "IfcDoor"},
        {5, "IfcRoof"},
        {4, "IfcWall"},
        {3, "IfcBeam"},
        {2, "IfcSlab"},
        {1, "IfcDoor"},
        {9, "IfcColumn"},
        {5, "IfcWindow"}},
       {{1, "IFCDOOR"}, {5, "IFCWINDOW"}, {8, "IFCBEAM"}, {9, "IFCCOLUMN"}}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.catalog.meshes.push_back(box_mesh(10, 1, 3));
    for (const auto& [id, cls] : c.entities) {
      f.place(id, 0, translation(0, 0, 0));
      f.wall_entity(id, cls);
      std::get<quelmar::BuildingElement>(f.ifc.entities.back()).name =
          std::string(cls) + " " + std::to_string(f.ifc.entities.size());
    }
    // An entity that names no element is no element's.
    f.ifc.entities.emplace_back(quelmar::BuildingElement{});
    // A placed element that no entity names keeps no class.
    f.place(100, 0, translation(0, 0, 0));
    const BuiltElements built = f.build();
    for (const auto& [id, cls] : c.expected) {
      ASSERT_TRUE(built.current.contains(id)) << c.name << " " << id;
      EXPECT_EQ(built.current.at(id).ifc, cls) << c.name << " " << id;
      std::size_t last = 0;
      for (std::size_t k = 0; k < c.entities.size(); ++k)
        if (c.entities[k].first == id) last = k + 1;
      EXPECT_EQ(built.current.at(id).name,
                std::string(c.entities[last - 1].second) + " " + std::to_string(last))
          << c.name << " " << id;
    }
    ASSERT_TRUE(built.current.contains(100)) << c.name;
    EXPECT_EQ(built.current.at(100).ifc, "") << c.name;
  }
}

// An element's box is its parts' mesh boxes placed as Transform places a
// point, to the bit: under a transform that is neither orthogonal nor made
// of numbers a float holds, and where a coordinate of the corners is a
// zero of either sign, which of the two the box keeps depending on the
// order the corners are met in (x fastest, then y, then z).
//
// A placed zero is negative only where each of its terms is, so the corners
// at a least (or greatest) zero are always a face of the box, and every
// order that runs one coordinate fastest meets that face first at the same
// corner: no box tells those orders apart (nor need it, as they give the
// same bits). A face away from corner 0 tells apart the orders that meet
// another of its corners first, as one that runs from the last corner back.
TEST(ElementBuild, PlacesEachBoxCornerAsTheTransformDoes) {
  quelmar::Transform skewed;
  skewed.basis_x = {0.8, 0.6000000001, 0.01};
  skewed.basis_y = {-0.59, 0.81, 0.1};
  skewed.basis_z = {0.003, -0.02, 1.0000001};
  skewed.origin = {123.456, -7.891, 0.3};
  // x of a corner: -a·0 = -0 or a·0 = +0, and every other term -0.
  quelmar::Transform zero_of_either_sign;
  zero_of_either_sign.basis_x = {0.0, 1, 0};
  zero_of_either_sign.basis_y = {-0.0, 0, 1};
  zero_of_either_sign.basis_z = {-0.0, 1, 0};
  zero_of_either_sign.origin = {-0.0, 0, 0};
  // x of a corner: 1 where the box's x is -1 (corner 0); where it is 0, a
  // zero, negative only where y and z are -1 too (corner 1, met first).
  quelmar::Transform zeros_away_from_corner_0;
  zeros_away_from_corner_0.basis_x = {-1, 0, 0};
  zeros_away_from_corner_0.basis_y = {0, 1, 0};
  zeros_away_from_corner_0.basis_z = {0, 0, 1};
  zeros_away_from_corner_0.origin = {-0.0, 0, 0};
  quelmar::GeometryMesh about_zero = box_mesh(1, 2, 2);
  for (float& coordinate : about_zero.positions) coordinate -= 1;
  quelmar::GeometryMesh centred = box_mesh(2, 1, 1);
  for (std::size_t i = 0; i < centred.positions.size(); i += 3) {
    centred.positions[i] -= 1;
    centred.positions[i + 1] += 1;
    centred.positions[i + 2] += 1;
  }
  struct Placed {
    std::uint32_t mesh;
    quelmar::Transform transform;
  };
  struct Case {
    const char* name;
    std::vector<Placed> parts;
  };
  const Case cases[] = {
      {"skewed and translated", {{0, skewed}, {1, translation(0.1, 0.2, 0.3)}}},
      {"zeros of either sign", {{2, zero_of_either_sign}}},
      {"zeros of either sign away from corner 0", {{3, zeros_away_from_corner_0}}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.catalog.meshes.push_back(box_mesh(10.3, 0.7, 3.1));
    f.catalog.meshes.push_back(box_mesh(0.1, 2.9, 1.3));
    f.catalog.meshes.push_back(centred);
    f.catalog.meshes.push_back(about_zero);
    for (const Placed& part : c.parts) f.place(1, part.mesh, part.transform);
    const BuiltElements built = f.build();
    ASSERT_TRUE(built.current.contains(1)) << c.name;
    constexpr double inf = std::numeric_limits<double>::infinity();
    Point3d lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    for (const Placed& part : c.parts) {
      const MeshBox& box = f.boxes[part.mesh];
      for (int corner = 0; corner < 8; ++corner) {
        const Point3d p =
            part.transform.apply_point({corner & 1 ? box[3] : box[0], corner & 2 ? box[4] : box[1],
                                        corner & 4 ? box[5] : box[2]});
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
      }
    }
    const Element& e = built.current.at(1);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(e.lo[k]), std::bit_cast<std::uint64_t>(lo[k]))
          << c.name << " low " << k << ": " << e.lo[k] << " against " << lo[k];
      EXPECT_EQ(std::bit_cast<std::uint64_t>(e.hi[k]), std::bit_cast<std::uint64_t>(hi[k]))
          << c.name << " high " << k << ": " << e.hi[k] << " against " << hi[k];
    }
  }
}

// The types and pins the build gathers are those of the elements it keeps,
// at one thread and at several: a pinned historical element is no pinned
// element of the model, and an element without a type has none.
TEST(ElementBuild, GathersTheTypesPinsAndAppDataOfTheCurrentElements) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(1, 1, 1));
  for (std::int64_t id = 100; id < 3100; ++id) {
    f.place(id, 0, translation(static_cast<double>(id), 0, 0));
    quelmar::ElementInfo& info = f.catalog.infos[id];
    if (id % 3 == 0) info.refs = {{"m_masterSymbolId", 10 + id % 7}};
    if (id % 5 == 0) info.pinned = true;
    if (id % 10 == 1) info.pinned = false;
    if (id % 7 == 2) info.set_direct_shape_app_data("drafted");
  }
  f.historical_parts[40].push_back({0, translation(0, 0, 0)});
  f.catalog.infos[40].pinned = true;
  f.catalog.infos[40].refs = {{"m_masterSymbolId", 11}};
  f.catalog.infos[40].set_direct_shape_app_data("historical");
  // A record of no placed element carries none for the model.
  f.catalog.infos[5000].set_direct_shape_app_data("unplaced");
  for (const int threads : {1, 4}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const BuiltElements built = f.build();
    const std::map<ElementId, ElementId> types(built.element_types.begin(),
                                               built.element_types.end());
    std::map<ElementId, ElementId> expected_types;
    std::set<ElementId> expected_pins;
    std::vector<ElementId> expected_carriers;
    for (const auto& [id, element] : built.current) {
      if (element.type_id) expected_types.emplace(id, *element.type_id);
      if (f.catalog.infos.at(id).pinned.value_or(false)) expected_pins.insert(id);
      if (f.catalog.infos.at(id).direct_shape_app_data()) expected_carriers.push_back(id);
    }
    EXPECT_EQ(expected_carriers.size(), 429u) << threads;
    EXPECT_EQ(built.app_data_carriers, expected_carriers) << threads;
    EXPECT_EQ(expected_types.size(), 1000u) << threads;
    EXPECT_EQ(expected_pins.size(), 600u) << threads;
    EXPECT_EQ(types, expected_types) << threads;
    EXPECT_EQ(std::set<ElementId>(built.pinned.begin(), built.pinned.end()), expected_pins)
        << threads;
  }
}

// The types' table the build fills as it joins its runs lists the current
// elements' types in id order, each typed element once, whether or not some
// placed elements are historical ones (which are no current elements).
TEST(ElementBuild, ListsTheTypesOfTheCurrentElementsInIdOrder) {
  struct Case {
    const char* name;
    std::int64_t historical_every;  // 0: none
  };
  for (const Case& c : {Case{"no historical elements", 0}, Case{"some historical", 7}}) {
    Fixture f;
    f.catalog.meshes.push_back(box_mesh(1, 1, 1));
    for (std::int64_t id = 100; id < 3100; ++id) {
      f.place(id, 0, translation(static_cast<double>(id), 0, 0));
      if (id % 3 != 0) f.catalog.infos[id].refs = {{"m_masterSymbolId", 10 + id % 11}};
      if (c.historical_every != 0 && id % c.historical_every == 0)
        f.historical_parts[id].push_back({0, translation(0, 0, 0)});
    }
    for (const int threads : {1, 4}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      const BuiltElements built = f.build();
      std::vector<std::pair<ElementId, ElementId>> expected;
      for (const auto& [id, element] : built.current)
        if (element.type_id) expected.emplace_back(id, *element.type_id);
      EXPECT_TRUE(std::ranges::equal(built.element_types, expected)) << c.name << threads;
      EXPECT_EQ(built.element_types.size(), 2000u - (c.historical_every == 0 ? 0 : 285))
          << c.name << threads;
      for (const auto& [id, type] : expected) {
        const auto found = built.element_types.find(id);
        ASSERT_NE(found, built.element_types.end()) << c.name << id;
        EXPECT_EQ(found->second, type) << c.name << id;
      }
      EXPECT_EQ(built.element_types.find(102), built.element_types.end()) << c.name;
    }
  }
}

TEST(ElementBuild, RoutesHistoricalElementsApartWithoutWallLines) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(10, 1, 3));
  f.historical_parts[9].push_back({0, translation(0, 0, 0)});
  f.historical_categories[9] = -2000011;  // OST_Walls
  f.catalog.names[9] = "Demolished wall";
  const BuiltElements built = f.build();
  EXPECT_TRUE(built.current.empty());
  ASSERT_TRUE(built.historical.contains(9));
  const Element& old = built.historical.at(9);
  EXPECT_EQ(old.name, "Demolished wall");
  EXPECT_EQ(old.ifc, "IFCWALL");
  EXPECT_FALSE(old.wall_line);
}

// A DirectShape takes the catalogue's name, when the catalogue has one for
// it (among its names, or a held type's), over its building element's; no
// other element does. The catalogue names a few elements among many of
// every class, each case spread over enough ids for several runs, each
// looked up in several slices; a curtain wall of a low id, asked among the
// high ones, takes its held name after a look back.
TEST(ElementBuild, TakesTheCatalogueNameOnlyForADirectShapeItNames) {
  enum class NamedBy { None, Names, HeldType };
  enum class Name { Catalogue, Building, None };
  struct Case {
    const char* what;
    NamedBy named_by;
    const char* cls;  // none: no class recorded
    bool building_element;
    Name expected;
  };
  const Case cases[] = {
      {"a named DirectShape", NamedBy::Names, "DirectShape", true, Name::Catalogue},
      {"a named DirectShape the building model left out", NamedBy::Names, "DirectShape", false,
       Name::Catalogue},
      {"a DirectShape a held type names", NamedBy::HeldType, "DirectShape", true, Name::Catalogue},
      {"a DirectShape a held type names, left out", NamedBy::HeldType, "DirectShape", false,
       Name::Catalogue},
      {"a DirectShape the catalogue does not name", NamedBy::None, "DirectShape", true,
       Name::Building},
      {"a named family instance", NamedBy::Names, "FamilyInstance", true, Name::Building},
      {"a family instance a held type names", NamedBy::HeldType, "FamilyInstance", true,
       Name::Building},
      {"a named element of no class", NamedBy::Names, nullptr, true, Name::Building},
      {"an unnamed family instance", NamedBy::None, "FamilyInstance", true, Name::Building},
      {"an unnamed family instance left out", NamedBy::None, "FamilyInstance", false, Name::None},
  };
  constexpr std::size_t kCases = std::size(cases);
  // Between two cases, elements the catalogue neither names nor classes
  // otherwise: the names are few among the classes, as in a project.
  constexpr ElementId kFirst = 100, kEnd = 9'100, kEvery = 3;
  // A curtain wall below every case, and a held type below it that is no
  // element: the look back must step over the one to find the other.
  constexpr ElementId kHeldBelow = 20, kWall = 40, kMember = 5'000;
  const auto case_of = [&](ElementId id) -> const Case* {
    return id % kEvery == 0 ? &cases[static_cast<std::size_t>(id / kEvery) % kCases] : nullptr;
  };
  const auto catalogue_name = [](ElementId id) { return "Catalogue " + std::to_string(id); };
  Fixture f;
  quelmar::HeldTypeCopies held;
  const auto hold = [&](ElementId id) {
    quelmar::TypeRecordFacts facts;
    facts.name = catalogue_name(id);
    held[id].emplace_back(std::make_shared<const quelmar::TypeRecordFacts>(std::move(facts)));
  };
  f.catalog.meshes.push_back(box_mesh(1, 1, 1));
  for (ElementId id = kFirst; id < kEnd; ++id) {
    f.place(id, 0, translation(static_cast<double>(id), 0, 0));
    const Case* c = case_of(id);
    if (c == nullptr) {
      f.catalog.classes[id] = "FamilyInstance";
      continue;
    }
    if (c->named_by == NamedBy::Names) f.catalog.names[id] = catalogue_name(id);
    if (c->named_by == NamedBy::HeldType) hold(id);
    if (c->cls != nullptr) f.catalog.classes[id] = c->cls;
    if (c->building_element) f.wall_entity(id, "IfcSlab");
  }
  ASSERT_EQ(case_of(kMember), nullptr);
  hold(kHeldBelow);
  hold(kWall);
  f.catalog.classes[kWall] = "DirectShape";
  f.catalog.element_categories[kWall] = quelmar::kWallsCategoryId;
  f.catalog.element_categories[kMember] = kCurtainPanelsCategory;
  f.catalog.infos[kMember].refs = {{"m_hostId", kWall}};
  f.catalog.held_types = std::make_shared<const quelmar::HeldTypeFacts>(
      [] {
        return quelmar::RvtResult<quelmar::RvtFile>(
            std::unexpected(quelmar::RvtError(quelmar::RvtErrorKind::Io, "no file in this test")));
      },
      nullptr, std::nullopt, std::move(held));
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const BuiltElements built = f.build();
    ASSERT_EQ(built.current.size(), static_cast<std::size_t>(kEnd - kFirst));
    for (ElementId id = kFirst; id < kEnd; ++id) {
      const Case* c = case_of(id);
      if (c == nullptr) continue;
      SCOPED_TRACE(c->what);
      SCOPED_TRACE(id);
      const Element& e = built.current.at(id);
      switch (c->expected) {
        case Name::Catalogue: EXPECT_EQ(e.name, catalogue_name(id)); break;
        case Name::Building: EXPECT_EQ(e.name, "Wall " + std::to_string(id)); break;
        case Name::None: EXPECT_EQ(e.name, ""); break;
      }
      EXPECT_EQ(built.editable.at(id).name, e.name);
    }
    const Element& wall = built.current.at(kWall);
    EXPECT_EQ(wall.ifc, "IFCWALL");
    EXPECT_EQ(wall.name, catalogue_name(kWall));
  }
}

TEST(ElementBuild, GivesDirectShapesTheirCategoryClassAndNoWallLine) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(10, 1, 3));
  f.place(3, 0, translation(0, 0, 0));
  f.wall_entity(3);
  f.catalog.classes[3] = "DirectShape";
  f.catalog.names[3] = "Imported wall";
  f.catalog.infos[3].set_direct_shape_category(-2009000);  // OST_Rebar
  f.catalog.infos[3].set_direct_shape_anchor(std::array<double, 3>{1, 2, 3});
  const Element e = f.build().current.at(3);
  EXPECT_EQ(e.ifc, "IFCREINFORCINGBAR");
  EXPECT_EQ(e.name, "Imported wall");
  EXPECT_EQ(e.insert, (std::array<double, 4>{1, 2, 3, 0}));
  EXPECT_FALSE(e.wall_line);
}

TEST(WallLine, NeedsFiveHundredthsOfAFootAlongTheWall) {
  for (const auto& [length, has_line] : {std::pair{0.049, false}, std::pair{0.05, true}}) {
    Fixture f;
    // A thin slab seen from above: 0.01 thick, `length` long along y.
    f.catalog.meshes.push_back(box_mesh(0.01, length, 3));
    f.place(1, 0, translation(0, 0, 0));
    f.wall_entity(1);
    const Element e = f.build().current.at(1);
    EXPECT_EQ(e.wall_line.has_value(), has_line) << length;
    if (e.wall_line) {
      EXPECT_NEAR(e.wall_line->thickness, 0.01, 1e-6);
    }
  }
}

// The agreement allowed is the float rounding of the mesh (2^-22 of the
// height, at most 0.004 ft): at height 10 a micro-foot agrees, 0.003 ft not.
TEST(WallLine, UsesTheLevelAndBaseOffsetWhenTheyAgreeWithTheMesh) {
  for (const auto& [offset_error, uses_candidate] :
       {std::pair{0.000001, true}, std::pair{0.003, false}, std::pair{0.005, false}}) {
    Fixture f;
    f.catalog.meshes.push_back(box_mesh(10, 1, 3));
    f.place(1, 0, translation(0, -0.5, 10));
    f.wall_entity(1);
    auto& info = f.catalog.infos[1];
    info.level = 50;
    info.wall_axis = std::array<std::array<double, 3>, 2>{{{0, 0, 10}, {10, 0, 10}}};
    info.params = {{kWallBaseOffsetParam, ParamValue{ParamValue::Double{2 + offset_error}}}};
    f.catalog.host_level_ids.insert(50);
    f.catalog.level_elevation[50] = 8;
    const Element e = f.build().current.at(1);
    ASSERT_TRUE(e.wall_line);
    const double base = uses_candidate ? 10 + offset_error : 10;
    EXPECT_NEAR(e.wall_line->start[2], base, 1e-9) << offset_error;
    EXPECT_NEAR(e.wall_line->height, 13 - base, 1e-9);
    EXPECT_NEAR(e.wall_line->thickness, 1, 1e-6);
    EXPECT_EQ(e.wall_line->start[0], 0);
    EXPECT_EQ(e.wall_line->end[0], 10);
  }
}

TEST(WallLine, FindsTheDirectionOfARotatedWallWithoutAnAxis) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(8, 0.5, 3));
  quelmar::Transform rotated;
  rotated.basis_x = {0, 1, 0};
  rotated.basis_y = {-1, 0, 0};
  f.place(1, 0, rotated);
  f.wall_entity(1);
  const Element e = f.build().current.at(1);
  ASSERT_TRUE(e.wall_line);
  EXPECT_NEAR(std::abs(e.wall_line->end[1] - e.wall_line->start[1]), 8, 1e-6);
  EXPECT_NEAR(e.wall_line->thickness, 0.5, 1e-6);
  EXPECT_NEAR(e.wall_line->start[0], -0.25, 1e-6);
}

// A wall with a stored axis is as thick as its placed vertices spread
// across the axis: every part's, each through its own transform, none of a
// part that names no mesh; too few vertices in all give no line.
TEST(WallLine, TheAxisThicknessSpansEveryPlacedPartAndNoMissingOne) {
  quelmar::Transform quarter_turn = translation(3, 0, 0);
  quarter_turn.basis_x = {0, 1, 0};
  quarter_turn.basis_y = {-1, 0, 0};
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, quelmar::Transform>> parts;
    std::optional<double> thickness;
  };
  const std::vector<Case> cases = {
      {"one box", {{0, translation(0, 0, 0)}}, 0.5},
      {"a second box moved across", {{0, translation(0, 0, 0)}, {0, translation(0, 2, 0)}}, 2.5},
      {"a second box turned", {{0, translation(0, 0, 0)}, {0, quarter_turn}}, 8},
      {"a part naming no mesh", {{0, translation(0, 1, 0)}, {7, translation(0, 40, 0)}}, 0.5},
      {"only a part naming no mesh", {{7, translation(0, 0, 0)}}, std::nullopt},
      {"three vertices", {{1, translation(0, 0, 0)}}, std::nullopt},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.catalog.meshes.push_back(box_mesh(8, 0.5, 3));
    quelmar::GeometryMesh triangle;
    triangle.positions = {0, 0, 0, 8, 0, 0, 8, 1, 3};
    f.catalog.meshes.push_back(triangle);
    for (const auto& [mesh, at] : c.parts) f.place(1, mesh, at);
    f.wall_entity(1);
    f.catalog.infos[1].wall_axis = std::array<std::array<double, 3>, 2>{{{0, 0, 0}, {8, 0, 0}}};
    const Element e = f.build().current.at(1);
    ASSERT_EQ(e.wall_line.has_value(), c.thickness.has_value()) << c.name;
    if (!c.thickness) continue;
    EXPECT_NEAR(e.wall_line->thickness, *c.thickness, 1e-6) << c.name;
    EXPECT_EQ(e.wall_line->start[0], 0) << c.name;
    EXPECT_EQ(e.wall_line->end[0], 8) << c.name;
  }
}

// The thickness along a stored axis is the spread across it of the points
// as the part's transform places them (Transform::apply_point), to the bit:
// walls turned by odd angles and standing far from the origin, where any
// other order of the sums rounds otherwise, a mirrored one and one of two
// parts.
TEST(WallLine, TheAxisThicknessIsTheSpreadOfThePointsTheTransformPlaces) {
  const auto turned = [](double angle, double x, double y, double z) {
    quelmar::Transform t = translation(x, y, z);
    t.basis_x = {std::cos(angle), std::sin(angle), 0};
    t.basis_y = {-std::sin(angle), std::cos(angle), 0};
    return t;
  };
  quelmar::Transform mirrored = turned(2.3, -40'000.125, 17.5, 3);
  mirrored.basis_y = {-mirrored.basis_y[0], -mirrored.basis_y[1], 0};
  quelmar::Transform tilted = turned(0.7, 5, 6, 7);
  tilted.basis_z = {0.001, -0.002, 1};
  // The vertices are placed two side by side: a part of an odd count has a
  // last vertex of its own, and a wall's parts each start a pair anew.
  constexpr std::size_t kAll = 40;
  struct Case {
    const char* name;
    std::vector<quelmar::Transform> parts;
    std::array<std::array<double, 3>, 2> axis;
    std::size_t vertices = kAll;  // of the mesh each part places
    // Every vertex on the axis, which runs towards -x: each offset is a zero,
    // of the sign its side of the axis's start gives (the first vertex's +0,
    // the second's and on -0), and the spread the first one's less itself.
    bool on_axis = false;
  };
  const Case cases[] = {
      {"turned a little, near the origin", {turned(0.1, 1, 2, 0)}, {{{1, 2, 0}, {9, 2.8, 0}}}},
      {"turned an odd angle, far out",
       {turned(1.234567, 123'456.789, -98'765.4321, 12.5)},
       {{{123'456.789, -98'765.4321, 12.5}, {123'460.1, -98'758.3, 12.5}}}},
      {"mirrored", {mirrored}, {{{-40'000.125, 17.5, 3}, {-40'006.7, 22.9, 3}}}},
      {"tilted up its height", {tilted}, {{{5, 6, 7}, {11.1, 11.2, 7}}}},
      {"two parts",
       {turned(0.3, 10, 20, 0), turned(0.31, 10.5, 19.5, 0)},
       {{{10, 20, 0}, {17.3, 22.1, 0}}}},
      {"an odd count of vertices", {turned(1.1, 3, 4, 0)}, {{{3, 4, 0}, {8.2, 9.1, 0}}}, 39},
      {"two parts of an odd count",
       {turned(0.3, 10, 20, 0), turned(2.9, 10.5, 19.5, 0)},
       {{{10, 20, 0}, {17.3, 22.1, 0}}},
       37},
      {"parts of one vertex each",
       {turned(0.2, 1, 1, 0), turned(0.9, 2, 1.5, 0), turned(1.7, 0.5, 3, 0), turned(2.5, 4, 2, 0),
        turned(3.3, 1, 4, 0)},
       {{{0, 0, 0}, {6.1, 4.3, 0}}},
       1},
      {"every vertex on the axis", {translation(0, 0, 0)}, {{{0.2, 0, 0}, {-5, 0, 0}}}, kAll, true},
  };
  // Vertices at odd places along, across and up, so that each sum rounds.
  quelmar::GeometryMesh mesh;
  for (int k = 0; k < 40; ++k) {
    const double along = 0.37 * k + 0.013 * (k % 7);
    const double across = 0.1 + 0.0271 * ((k * 5) % 11);
    const double up = 2.9 * ((k * 3) % 4) / 3 + 0.001 * k;
    mesh.positions.insert(
        mesh.positions.end(),
        {static_cast<float>(along), static_cast<float>(across), static_cast<float>(up)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.catalog.meshes.push_back(mesh);
    std::vector<float>& positions = f.catalog.meshes[0].positions;
    positions.resize(3 * c.vertices);
    if (c.on_axis)
      for (std::size_t i = 1; i < positions.size(); i += 3) positions[i] = 0;
    for (const quelmar::Transform& t : c.parts) f.place(1, 0, t);
    f.wall_entity(1);
    f.catalog.infos[1].wall_axis = c.axis;
    const double dx = c.axis[1][0] - c.axis[0][0], dy = c.axis[1][1] - c.axis[0][1];
    const double length = std::sqrt(dx * dx + dy * dy);
    const double nx = -dy / length, ny = dx / length;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const quelmar::Transform& t : c.parts)
      for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        const quelmar::Vec3 q = t.apply_point({positions[i], positions[i + 1], positions[i + 2]});
        const double offset = nx * (q[0] - c.axis[0][0]) + ny * (q[1] - c.axis[0][1]);
        low = std::min(low, offset);
        high = std::max(high, offset);
      }
    const Element e = f.build().current.at(1);
    ASSERT_TRUE(e.wall_line);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(e.wall_line->thickness),
              std::bit_cast<std::uint64_t>(high - low))
        << e.wall_line->thickness << " against " << high - low;
  }
}

// A wall along x or y placed by translations takes its thickness from its
// meshes' boxes where the build computed them (and so knows each to be of
// finite vertices): to the bit the spread of its placed vertices, which a
// build handed the boxes takes instead. Along either axis both ways, from
// parts far out and at odd places that make every sum round, and over the
// cases where the boxes cannot tell (a turned part, a coordinate that is no
// number or infinite, an axis a little off x) and so must not be asked.
TEST(WallLine, AThicknessFromTheBoxesIsTheSpreadOfTheVertices) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  quelmar::Transform turned = translation(2, 3, 0);
  turned.basis_x = {0.8, 0.6, 0};
  turned.basis_y = {-0.6, 0.8, 0};
  // Vertices at odd places, each of its own float.
  const auto odd_mesh = [](float across_scale) {
    quelmar::GeometryMesh mesh;
    for (int k = 0; k < 13; ++k)
      mesh.positions.insert(mesh.positions.end(),
                            {0.37F * static_cast<float>(k) + 0.013F,
                             across_scale * (0.1F + 0.0271F * static_cast<float>((k * 5) % 11)),
                             0.29F * static_cast<float>(k % 4)});
    return mesh;
  };
  quelmar::GeometryMesh flat_on_zero;  // every across coordinate a zero, of either sign
  flat_on_zero.positions = {0, 0.0F, 0, 1, -0.0F, 1, 2, 0.0F, 2, 3, -0.0F, 3, 4, 0.0F, 0};
  // Not numbers beside the least and the greatest coordinate across (of
  // the first and the third vertex): the walk passes over those vertices,
  // which the boxes cannot tell.
  quelmar::GeometryMesh with_nan = odd_mesh(1);
  with_nan.positions[0] = kNan;
  quelmar::GeometryMesh with_inf = odd_mesh(1);
  with_inf.positions[8] = kInf;
  // Zeros across of both signs, in a box whose low one is +0 and high one -0
  // (as a box of them may be), moved by -0: the spread is then a difference
  // of two zeros, +0 as the walk gives it.
  quelmar::GeometryMesh signed_zeros;
  signed_zeros.positions = {0, -0.0F, 0, 1, 0.0F, 1, 2, -0.0F, 2, 3, 0.0F, 3};
  const MeshBox zeros_box{0, 0.0F, 0, 3, -0.0F, 3};
  struct Part {
    std::uint32_t mesh;
    quelmar::Transform at;
  };
  struct Case {
    const char* name;
    std::vector<quelmar::GeometryMesh> meshes;
    std::vector<Part> parts;
    std::array<std::array<double, 3>, 2> axis;
    // The boxes handed as the building model's, same index as the meshes.
    std::vector<std::optional<MeshBox>> known = {};
  };
  const std::vector<Case> cases = {
      {"along +x", {odd_mesh(1)}, {{0, translation(0, 0, 0)}}, {{{0, 0.05, 0}, {5, 0.05, 0}}}},
      {"along -x", {odd_mesh(1)}, {{0, translation(0, 0, 0)}}, {{{5, 0.3, 0}, {0, 0.3, 0}}}},
      {"along +y", {odd_mesh(1)}, {{0, translation(0, 0, 0)}}, {{{0.7, 0, 0}, {0.7, 5, 0}}}},
      {"along -y", {odd_mesh(1)}, {{0, translation(0, 0, 0)}}, {{{0.1, 5, 0}, {0.1, 0, 0}}}},
      {"far out, moved by odd amounts",
       {odd_mesh(1)},
       {{0, translation(123'456.789, -98'765.4321, 12.5)}},
       {{{123'456.1, -98'765.3, 12.5}, {123'470.1, -98'765.3, 12.5}}}},
      {"so far out that each coordinate's last bits round away",
       {odd_mesh(1), odd_mesh(0.25F)},
       {{0, translation(-7.25, 33'000'000'000.123, 0)}, {1, translation(2, 33'000'000'001.7, 1)}},
       {{{-7, 33'000'000'000.2, 0}, {-30, 33'000'000'000.2, 0}}}},
      {"two parts moved across, one narrower",
       {odd_mesh(1), odd_mesh(0.25F)},
       {{0, translation(0.1, 0.2, 0)}, {1, translation(0.3, 1.7, 0)}},
       {{{0, 1.0 / 3, 0}, {9, 1.0 / 3, 0}}}},
      {"a mesh without vertices beside one with",
       {quelmar::GeometryMesh{}, odd_mesh(1)},
       {{0, translation(0, 40, 0)}, {1, translation(0, 0, 0)}},
       {{{0, 0, 0}, {5, 0, 0}}}},
      {"a part naming no mesh",
       {odd_mesh(1)},
       {{0, translation(0, 0, 0)}, {9, translation(0, 40, 0)}},
       {{{0, 0, 0}, {5, 0, 0}}}},
      {"every vertex on the axis at zero",
       {flat_on_zero},
       {{0, translation(0, 0, 0)}},
       {{{0, 0, 0}, {-5, 0, 0}}}},
      {"zeros of both signs across, handed as the box",
       {signed_zeros},
       {{0, translation(0, -0.0, 0)}},
       {{{0, 0, 0}, {5, 0, 0}}},
       {zeros_box}},
      {"a turned part", {odd_mesh(1)}, {{0, turned}}, {{{0, 0, 0}, {5, 0, 0}}}},
      {"a coordinate that is no number",
       {with_nan},
       {{0, translation(0, 0, 0)}},
       {{{0, 0, 0}, {5, 0, 0}}}},
      {"an infinite coordinate", {with_inf}, {{0, translation(0, 0, 0)}}, {{{0, 0, 0}, {5, 0, 0}}}},
      {"an axis a little off x",
       {odd_mesh(1)},
       {{0, translation(0, 0, 0)}},
       {{{0, 0.05, 0}, {5, 0.05 + 1e-9, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.catalog.meshes = c.meshes;
    for (const Part& part : c.parts) f.place(1, part.mesh, part.at);
    f.wall_entity(1);
    f.catalog.infos[1].wall_axis = c.axis;
    // Handed the boxes, the build walks every vertex; without them it
    // computes the boxes and takes what it can from them.
    const Element walked = f.build().current.at(1);
    const Element from_boxes =
        build_elements(
            {f.catalog, f.historical_parts, f.historical_categories, f.ifc, {}, nullptr, c.known})
            .current.at(1);
    ASSERT_TRUE(walked.wall_line);
    ASSERT_TRUE(from_boxes.wall_line);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(from_boxes.wall_line->thickness),
              std::bit_cast<std::uint64_t>(walked.wall_line->thickness))
        << from_boxes.wall_line->thickness << " against " << walked.wall_line->thickness;
    EXPECT_EQ(from_boxes, walked);
  }
}

// Each wall's line comes from its own vertices alone, however many walls
// one build derives lines for and in whatever order: a wall of many parts
// beside single boxes, each line as the same wall built alone gives it.
TEST(WallLine, EachWallOfABuildHasTheLineItHasAlone) {
  struct Wall {
    std::int64_t id;
    std::vector<std::pair<std::uint32_t, quelmar::Transform>> parts;
  };
  std::vector<Wall> walls = {
      {1, {{0, translation(0, 0, 0)}, {0, translation(8, 0, 0)}, {0, translation(16, 0, 0)}}},
      {2, {{1, translation(100, 50, 0)}}},
      {3, {{0, translation(-40, 0, 5)}}},
      {4, {{1, translation(100, 50, 0)}, {1, translation(100, 62, 0)}}},
      {5, {}},  // of more vertices than a thread keeps room for: filled below
      {6, {{1, translation(-7, -7, 0)}}},
  };
  for (int k = 0; k < 2100; ++k) walls[4].parts.push_back({0, translation(8.0 * k, 300, 0)});
  const auto build = [&](std::span<const Wall> chosen) {
    Fixture f;
    f.catalog.meshes.push_back(box_mesh(8, 0.5, 3));   // along x
    f.catalog.meshes.push_back(box_mesh(0.3, 12, 4));  // along y
    for (const Wall& wall : chosen) {
      for (const auto& [mesh, at] : wall.parts) f.place(wall.id, mesh, at);
      f.wall_entity(wall.id);
    }
    return f.build().current;
  };
  const auto together = build(walls);
  for (const Wall& wall : walls) {
    const auto alone = build(std::span(&wall, 1)).at(wall.id);
    const Element& built = together.at(wall.id);
    ASSERT_TRUE(alone.wall_line) << wall.id;
    ASSERT_TRUE(built.wall_line) << wall.id;
    EXPECT_EQ(built.wall_line->start, alone.wall_line->start) << wall.id;
    EXPECT_EQ(built.wall_line->end, alone.wall_line->end) << wall.id;
    EXPECT_EQ(built.wall_line->height, alone.wall_line->height) << wall.id;
    EXPECT_EQ(built.wall_line->thickness, alone.wall_line->thickness) << wall.id;
  }
  // The three boxes in a row make one wall of 24 along x.
  EXPECT_NEAR(std::abs(together.at(1).wall_line->end[0] - together.at(1).wall_line->start[0]), 24,
              1e-6);
  EXPECT_NEAR(together.at(4).wall_line->thickness, 0.3, 1e-6);
  EXPECT_NEAR(std::abs(together.at(5).wall_line->end[0] - together.at(5).wall_line->start[0]),
              8 * 2100, 1e-3);
}

// The editable copy holds the wall lines and insertion points of the
// elements as read, not copies of them; a write to an editable element
// makes its own, and the element as read keeps what the document gave.
TEST(ElementBuild, TheEditableCopySharesTheOptionalPartsUntilOneIsWritten) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(8, 0.5, 3));
  for (std::int64_t id = 1; id <= 600; ++id) {
    f.place(id, 0, translation(static_cast<double>(10 * id), 0, 0));
    if (id % 2 == 0)
      f.wall_entity(id);
    else
      f.catalog.movable[id] = {static_cast<double>(id), 1, 2, 0.5};
  }
  const BuiltElements built = f.build();
  ASSERT_EQ(built.current.size(), 600u);
  ASSERT_EQ(built.editable, built.current);
  std::map<ElementId, Element> editable = built.editable;
  for (const auto& [id, read] : built.current) {
    Element& edited = editable.at(id);
    if (id % 2 == 0) {
      ASSERT_TRUE(read.wall_line) << id;
      EXPECT_FALSE(read.insert) << id;
      EXPECT_TRUE(edited.wall_line.shares_with(read.wall_line)) << id;
      edited.wall_line.edit().start[0] += 1;
      EXPECT_EQ(read.wall_line->start[0] + 1, edited.wall_line->start[0]) << id;
      EXPECT_EQ(read, built.editable.at(id)) << id;
    } else {
      ASSERT_TRUE(read.insert) << id;
      EXPECT_FALSE(read.wall_line) << id;
      EXPECT_TRUE(edited.insert.shares_with(read.insert)) << id;
      edited.insert = std::array<double, 4>{0, 0, 0, 0};
      EXPECT_EQ(*read.insert, (std::array<double, 4>{static_cast<double>(id), 1, 2, 0.5})) << id;
    }
  }
}

TEST(PlainBoxWall, HoldsForABoxAndNotWithAnExtraInnerTriangle) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(10, 1, 3));
  f.place(1, 0, translation(0, -0.5, 0));
  f.wall_entity(1);
  f.catalog.infos[1].wall_axis = std::array<std::array<double, 3>, 2>{{{0, 0, 0}, {10, 0, 0}}};
  Element wall = f.build().current.at(1);
  EXPECT_TRUE(is_plain_box_wall(wall, f.catalog));
  auto& mesh = f.catalog.meshes[0];
  mesh.positions.insert(mesh.positions.end(), {5, 0.5, 1.5});
  mesh.normals.insert(mesh.normals.end(), {0, 0, 1});
  mesh.indices.insert(mesh.indices.end(), {0, 1, 8});
  EXPECT_FALSE(is_plain_box_wall(wall, f.catalog));
}

TEST(TemplateWalls, PreferAnIsolatedWallOfTheType) {
  Fixture f;
  f.catalog.meshes.push_back(box_mesh(10, 1, 3));
  for (std::int64_t id : {1, 2}) {
    f.place(id, 0, translation(0, -0.5, 0));
    f.wall_entity(id);
    f.catalog.infos[id].wall_axis = std::array<std::array<double, 3>, 2>{{{0, 0, 0}, {10, 0, 0}}};
    f.catalog.infos[id].refs = {{"m_masterSymbolId", 40}};
  }
  f.catalog.infos[2].native_wall_isolated = true;
  const BuiltElements built = f.build();
  const TemplateWalls templates = choose_template_walls(built.current, f.catalog);
  EXPECT_EQ(templates.by_type, (std::map<ElementId, ElementId>{{40, 2}}));
  EXPECT_EQ(templates.template_wall, 2);
  EXPECT_FALSE(choose_template_walls({}, f.catalog).template_wall);
}

TEST(NativeLevels, SortByElevationAndDropNearDuplicatesOfOneName) {
  quelmar::ModelGeometry catalog;
  auto level = [&](std::int64_t id, std::string name, double z) {
    catalog.level_elevation[id] = z;
    catalog.host_level_ids.insert(id);
    catalog.names[id] = std::move(name);
  };
  level(1, "Level 1", 0.0);
  level(2, "Level 1", 0.0000004);
  level(3, "Level 2", 0.0000004);
  level(4, "Roof", 30);
  level(5, "Under", -0.0);
  level(6, "Broken", std::numeric_limits<double>::quiet_NaN());
  catalog.level_elevation[7] = 5;  // not one of the project's own levels
  const std::vector<Level> levels = native_levels(catalog);
  std::vector<ElementId> ids;
  for (const Level& l : levels) ids.push_back(l.id);
  EXPECT_EQ(ids, (std::vector<ElementId>{5, 1, 3, 4}));
}

TEST(GridLines, CrossEveryLevelWithinTheirHeightRange) {
  const std::vector<Level> levels{{1, "L1", 0}, {2, "L2", 10}, {3, "L3", 20}};
  std::vector<std::pair<std::int64_t, GridRecord>> grids;
  grids.push_back({100, GridRecord{"A", {0, 0}, {1, 0}, 0, 10}});
  grids.push_back({101, GridRecord{"B", {0, 0}, {0, 1}, -5, 10 - 0.000002}});
  const auto lines = grid_lines_on_levels(grids, levels);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].label, "A");
  EXPECT_EQ(lines[1].level, 1u);
  EXPECT_EQ(lines[1].b, (PlanPoint{304.8, 0}));
  EXPECT_EQ(lines[2].label, "B");
  EXPECT_EQ(lines[2].level, 0u);
}

TEST(DocumentNotes, ReachOnlyTheLevelsTheyBelongTo) {
  const std::vector<Level> levels{{1, "L1", 0}, {1, "L1 copy", 0}, {2, "L2", 10}};
  const std::vector<DocumentNote> notes{
      {"on one", 1, {1, 2}}, {"on a sheet", 99, {0, 0}}, {std::nullopt, 2, {0, 0}}};
  const auto out = notes_on_levels(notes, levels);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].level, 0u);
  EXPECT_EQ(out[1].level, 1u);
  EXPECT_EQ(out[0].at, (PlanPoint{304.8, 609.6}));
  const auto lines = detail_lines_on_levels(
      std::vector<DocumentDetailLine>{{2, {0, 0}, {1, 1}}, {3, {}, {}}}, levels);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 2u);
}

TEST(DocumentDimensions, EverySegmentOfAStringOnItsLevelInMillimetres) {
  const std::vector<Level> levels{{1, "L1", 0}, {2, "L2", 10}};
  DocumentDimension chain;
  chain.id = 500;
  chain.owner_view = 30;
  chain.level_id = 2;
  chain.points = {{0, 0}, {1, 0.5}, {3, 0}};
  chain.origin = {0, 2};
  chain.direction = {1, 0};
  DocumentDimension elsewhere = chain;  // a level the model does not have
  elsewhere.id = 501;
  elsewhere.level_id = 99;
  const std::vector<DocumentDimension> dims{chain, elsewhere};
  const auto out = plan_dimensions_on_levels(dims, levels);
  ASSERT_EQ(out.size(), 2u);
  for (const NativePlanDimension& d : out) {
    EXPECT_EQ(d.element, 500);
    EXPECT_FALSE(d.deleted);
    EXPECT_EQ(d.level_id, 2);
    EXPECT_EQ(d.level_index, 1u);
    EXPECT_EQ(d.level_elevation, 10);
    EXPECT_EQ(d.placement, (PlanPoint{0, 609.6}));
    EXPECT_EQ(d.normal, (PlanPoint{1, 0}));
    EXPECT_EQ(d.owner_view, 30);
  }
  EXPECT_EQ(out[0].witnesses[0], (PlanPoint{0, 0}));
  EXPECT_EQ(out[0].witnesses[1], (PlanPoint{304.8, 152.4}));
  EXPECT_EQ(out[1].witnesses[0], out[0].witnesses[1]);
  // Measured along the line only: the second point's offset across it does
  // not count.
  EXPECT_DOUBLE_EQ(out[0].axis_distance_mm, 304.8);
  EXPECT_DOUBLE_EQ(out[1].axis_distance_mm, 609.6);
}

TEST(Views3d, SortByNameAndKeepTheFirstOfOneId) {
  auto view = [](ElementId id, std::string name) {
    View3DDef v;
    v.id = id;
    v.name = std::move(name);
    return v;
  };
  std::vector<View3DDef> views{view(1, "b"), view(1, "a"), view(2, "c"), view(3, "ab"),
                               view(2, "aa")};
  order_views_3d(views);
  std::vector<std::string> names;
  for (const auto& v : views) names.push_back(v.name);
  // Sorted a(1) aa(2) ab(3) b(1) c(2): no neighbours share an id, so all stay.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "aa", "ab", "b", "c"}));
  std::vector<View3DDef> twins{view(7, "x2"), view(7, "x1")};
  order_views_3d(twins);
  ASSERT_EQ(twins.size(), 1u);
  EXPECT_EQ(twins[0].name, "x1");
}

TEST(FuturePhases, FollowTheViewsPhaseInTheProjectList) {
  const std::optional<std::vector<ElementId>> phases = std::vector<ElementId>{10, 20, 30};
  EXPECT_EQ(future_phases_of(phases, 10, {99}), (std::vector<ElementId>{20, 30}));
  EXPECT_TRUE(future_phases_of(phases, 30, {99}).empty());
  EXPECT_EQ(future_phases_of(phases, 40, {99}), (std::vector<ElementId>{99}));
  EXPECT_EQ(future_phases_of(std::nullopt, 10, {99}), (std::vector<ElementId>{99}));
}

TEST(ElementIds, AuthoredAndRandomTemporaryRanges) {
  EXPECT_FALSE(is_authored_element_id(-999'999'999'999));
  EXPECT_TRUE(is_authored_element_id(-1'000'000'000'000));
  for (int i = 0; i < 200; ++i) {
    const auto id = random_temp_element_id();
    ASSERT_TRUE(id) << id.error();
    EXPECT_LE(*id, -4611686018427387904);
    EXPECT_GT(*id, std::numeric_limits<ElementId>::min());
  }
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

TEST(ElementExtents, OnlyFarOutliersOfTheBuildingAreTrimmedWithAMargin) {
  // Walls 1..n along x (each 1 ft long), one foot deep and high.
  const auto walls = [](int n) {
    Model model;
    for (ElementId id = 1; id <= n; ++id) {
      Element& e = model.elements[id];
      e.id = id;
      e.ifc = "IFCWALL";
      e.lo = {static_cast<double>(id), 0, 0};
      e.hi = {static_cast<double>(id) + 1, 1, 1};
    }
    return model;
  };
  const auto with = [](Model model, const char* ifc) {
    Element& far = model.elements[1000];
    far.id = 1000;
    far.ifc = ifc;
    far.lo = {-1e6, 0, 0};
    far.hi = {1e6, 1, 1};
    return model;
  };
  struct Case {
    const char* what;
    Model model;
    double min_x, max_x;
  };
  const Case cases[] = {
      {"199 walls and a far one: too few to tell an outlier", with(walls(198), "IFCWALL"), -1e6,
       1e6},
      // Ranks 1 and 198 of 200: 1 and 200; a margin of 4 % of 199.
      {"200 walls, one of them far", with(walls(199), "IFCWALL"), 1 - 0.04 * 199, 200 + 0.04 * 199},
      {"200 walls and nothing far: the whole building", walls(200), 1, 201},
      // Furniture counts towards neither the 200 nor the ranks.
      {"200 walls and far furniture", with(walls(200), "IFCFURNISHINGELEMENT"), 2 - 0.04 * 198,
       200 + 0.04 * 198},
      {"a few walls and far furniture", with(walls(3), "IFCFURNISHINGELEMENT"), -1e6, 1e6},
  };
  for (const Case& c : cases) {
    const auto box = element_extents(c.model);
    ASSERT_TRUE(box) << c.what;
    EXPECT_NEAR(box->min[0], c.min_x, 1e-9) << c.what;
    EXPECT_NEAR(box->max[0], c.max_x, 1e-9) << c.what;
    // One foot deep and high: no axis of a foot or less is trimmed.
    EXPECT_EQ(box->min[1], 0) << c.what;
    EXPECT_EQ(box->max[2], 1) << c.what;
  }
  EXPECT_FALSE(element_extents(Model{})) << "no elements";
  Model unknown = walls(2);
  unknown.elements[1].lo[0] = std::nan("");
  EXPECT_EQ(element_extents(unknown)->min[0], 2) << "a box corner that is no number is passed over";
  std::vector<const Element*> refs;
  Element minus_zero, plus_zero;
  minus_zero.lo = {-0.0, 0, 0};
  plus_zero.lo = {0.0, 0, 0};
  refs = {&plus_zero, &minus_zero};
  EXPECT_EQ(select_by_low_corner(refs, 0, 0), &minus_zero);
}

// Elements with ids far apart (not a count) and every element told apart by
// its name, parts and insert, so that a slice copied twice, left out or put
// at another id shows.
std::map<ElementId, Element> numbered_elements(std::size_t n) {
  std::map<ElementId, Element> out;
  for (std::size_t k = 0; k < n; ++k) {
    const auto id = static_cast<ElementId>(1000 + 37 * k);
    Element e(id, {{static_cast<std::uint32_t>(k), {1, 0, 0, 0, 1, 0, 0, 0, 1, double(k), 0, 0}}});
    e.name = "wall " + std::to_string(k);
    e.ifc = k % 2 ? "IFCWALL" : "IFCSLAB";
    e.insert = std::array<double, 4>{double(k), 0, 0, 0};
    out.emplace(id, std::move(e));
  }
  return out;
}

// Sizes on either side of the copy's slices, at one thread and at several.
TEST(ElementMapCopy, EqualsItsSourceAcrossSlicesAtAnyThreadCount) {
  for (const std::size_t threads : {1, 4}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (const std::size_t n : {0, 1, 1023, 1024, 1025, 3 * 1024 + 5}) {
      const auto source = numbered_elements(n);
      const auto copy = copy_elements(source);
      EXPECT_EQ(copy, source) << n << " elements at " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace dorvek
