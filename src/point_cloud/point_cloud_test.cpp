/*
 * Checks cloud placement, colouring and thinning on a two-point cloud with hand-worked numbers,
 * then the reading of placements from object JSON. The cloud tests change public fields directly
 * to set up states such as stale deviation data, and then call the method under test. Turned
 * coordinates are compared within a tolerance, because the cosine of 90 degrees is not exactly
 * zero in floating point.
 */
#include "src/point_cloud/point_cloud.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "src/point_cloud/cloud_object_json.hpp"

namespace dorvek {
namespace {

constexpr double kFt = 3.2808398950131235;

void expect_near3(const std::array<double, 3>& got, const std::array<double, 3>& want) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "axis " << i;
}

TEST(CloudTransformTest, UnitRotationPivotAndTranslationMapToModelFeet) {
  CloudTransform t;
  t.unit = CloudUnit::Mm;
  t.translate = {1, 2, 0};
  // 1000 mm is 1 m, and the translation (1, 2, 0) makes it (2, 2, 0) m. With the quarter turn
  // below, (1, 0) first becomes (0, 1), which gives (1, 3, 0).
  expect_near3(t.apply(1000, 0, 0), {2 * kFt, 2 * kFt, 0});
  t.rotate_z_deg = 90;
  expect_near3(t.apply(1000, 0, 0), {1 * kFt, 3 * kFt, 0});
  // The pivot turns the cloud about itself; its height moves nothing.
  CloudTransform p;
  p.rotate_z_deg = 180;
  p.pivot_m = {1, 0, 5};
  // Relative to the pivot x = 2 is 1, the half turn makes it -1, and adding the pivot back gives
  // 0. The next point lies on the pivot in plan, so it stays and keeps its own height of 3.
  expect_near3(p.apply(2, 0, 0), {0, 0, 0});
  expect_near3(p.apply(1, 0, 3), {1 * kFt, 0, 3 * kFt});
  CloudTransform ft;
  ft.unit = CloudUnit::Ft;
  expect_near3(ft.apply(1, 2, 3), {1, 2, 3});
}

// The bounds are written by hand because world_bounds reads local, not the points. The second
// point's alpha of 128 shows whether a mode keeps the point's own alpha.
PointCloud cube_cloud() {
  PointCloud c;
  c.points = {{0, 0, 0, 10, 20, 30, 255}, {2, 1, 4, 40, 50, 60, 128}};
  c.local = {{0, 0, 0}, {2, 1, 4}};
  return c;
}

TEST(PointCloudTest, WorldBoundsTakeAllEightCornersThroughThePlacement) {
  PointCloud c = cube_cloud();
  CloudTransform t;
  // A quarter turn sends (x, y) to (-y, x), so the corner (2, 1, 4) lands on (-1, 2, 4) metres.
  t.rotate_z_deg = 90;
  const CloudBounds b = c.world_bounds(t);
  // Turned a quarter: x runs over -1..0 m, y over 0..2 m.
  expect_near3(b.min, {-1 * kFt, 0, 0});
  expect_near3(b.max, {0, 2 * kFt, 4 * kFt});
}

TEST(PointCloudTest, ColoursFollowTheModeAndOnlyCurrentDeviationData) {
  PointCloud c = cube_cloud();
  using C = std::array<std::uint8_t, 4>;
  EXPECT_EQ(c.point_color(1), (C{40, 50, 60, 128}));
  c.color_mode = CloudColorMode::Single;
  // The colour is the default single_color, while the alpha still comes from the point.
  EXPECT_EQ(c.point_color(1), (C{14, 165, 233, 128}));
  c.color_mode = CloudColorMode::Deviation;
  c.deviation_colors = {C{1, 2, 3, 255}, C{4, 5, 6, 255}};
  c.deviations = {NAN, 120.0f};
  // Measured under another placement: the data is stale, own colours show.
  CloudTransform other;
  other.translate = {1, 0, 0};
  c.measured_transform = other;
  EXPECT_EQ(c.point_color(1), (C{40, 50, 60, 128}));
  // Now the placements match and there is one colour per point, so the deviation colours take
  // effect.
  c.measured_transform = c.transform;
  EXPECT_EQ(c.point_color(1), (C{4, 5, 6, 255}));
  // The second point's 120 is above this limit and stays visible; the first has NaN.
  c.hide_deviation_at_most = 100.0f;
  EXPECT_EQ(c.point_color(0)[3], 0) << "no surface found counts as hidden";
  EXPECT_EQ(c.point_color(1)[3], 255);
  // Points hidden beyond the cut-off stay hidden in the other modes.
  c.color_mode = CloudColorMode::Rgb;
  c.hide_beyond_cutoff = true;
  c.deviation_colors[1][3] = 0;
  // The zero alpha replaces the point's own 128, and its red, green and blue are untouched.
  EXPECT_EQ(c.point_color(1), (C{40, 50, 60, 0}));
}

TEST(PointCloudTest, PlacementChangesDropDeviationDataAndRaiseTheRevision) {
  PointCloud c = cube_cloud();
  c.color_mode = CloudColorMode::Deviation;
  c.deviation_colors = {{1, 2, 3, 255}, {4, 5, 6, 255}};
  // Without this match the colours would count as stale, and setting the same placement would
  // clear them.
  c.measured_transform = c.transform;
  const std::uint64_t revision = c.gpu_revision;
  c.set_transform(c.transform);
  EXPECT_EQ(c.deviation_colors.size(), 2u) << "the same placement keeps the data";
  EXPECT_EQ(c.gpu_revision, revision);
  CloudTransform moved;
  moved.translate = {0, 0, 1};
  c.set_transform(moved);
  EXPECT_TRUE(c.deviation_colors.empty());
  EXPECT_EQ(c.color_mode, CloudColorMode::Rgb);
  EXPECT_GT(c.gpu_revision, revision);
  EXPECT_EQ(c.transform, moved);
}

// The scan origin (10, 0, 2) is in metres here, the default unit. Turned by 90 degrees it becomes
// (0, 10, 2), which is the whole translation because t starts at zero.
TEST(PointCloudTest, PlacingWithAScanOriginTurnsTheOriginToo) {
  PointCloud c = cube_cloud();
  c.scan_origin = std::array<double, 3>{10, 0, 2};
  CloudTransform t;
  t.rotate_z_deg = 90;
  c.place_with_origin(t);
  EXPECT_NEAR(c.transform.translate[0], 0, 1e-12);
  EXPECT_NEAR(c.transform.translate[1], 10, 1e-12);
  EXPECT_NEAR(c.transform.translate[2], 2, 1e-12);
  EXPECT_TRUE(c.placed);
  EXPECT_EQ(c.base_transform, c.transform);
}

TEST(PointCloudTest, DisplayStepThinsTheGpuPoints) {
  PointCloud c;
  c.points.resize(10);
  // A step of 0 must act like 1 and not divide by zero.
  for (std::uint64_t step : {0u, 1u}) {
    c.display_step = step;
    EXPECT_EQ(c.gpu_point_count(), 10u);
  }
  c.display_step = 3;
  EXPECT_EQ(c.gpu_point_count(), 4u) << "points 0, 3, 6 and 9";
}

TEST(CloudObjectJsonTest, BlocksAreCompleteOrIgnored) {
  struct Case {
    const char* text;
    bool found;
    CloudTransform want;
  };
  CloudTransform mm;
  mm.unit = CloudUnit::Mm;
  mm.translate = {1, 2, 3};
  mm.rotate_z_deg = 5;
  CloudTransform zero;
  // These are the numbers of an inverse placement: the origin (10, 0) turned by -90 degrees is (0,
  // -10), and negating it along with the height 5 gives (0, 10, -5).
  zero.rotate_z_deg = -90;
  zero.translate = {0, 10, -5};
  CloudTransform ft;
  ft.unit = CloudUnit::Ft;
  ft.translate = {1, 2, 3};
  // A translation with two numbers or a quoted one does not count, but an empty zero block is
  // enough to be found. A fourth translation number is ignored, "MM" reads as metres, and the
  // reference_model block wins over a plain transform.
  const Case cases[] = {
      {R"({"transform": {"rotate_z_deg": 90, "translate": [1, 2]}})", false, {}},
      {R"({"transform": {"rotate_z_deg": 90, "translate": [1, 2]}, "zero": {}})", true, {}},
      {R"({"transform": {"unit": "mm", "rotate_z_deg": 5, "translate": [1, 2, 3, 9], "pivot_m": [1, 2]}})",
       true, mm},
      {R"({"transform": {"unit": "ft", "translate": [1, 2, 3]}})", true, ft},
      {R"({"transform": {"unit": "MM", "translate": [1, 2, 3]}})", true,
       CloudTransform{0, {1, 2, 3}, {}, CloudUnit::M}},
      {R"({"zero": {"rotation_deg": 90, "origin_model_xy_of": [10, 0], "z_scan": 5}})", true, zero},
      {R"({"reference_model": {"transform_from_scan": {"translate": [1, 2, 3], "unit": "ft"}},
           "transform": {"translate": [7, 7, 7]}})",
       true, ft},
      {R"({"transform": {"translate": [1, "2", 3]}})", false, {}},
      {"{\"transform\": ", false, {}},
      {"[1, 2, 3]", false, {}},
  };
  for (const Case& c : cases) {
    auto got = parse_cloud_object_json(c.text);
    ASSERT_EQ(got.has_value(), c.found) << c.text;
    // Cases expected to fail end here, as there is no placement to compare.
    if (!got) continue;
    EXPECT_EQ(got->transform.unit, c.want.unit) << c.text;
    EXPECT_EQ(got->transform.rotate_z_deg, c.want.rotate_z_deg) << c.text;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got->transform.translate[i], c.want.translate[i], 1e-12) << c.text;
      // No case expects a pivot, not even the one whose pivot_m has just two numbers.
      EXPECT_EQ(got->transform.pivot_m[i], 0.0) << c.text;
    }
  }
}

TEST(CloudObjectJsonTest, TitleIsTheStringTitleElseTheName) {
  // A complete transform block, so each text parses and its title can be read.
  const char* tr = R"("transform": {"translate": [0, 0, 0]})";
  EXPECT_EQ(parse_cloud_object_json(std::string("{") + tr + R"(, "title": "Hall"})")->title,
            "Hall");
  EXPECT_EQ(parse_cloud_object_json(std::string("{") + tr + R"(, "name": "N"})")->title, "N");
  // A title that is not a string gives no title at all; the name is not used in its place.
  EXPECT_FALSE(
      parse_cloud_object_json(std::string("{") + tr + R"(, "title": 3, "name": "N"})")->title);
}

}  // namespace
}  // namespace dorvek
