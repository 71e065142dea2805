// The native writers' small pieces: value predicates, the prototype check
// under a receiving schema, and the record utilities of roofs, DirectShapes
// and grids.

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/writeback/native_writer_records.hpp"
#include "quelmar/writeback/prototype_adaptation.hpp"
#include "quelmar/writeback/value_predicates.hpp"

namespace quelmar {
namespace {

using testing::named;

// The tag is 0 because the value predicates look at field names and values, not at the object's
// class.
ArchiveValue obj(FieldList fields) { return av::Obj{0, std::move(fields)}; }
// An element id in its object form, with the number under "m_id". The named-field cases below also
// use the bare Int form.
ArchiveValue id_value(std::int64_t id) { return obj({named("m_id", av::Int{id})}); }
ArchiveValue entry(FieldList fields) { return obj(std::move(fields)); }
ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }

// Three entries carry p as an id, but only the third answers for it: the first holds text and the
// second ends with id -5. The two entries for -4 put infinity ahead of 1.0 to show that the search
// stops at the first number, finite or not.
TEST(ValuePredicates, ParameterEntries) {
  const std::int64_t p = -1001108;
  const std::vector<ArchiveValue> entries = {
      entry({named("m_paramId", id_value(p)), named("m_value", av::Str{"x"})}),
      // Two ids: the last one decides, so this entry is not for p.
      entry({named("m_paramId", id_value(p)), named("m_paramId", id_value(-5)),
             named("m_value", av::F64{9})}),
      entry({named("m_paramId", id_value(p)), named("m_value", av::F32{0.5f})}),
      entry({named("m_paramId", id_value(-3)), named("m_value", av::Int{3})}),
      entry({named("m_paramId", id_value(-4)),
             named("m_value", av::F64{std::numeric_limits<double>::infinity()})}),
      entry({named("m_paramId", id_value(-4)), named("m_value", av::F64{1.0})}),
  };
  // 0.5 has an exact float representation, so the widened F32 can be compared for equality.
  EXPECT_EQ(parameter_number(entries, p), 0.5);
  EXPECT_EQ(parameter_number(entries, -3), 3.0);
  EXPECT_EQ(parameter_number(entries, -4), std::numeric_limits<double>::infinity());
  // The later 1.0 is not used as a fallback: the finite check filters the first number found and
  // does not search on.
  EXPECT_EQ(finite_parameter_number(entries, -4), std::nullopt);
  const std::int64_t four[] = {-4};
  // Infinity is still a number, so the same id passes the numeric check and fails the finite one.
  EXPECT_FALSE(any_parameter_not_numeric(entries, four));
  EXPECT_TRUE(any_parameter_not_finite(entries, four));
  const std::int64_t some[] = {-3, -9};
  // Without entries the first id already fails, while the empty id lists below have nothing that
  // could fail and give false.
  EXPECT_TRUE(any_parameter_not_numeric({}, some));
  EXPECT_TRUE(any_parameter_not_finite({}, some));
  EXPECT_FALSE(any_parameter_not_numeric({}, {}));
  EXPECT_FALSE(any_parameter_not_finite({}, {}));
}

TEST(ValuePredicates, NamedFields) {
  const std::string_view name[] = {"m_a"};
  const auto one = [](ArchiveValue v) { return FieldList{named("m_a", std::move(v))}; };
  struct Case {
    ArchiveValue value;
    bool set, element_id, is_true;
  };
  // Each row runs one value through all three predicates. Int 0 is accepted as an element id and
  // only -1 is turned down, the text "7" is not parsed into an id, and Int 1 does not pass as
  // true.
  const std::vector<Case> cases = {
      {av::Bool{false}, true, false, false},    {av::Int{0}, true, true, false},
      {list({av::Null{}}), true, false, false}, {av::Null{}, false, false, false},
      {list({}), false, false, false},          {av::Int{-1}, true, false, false},
      {av::Str{"7"}, true, false, false},       {av::Bool{true}, true, false, true},
      {av::Int{1}, true, true, false},
  };
  for (const Case& c : cases) {
    const auto fields = one(c.value);
    EXPECT_EQ(any_field_set(fields, name), c.set);
    EXPECT_EQ(any_field_element_id(fields, name), c.element_id);
    EXPECT_EQ(any_field_true(fields, name), c.is_true);
  }
  EXPECT_FALSE(any_field_set({}, name));
  EXPECT_FALSE(any_field_set(one(av::Int{1}), {}));
  // An earlier field of the name is never consulted.
  const FieldList twice{named("m_a", av::Bool{true}), named("m_a", av::Null{})};
  EXPECT_FALSE(any_field_true(twice, name));
}

TEST(ValuePredicates, BoundsCirclesAndBoxes) {
  const ArchiveValue yes = av::Bool{true};
  EXPECT_TRUE(all_bound_pairs_active({}));
  const std::vector<ArchiveValue> active{list({yes, yes}), list({yes, yes})};
  EXPECT_TRUE(all_bound_pairs_active(active));
  const std::vector<ArchiveValue> three{list({yes, yes, yes})};
  // Every item is true here, so it is the count of three that fails.
  EXPECT_FALSE(all_bound_pairs_active(three));
  const std::vector<ArchiveValue> mixed{list({yes, av::Int{1}})};
  // Int 1 is not equal to Bool true, so a pair with a number in it is not active.
  EXPECT_FALSE(all_bound_pairs_active(mixed));

  const int xy[] = {0, 1};
  // The z corners are both 0, which would fail against radius 2, but only axes 0 and 1 are listed.
  EXPECT_FALSE(any_axis_off_circle(xy, {-2, -2, 0}, {2, 2, 0}, 2));
  // -2.00000002 + 2 is about -2e-8, twice the tolerance, and one corner off on one axis is enough.
  EXPECT_TRUE(any_axis_off_circle(xy, {-2.00000002, -2, 0}, {2, 2, 0}, 2));
  EXPECT_TRUE(any_axis_off_circle(xy, {-2, -2, 0}, {2, 2, 0}, std::nan("")));
  EXPECT_FALSE(any_axis_off_circle({}, {}, {}, 1));

  EXPECT_EQ(six_numbers({1, 2, 3, 4, 5, 6}), (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(six_numbers({1, 2, 3, 4, 5}), std::nullopt);
  EXPECT_EQ(six_numbers({1, 2, 3, 4, 5, 6, 7}), std::nullopt);
  EXPECT_EQ(sheet_layout_unconfirmed_error().text(),
            "Не удалось подтвердить компоновку сохранённого листа.");
  EXPECT_EQ(invalid_copy_id_error().text(), "invalid copy id");
}

// The frame takes a 10 by 6 plan at the origin to a 20 by 6 plan with its corner at (5, 5). On
// each axis a point belongs to the minimum side, the middle or the maximum side and keeps its
// distance from it instead of being scaled. So x = 2.5 lies 2.5 before the old middle 5 and lands
// 2.5 before the new middle 15, at 12.5, and x = 14 lies 4 past the old maximum and lands at 25 +
// 4 = 29.
TEST(NativeWriterRecords, HipRoofPointsKeepTheirSide) {
  const HipRoofPlanFrame frame{{0, 0}, {10, 6}, {5, 5}, {20, 6}};
  struct Case {
    ArchiveValue point;
    std::array<double, 2> expected;
  };
  const auto p = [](double x, double y) { return list({av::F64{x}, av::F64{y}, av::F64{1}}); };
  const std::vector<Case> cases = {
      {p(10, 6), {25, 11}}, {p(5, 3), {15, 8}},
      {p(0, 0), {5, 5}},    {p(2.5, 0), {12.5, 5}},  // a quarter of the side rounds to the middle
      {p(-4, 0), {1, 5}},                            // outside: clamped to the minimum side
      {p(14, 0), {29, 5}},                           // outside: clamped to the maximum side
  };
  // The case is copied because the mapping rewrites the point in place.
  for (Case c : cases) {
    ASSERT_TRUE(map_hip_roof_plan_point(frame, c.point));
    const auto got = c.point.finite_xyz();
    ASSERT_TRUE(got);
    EXPECT_DOUBLE_EQ((*got)[0], c.expected[0]);
    EXPECT_DOUBLE_EQ((*got)[1], c.expected[1]);
    // The mapping works in plan only, so z keeps its value of 1.
    EXPECT_DOUBLE_EQ((*got)[2], 1);
  }
  ArchiveValue two = list({av::F64{1}, av::F64{2}});
  EXPECT_EQ(map_hip_roof_plan_point(frame, two).error(), "invalid hip roof plan point");
  // Three coordinates are present, but the first is an Int, which is refused with a different text
  // from a wrong count.
  ArchiveValue integer = list({av::Int{1}, av::F64{2}, av::F64{0}});
  EXPECT_EQ(map_hip_roof_plan_point(frame, integer).error(), "unexpected point field");
  ArchiveValue point = p(1, 1);
  // The source plan has no width in x; that alone is refused, although its y side is usable.
  const HipRoofPlanFrame flat{{0, 0}, {0, 6}, {5, 5}, {20, 6}};
  EXPECT_EQ(map_hip_roof_plan_point(flat, point).error(), "degenerate hip roof plan frame");
}

TEST(NativeWriterRecords, MeshPointersAndPlanes) {
  testing::TableBuilder b;
  const auto plane = b.add("Plane", {});
  const auto mesh = b.add("GPolyMesh", {});
  const ClassTable table = b.build();
  // The range runs from 5 up to but not including 7, hence two pointers.
  auto ptrs = poly_mesh_pointers(table, 5, 7, 3);
  ASSERT_TRUE(ptrs);
  ASSERT_EQ(ptrs->size(), 2u);
  EXPECT_EQ((*ptrs)[0].get_if<av::Ptr>()->index, 6u);
  EXPECT_EQ((*ptrs)[1].get_if<av::Ptr>()->tag, mesh);
  const ClassTable empty;
  // An empty range succeeds even with a table that lacks the class; the next call asks for one
  // pointer and so needs GPolyMesh.
  EXPECT_TRUE(poly_mesh_pointers(empty, 4, 4, 0)->empty());
  EXPECT_EQ(poly_mesh_pointers(empty, 4, 5, 0).error().text(),
            "missing DirectShape schema class GPolyMesh");
  const std::vector<ObjectEntry> objects = {{{}, Object{mesh, {}}},
                                            {{}, Object{plane, {}}},
                                            {{}, Object{3, {}}},
                                            {{}, Object{plane, {}}}};
  // The planes sit at places 1 and 3 of the list, and the last argument is added to each, giving
  // 11 and 13.
  EXPECT_EQ(plane_object_positions(objects, table, 10), (std::vector<std::uint64_t>{11, 13}));
}

// A small schema with one class and a blob of three identical records, each a four-byte size
// followed by the body. The table has to be built before the root object can be encoded against
// it.
struct Prototype {
  ClassTable table;
  std::uint16_t tag;
  std::vector<std::uint8_t> blob;
  std::vector<std::uint8_t> body;
  Prototype() {
    testing::TableBuilder b;
    tag = b.add("Thing", {testing::field("m_count", testing::type_word(4))});
    table = b.build();
    const Object root{tag, {named("m_count", av::Int{7})}};
    // The body starts with the class tag, low byte first, and the encoded fields follow.
    body = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8)};
    const auto encoded = encode_object_to_vec(table, {}, root);
    body.insert(body.end(), encoded->begin(), encoded->end());
    for (int i = 0; i < 3; ++i) {
      testing::put(blob, body.size(), 4);
      blob.insert(blob.end(), body.begin(), body.end());
    }
  }
};

// The edits change nothing, so a refusal can only come from their number, their kinds or the blob.
std::vector<RecordEdit> edits_of_kinds(std::vector<std::uint8_t> kinds) {
  std::vector<RecordEdit> edits;
  for (const std::uint8_t k : kinds) {
    RecordEdit e;
    e.record_kind = k;
    e.edit_fn = no_change_edit;
    edits.push_back(std::move(e));
  }
  return edits;
}

TEST(PrototypeAdaptation, RoundTripsOrRefuses) {
  const Prototype p;
  auto same = adapt_prototype_to_schema(p.table, p.blob, edits_of_kinds({0, 1, 2}));
  ASSERT_TRUE(same) << same.error().display();
  // The results are compared with the body alone: the size in front of each record is not part of
  // what comes back.
  for (const auto& b : *same) EXPECT_EQ(b, p.body);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> blob;
    std::vector<std::uint8_t> kinds;
    std::string error;
  };
  auto trailing = p.blob;
  trailing.push_back(0);
  // The third record's size still counts the byte removed here, so it asks for one more than is
  // left.
  std::vector<std::uint8_t> truncated(p.blob.begin(), p.blob.end() - 1);
  std::vector<std::uint8_t> unknown_class = p.blob;
  // Bytes 0 to 3 hold the first record's size, so byte 4 is the low byte of its tag.
  unknown_class[4] = 0x40;  // the first record's root tag names no class
  // Each row spoils one thing and leaves the rest valid, so the error text shows which check
  // refused. The row with only two bytes cannot even hold the four-byte size.
  const std::vector<Case> cases = {
      {"two edits", p.blob, {0, 1}, "incomplete prototype"},
      {"kinds out of order", p.blob, {1, 0, 2}, "unexpected native prototype layout"},
      {"one byte after the third record", trailing, {0, 1, 2}, "trailing prototype data"},
      {"third record cut short", truncated, {0, 1, 2}, "truncated native prototype"},
      {"no room for a size",
       std::vector<std::uint8_t>(p.blob.begin(), p.blob.begin() + 2),
       {0, 1, 2},
       "missing prototype size"},
      {"a class the schema lacks",
       unknown_class,
       {0, 1, 2},
       "incomplete prototype in target schema"},
  };
  for (const Case& c : cases) {
    auto got = adapt_prototype_to_schema(p.table, c.blob, edits_of_kinds(c.kinds));
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().text(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace quelmar
