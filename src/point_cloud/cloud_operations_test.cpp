/*
 * Checks point snapping, the section box and the extension test on small clouds built in memory.
 * Most clouds come from a helper that makes cloud and model coordinates agree, so expected values
 * can be read straight from the input points. A line of evenly spaced points at one height stands
 * in for a floor in the box tests, which probe the sample count, the cut to the model, the margins
 * and the trimming.
 */
#include "src/point_cloud/cloud_operations.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

constexpr double kFt = 3.2808398950131235;

// A cloud in feet at the identity placement, so model and cloud coordinates
// are the same numbers.
PointCloud feet_cloud(std::vector<CloudPoint> points) {
  PointCloud c;
  c.transform.unit = CloudUnit::Ft;
  c.points = std::move(points);
  // Starts the bounds inside out so the first point replaces both ends. They must be filled here
  // because the points are assigned directly; an empty list leaves them inverted.
  c.local = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
  for (const CloudPoint& p : c.points) {
    const float v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      c.local.min[i] = std::min(c.local.min[i], double(v[i]));
      c.local.max[i] = std::max(c.local.max[i], double(v[i]));
    }
  }
  return c;
}

TEST(SnapToCloudPointTest, NearestCandidateInsideRadiusAndHeightsWins) {
  const PointCloud c = feet_cloud({{5, 0, 0},    // too far
                                   {1, 0, 9},    // above z_max
                                   {0.5, 0, 1},  // nearest candidate
                                   {0, 0.5, 2},  // same distance, later: loses
                                   {0.8, 0, 1}});
  struct Case {
    const char* what;
    std::array<double, 2> target;
    double z_min, z_max, radius;
    std::optional<std::array<double, 3>> want;
  };
  // The expected points are compared exactly, and their coordinates (0.5, 1, 5, 9) have exact
  // float values. In the inclusive case the point (5, 0) lies 2 from the target (5, 2), so its
  // squared distance 4 equals the limit.
  const Case cases[] = {
      {"nearest, earlier on a tie", {0, 0}, 0, 5, 2, std::array<double, 3>{0.5, 0, 1}},
      {"height window keeps the high point", {1, 0}, 8, 10, 2, std::array<double, 3>{1, 0, 9}},
      {"radius is inclusive", {5, 2}, -1, 1, 2, std::array<double, 3>{5, 0, 0}},
      {"nothing inside the radius", {20, 20}, -100, 100, 1, std::nullopt},
  };
  for (const Case& k : cases)
    EXPECT_EQ(snap_to_cloud_point(c, k.target, k.z_min, k.z_max, k.radius), k.want) << k.what;
  EXPECT_EQ(snap_to_cloud_point(PointCloud{}, {0, 0}, -1, 1, 1), std::nullopt);
}

TEST(SnapToCloudPointTest, LargeCloudsAreThinnedFromOneHundredSixtyThousandPoints) {
  // Every point is far away except one at an odd index: found while every
  // point is tested, skipped once every second one is.
  for (const auto& [count, found] : {std::pair<std::size_t, bool>{159'999, true},
                                     std::pair<std::size_t, bool>{160'000, false}}) {
    std::vector<CloudPoint> pts(count, CloudPoint{100, 100, 0});
    // Index 80,001 is odd, so a step of 2 starting from index 0 passes over it.
    pts[80'001] = CloudPoint{0, 0, 0};
    const PointCloud c = feet_cloud(std::move(pts));
    EXPECT_EQ(snap_to_cloud_point(c, {0, 0}, -1, 1, 1).has_value(), found) << count;
  }
}

TEST(SnapToCloudPointTest, AnswersInModelFeetThroughThePlacement) {
  PointCloud c = feet_cloud({});
  c.points = {{1000, 0, 500}};
  c.transform = {};
  c.transform.unit = CloudUnit::Mm;
  c.transform.translate = {1, 2, 0};
  // 1000 mm is 1 m, and the translation of 1 m puts x at 2 m; y is 0 + 2 m. The translation is
  // thus in metres even for a millimetre cloud, while the target, heights and radius are in feet.
  const auto hit = snap_to_cloud_point(c, {2 * kFt, 2 * kFt}, 0, 2, 0.01);
  ASSERT_TRUE(hit);
  EXPECT_NEAR((*hit)[2], 0.5 * kFt, 1e-9);
}

// Spreads n points evenly from x0 to x1 at y = 5 and height z. The divisor is kept at 1 or more so
// a single point does not divide by zero.
std::vector<CloudPoint> floor_points(std::size_t n, float x0, float x1, float z) {
  std::vector<CloudPoint> pts;
  for (std::size_t i = 0; i < n; ++i)
    pts.push_back({x0 + (x1 - x0) * float(i) / float(std::max<std::size_t>(n - 1, 1)), 5, z});
  return pts;
}

TEST(CloudSectionBoxTest, NeedsMoreThanFifteenHeightsOverTheModel) {
  const CloudBounds model{{0, 0, 0}, {100, 10, 30}};
  EXPECT_EQ(cloud_section_box(std::vector{feet_cloud(floor_points(15, 10, 20, 3))}, model),
            std::nullopt);
  // Points beyond the grown model rectangle give no height.
  std::vector<CloudPoint> pts = floor_points(15, 10, 20, 3);
  // The model ends at x = 100 and the accepted rectangle at 101, so 101.5 leaves 15 heights and
  // 100.5 below makes the sixteenth.
  pts.push_back({101.5f, 5, 3});
  EXPECT_EQ(cloud_section_box(std::vector{feet_cloud(pts)}, model), std::nullopt);
  pts.back().x = 100.5f;  // inside the one-foot growth
  EXPECT_TRUE(cloud_section_box(std::vector{feet_cloud(pts)}, model));
}

TEST(CloudSectionBoxTest, CutsToTheModelAddsClampedMarginsAndAtLeastFourFeetOfHeight) {
  const CloudBounds model{{0, 0, 0}, {100, 10, 30}};
  struct Case {
    const char* what;
    float x0, x1, z;
    double want_x0, want_x1, want_z0, want_z1;
  };
  // In the second row the points lie about 2 ft apart, so roughly fifty of the hundred fall over
  // the model, well past the sixteen needed.
  const Case cases[] = {
      // span 10 ft: 4.5 % is 0.45, clamped up to 2; flat floor padded 2 each way
      {"small cloud", 10, 20, 3, 8, 22, 1, 5},
      // cloud runs past the model: cut to 0..100, margin 4.5 ft
      {"cut to the model", -50, 150, 3, -4.5, 104.5, 1, 5},
  };
  for (const Case& k : cases) {
    const auto box =
        cloud_section_box(std::vector{feet_cloud(floor_points(100, k.x0, k.x1, k.z))}, model);
    ASSERT_TRUE(box) << k.what;
    EXPECT_NEAR(box->min[0], k.want_x0, 1e-4) << k.what;
    EXPECT_NEAR(box->max[0], k.want_x1, 1e-4) << k.what;
    EXPECT_NEAR(box->min[2], k.want_z0, 1e-6) << k.what;
    EXPECT_NEAR(box->max[2], k.want_z1, 1e-6) << k.what;
    EXPECT_NEAR(box->min[1], 3, 1e-6) << k.what;  // y is the single line 5, margin 2
  }
  // A tall cloud: 2 % trimmed at each end, then 1.5 ft of padding; the margin
  // stops at 20 ft.
  std::vector<CloudPoint> tall;
  // Heights run 0 to 99, so dropping two at each end leaves 2 and 97. The x span of 990 would give
  // a margin of 44.55, which is capped at 20: the box runs from -20 to 990 + 20.
  for (int i = 0; i < 100; ++i) tall.push_back({float(i * 10), 5, float(i)});
  const auto box =
      cloud_section_box(std::vector{feet_cloud(tall)}, CloudBounds{{0, 0, 0}, {1000, 10, 100}});
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->min[2], 2 - 1.5, 1e-6);
  EXPECT_NEAR(box->max[2], 97 + 1.5, 1e-6);
  EXPECT_NEAR(box->min[0], -20, 1e-4);
  EXPECT_NEAR(box->max[0], 1010, 1e-4);
}

// All three inputs give no heights, so each ends at the sample count check before the overlap with
// the model is looked at.
TEST(CloudSectionBoxTest, HiddenCloudsAndCloudsBesideTheModelGiveNoBox) {
  const CloudBounds model{{0, 0, 0}, {100, 10, 30}};
  PointCloud hidden = feet_cloud(floor_points(100, 10, 20, 3));
  hidden.visible = 0;
  EXPECT_EQ(cloud_section_box(std::vector{hidden}, model), std::nullopt);
  EXPECT_EQ(cloud_section_box(std::vector{feet_cloud(floor_points(100, 200, 300, 3))}, model),
            std::nullopt);
  EXPECT_EQ(cloud_section_box(std::vector<PointCloud>{}, model), std::nullopt);
}

TEST(IsPointCloudFileTest, KnownExtensionsInAnyCase) {
  // A bare ".las" passes because only the last four characters count, while "las" is too short.
  // "scan.laz.bak" fails since its last four are ".bak".
  const std::pair<const char*, bool> cases[] = {
      {"SCAN.LAZ", true}, {"a.las", true},       {"x.Rcs", true},         {"cache.bin", true},
      {"p.npy", true},    {"mesh.PLY", true},    {"s.xyz", true},         {"s.pts", true},
      {"s.txt", true},    {"cloud.json", false}, {"a.e57", false},        {".las", true},
      {"las", false},     {"", false},           {"scan.laz.bak", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(is_point_cloud_file(name), want) << name;
}

}  // namespace
}  // namespace dorvek
