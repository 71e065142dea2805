/*
 * Builds instance records from a shape with valid defaults and reads them back. Each case of the
 * main test changes the shape a little and states whether a placement and the hidden flag are
 * expected. The remaining tests cover positions with nothing to read and the coordinate reader on
 * its own.
 */
#include "quelmar/access/symbol_placement.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/access/access_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

constexpr std::int64_t kView = 31;
constexpr std::int64_t kSymbol = 57;

// A symbol instance of view 31 and symbol 57 with its instance info and
// transform; each field can be changed or dropped by a case.
struct InstanceShape {
  std::int64_t view = kView;
  std::int64_t symbol = kSymbol;
  int leaders = 0;
  int infos = 1;
  // The default axes are a plain rotation: both have length 1, since 0.36 + 0.64 = 1, and their
  // dot product is 0.
  std::array<double, 2> x_axis{0.6, 0.8};
  std::array<double, 2> y_axis{-0.8, 0.6};
  bool origin = true;
  // Left empty, the field is not written to the record at all, which differs from storing false.
  std::optional<bool> invisible;
  std::optional<bool> dormant;
};

// Puts the instance at position 0 and its info objects from position 1 on, each with the transform
// embedded. The order matters, because the pointer targets are given as positions in this list.
DecodedRecord instance_record(const InstanceShape& shape) {
  const AccessSchema s = access_schema();
  std::vector<ArchiveValue> leaders;
  for (int k = 0; k < shape.leaders; ++k) leaders.push_back(int_value(k));
  std::vector<ArchiveValue> infos;
  std::vector<std::uint64_t> info_targets;
  for (int k = 0; k < shape.infos; ++k) {
    // The field stores the pointer value 20 + k, while the target list holds the position 1 + k of
    // the object it leads to.
    infos.push_back(ptr(20 + k));
    info_targets.push_back(1 + k);
  }
  FieldList fields{
      named("m_ownerDBViewId", int_value(shape.view)),
      named("m_masterSymbolId", int_value(shape.symbol)),
      named("m_leaders", list(std::move(leaders))),
      named("m_pInstanceInfo", list(std::move(infos))),
  };
  if (shape.invisible) fields.push_back(named("m_invisible", av::Bool{*shape.invisible}));
  if (shape.dormant) fields.push_back(named("m_instDormant", av::Bool{*shape.dormant}));
  FieldList transform{
      named("m_3x3", list({list({av::F64{shape.x_axis[0]}, av::F64{shape.x_axis[1]}, av::F64{0}}),
                           list({av::F64{shape.y_axis[0]}, av::F64{shape.y_axis[1]}, av::F64{0}}),
                           f64_point(0, 0, 1)}))};
  if (shape.origin) transform.push_back(named("m_or", f64_point(12.5, -3, 0)));
  std::vector<RecordObject> objects{{object(s.root, std::move(fields)), info_targets}};
  // One info object is built even when no pointer is asked for, so the case without infos fails
  // for the missing pointer and not for a missing object.
  for (int k = 0; k < std::max(shape.infos, 1); ++k)
    objects.push_back({object(s.instance_info, {named("m_Trf", Object{s.other, transform})}), {}});
  return record_of(std::move(objects));
}

TEST(SymbolPlacement, PlacesOnlyARotationWithAUniformScaleOfTheAskedViewAndSymbol) {
  struct Case {
    std::string name;
    InstanceShape shape;
    bool placed;
    bool hidden = false;
  };
  // Starts from the valid default each time, so a case differs from a placed symbol only in what
  // its change sets.
  const auto with = [](auto change) {
    InstanceShape shape;
    change(shape);
    return shape;
  };
  const Case cases[] = {
      {"rotated", {}, true},
      {"scaled twice", with([](InstanceShape& s) {
         // Both lengths are 2 and the dot product is 0: a uniform scale is accepted, whatever its
         // size.
         s.x_axis = {2, 0}, s.y_axis = {0, 2};
       }),
       true},
      {"another view", with([](InstanceShape& s) { s.view = 32; }), false},
      {"another symbol", with([](InstanceShape& s) { s.symbol = 58; }), false},
      {"one leader", with([](InstanceShape& s) { s.leaders = 1; }), false},
      {"no instance info", with([](InstanceShape& s) { s.infos = 0; }), false},
      {"two instance infos", with([](InstanceShape& s) { s.infos = 2; }), false},
      {"axes 1 and 1.0001", with([](InstanceShape& s) {
         // The lengths differ by 0.0001, far above the allowed 1e-8 of the first length.
         s.x_axis = {1, 0}, s.y_axis = {0, 1.0001};
       }),
       false},
      {"skewed axes", with([](InstanceShape& s) {
         // The dot product is 0.001, far over its limit. The second length, about 1.0000005, is
         // outside the length tolerance as well.
         s.x_axis = {1, 0}, s.y_axis = {0.001, 1};
       }),
       false},
      {"zero axes", with([](InstanceShape& s) {
         s.x_axis = {0, 0}, s.y_axis = {0, 0};
       }),
       false},
      {"NaN axis", with([](InstanceShape& s) {
         // The length becomes NaN and fails the first comparison, which asks for a length above
         // 1e-10.
         s.x_axis = {std::nan(""), 0};
       }),
       false},
      {"no origin", with([](InstanceShape& s) { s.origin = false; }), false},
      {"invisible", with([](InstanceShape& s) { s.invisible = true; }), true, true},
      {"dormant", with([](InstanceShape& s) { s.invisible = false, s.dormant = true; }), true,
       true},
      {"hidden elsewhere", with([](InstanceShape& s) { s.view = 32, s.dormant = true; }), false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedRecord rec = instance_record(c.shape);
    const SymbolPlacement p = read_symbol_placement(rec, 0, kView, 9, kSymbol);
    // The result repeats the request, not the record: in the case of another view the record holds
    // 32 and 31 is still expected.
    EXPECT_EQ(p.view_id, kView);
    EXPECT_EQ(p.symbol_id, kSymbol);
    EXPECT_EQ(p.tag, 9u);
    EXPECT_EQ(p.hidden, c.hidden);
    EXPECT_EQ(p.origin.has_value(), c.placed);
    EXPECT_EQ(p.x_axis.has_value(), c.placed);
    EXPECT_EQ(p.y_axis.has_value(), c.placed);
    if (c.placed) {
      EXPECT_EQ(*p.origin, (std::array<double, 2>{12.5, -3}));
      // Exact equality holds because the axes are passed on as stored, without being normalised.
      EXPECT_EQ(*p.x_axis, c.shape.x_axis);
      EXPECT_EQ(*p.y_axis, c.shape.y_axis);
    }
  }
}

TEST(SymbolPlacement, AnInstanceWithoutFieldsOrOutsideTheRecordIsEmpty) {
  const AccessSchema s = access_schema();
  const DecodedRecord rec = record_of({{object(s.root), {}}});
  // Position 0 exists but has no fields; position 5 lies beyond the only object.
  for (const std::uint64_t position : {0u, 5u}) {
    const SymbolPlacement p = read_symbol_placement(rec, position, kView, 1, kSymbol);
    EXPECT_FALSE(p.origin);
    EXPECT_FALSE(p.hidden);
  }
}

TEST(ReadXy, TakesTheFirstTwoNumbersOfAList) {
  // The string in third place must not matter, and 1.5 is exact as a float, so the comparison
  // needs no tolerance.
  EXPECT_EQ(read_value_xy(list({int_value(3), av::F32{1.5f}, av::Str{"z"}})),
            (std::array<double, 2>{3, 1.5}));
  EXPECT_FALSE(read_value_xy(list({int_value(3)})));
  EXPECT_FALSE(read_value_xy(list({av::Str{"x"}, int_value(3)})));
  EXPECT_FALSE(read_value_xy(int_value(3)));
  const Object o{12, {named("m_or", f64_point(1, 2, 3))}};
  EXPECT_EQ(read_field_xy(o, "m_or"), (std::array<double, 2>{1, 2}));
  EXPECT_FALSE(read_field_xy(o, "m_missing"));
}

}  // namespace
}  // namespace quelmar
