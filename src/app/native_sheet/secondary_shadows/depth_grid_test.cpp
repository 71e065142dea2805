// The point a grid cell holds: a section's as its cell and depth say, a
// camera's taken back from its paper to where its eye sees it.

#include "src/app/native_sheet/secondary_shadows/depth_grid.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace dorvek::native_sheet {
namespace {

constexpr float kFar = std::numeric_limits<float>::infinity();

TEST(DepthGrid, TakesACellBackToThePointItsViewSees) {
  // A camera 20 ft from its target, nothing nearer than 2 ft: a point d
  // feet out, (x, y) across, lands at 20/d times (x, y) with the depth
  // 400/2 − 400/d.
  const CameraDepth camera{20, 1, 2};
  struct Case {
    std::array<float, 3> eye;  // x, y, d
    bool perspective;
  };
  for (const Case& c : {Case{{1.5f, -2, 20}, true}, Case{{-2, 0.5f, 5}, true},
                        Case{{4, 4, 150}, true}, Case{{1.5f, -2, 20}, false}}) {
    DepthGrid grid = make_depth_grid({-10, -10, 0, 10, 10, kFar}, false);
    if (c.perspective) grid.perspective = camera;
    const float out = c.perspective ? 20 / c.eye[2] : 1;
    const float x = c.eye[0] * out, y = c.eye[1] * out;
    const float depth = c.perspective ? 400.0f / 2 - 400 / c.eye[2] : c.eye[2];
    const auto col = static_cast<std::size_t>((x + 10) * grid.cells_per_foot);
    const auto row = static_cast<std::size_t>((y + 10) * grid.cells_per_foot);
    const auto point = grid_surface_point(grid, row * grid.cols + col, depth);
    // Within a cell of the paper, as far out as the eye sees it.
    const float cell = 1 / grid.cells_per_foot / out;
    EXPECT_NEAR(point[0], c.eye[0], cell) << c.eye[2];
    EXPECT_NEAR(point[1], c.eye[1], cell) << c.eye[2];
    EXPECT_NEAR(point[2], c.eye[2], c.eye[2] * 1e-5f) << c.eye[2];
    EXPECT_NEAR(grid_true_depth(grid, depth), c.eye[2], c.eye[2] * 1e-5f) << c.eye[2];
  }
  // Past what the grid can hold (beyond the horizon), infinitely far.
  DepthGrid grid = make_depth_grid({-10, -10, 0, 10, 10, kFar}, false);
  grid.perspective = camera;
  EXPECT_EQ(grid_true_depth(grid, 250), kFar);
}

}  // namespace
}  // namespace dorvek::native_sheet
