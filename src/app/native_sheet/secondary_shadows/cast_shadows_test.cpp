// Cast shadows on a section's grid: a roof over a floor seen from the
// side, casters clipped to the view's depth range, the sweep that keeps
// up-sun elements outside the crop, the box tree against every caster,
// and the rectangles the shaded cells become.

#include "src/app/native_sheet/secondary_shadows/cast_shadows.hpp"

#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace dorvek::native_sheet {
namespace {

constexpr float kFar = std::numeric_limits<float>::infinity();

// A 10 × 10 ft crop at 89.6 cells a foot (896 cells a side).
ViewBounds crop(float depth_max = kFar) { return {0, 0, 0, 10, 10, depth_max}; }

// A horizontal square at height y spanning x and depth [lo, hi].
std::array<std::array<ViewPoint, 3>, 2> slab(float y, float lo, float hi, float d_lo, float d_hi) {
  return {{{ViewPoint{lo, y, d_lo}, ViewPoint{hi, y, d_lo}, ViewPoint{hi, y, d_hi}},
           {ViewPoint{lo, y, d_lo}, ViewPoint{hi, y, d_hi}, ViewPoint{lo, y, d_hi}}}};
}

// An elevation lit from straight above: a plank at y = 6 in front of a
// wall facing the viewer at depth 5 shades the wall below it, with the
// intensity's shade, and nothing beside or above it.
TEST(CastShadows, AnOverhangShadesTheWallBelowItWithTheIntensitysShade) {
  const ViewPoint sun{0, 1, 0};
  for (const auto& [intensity, shade] :
       {std::pair<std::uint8_t, std::uint8_t>{100, 0}, {60, 102}, {0, 255}}) {
    DepthGrid grid = make_depth_grid(crop(), true);
    std::fill(grid.depth_opaque.begin(), grid.depth_opaque.end(), 5.0f);
    ShadowCasters casters{light_frame(sun), {}};
    for (const auto& t : slab(6, 2, 4, 1, 9)) clip_shadow_triangle(casters, t, kFar);
    const auto mask = cast_shadow_mask(std::move(casters), grid, intensity);
    const auto at = [&](float x, float y) {
      const auto col = static_cast<std::size_t>(x * grid.cells_per_foot);
      const auto row = static_cast<std::size_t>(y * grid.cells_per_foot);
      return mask[row * grid.cols + col];
    };
    EXPECT_EQ(at(3, 2), shade) << int(intensity);
    EXPECT_EQ(at(1, 2), 255);
    EXPECT_EQ(at(3, 7), 255);
    // Intensity 0 shades with 255: no rectangle comes of it.
    if (intensity == 0) {
      EXPECT_TRUE(mask_to_shadow_rects(grid, mask).empty());
    }
    if (intensity == 100) {
      // One rectangle under the plank, from the floor of the crop to it.
      const auto rects = mask_to_shadow_rects(grid, mask);
      ASSERT_EQ(rects.size(), 1u);
      EXPECT_NEAR(rects[0].x0, 2, 0.02);
      EXPECT_NEAR(rects[0].x1, 4, 0.02);
      EXPECT_NEAR(rects[0].y0, 0, 1e-6);
      EXPECT_NEAR(rects[0].y1, 6, 0.02);
    }
    // Cells without an opaque surface are never shaded.
    grid.depth_opaque.assign(grid.depth_opaque.size(), kFar);
    ShadowCasters again{light_frame(sun), {}};
    for (const auto& t : slab(6, 2, 4, 1, 9)) clip_shadow_triangle(again, t, kFar);
    const auto none = cast_shadow_mask(std::move(again), grid, intensity);
    EXPECT_EQ(std::count(none.begin(), none.end(), 255), static_cast<long>(none.size()));
  }
}

TEST(CastShadows, ASurfaceDoesNotShadeItselfNorIsShadedFromJustBehindIt) {
  const ViewPoint sun{0, 0, -1};
  DepthGrid grid = make_depth_grid(crop(), true);
  std::fill(grid.depth_opaque.begin(), grid.depth_opaque.end(), 3.0f);
  ShadowCasters casters{light_frame(sun), {}};
  // The surface itself, and a copy 1e-4 ft nearer the sun.
  for (const float depth : {3.0f, 2.9999f})
    clip_shadow_triangle(
        casters, {ViewPoint{0, 0, depth}, ViewPoint{10, 0, depth}, ViewPoint{0, 10, depth}}, kFar);
  const auto mask = cast_shadow_mask(std::move(casters), grid, 100);
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), 0);
}

TEST(CastShadows, ClipsCastersToTheViewsDepthRange) {
  const LightFrame frame = light_frame({0, 0, -1});
  const auto clipped_area = [&](const std::array<ViewPoint, 3>& t, float depth_max) {
    ShadowCasters casters{frame, {}};
    clip_shadow_triangle(casters, t, depth_max);
    double area = 0;
    for (const ShadowTriangle& s : casters.triangles)
      area += std::abs(s.e1u * s.e2v - s.e1v * s.e2u) / 2;
    return std::pair{casters.triangles.size(), area};
  };
  // A triangle standing across the section plane: depth from −2 to 2 along
  // y, seen from the sun as a right triangle of legs 4 (x) and 4 (y).
  const std::array<ViewPoint, 3> across{ViewPoint{0, 0, -2}, ViewPoint{4, 0, -2},
                                        ViewPoint{0, 4, 2}};
  // Whole inside: pushed as it is.
  EXPECT_EQ(clipped_area({ViewPoint{0, 0, 1}, ViewPoint{4, 0, 1}, ViewPoint{0, 4, 2}}, kFar).first,
            1u);
  // Half behind the plane (the part at y ≥ 2): a quarter of the area.
  const auto [pieces, area] = clipped_area(across, kFar);
  EXPECT_GE(pieces, 1u);
  EXPECT_NEAR(area, 2.0, 1e-4);
  // Back clipping at depth 1 leaves the strip y in [2, 3].
  EXPECT_NEAR(clipped_area(across, 1).second, 2.0 - 0.5, 1e-4);
  // Wholly in front of the plane or beyond the far bound: nothing.
  EXPECT_EQ(
      clipped_area({ViewPoint{0, 0, -1}, ViewPoint{1, 0, -1}, ViewPoint{0, 1, -2}}, kFar).first,
      0u);
  EXPECT_EQ(clipped_area({ViewPoint{0, 0, 5}, ViewPoint{1, 0, 5}, ViewPoint{0, 1, 6}}, 4).first,
            0u);
  // Seen edge-on from the sun, or not finite: nothing.
  EXPECT_EQ(clipped_area({ViewPoint{0, 0, 1}, ViewPoint{0, 0, 2}, ViewPoint{0, 0, 3}}, kFar).first,
            0u);
  EXPECT_EQ(
      clipped_area({ViewPoint{0, 0, 1}, ViewPoint{kFar, 0, 1}, ViewPoint{0, 1, 1}}, kFar).first,
      0u);
}

TEST(CastShadows, SweepKeepsElementsUpSunOfTheCropOnly) {
  // The sun low in the view's +x: an element beside the crop at +x throws
  // its shadow into it, one at −x throws it away.
  const ViewPoint sun{1, 0, 0};
  const ViewBounds b = crop();
  EXPECT_TRUE(shadow_sweep_reaches(sun, {12, 2, 1}, {13, 3, 2}, b));
  EXPECT_FALSE(shadow_sweep_reaches(sun, {-3, 2, 1}, {-2, 3, 2}, b));
  // Along an axis the sun does not move it, it must already overlap.
  EXPECT_FALSE(shadow_sweep_reaches(sun, {12, 11, 1}, {13, 12, 2}, b));
  // In front of the section plane, the sun behind the viewer's back.
  EXPECT_TRUE(shadow_sweep_reaches({0, 0, -1}, {2, 2, -5}, {3, 3, -4}, b));
  EXPECT_FALSE(shadow_sweep_reaches({0, 0, 1}, {2, 2, -5}, {3, 3, -4}, b));
}

TEST(CastShadows, TreeFindsWhatEveryCasterTestedInTurnFinds) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(0, 10), depth(1, 9);
  ShadowCasters casters{light_frame({0, 0, -1}), {}};
  for (int i = 0; i < 400; ++i) {
    const ViewPoint a{coordinate(random), coordinate(random), depth(random)};
    push_shadow_triangle(casters, {a, ViewPoint{a[0] + 0.4f, a[1], a[2]},
                                   ViewPoint{a[0], a[1] + 0.4f, a[2] + 0.2f}});
  }
  std::vector<ShadowTriangle> tree_order = casters.triangles;
  const auto nodes = build_shadow_bvh(tree_order);
  ASSERT_GT(nodes.size(), 1u);
  for (const ShadowNode& node : nodes) {
    if (node.children[0] == 0) {
      EXPECT_LE(node.end - node.first, 12u);
    }
  }
  const auto brute = [&](const std::array<float, 3>& p) {
    const std::vector<ShadowNode> leaf{{0, static_cast<std::uint32_t>(casters.triangles.size())}};
    std::vector<ShadowNode> one = leaf;
    one[0].min = {-kFar, -kFar, -kFar};
    one[0].max = {kFar, kFar, kFar};
    return shadow_occluded(one, casters.triangles, p);
  };
  int shaded = 0;
  for (int i = 0; i < 2000; ++i) {
    const ViewPoint p{coordinate(random), coordinate(random), 9.5f};
    const LightFrame& f = casters.frame;
    const std::array<float, 3> light{f.u[0] * p[0] + f.u[1] * p[1] + f.u[2] * p[2],
                                     f.v[0] * p[0] + f.v[1] * p[1] + f.v[2] * p[2],
                                     f.l[0] * p[0] + f.l[1] * p[1] + f.l[2] * p[2]};
    const bool expected = brute(light);
    shaded += expected;
    EXPECT_EQ(shadow_occluded(nodes, tree_order, light), expected) << i;
  }
  EXPECT_GT(shaded, 100);
}

TEST(CastShadows, RectanglesGrowOverEqualRunsOfConsecutiveRows) {
  DepthGrid grid = make_depth_grid({0, 0, 0, 4, 3, kFar}, false);
  grid.cells_per_foot = 1;
  grid.cols = 4;
  grid.rows = 3;
  // Rows from the bottom: a run of 7 over columns 1–2 twice, then wider.
  const std::vector<std::uint8_t> mask{255, 7, 7, 255,  //
                                       255, 7, 7, 255,  //
                                       7,   7, 7, 40};
  EXPECT_EQ(mask_to_shadow_rects(grid, mask),
            (std::vector<ShadowRect>{{1, 0, 3, 2, 7}, {0, 2, 3, 3, 7}, {3, 2, 4, 3, 40}}));
  // A mask not of the grid's size gives nothing.
  EXPECT_TRUE(mask_to_shadow_rects(grid, std::vector<std::uint8_t>(11, 7)).empty());
  // Merging keeps the darker byte; one layer alone is taken as it is.
  EXPECT_EQ(
      merge_shadow_masks(std::vector<std::uint8_t>{10, 200}, std::vector<std::uint8_t>{50, 100}),
      (std::vector<std::uint8_t>{10, 100}));
  EXPECT_EQ(merge_shadow_masks(std::nullopt, std::vector<std::uint8_t>{5}),
            (std::vector<std::uint8_t>{5}));
  EXPECT_TRUE(merge_shadow_masks(std::nullopt, std::nullopt).empty());
}

}  // namespace
}  // namespace dorvek::native_sheet
