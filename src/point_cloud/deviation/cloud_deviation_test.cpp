/*
 * Checks deviation measuring, classifying and the quick summary on two flat floors whose distances
 * can be worked out by hand. The cases measure a cloud against a surface index and read the result
 * both from the returned verdicts and from the cloud, which keeps deviations, colours and element
 * records. Classifying again uses the deviations an earlier measurement left in that cloud, so the
 * order of calls in the long case matters. Heights are in feet and results in millimetres, at
 * 304.8 mm to the foot.
 */
#include "src/point_cloud/deviation/cloud_deviation.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/point_cloud/surface/deviation_surface.hpp"

namespace dorvek {
namespace {

// Nine values of the 3 x 3 part, then the translation, so index 9 is the shift along x that
// two_floors changes.
constexpr std::array<double, 12> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A 10 x 10 ft floor at z = 0 (element 5) and a small one 100 ft away
// (element 9), in model feet.
Model two_floors() {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh floor;
  floor.positions = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
  floor.indices = {0, 1, 2, 0, 2, 3};
  geometry->meshes = {floor};
  Model m;
  m.catalog.geometry = std::move(geometry);
  m.elements.emplace(5, Element{5, {MeshPlacement{0, kIdentity}}});
  MeshPlacement far{0, kIdentity};
  far.transform[9] = 100;
  m.elements.emplace(9, Element{9, {far}});
  return m;
}

// Points in feet above the floor's middle, one a height.
PointCloud cloud_at_heights(std::initializer_list<float> heights_ft) {
  PointCloud c;
  c.title = "scan";
  c.transform.unit = CloudUnit::Ft;
  // x runs from 1 in steps of 0.5, so seven points end at x = 4. Up to 19 heights stay over the 10
  // ft floor, where the nearest surface is straight below or above and the deviation is the height
  // itself.
  float x = 1;
  for (const float z : heights_ft) {
    c.points.push_back({x, 5, z, 10, 20, 30, 255});
    x += 0.5f;
  }
  c.local = {{1, 5, 0}, {x, 5, 2}};
  return c;
}

TEST(DeviationScaleTest, ThresholdsNormaliseAndBandsKeepTheirUpperEdge) {
  DeviationScale s;
  // NaN in the middle slot takes that slot's default, 125, and only then are 300, 125 and 100
  // sorted.
  s.thresholds = {300, std::numeric_limits<float>::quiet_NaN(), 100};
  EXPECT_EQ(s.normalized().thresholds, (std::array<float, 3>{100, 125, 300}));
  // 0 and -5 rise to the lower limit 0.1, and 2e8 drops to the upper one.
  s.thresholds = {0, -5, 2e8f};
  EXPECT_EQ(s.normalized().thresholds, (std::array<float, 3>{0.1f, 0.1f, 1e7f}));
  const DeviationScale d = DeviationScale{}.normalized();
  EXPECT_EQ(d.band(50.0f), 0);
  EXPECT_EQ(d.band(50.01f), 1);
  EXPECT_EQ(d.band(125.0f), 1);
  EXPECT_EQ(d.band(250.0f), 2);
  EXPECT_EQ(d.band(250.01f), 3);
}

TEST(CloudDeviationTest, PointsAreMeasuredColouredCountedAndJudgedPerElement) {
  const Model model = two_floors();
  const SurfaceIndex surface = build_model_surface(model, {});
  // 30.48, 30.48, 30.48, 91.44, 91.44, 182.88 and 304.8 mm above the floor.
  PointCloud cloud = cloud_at_heights({0.1f, -0.1f, 0.1f, 0.3f, 0.3f, 0.6f, 1.0f});
  const DeviationScale scale;
  const DeviationVerdicts v = measure_cloud_deviations(cloud, surface, scale, true, false, 0.0);
  ASSERT_EQ(cloud.deviations.size(), 7u);
  EXPECT_NEAR(cloud.deviations[0], 30.48, 1e-3);
  EXPECT_NEAR(cloud.deviations[1], 30.48, 1e-3) << "below the surface counts alike";
  EXPECT_NEAR(cloud.deviations[6], 304.8, 1e-3);
  EXPECT_EQ(cloud.color_mode, CloudColorMode::Deviation);
  ASSERT_TRUE(cloud.measured_transform);
  // Under 50, 125 and 250 mm, the three points at 30.48 fall in band 0, the two at 91.44 in band
  // 1, 182.88 in band 2 and 304.8 in band 3.
  EXPECT_EQ(v.audit.points_per_band, (std::array<std::uint64_t, 4>{3, 2, 1, 1}));
  EXPECT_EQ(v.audit.measured, 7u);
  EXPECT_EQ(v.audit.shown, 7u);
  EXPECT_NEAR(v.audit.band0_percent, 300.0 / 7, 1e-9);
  EXPECT_EQ(cloud.point_color(0), (std::array<std::uint8_t, 4>{22, 197, 94, 255}));
  EXPECT_EQ(cloud.point_color(3), (std::array<std::uint8_t, 4>{234, 185, 12, 255}));
  EXPECT_EQ(cloud.point_color(5), (std::array<std::uint8_t, 4>{239, 60, 60, 255}));
  EXPECT_EQ(cloud.point_color(6), (std::array<std::uint8_t, 4>{188, 51, 220, 255}));
  // Only the floor under the cloud gets a record; the far one is not near it.
  ASSERT_EQ(cloud.element_records.size(), 1u);
  EXPECT_EQ(cloud.element_records[0].id, 5);
  EXPECT_EQ(cloud.element_records[0].points, 7u);
  EXPECT_EQ(cloud.element_records[0].beyond_first, 4u);
  EXPECT_NEAR(*cloud.element_records[0].max, 304.8, 1e-3);
  EXPECT_EQ(v.confirmed, (std::vector<std::int64_t>{5}));
  EXPECT_TRUE(v.unconfirmed.empty());

  // A cut-off of 0.1 m hides the two far points in every colour mode but
  // still counts them; the floor now has 3 shown points in band 0.
  const DeviationVerdicts cut = classify_cloud_deviations(cloud, scale, true, 0.1);
  EXPECT_EQ(cut.audit.measured, 7u);
  // The cut-off is 100 mm, so 91.44 stays shown while 182.88 and 304.8 are hidden: 7 - 2 = 5.
  EXPECT_EQ(cut.audit.shown, 5u);
  EXPECT_EQ(cloud.point_color(5)[3], 0);
  EXPECT_EQ(cloud.point_color(4)[3], 255);
  cloud.color_mode = CloudColorMode::Rgb;
  EXPECT_EQ(cloud.point_color(6), (std::array<std::uint8_t, 4>{10, 20, 30, 0}));
  EXPECT_EQ(cloud.point_color(0), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));

  // Moving the cloud drops what was measured under the old placement.
  cloud.color_mode = CloudColorMode::Deviation;
  CloudTransform moved = cloud.transform;
  moved.translate[2] = 1.0;
  cloud.set_transform(moved);
  EXPECT_TRUE(cloud.deviations.empty());
  EXPECT_FALSE(cloud.audit);
  EXPECT_EQ(cloud.color_mode, CloudColorMode::Rgb);
  EXPECT_EQ(cloud.point_color(0), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
}

TEST(CloudDeviationTest, VerdictsFollowTheShownBandCounts) {
  const Model model = two_floors();
  const SurfaceIndex surface = build_model_surface(model, {});
  const DeviationScale scale;
  struct Case {
    std::initializer_list<float> heights;
    const char* verdict;
  };
  // 0.1 ft is 30.48 mm, band 0, and 0.3 ft is 91.44 mm, band 1. In the first case band 0 is one
  // point short of three, so the five points in band 1 decide; the last case has one point in
  // each, short of both limits.
  const Case cases[] = {
      {{0.1f, 0.1f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, "partly"},  // 2 in band 0, 5 in band 1
      {{0.1f, 0.1f, 0.1f, 1.0f, 1.0f}, "confirmed"},           // 3 in band 0
      {{0.1f, 0.3f, 1.0f}, "unconfirmed"},
  };
  for (const Case& c : cases) {
    PointCloud cloud = cloud_at_heights(c.heights);
    const DeviationVerdicts v = measure_cloud_deviations(cloud, surface, scale, false, false, 0);
    const char* got = !v.confirmed.empty()          ? "confirmed"
                      : !v.partly_confirmed.empty() ? "partly"
                                                    : "unconfirmed";
    EXPECT_STREQ(got, c.verdict);
    EXPECT_EQ(cloud.color_mode, CloudColorMode::Rgb) << "the mode switches only when asked";
  }
}

TEST(CloudDeviationTest, SummaryMeasuresEverySteppedPoint) {
  const Model model = two_floors();
  PointCloud cloud = cloud_at_heights({0.1f, 0.3f, 0.6f, 1.0f});
  const DeviationSummary s = compute_deviation_summary(cloud, model);
  EXPECT_EQ(s.count, 4u);
  EXPECT_NEAR(s.median, 182.88, 1e-3) << "the upper middle of an even count";
  // One distance of four is within 50 mm and two are within 150, hence 25 and 50 percent.
  EXPECT_NEAR(s.within_50, 25.0, 1e-9);
  EXPECT_NEAR(s.within_150, 50.0, 1e-9);
  EXPECT_NEAR(s.rms,
              std::sqrt((30.48 * 30.48 + 91.44 * 91.44 + 182.88 * 182.88 + 304.8 * 304.8) / 4),
              1e-3);
  ASSERT_TRUE(cloud.summary);

  PointCloud big;
  big.transform.unit = CloudUnit::Ft;
  // 2501 points give a step of ceil(2501 / 2500) = 2, so indices 0, 2, ... 2500 are measured, 1251
  // in all. With 2499 the step is 1 and none is left out.
  big.points.assign(2501, CloudPoint{5, 5, 0.1f});
  EXPECT_EQ(compute_deviation_summary(big, model).count, 1251u);
  big.points.resize(2499);
  EXPECT_EQ(compute_deviation_summary(big, model).count, 2499u);

  PointCloud nowhere = cloud_at_heights({0.1f});
  EXPECT_EQ(compute_deviation_summary(nowhere, Model{}).count, 0u);
  EXPECT_FALSE(nowhere.summary);
}

}  // namespace
}  // namespace dorvek
