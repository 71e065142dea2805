/*
 * Pins down the exact refusal texts and edge cases of the value readers and writers, the inverse
 * box computation and the guard that decides whether an instance may be moved. Values and records
 * are built by hand from small helpers, without decoding any bytes. The guard cases start from one
 * movable instance and add the fields that should, or should not, block it.
 */
#include "quelmar/writeback/instance_record_values.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {
namespace {

using testing::named;

ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }
ArchiveValue f64(double v) { return av::F64{v}; }
ArchiveValue f64_point(double x, double y, double z) { return list({f64(x), f64(y), f64(z)}); }
// Tag 0 will do here because the functions given these objects go by field names.
ArchiveValue obj(FieldList fields) { return av::Obj{0, std::move(fields)}; }

// The side tables get one entry per object, as code that indexes them by object position needs.
// They stay empty, so a test that wants a pointer followed must fill in its target itself.
DecodedRecord record_of(std::vector<Object> objects) {
  DecodedRecord r;
  for (auto& o : objects) r.objects.push_back(ObjectEntry{std::nullopt, std::move(o)});
  r.children.resize(r.objects.size());
  r.pointer_targets.resize(r.objects.size());
  r.spans.resize(r.objects.size());
  return r;
}

TEST(InstanceRecordValues, PointsReadMixedNumbersButWriteOnlyThreeDoubles) {
  // An integer, a float and a double all read as numbers, but the writer takes only three doubles
  // and refuses this list.
  ArchiveValue mixed = list({av::Int{1}, av::F32{2}, f64(3)});
  EXPECT_EQ(read_point_value(&mixed), (Point3{1, 2, 3}));
  EXPECT_EQ(write_xyz_value(&mixed, {4, 5, 6}).error(), "unexpected point field");
  EXPECT_EQ(read_point_value(&mixed), (Point3{1, 2, 3})) << "a refused write changes nothing";

  EXPECT_EQ(read_point_value(nullptr).error(), "missing point");
  ArchiveValue two = list({f64(1), f64(2)});
  EXPECT_EQ(read_point_value(&two).error(), "unexpected point");
  // A value that is no list is reported as missing, not as unexpected.
  ArchiveValue scalar = f64(1);
  EXPECT_EQ(read_point_value(&scalar).error(), "missing point");

  ArchiveValue doubles = f64_point(0, 0, 0);
  ASSERT_TRUE(write_xyz_value(&doubles, {4, 5, 6}));
  EXPECT_EQ(read_point_value(&doubles), (Point3{4, 5, 6}));
}

TEST(InstanceRecordValues, BoxWriteStopsAtTheFirstBadCorner) {
  // The second corner has two numbers, so its write is refused after the first corner has been
  // stored.
  ArchiveValue box = list({f64_point(0, 0, 0), list({f64(1), f64(2)})});
  EXPECT_EQ(write_box_value(&box, Box3{{7, 8, 9}, {1, 1, 1}}).error(), "unexpected point field");
  const auto& items = box.get_if<av::List>()->items;
  EXPECT_EQ(read_point_value(&items[0]), (Point3{7, 8, 9})) << "the first corner stays written";
  ArchiveValue not_a_box = list({f64_point(0, 0, 0)});
  EXPECT_EQ(write_box_value(&not_a_box, {}).error(), "unexpected box field");
}

// Takes the origin as a ready value so that a test can pass a malformed one.
FieldList instance_info(std::vector<double> m, ArchiveValue origin) {
  std::vector<ArchiveValue> numbers;
  for (double v : m) numbers.push_back(f64(v));
  return {named("m_Trf", obj({named("m_3x3", list(numbers)), named("m_or", std::move(origin))}))};
}

TEST(InstanceRecordValues, InstanceTransformAndItsTexts) {
  const auto t =
      read_instance_transform(instance_info({1, 0, 0, 0, 1, 0, 0, 0, 1}, f64_point(1, 2, 3)));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->origin, (Point3{1, 2, 3}));
  // The three refusals follow the order of the reads: the transform object, then the nine matrix
  // numbers, then the origin.
  EXPECT_EQ(read_instance_transform({}).error(), "InstanceInfo without m_Trf");
  EXPECT_EQ(read_instance_transform(instance_info({1, 0, 0}, f64_point(0, 0, 0))).error(),
            "unexpected m_3x3");
  EXPECT_EQ(read_instance_transform(instance_info({1, 0, 0, 0, 1, 0, 0, 0, 1}, f64(1))).error(),
            "missing point");
}

TEST(InstanceRecordValues, LocalBoxFromWorldBox) {
  const Box3 world{{1, 1, 1}, {3, 3, 3}};
  // The world centre (2, 2, 2) less the origin (1, 0, 0) is (1, 2, 2); with half extents of 1 that
  // gives (0, 1, 1) to (2, 3, 3).
  const auto shifted =
      local_box_from_world_box(world, InstanceTransform{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0}});
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->min, (Point3{0, 1, 1}));
  EXPECT_EQ(shifted->max, (Point3{2, 3, 3}));

  // 90 degrees about z: local x is world y, so the half extents swap.
  const Box3 wide{{0, 0, 0}, {4, 2, 2}};
  // World half extents (2, 1, 1) become (1, 2, 1) in the local frame, so the box is 2 wide in x
  // and 4 in y.
  const auto turned =
      local_box_from_world_box(wide, InstanceTransform{{0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}});
  ASSERT_TRUE(turned);
  EXPECT_DOUBLE_EQ(turned->max[0] - turned->min[0], 2);
  EXPECT_DOUBLE_EQ(turned->max[1] - turned->min[1], 4);

  // Two equal rows make the determinant 0, below the limit of 0.001.
  EXPECT_FALSE(
      local_box_from_world_box(world, InstanceTransform{{1, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}}));
}

TEST(InstanceRecordValues, CategoryIdUsesRevitsSpelling) {
  // Puts the given id in the "m_id" of an object stored under the given field name.
  const auto with = [](std::string field, ArchiveValue id) {
    return record_of({Object{12, {named(field, obj({named("m_id", std::move(id))}))}}});
  };
  EXPECT_EQ(record_category_id(with("m_categroryId", obj({named("m_id64", av::Int{-2000023})}))),
            -2000023);
  EXPECT_EQ(record_category_id(with("m_categroryId", obj({named("m_id", av::Int{-2000014})}))),
            -2000014);
  // The regular spelling is not looked up, so this record has no category.
  EXPECT_FALSE(record_category_id(with("m_categoryId", obj({named("m_id", av::Int{-1})}))));
  EXPECT_FALSE(record_category_id(with("m_categroryId", av::Int{-1})))
      << "the id must be an object";
  // An empty record gives none instead of failing; the header pass of an instance move relies on
  // this before it uses the root.
  EXPECT_FALSE(record_category_id(DecodedRecord{}));
}

// No owner field at all and an owner id of -1 both mean that there is no owner; a view id of 12 is
// one.
TEST(InstanceRecordValues, OwnerReferences) {
  const auto id_obj = [](std::int64_t id) { return obj({named("m_id", av::Int{id})}); };
  EXPECT_TRUE(has_no_owner_reference({}));
  EXPECT_TRUE(has_no_owner_reference({named("m_famId", id_obj(-1))}));
  EXPECT_FALSE(has_no_owner_reference({named("m_ownerDBViewId", id_obj(12))}));
}

// One class table for the guard and graphics tests. It keeps the tags that the cases need; the
// other classes are looked up by name.
struct GuardFixture {
  ClassTable table;
  std::uint16_t element = 0, membership = 0, sub_membership = 0, info = 0;
  GuardFixture() {
    testing::TableBuilder b;
    element = b.add("FamilyInstance", {});
    membership = b.add("GroupMembership", {});
    // Derived from the membership class, which has to be added first so that its tag is known.
    sub_membership = b.add("AssemblyMembership", {}, membership);
    info = b.add("InstanceInfo", {});
    b.add("GElement", {});
    b.add("GInstance", {});
    table = b.build();
  }
  // A movable instance: an origin and exactly one decoded InstanceInfo.
  DecodedRecord movable(FieldList extra = {}) const {
    FieldList fields{named("m_instOrigin", f64_point(0, 0, 0)),
                     named("m_pInstanceInfo", av::Ptr{3, info})};
    // Appended after the two basic fields, so a case adds to the movable instance without
    // replacing anything in it.
    for (auto& f : extra) fields.push_back(std::move(f));
    auto r = record_of({Object{element, fields}, Object{info, {}}});
    // The target is the position of the decoded "InstanceInfo" in the record, here 1. It is
    // independent of the 3 in the pointer value.
    r.pointer_targets[0] = {1};
    return r;
  }
};

TEST(InstanceRecordValues, MoveGuardRulesInOrder) {
  const GuardFixture fx;
  const auto hosted = "hosted or line-based instance: moving it needs Revit";
  const auto id_obj = [](std::int64_t id) { return obj({named("m_id", av::Int{id})}); };
  // Bare host ids, as a decoder asked for compact number lists gives them.
  const auto compact_ids = [](std::vector<std::int64_t> ids) {
    av::Numbers numbers(av::Numbers::Kind::Int, ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
      numbers.data()[i] = static_cast<std::uint64_t>(ids[i]);
    return ArchiveValue(std::move(numbers));
  };
  struct Case {
    const char* what;
    FieldList extra;
    std::optional<std::string> refusal;
  };
  // A null or a pointer of 0xFFFFFFFF counts as unset, and so does an id of -1. The host parameter
  // is compared with zero exactly: -0.0 passes, while 1e-12 and NaN mean hosted. An instance that
  // is both hosted and nested gets the hosted text, and a pointer to a class derived from the
  // membership class blocks like the class itself.
  const std::vector<Case> cases{
      {"plain instance", {}, std::nullopt},
      {"unset hosts only",
       {named("m_explicitHostIds", list({av::Null{}, av::Ptr{0xFFFFFFFF, 12}}))},
       std::nullopt},
      {"a real host pointer", {named("m_explicitHostIds", list({av::Ptr{5, 12}}))}, hosted},
      {"m_refs with a host", {named("m_refs", list({av::Ptr{5, 12}}))}, hosted},
      {"host ids, compact", {named("m_explicitHostIds", compact_ids({77}))}, hosted},
      {"no host ids, compact", {named("m_explicitHostIds", compact_ids({}))}, std::nullopt},
      {"host parameter 0", {named("m_hostParam", f64(0.0))}, std::nullopt},
      {"host parameter -0", {named("m_hostParam", f64(-0.0))}, std::nullopt},
      {"host parameter 1e-12", {named("m_hostParam", f64(1e-12))}, hosted},
      {"host parameter NaN", {named("m_hostParam", f64(std::nan("")))}, hosted},
      {"curve driver", {named("m_pCurveDriver", av::Ptr{4, 12})}, hosted},
      {"unset curve driver", {named("m_pCurveDriver", av::Ptr{0xFFFFFFFF, 12})}, std::nullopt},
      {"host id", {named("m_hostId", id_obj(77))}, hosted},
      {"no host id", {named("m_hostId", id_obj(-1))}, std::nullopt},
      {"hosted and nested: hosted first",
       {named("m_hostId", id_obj(77)), named("m_superInstanceId", id_obj(5))},
       hosted},
      {"nested",
       {named("m_superInstanceId", id_obj(5))},
       "nested component of another family instance: it moves with its parent"},
      {"assembly member (derived class)",
       {named("m_cells", list({av::Ptr{6, fx.sub_membership}}))},
       "member of a group or assembly: moving it alone would break the group"},
  };
  for (const auto& c : cases) {
    const auto r = check_instance_movable(fx.table, fx.movable(c.extra));
    // An empty text stands for no refusal, so a failing case prints the text it got.
    const std::string got = r ? std::string() : r.error();
    EXPECT_EQ(got, c.refusal.value_or("")) << c.what;
  }
  EXPECT_EQ(check_instance_movable(fx.table, DecodedRecord{}).error(), "empty record");
  // The class alone is not enough: this object has the "FamilyInstance" tag but none of the
  // fields.
  EXPECT_EQ(check_instance_movable(fx.table, record_of({Object{fx.element, {}}})).error(),
            "not a family instance");
  // The pointer field is still there, but nothing in the record is its target.
  auto no_info = fx.movable();
  no_info.pointer_targets[0].clear();
  EXPECT_EQ(check_instance_movable(fx.table, no_info).error(),
            "instance without exactly one InstanceInfo");
}

TEST(InstanceRecordValues, BareInstanceGraphics) {
  const GuardFixture fx;
  const auto g_element = *fx.table.tag_of("GElement");
  const auto g_instance = *fx.table.tag_of("GInstance");
  // Both a "GElement" and an "InstanceInfo" are present here, and a "GInstance" may follow them.
  // The "GElement" alone, or one next to an object of another class, is not bare instance
  // graphics.
  EXPECT_TRUE(is_bare_instance_graphics(
      fx.table, record_of({Object{g_element, {}}, Object{fx.info, {}}, Object{g_instance, {}}})));
  EXPECT_FALSE(is_bare_instance_graphics(fx.table, record_of({Object{g_element, {}}})));
  EXPECT_FALSE(is_bare_instance_graphics(
      fx.table, record_of({Object{g_element, {}}, Object{fx.element, {}}})));
  EXPECT_FALSE(
      is_bare_instance_graphics(fx.table, record_of({Object{5, {}}, Object{fx.info, {}}})));
}

}  // namespace
}  // namespace quelmar
