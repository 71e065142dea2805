// The section box and camera distance the 3D view takes to show a clash.

#include "src/app/clashes/clash_focus.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// The clash point stays at (10, 20, 30) in every case, so with a 1 ft margin a box from (9, 19,
// 29) to (11, 21, 31) shows that the point was used.
quelmar::ClashHit hit_with_zone(quelmar::Vec3 lo, quelmar::Vec3 hi) {
  quelmar::ClashHit hit{1, 2, {}};
  hit.fields.point = {10, 20, 30};
  hit.fields.zone_min = lo;
  hit.fields.zone_max = hi;
  return hit;
}

TEST(ClashFocusTest, BoxAroundTheZoneOrThePoint) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* behaviour;
    quelmar::ClashHit hit;
    quelmar::Vec3 min, max;
  };
  // The inverted and the infinite zone are wrong on x alone: one bad axis turns down the whole
  // zone, not just that axis. The zone of a point is 0.00005 ft long on z, under the 0.0001 ft
  // limit.
  const Case cases[] = {
      {"a usable zone", hit_with_zone({9, 19, 29}, {11, 21, 30}), {8, 18, 28}, {12, 22, 31}},
      {"a zone of a point: the clash point",
       hit_with_zone({5, 5, 5}, {5, 5, 5.00005}),
       {9, 19, 29},
       {11, 21, 31}},
      {"an inverted zone", hit_with_zone({12, 19, 29}, {11, 21, 31}), {9, 19, 29}, {11, 21, 31}},
      {"an infinite zone", hit_with_zone({-inf, 19, 29}, {11, 21, 31}), {9, 19, 29}, {11, 21, 31}},
  };
  for (const Case& c : cases) {
    const ClashFocusBox box = clash_focus_box(c.hit, 1.0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(box.min[k], c.min[k]) << c.behaviour;
      EXPECT_DOUBLE_EQ(box.max[k], c.max[k]) << c.behaviour;
    }
  }
}

TEST(ClashFocusTest, MarginsAndDistances) {
  EXPECT_DOUBLE_EQ(clash_box_margin_ft(std::nullopt), 3.937008030458385);
  EXPECT_NEAR(clash_box_margin_ft(1.2f), 3.937008, 1e-6);
  // 0.1 m is about 0.328 ft, so the lower limit decides.
  EXPECT_DOUBLE_EQ(clash_box_margin_ft(0.1f), 0.5) << "at least half a foot";

  const ClashFocusBox small{{0, 0, 0}, {1, 1, 1}};     // diagonal 1.73: at least 4 ft
  const ClashFocusBox middle{{0, 0, 0}, {4, 4, 4}};    // 1.45 × 6.93 = 10.04 ft
  const ClashFocusBox large{{0, 0, 0}, {40, 40, 40}};  // held to 5 m
  // A current distance of 100 lies beyond the upper limit, so the box alone decides here: 1.45 ×
  // 1.73 is 2.51, raised to 4.
  EXPECT_DOUBLE_EQ(clash_box_camera_distance(small, 100), 4.0);
  EXPECT_NEAR(clash_box_camera_distance(middle, 100), 1.45 * std::sqrt(48.0), 1e-12);
  EXPECT_DOUBLE_EQ(clash_box_camera_distance(large, 100), 16.4042);
  EXPECT_DOUBLE_EQ(clash_box_camera_distance(large, 2), 2.0) << "never farther than now";
  EXPECT_DOUBLE_EQ(clash_box_camera_distance(large, std::nan("")), 16.4042);
}

}  // namespace
}  // namespace dorvek
