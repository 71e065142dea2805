/*
 * Checks the category reader and the point writer on small hand-built values. Both tests weigh
 * refusals as heavily as successes: a shape that is slightly off must give none or an error, never
 * a partly read or partly written value.
 */
#include "quelmar/access/record_values.hpp"

#include <gtest/gtest.h>

#include "quelmar/access/access_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// Builds the two nested identifier objects; `inner_name` chooses between the two stored widths.
// The reader goes by field names, so the tags 13 and 14 play no part in the result.
ArchiveValue category_value(const char* inner_name, std::int64_t id) {
  return ArchiveValue(
      object(13, {named("m_id", ArchiveValue(object(14, {named(inner_name, int_value(id))})))}));
}

TEST(RecordCategoryId, ReadsTheIdentifierInsideTheCategoryField) {
  struct Case {
    const char* what;
    FieldList root;
    std::optional<std::int64_t> expected;
  };
  // The last case stores the field twice, first well formed with id 0 and then with an `F64`
  // inside. None is expected, since the reader must not fall back to the earlier one.
  const Case cases[] = {
      {"4-byte identifier", {named("m_categroryId", category_value("m_id", -2000011))}, -2000011},
      {"8-byte identifier", {named("m_categroryId", category_value("m_id64", -2000100))}, -2000100},
      {"the spelling m_categoryId is not the field",
       {named("m_categoryId", category_value("m_id", -2000011))},
       std::nullopt},
      {"plain integer", {named("m_categroryId", int_value(-2000011))}, std::nullopt},
      {"inner id not an Int",
       {named("m_categroryId", category_value("m_id", 0)),
        named("m_categroryId",
              ArchiveValue(object(
                  13, {named("m_id", ArchiveValue(object(14, {named("m_id", av::F64{1.0})})))})))},
       std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(record_category_id(record_of({{object(12, c.root), {}}})), c.expected) << c.what;
  EXPECT_EQ(record_category_id(DecodedRecord{}), std::nullopt);
}

TEST(WriteXyzValue, OverwritesOnlyThreeF64) {
  ArchiveValue point = f64_point(1, 2, 3);
  ASSERT_TRUE(write_xyz_value(&point, {4, 5, 6}));
  EXPECT_EQ(point, f64_point(4, 5, 6));

  ArchiveValue mixed = list({int_value(1), av::F32{2}, av::F64{3}});
  // Kept for comparison: after the refusal even the third entry, itself an `F64`, must still be 3.
  const ArchiveValue before = mixed;
  EXPECT_EQ(write_xyz_value(&mixed, {4, 5, 6}).error(), "unexpected point field");
  EXPECT_EQ(mixed, before);
  ArchiveValue two = list({av::F64{1}, av::F64{2}});
  EXPECT_FALSE(write_xyz_value(&two, {4, 5, 6}));
  EXPECT_FALSE(write_xyz_value(nullptr, {4, 5, 6}));
}

}  // namespace
}  // namespace quelmar
