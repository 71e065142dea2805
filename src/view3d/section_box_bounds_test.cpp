/*
 * Checks the metre bounds of a section box for shifted, partial, empty and non-finite input, using
 * unrotated boxes so that the expected values follow directly from the extents.
 */
#include "src/view3d/section_box_bounds.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(SectionBoxBounds, ShiftedCornersInMetres) {
  SectionBox point_box;  // every corner at the origin
  const auto at_origin = section_box_bounds(point_box, {1, 2, 3});
  ASSERT_TRUE(at_origin);
  EXPECT_DOUBLE_EQ(at_origin->min[0], 0.3048);
  EXPECT_DOUBLE_EQ(at_origin->min[1], 0.6096);
  EXPECT_DOUBLE_EQ(at_origin->max[2], 0.9144);

  SectionBox box;
  box.min = {-1, -2, 0};
  box.max = {1, 2, 10};
  const auto bounds = section_box_bounds(box, {0, 0, 0});
  ASSERT_TRUE(bounds);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_LE(bounds->min[axis], bounds->max[axis]);
    // The tolerance leaves room for corners computed in 32 bits.
    EXPECT_NEAR(bounds->min[axis], box.min[axis] * 0.3048, 1e-6);
    EXPECT_NEAR(bounds->max[axis], box.max[axis] * 0.3048, 1e-6);
  }
  // Corners 0 and 1 differ only on x.
  const auto first_two = section_box_bounds(box, {0, 0, 0}, 0, 2);
  ASSERT_TRUE(first_two);
  // Both corners take min y, so even the upper y bound is -2 feet.
  EXPECT_NEAR(first_two->max[1], -2 * 0.3048, 1e-6);
}

TEST(SectionBoxBounds, NothingForNonFiniteOrEmpty) {
  SectionBox box;
  box.max = {1, 1, 1};
  // The range [3, 3) holds no corner.
  EXPECT_FALSE(section_box_bounds(box, {0, 0, 0}, 3, 3));
  box.max.y = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(section_box_bounds(box, {0, 0, 0}));
  // Restores a finite box, so the infinite shift alone causes the next refusal.
  box.max.y = 1;
  EXPECT_FALSE(section_box_bounds(box, {std::numeric_limits<double>::infinity(), 0, 0}));
}

}  // namespace
}  // namespace dorvek
