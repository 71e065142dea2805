/*
 * Drains samplers over short lists and compares the x values returned, which equal the points'
 * positions and so show which ones were visited and kept.
 */
#include "src/point_cloud/cloud_band_sampler.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// Takes the sampler by value and reads it to its end. The sampler only views the points, so the
// caller's vector must outlive the call.
std::vector<float> xs_of(CloudBandSampler sampler) {
  std::vector<float> xs;
  while (const auto point = sampler.next_cloud_point_in_band()) xs.push_back(point->x);
  return xs;
}

TEST(CloudBandSampler, EveryNthPointInsideTheBand) {
  std::vector<BandPoint> points;
  for (int i = 0; i < 7; ++i) points.push_back({static_cast<float>(i), 0, 2.0});
  // A band of zero width still accepts a height equal to both ends.
  EXPECT_EQ(xs_of({points, 3, 1.0, 2.0, 2.0}), (std::vector<float>{0, 3, 6}));
  EXPECT_EQ(xs_of({points, 0, 1.0, 2.0, 2.0}).size(), 7u);  // step 0 counts as 1
  EXPECT_TRUE(xs_of({points, 1, 1.0, 2.1, 3.0}).empty());
  EXPECT_EQ(xs_of({points, std::numeric_limits<std::size_t>::max(), 1.0, 0.0, 5.0}),
            (std::vector<float>{0}));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<BandPoint> mixed{{0, 0, 1.0}, {1, 0, nan}, {2, 0, 3.0}, {3, 0, 1.5}};
  // Scaled by 2: heights 2, NaN, 6, 3; band [2, 3] keeps both ends.
  EXPECT_EQ(xs_of({mixed, 1, 2.0, 2.0, 3.0}), (std::vector<float>{0, 3}));
  EXPECT_TRUE(xs_of({{}, 1, 1.0, 0.0, 1.0}).empty());
}

}  // namespace
}  // namespace dorvek
