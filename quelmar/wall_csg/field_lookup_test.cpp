/*
 * Pins down the edge cases of the field lookups: repeated names, entries of the wrong kind, lists
 * of unequal length and points off the plane. Small hand-built objects stand for decoded records,
 * and nothing is shared between the tests.
 */
#include "quelmar/wall_csg/field_lookup.hpp"

#include <limits>
#include <memory>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// Each call makes its own string, so equal names in these tests never share storage and must be
// matched by their text.
ObjectField named(std::string name, ArchiveValue value) {
  return {std::make_shared<const std::string>(std::move(name)), std::move(value)};
}

// An "ElementId" { "m_id": Identifier { "m_id": id } } as records hold it.
ArchiveValue element_id(std::int64_t id) {
  Object identifier{21, {named("m_id", av::Int{id})}};
  return Object{20, {named("m_id", std::move(identifier))}};
}

// The value can be of any kind, which lets the tests place a text under a parameter id that is
// looked up as a number.
ArchiveValue param(std::int64_t id, ArchiveValue value) {
  return Object{30, {named("m_paramId", element_id(id)), named("m_value", std::move(value))}};
}

TEST(FieldLookup, ObjectFieldReadsTheLaterOfTwoEqualNames) {
  Object o{
      40,
      {named("m_value", av::Int{1}), named("m_other", av::Int{2}), named("m_value", av::Int{3})}};
  ASSERT_NE(o.field("m_value"), nullptr);
  EXPECT_EQ(*o.field("m_value"), ArchiveValue(av::Int{3}));
  *o.field("m_value") = av::Int{9};  // edits overwrite through the lookup
  // Index 2 is the later "m_value": the write through the lookup landed there and not on the first
  // one.
  EXPECT_EQ(o.fields[2].value, ArchiveValue(av::Int{9}));
  EXPECT_EQ(o.field("m_Value"), nullptr);  // no case folding
}

TEST(FieldLookup, ParameterNumberIsTheFirstNumericEntryOfTheId) {
  // Id -7 occurs three times. The text is passed over, 2.25 is taken, and 99 is never reached. Ids
  // -9 and -10 check that a float and an integer also come back as doubles.
  const std::vector<ArchiveValue> items = {
      av::Int{5},                  // not an object: skipped
      param(-7, av::Str{"text"}),  // the id, but no number: the walk goes on
      param(-8, av::F64{8.5}),     // another id
      param(-7, av::F64{2.25}),    // the first number of -7
      param(-7, av::F64{99}),
      param(-9, av::F32{0.5f}),
      param(-10, av::Int{-3}),
  };
  EXPECT_EQ(param_set_number(items, -7), 2.25);
  EXPECT_EQ(param_set_number(items, -9), 0.5);
  EXPECT_EQ(param_set_number(items, -10), -3.0);
  EXPECT_EQ(param_set_number(items, -11), std::nullopt);
  const std::vector<ArchiveValue> no_objects = {av::Int{-7}, av::List{}};
  EXPECT_EQ(param_set_number(no_objects, -7), std::nullopt);
}

TEST(FieldLookup, FieldListsCompareWithoutTheIgnoredNames) {
  const FieldList x_id_y = {named("x", av::Int{1}), named("id", av::Int{7}),
                            named("y", av::F64{2})};
  const FieldList x_y = {named("x", av::Int{1}), named("y", av::F64{2})};
  // The extra field holds a null, yet it still counts as left over: an absent field and a null one
  // are different.
  const FieldList x_y_z = {named("x", av::Int{1}), named("y", av::F64{2}), named("z", av::Null{})};
  const FieldList x_y_other = {named("x", av::Int{1}), named("y", av::F64{3})};
  const std::vector<std::string_view> id = {"id"};
  EXPECT_TRUE(fields_equal_ignoring(x_id_y, x_y, id));
  EXPECT_TRUE(fields_equal_ignoring(x_y, x_id_y, id));
  EXPECT_FALSE(fields_equal_ignoring(x_id_y, x_y_z, id));
  EXPECT_FALSE(fields_equal_ignoring(x_id_y, x_y_other, id));
  // With nothing ignored, "id" meets "y" at the second position and the names differ.
  EXPECT_FALSE(fields_equal_ignoring(x_id_y, x_y, {}));
  EXPECT_TRUE(fields_equal_ignoring(x_id_y, x_id_y, {}));
}

TEST(FieldLookup, PlanarPointNeedsThreeNumbersInThePlane) {
  // The point carries two "m_xyz" fields, and the first is no list. A case can pass only if the
  // last one is read.
  const auto point_field = [](ArchiveValue xyz) {
    return FieldList{
        named("m_point", Object{50, {named("m_xyz", av::Int{0}), named("m_xyz", std::move(xyz))}})};
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    ArchiveValue xyz;
    std::optional<std::array<double, 2>> expected;
  };
  // The plane limit is strict: 5e-9 is accepted, while 1e-8 itself is not.
  const std::vector<Case> cases = {
      {"doubles in the plane", av::List{{av::F64{1.5}, av::F64{-2}, av::F64{0}}},
       std::array<double, 2>{1.5, -2}},
      {"mixed kinds", av::List{{av::Int{3}, av::F32{0.5f}, av::F64{5e-9}}},
       std::array<double, 2>{3, 0.5}},
      {"off the plane", av::List{{av::F64{1}, av::F64{2}, av::F64{1e-8}}}, std::nullopt},
      {"two numbers", av::List{{av::F64{1}, av::F64{2}}}, std::nullopt},
      {"four numbers", av::List{{av::F64{1}, av::F64{2}, av::F64{0}, av::F64{0}}}, std::nullopt},
      {"NaN x", av::List{{av::F64{nan}, av::F64{2}, av::F64{0}}}, std::nullopt},
      {"NaN z", av::List{{av::F64{1}, av::F64{2}, av::F64{nan}}}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(planar_point_of_field(point_field(c.xyz), "m_point"), c.expected) << c.what;
  // An absent field and a field that holds no object both give none.
  EXPECT_EQ(planar_point_of_field(point_field(av::List{}), "m_other"), std::nullopt);
  const FieldList not_an_object = {named("m_point", av::Int{1})};
  EXPECT_EQ(planar_point_of_field(not_an_object, "m_point"), std::nullopt);
}

TEST(FieldLookup, NoChangeEditChangesNothing) {
  const ClassTable table;
  DecodedRecord record;
  record.objects.push_back({2, Object{12, {named("m_a", av::Int{1})}}});
  // Copied before the edit runs, so there is an unedited state to compare with.
  const DecodedRecord before = record;
  auto changed = no_change_edit(table, record);
  ASSERT_TRUE(changed);
  // Success with an empty list means that no object was reported as changed.
  EXPECT_TRUE(changed->empty());
  EXPECT_EQ(ArchiveValue(record.objects[0].object), ArchiveValue(before.objects[0].object));
}

}  // namespace
}  // namespace quelmar
