#include "quelmar/grep_mesh/authoring_record_helpers.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

ArchiveValue f64(double v) { return av::F64{v}; }
ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }

const RoofCoordinateRemap kDouble{[](double v) { return 2 * v; }, 0.5};

TEST(RoofPrototypePairs, RemapsEveryPairInOrderAndStopsAtTheFirstFault) {
  struct Case {
    const char* what;
    ArchiveValue value;
    bool add_offset;
    const char* error;  // null: success
    ArchiveValue after;
  };
  const Case cases[] = {
      {"empty", list({}), false, nullptr, list({})},
      {"with the offset", list({list({f64(1), f64(2)})}), true, nullptr,
       list({list({f64(2), f64(4.5)})})},
      {"a pair of one", list({list({f64(1), f64(2)}), list({f64(3)})}), false,
       "invalid gable roof surface coordinates", list({list({f64(2), f64(4)}), list({f64(3)})})},
      {"an integer coordinate", list({list({av::Int{1}, f64(2)})}), false,
       "expected roof prototype coordinate", list({list({av::Int{1}, f64(2)})})},
      {"not a list", f64(1), false, "expected roof prototype list", f64(1)},
      {"an item not a list", list({f64(1)}), false, "expected roof prototype list", list({f64(1)})},
  };
  for (const Case& c : cases) {
    ArchiveValue value = c.value;
    const auto result = remap_roof_prototype_pairs(kDouble, value, c.add_offset);
    if (c.error) {
      ASSERT_FALSE(result) << c.what;
      EXPECT_EQ(result.error().text(), c.error) << c.what;
    } else {
      EXPECT_TRUE(result) << c.what;
    }
    EXPECT_TRUE(value.eq(c.after)) << c.what;
  }
}

TEST(DimensionType, ExplicitThenKeyedCandidateThenSmallestId) {
  const std::vector<DimensionTypeCandidate> candidates = {
      {5, "linear"}, {7, "angular"}, {12, "linear"}};
  EXPECT_EQ(choose_dimension_type(candidates, {12, 9}, "linear", 44), 44);
  EXPECT_EQ(choose_dimension_type(candidates, {12, 9}, "linear"), 12);  // 5 is not in the set
  EXPECT_EQ(choose_dimension_type(candidates, {12, 9}, "radial"), 9);
  EXPECT_EQ(choose_dimension_type(candidates, {}, "linear"), std::nullopt);
}

}  // namespace
}  // namespace quelmar
