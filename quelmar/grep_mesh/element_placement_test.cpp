// Where the element pass says an element stands: level elevations (and
// which levels are the project's own), the placement of natively movable
// instances, and the fail-closed rule for instances whose plain record
// never came.

#include "quelmar/grep_mesh/element_placement.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using testing::integer;
using testing::named;
using testing::num;
using testing::obj;
using testing::point;
using testing::RecordBuilder;
using testing::TableBuilder;

struct Schema {
  std::uint16_t element, instance, info, plane;
  ClassTable table;
};

Schema schema() {
  TableBuilder b;
  Schema s{};
  s.element = b.add("Element", {});
  s.instance = b.add("FamilyInstance", {}, s.element);
  s.info = b.add("InstanceInfo", {});
  s.plane = b.add("Plane", {});
  s.table = b.build();
  return s;
}

ArchiveValue id(std::int64_t value) { return obj({named("m_id", integer(value))}); }

// A family instance placed at (3, 4, 5); `extra` adds root fields.
DecodedRecord instance(const Schema& s, FieldList extra = {}, bool with_ref_dir = true) {
  RecordBuilder b;
  const auto root = b.reserve();
  const auto info = b.add(
      s.info,
      {named("m_Trf", obj({named("m_3x3", testing::list({num(1), num(0), num(0), num(0), num(1),
                                                         num(0), num(0), num(0), num(1)})),
                           named("m_or", point(3, 4, 5))}))});
  FieldList fields{named("m_instOrigin", point(3, 4, 5)),
                   named("m_pInstanceInfo", RecordBuilder::ptr(info))};
  if (with_ref_dir) fields.push_back(named("m_RefDir", point(0, -1, 0)));
  for (auto& f : extra) fields.push_back(std::move(f));
  b.set(root, s.instance, std::move(fields));
  return b.finish();
}

TEST(MovablePlacement, OriginAndPlanAngleOfAFreeInstance) {
  const Schema s = schema();
  const auto placement = movable_placement(s.table, instance(s));
  ASSERT_TRUE(placement);
  EXPECT_EQ((*placement)[0], 3);
  EXPECT_EQ((*placement)[1], 4);
  EXPECT_EQ((*placement)[2], 5);
  EXPECT_DOUBLE_EQ((*placement)[3], -std::numbers::pi / 2);
  const auto no_direction = movable_placement(s.table, instance(s, {}, false));
  ASSERT_TRUE(no_direction);
  EXPECT_EQ((*no_direction)[3], 0);
}

TEST(MovablePlacement, InstancesRevitPlacesFromElsewhereGetNone) {
  const Schema s = schema();
  struct Case {
    const char* why;
    FieldList extra;
  };
  const Case cases[] = {
      {"hosted", {named("m_hostId", id(77))}},
      {"nested", {named("m_superInstanceId", id(78))}},
      {"second instance info", {named("m_pInstanceInfo", RecordBuilder::ptr(1))}},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(movable_placement(s.table, instance(s, c.extra))) << c.why;
  // Not a family instance at all: no instance origin.
  RecordBuilder b;
  b.add(s.element, {named("m_RefDir", point(1, 0, 0))});
  EXPECT_FALSE(movable_placement(s.table, b.finish()));
}

// The pass gives the group membership's tag it looked up once: a wrong
// tag, or none where the table has the class, would let a group's member
// move alone.
TEST(MovablePlacement, AGroupsMemberIsToldByTheMembershipTagGiven) {
  TableBuilder b;
  const auto element = b.add("Element", {});
  const Schema s{element, b.add("FamilyInstance", {}, element), b.add("InstanceInfo", {}),
                 b.add("Plane", {}), ClassTable{}};
  const auto membership = b.add("GroupMembership", {});
  const auto member_of_assembly = b.add("AssemblyMembership", {}, membership);
  const auto other = b.add("CurtainGrid", {});
  Schema with = s;
  with.table = b.build();
  struct Case {
    const char* what;
    std::optional<std::uint16_t> cell;  // the class of the record's one cell, if any
    bool movable;
  };
  const Case cases[] = {
      {"no cells", std::nullopt, true},
      {"a group's member", membership, false},
      {"a member by a class derived from the membership", member_of_assembly, false},
      {"a cell of another class", other, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FieldList extra;
    if (c.cell) extra.push_back(named("m_cells", testing::list({RecordBuilder::ptr(9, *c.cell)})));
    const DecodedRecord record = instance(with, std::move(extra));
    const auto given = movable_placement(with.table, record, membership);
    EXPECT_EQ(given.has_value(), c.movable);
    EXPECT_EQ(given, movable_placement(with.table, record));
  }
  // A table without the class: no cell makes a member.
  const Schema without = schema();
  const DecodedRecord record =
      instance(without, {named("m_cells", testing::list({RecordBuilder::ptr(9, without.info)}))});
  EXPECT_TRUE(movable_placement(without.table, record, std::nullopt));
}

TEST(DatumElevation, HostLevelsAreFreeLevelsOnly) {
  const Schema s = schema();
  struct Case {
    const char* what;
    bool level_class;
    FieldList extra;
    bool host;
  };
  const Case cases[] = {
      {"project level", true, {}, true},
      {"level owned by a family", true, {named("m_famId", id(5))}, false},
      {"level with an unset owner", true, {named("m_famId", id(-1))}, true},
      {"other element with a datum", false, {}, false},
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    const auto root = b.reserve();
    const auto plane = b.add(s.plane, {named("m_origin", point(0, 0, 12.5))});
    FieldList fields{named("m_pSurface", RecordBuilder::ptr(plane))};
    for (const auto& f : c.extra) fields.push_back(f);
    b.set(root, s.element, std::move(fields));
    const auto elevation = datum_elevation(b.finish(), c.level_class);
    ASSERT_TRUE(elevation) << c.what;
    EXPECT_EQ(elevation->value_ft, 12.5) << c.what;
    EXPECT_EQ(elevation->host, c.host) << c.what;
  }
  RecordBuilder b;
  b.add(s.element, {});
  EXPECT_FALSE(datum_elevation(b.finish(), true));
}

TEST(GeometryScanFinish, InstanceWithoutPlainRecordIsNotMovable) {
  TableBuilder b;
  b.add("GRep", {});
  auto scan = GeometryScan::create(std::make_shared<const ClassTable>(b.build()));
  ASSERT_TRUE(scan);
  scan->movable[5] = {1, 2, 3, 0};
  scan->movable[6] = {4, 5, 6, 0};
  scan->plain_seen.insert(5);  // its plain record was examined and kept it
  const ModelGeometry model = std::move(*scan).finish();
  EXPECT_TRUE(model.movable.contains(5));
  EXPECT_FALSE(model.movable.contains(6));
}

// The graphics records come in partition order, not by id: what the finish
// makes of them (placements, what is left out and why, classes, the meshes'
// numbering) follows ascending ids whichever order they came in.
TEST(GeometryScanFinish, BuildsTakenInAnyOrderFinishAsInIdOrder) {
  TableBuilder b;
  b.add("GRep", {});
  const auto element = b.add("Element", {});
  const auto instance = b.add("FamilyInstance", {}, element);
  const auto symbol = b.add("FamilySymbol", {}, b.add("Symbol", {}, element));
  const auto table = std::make_shared<const ClassTable>(b.build());
  const auto triangle = [](float x) {
    GrepBuild build;
    build.mesh.positions = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
    build.mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    build.mesh.indices = {0, 1, 2};
    return build;
  };
  // 40 is a type drawn only where 10 and 30 place it; 20 has no tag; 50
  // places a symbol the file lacks.
  const auto finish = [&](const std::vector<std::int64_t>& order) {
    auto scan = GeometryScan::create(table);
    EXPECT_TRUE(scan);
    for (const std::int64_t id : order) {
      GrepBuild build = triangle(static_cast<float>(id));
      if (id == 10 || id == 30 || id == 50)
        build.instances.push_back({Transform::identity(), id == 50 ? 99 : 40, -1});
      scan->graphics.insert_or_assign(id, std::move(build));
      if (id != 20) scan->element_tag_runs.push_back({{id, id == 40 ? symbol : instance}});
    }
    return std::move(*scan).finish();
  };
  const ModelGeometry ascending = finish({10, 20, 30, 40, 50});
  EXPECT_EQ(ascending.instances.size(), 4u);
  EXPECT_EQ(ascending.left_out.at(40), LeftOutReason::DrawnByAnother);
  EXPECT_EQ(ascending.classes.size(), 4u);
  EXPECT_EQ(ascending.types_with_graphics, (std::set<std::int64_t>{40}));
  EXPECT_EQ(ascending.unresolved_ids, (std::vector<std::int64_t>{99}));
  for (const auto& order : {std::vector<std::int64_t>{50, 40, 30, 20, 10},
                            std::vector<std::int64_t>{30, 50, 10, 40, 20}})
    EXPECT_TRUE(finish(order) == ascending) << order.front();
}

// Which elements with graphics are symbols another element places, told
// for every element in id order against the ids of every instance's symbol:
// symbols below, between and above the placed elements, symbols placed only
// by a symbol, a symbol the file lacks, elements without geometry, and more
// elements than one slice of the pool takes, each slice finding where it
// starts among the symbols. The same on one thread and on eight.
TEST(GeometryScanFinish, SymbolsPlacedAnywhereAreLeftOutAsDrawnByAnother) {
  TableBuilder b;
  b.add("GRep", {});
  const auto table = std::make_shared<const ClassTable>(b.build());
  struct Element {
    std::int64_t id;
    bool mesh;
    std::vector<std::int64_t> places;
  };
  struct Case {
    const char* what;
    std::vector<Element> elements;
  };
  std::vector<Element> many;
  // Every seventh id a symbol, placed by the element before it or, for
  // every third of them, by the one after; ids of 1000 on elements alone.
  for (std::int64_t id = 1; id <= 700; ++id) many.push_back({id, id % 5 != 0, {}});
  for (std::int64_t id = 7; id <= 700; id += 7)
    many[static_cast<std::size_t>(id % 3 == 0 && id < 700 ? id : id - 2)].places.push_back(id);
  for (std::int64_t id = 1000; id < 1300; ++id) many.push_back({id, true, {}});
  const Case cases[] = {
      {"no element", {}},
      {"a symbol below every element", {{1, true, {}}, {5, true, {1}}, {6, true, {1}}}},
      {"a symbol above every element", {{1, true, {9}}, {2, false, {9}}, {9, true, {}}}},
      {"symbols between, nested", {{1, true, {4}}, {4, false, {6}}, {6, true, {}}, {8, true, {}}}},
      {"a symbol the file lacks", {{3, true, {2}}, {4, true, {}}}},
      {"an element placing nothing", {{3, false, {}}, {4, true, {}}}},
      {"many elements", many},
  };
  for (const Case& c : cases) {
    std::set<std::int64_t> symbols;
    for (const Element& e : c.elements) symbols.insert(e.places.begin(), e.places.end());
    std::vector<ModelGeometry> finished;
    for (const int threads : {1, 8}) {
      tbb::task_arena(threads).execute([&] {
        auto scan = GeometryScan::create(table);
        ASSERT_TRUE(scan);
        for (const Element& e : c.elements) {
          GrepBuild build;
          if (e.mesh) {
            build.mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            build.mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
            build.mesh.indices = {0, 1, 2};
          }
          for (const std::int64_t symbol : e.places)
            build.instances.push_back({Transform::identity(), symbol, -1});
          scan->graphics.insert_or_assign(e.id, std::move(build));
        }
        finished.push_back(std::move(*scan).finish());
      });
    }
    ASSERT_EQ(finished.size(), 2u) << c.what;
    const ModelGeometry& model = finished[0];
    for (const Element& e : c.elements) {
      const auto left_out = model.left_out.find(e.id);
      if (symbols.contains(e.id)) {
        ASSERT_NE(left_out, model.left_out.end()) << c.what << ", " << e.id;
        EXPECT_EQ(left_out->second, LeftOutReason::DrawnByAnother) << c.what << ", " << e.id;
        EXPECT_FALSE(model.instances.contains(e.id)) << c.what << ", " << e.id;
        continue;
      }
      // Placed where it or a symbol it places has a mesh.
      bool drawn = e.mesh;
      for (const std::int64_t symbol : e.places)
        for (const Element& s : c.elements)
          if (s.id == symbol) drawn = drawn || s.mesh || !s.places.empty();
      EXPECT_EQ(model.instances.contains(e.id), drawn) << c.what << ", " << e.id;
      if (!drawn) {
        ASSERT_NE(left_out, model.left_out.end()) << c.what << ", " << e.id;
        EXPECT_EQ(left_out->second, LeftOutReason::NothingPlaced) << c.what << ", " << e.id;
      }
    }
    EXPECT_TRUE(finished[1] == model) << c.what;
  }
}

}  // namespace
}  // namespace quelmar
