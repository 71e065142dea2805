#include "quelmar/schema/wall_build_spec.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(WallBuildSpec, SingleLayer) {
  const auto spec = WallBuildSpec::single_layer({0, 0, 1.5}, {4, 0, 1.5}, 3.0, 0.2);
  ASSERT_EQ(spec.layers.size(), 1u);
  EXPECT_EQ(spec.layers[0], (WallLayerSpec{0.2, -1, 1}));
  EXPECT_EQ(spec.start, (WallPoint{0, 0, 1.5}));
  EXPECT_EQ(spec.end, (WallPoint{4, 0, 1.5}));
  EXPECT_EQ(spec.height, 3.0);
  EXPECT_EQ(spec.location_line, 0);
  // Anything is accepted here; the mesh builder refuses impossible walls.
  EXPECT_EQ(WallBuildSpec::single_layer({}, {}, -1, -0.5).layers[0].width, -0.5);
}

}  // namespace
}  // namespace quelmar
