// Where the element pass says an element stands: level elevations (and
// which levels are the project's own), the placement of natively movable
// instances, and the fail-closed rule for instances whose plain record
// never came.

#include "quelmar/grep_mesh/element_placement.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quelmar
