// Ambient shadows on a section's depth raster: the shade table and sample
// directions as the layer defines them, and the pixels a step, an empty
// neighbour or an unusable raster shade or leave alone.

#include "src/app/native_sheet/secondary_ambient/ambient_shadow_mask.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace dorvek::native_sheet {
namespace {

constexpr float kEmpty = std::numeric_limits<float>::infinity();

TEST(AmbientShadowMask, ShadeTableFollowsTheSrgbCurve) {
  struct Case {
    std::uint8_t intensity;
    std::array<std::uint8_t, 5> at_0_64_128_192_255;
  };
  for (const Case& c : {Case{100, {255, 224, 187, 136, 0}}, Case{50, {255, 240, 224, 207, 188}},
                        Case{0, {255, 255, 255, 255, 255}}}) {
    const auto table = ambient_shade_table(c.intensity);
    const std::array<std::uint8_t, 5> got{table[0], table[64], table[128], table[192], table[255]};
    EXPECT_EQ(got, c.at_0_64_128_192_255) << int(c.intensity);
  }
}

TEST(AmbientShadowMask, DirectionsSampleUpToAMetreNeverTwiceThePixel) {
  const auto directions = build_ambient_directions(896.0f / 30.0f, 896, 600);
  ASSERT_EQ(directions[0].dx, 1);
  ASSERT_EQ(directions[0].dy, 0);
  std::vector<std::int32_t> along;
  for (const AmbientSample& s : directions[0].samples) along.push_back(s.offset_x);
  // The metre itself (98 pixels, 3.2812 ft) is not sampled.
  EXPECT_EQ(along, (std::vector<std::int32_t>{1, 10, 22, 39, 61, 81}));
  for (const AmbientDirection& d : directions) {
    ASSERT_FALSE(d.samples.empty());
    for (std::size_t i = 0; i < d.samples.size(); ++i) {
      EXPECT_LT(d.samples[i].distance_feet, 3.28084f);
      if (i > 0) {
        EXPECT_GT(d.samples[i].distance_feet, d.samples[i - 1].distance_feet);
      }
    }
  }
  // A coarse raster: the straight neighbour (2.5 ft) is the only sample, the
  // diagonal one lies past the metre.
  const auto coarse = build_ambient_directions(0.4f, 4, 4);
  EXPECT_EQ(coarse[0].samples, (std::vector<AmbientSample>{{1, 0, 2.5f}}));
  EXPECT_TRUE(coarse[1].samples.empty());
}

// A 9 × 3 raster at 10 px/ft: flat at 5 ft, its right part stepping half
// a foot towards the viewer.
std::vector<float> step_raster() {
  std::vector<float> depth(27, 5.0f);
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t col = 5; col < 9; ++col) depth[row * 9 + col] = 4.5f;
  return depth;
}

TEST(AmbientShadowMask, DarkensTheFootOfAStepTowardsTheViewer) {
  const std::vector<float> depth = step_raster();
  const auto mask = ambient_shadow_mask({depth, 9, 3, 10}, 100);
  ASSERT_EQ(mask.size(), depth.size());
  EXPECT_LT(mask[9 + 4], 255);  // beside the step, on the far side
  EXPECT_LT(mask[9 + 3], 255);
  // The step's own top looks at nothing nearer.
  EXPECT_EQ(mask[9 + 8], 255);
  // Weaker at a lower intensity, never lighter than unshaded.
  const auto half = ambient_shadow_mask({depth, 9, 3, 10}, 50);
  EXPECT_GT(half[9 + 4], mask[9 + 4]);
}

TEST(AmbientShadowMask, LeavesUnshadedWhatHasNothingToOccludeIt) {
  const std::vector<float> flat(12, 3.0f);
  EXPECT_EQ(ambient_shadow_mask({flat, 4, 3, 10}, 100), std::vector<std::uint8_t>(12, 255));
  // Empty pixels stay unshaded and never occlude their neighbours.
  std::vector<float> holes(12, 3.0f);
  holes[5] = holes[6] = kEmpty;
  EXPECT_EQ(ambient_shadow_mask({holes, 4, 3, 10}, 100), std::vector<std::uint8_t>(12, 255));
  EXPECT_TRUE(ambient_shadow_mask({{}, 4, 0, 10}, 100).empty());
  // No intensity, or a scale no raster can have: nothing is computed.
  const std::vector<float> depth = step_raster();
  for (const float scale : {0.0f, -1.0f, std::nanf(""), kEmpty})
    EXPECT_EQ(ambient_shadow_mask({depth, 9, 3, scale}, 100), std::vector<std::uint8_t>(27, 255))
        << scale;
  EXPECT_EQ(ambient_shadow_mask({depth, 9, 3, 10}, 0), std::vector<std::uint8_t>(27, 255));
}

}  // namespace
}  // namespace dorvek::native_sheet
