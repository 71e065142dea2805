/*
 * Pins down which field shapes the readers accept and which give none, on small objects built in
 * memory rather than read from a file. The two helpers build a line object and a parameter entry
 * from loose values, so a test can put a value of the wrong shape in a field. The list removal and
 * the class tag lookup are checked by comparing whole results, which fixes order as well as
 * content.
 */
#include "quelmar/access/field_readers.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/access/access_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

Object line(ArchiveValue origin, ArchiveValue dir, ArchiveValue params) {
  return object(12, {named("m_origin", std::move(origin)), named("m_dirVec", std::move(dir)),
                     named("m_endParams", std::move(params))});
}

TEST(HorizontalLineEndpoints, HorizontalLinesLongerThanTheToleranceOnly) {
  const auto params = [](double a, double b) { return list({av::F64{a}, av::F64{b}}); };
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Object line;
    bool yields;
  };
  // Each refused row departs from a valid line in one respect, so a failure points at one
  // condition. Both limits are exclusive: a tilt of exactly 1e-8 and a plan length of exactly 1e-6
  // (parameters 0 to 1e-6 along a unit direction) give none.
  const Case cases[] = {
      {"slightly tilted", line(f64_point(1, 2, 3), f64_point(1, 0, 1e-9), params(0, 1)), true},
      {"tilt at the tolerance", line(f64_point(1, 2, 3), f64_point(1, 0, 1e-8), params(0, 1)),
       false},
      {"too short in plan", line(f64_point(0, 0, 0), f64_point(1, 0, 0), params(0, 1e-6)), false},
      {"fourth origin number",
       line(list({av::F64{0}, av::F64{0}, av::F64{0}, av::F64{0}}), f64_point(1, 0, 0),
            params(0, 1)),
       false},
      {"infinite coordinate", line(f64_point(inf, 0, 0), f64_point(1, 0, 0), params(0, 1)), false},
      {"one end parameter", line(f64_point(0, 0, 0), f64_point(1, 0, 0), list({av::F64{1}})),
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(horizontal_line_endpoints(c.line).has_value(), c.yields) << c.what;

  // The direction has length 2 and is not normalized: y runs from 2 + (-1)*2 = 0 to 2 + 2*2 = 6,
  // while x and z stay at the origin's.
  const auto ends =
      horizontal_line_endpoints(line(f64_point(1, 2, 3), f64_point(0, 2, 0), params(-1, 2)));
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->start, (std::array<double, 3>{1, 0, 3}));
  EXPECT_EQ(ends->end, (std::array<double, 3>{1, 6, 3}));
  EXPECT_FALSE(horizontal_line_endpoints(object(12)));
}

TEST(NonnegativeIntField, CountsAreNonNegativeInts) {
  EXPECT_EQ(nonnegative_int_field(object(12, {named("n", int_value(0))}), "n"), 0u);
  EXPECT_EQ(nonnegative_int_field(object(12, {named("n", int_value(4))}), "n"), 4u);
  EXPECT_EQ(nonnegative_int_field(object(12, {named("n", int_value(-1))}), "n"), std::nullopt);
  EXPECT_EQ(nonnegative_int_field(object(12, {named("n", av::F64{2})}), "n"), std::nullopt);
  // The last "n" is null, and the reader does not fall back to the earlier 4.
  EXPECT_EQ(
      nonnegative_int_field(object(12, {named("n", int_value(4)), named("n", av::Null{})}), "n"),
      std::nullopt);
}

ArchiveValue param_entry(std::int64_t id, ArchiveValue value) {
  return ArchiveValue(
      object(12, {named("m_paramId", int_value(id)), named("m_value", std::move(value))}));
}

TEST(RoofLevelOffset, ReadsOnlyTheRoofOffsetParameter) {
  EXPECT_EQ(roof_level_offset(param_entry(kRoofLevelOffsetParam, int_value(3))), 3.0);
  // 1.5 has an exact float form, so the widened value compares equal without a tolerance.
  EXPECT_EQ(roof_level_offset(param_entry(kRoofLevelOffsetParam, av::F32{1.5f})), 1.5);
  EXPECT_EQ(roof_level_offset(param_entry(kRoofLevelOffsetParam, av::F64{-0.25})), -0.25);
  EXPECT_EQ(roof_level_offset(param_entry(kRoofLevelOffsetParam, av::Str{"3"})), std::nullopt);
  // The value is readable here; the id, one off the roof parameter's, is what refuses it.
  EXPECT_EQ(roof_level_offset(param_entry(-1001702, av::F64{1})), std::nullopt);
  EXPECT_EQ(roof_level_offset(int_value(3)), std::nullopt);
  EXPECT_EQ(roof_level_offset(
                ArchiveValue(object(12, {named("m_paramId", int_value(kRoofLevelOffsetParam))}))),
            std::nullopt);
}

TEST(RemoveElementIdValues, RemovesEveryMatchAndKeepsOrder) {
  ListItems values = {int_value(5), int_value(7), int_value(5), int_value(9)};
  remove_element_id_values(values, 5);
  EXPECT_EQ(values, (std::vector<ArchiveValue>{int_value(7), int_value(9)}));
  // An object holding the id in "m_id64" matches like a bare integer, but the text "5" is no
  // element id and stays.
  ListItems objects = {ArchiveValue(object(12, {named("m_id64", int_value(5))})), av::Str{"5"}};
  remove_element_id_values(objects, 5);
  EXPECT_EQ(objects, (std::vector<ArchiveValue>{av::Str{"5"}}));
}

TEST(ClassTagsOf, SkipsNamesWithoutAClass) {
  TableBuilder b;
  b.add("Other", {});
  const std::uint16_t room = b.add("RoomElem", {});
  const ClassTable table = b.build();
  // "Room" is only the start of a class name and finds nothing.
  const std::string_view names[] = {"RoomElem", "NoSuchClass", "Room"};
  EXPECT_EQ(class_tags_of(table, names), (std::vector<std::uint16_t>{room}));
  const std::vector<std::string> owned = {"Other", "RoomElem"};
  EXPECT_EQ(class_tags_of(table, owned), (std::vector<std::uint16_t>{12, room}));
}

}  // namespace
}  // namespace quelmar
