// The floor prototype's coordinates rewritten value by value: each known
// dimension to its requested one, and the refusals of what is not known.

#include "quelmar/native_openings/floor_prototype_coordinates.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

av::List numbers(std::vector<double> values) {
  av::List list;
  for (double v : values) list.items.push_back(av::F64{v});
  return list;
}

// Each item must hold an av::F64, because the pointer from get_if is dereferenced without a check.
// The lists passed here come from numbers(), which stores nothing else.
std::vector<double> values_of(const av::List& list) {
  std::vector<double> out;
  for (const ArchiveValue& item : list.items) out.push_back(item.get_if<av::F64>()->value);
  return out;
}

// The first four values replace the 100 m, 70 m, 106 m and 74 m faces. 0.5 multiplies a 6 m step
// and 0.25 a 4 m step.
const FloorCoordinateMap kMap{10, 7, 10.6, 7.4, 0.5, 0.25, 3.0};

TEST(FloorPrototypeCoordinates, KnownDimensionsMapAndOthersAreRefused) {
  using Rewrite = std::expected<void, std::string> (*)(av::List&, const FloorCoordinateMap&);
  struct Case {
    const char* what;
    Rewrite rewrite;
    std::vector<double> in;
    std::vector<double> out;  // when accepted
    std::string refusal;
  };
  // Faces need the exact double, so 328.08398950131 is refused although kFloorFace100m is
  // 328.0839895013123. Steps have a tolerance: 19.6850393 counts as a 6 m step, and the value
  // itself is scaled, not the constant.
  const Case cases[] = {
      {"the faces keep their sign",
       map_floor_placer_coordinates,
       {-kFloorFace100m, kFloorFace70m, kFloorFace106m, -kFloorFace74m},
       {-10, 7, 10.6, -7.4},
       ""},
      {"a face not bit for bit is no face",
       map_floor_placer_coordinates,
       {328.08398950131},
       {},
       "unknown floor face coordinate 328.08398950131"},
      {"steps scale, within the tolerance",
       map_floor_placer_coordinates,
       {19.6850393, -kFloorStep4m, 0.0, 3.0000001},
       {19.6850393 * 0.5, -kFloorStep4m * 0.25, 0, 3.0000001},
       ""},
      {"corners know no faces",
       map_floor_corner_coordinates,
       {kFloorFace100m},
       {},
       "unknown floor face coordinate 328.0839895013123"},
      {"corners scale the steps",
       map_floor_corner_coordinates,
       {kFloorStep6m, 0.0},
       {kFloorStep6m * 0.5, 0},
       ""},
  };
  for (const Case& c : cases) {
    av::List list = numbers(c.in);
    // The rewrite works in place, so the accepted result is read from list and not from got.
    auto got = c.rewrite(list, kMap);
    if (c.refusal.empty()) {
      ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error();
      // The doubles are compared exactly, which is why the expected steps are written as the same
      // products and not as rounded decimals.
      EXPECT_EQ(values_of(list), c.out) << c.what;
    } else {
      ASSERT_FALSE(got.has_value()) << c.what;
      EXPECT_EQ(got.error(), c.refusal) << c.what;
    }
  }
}

TEST(FloorPrototypeCoordinates, OnlyDoublesAreCoordinates) {
  // Both numbers lie near known dimensions, so it is their type, Int or F32, that gets them
  // refused.
  for (const ArchiveValue& item : {ArchiveValue(av::Int{328}), ArchiveValue(av::F32{19.685f})}) {
    av::List list = numbers({kFloorStep6m});
    list.items.push_back(item);
    EXPECT_EQ(map_floor_placer_coordinates(list, kMap).error(), "invalid floor coordinate");
    // Items before the refused one stay rewritten.
    EXPECT_EQ(list.items[0].get_if<av::F64>()->value, kFloorStep6m * 0.5);
  }
  av::List list = numbers({2, -4});
  // Plain scaling needs no known dimension: 2 * 1.5 = 3 and -4 * 1.5 = -6.
  ASSERT_TRUE(scale_floor_coordinates(list, 1.5).has_value());
  EXPECT_EQ(values_of(list), (std::vector<double>{3, -6}));
}

TEST(FloorPrototypeCoordinates, PointsMatchWithinAMillionthInPlan) {
  const std::vector<std::array<double, 2>> reference{{0, 0}, {1, 0}};
  // No points at all count as matched, even though the reference has two.
  EXPECT_TRUE(points_all_matched({}, reference));
  // The points stand in another order than the reference. 0.0000009 is inside the tolerance,
  // 0.0000011 below is outside it.
  EXPECT_TRUE(points_all_matched({{1, 0.0000009}, {0, 0}}, reference));
  EXPECT_FALSE(points_all_matched({{1, 0.0000011}}, reference));
}

}  // namespace
}  // namespace quelmar
