/*
 * Builds a synthetic room and a matching scan of it, then checks the floor estimate, the
 * offset-only fit and the automatic fit against each other's known answer. walled_room makes the
 * element boxes in feet, and scanned_room makes points in metres whose turn and offset are known,
 * so the right placement is simply their inverse. Fits are judged by the share of points near a
 * wall box, compared with the share the unmoved scan reaches.
 */
#include "src/point_cloud/alignment/cloud_alignment.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

constexpr double kFeetPerMetre = 3.2808398950131235;

// Four walls 0.2 m thick around a 10 x 6 m room, 3 m high, on a level at 0
// (all in feet, as the model keeps them).
Model walled_room() {
  Model m;
  m.levels.push_back({1, "Level 1", 0.0});
  struct Wall {
    double x0, y0, x1, y1;
  };
  // The walls run around the room as a closed loop, so two of them go towards smaller coordinates;
  // the boxes below therefore need min and max of the end points.
  const Wall walls[] = {{0, 0, 10, 0}, {10, 0, 10, 6}, {10, 6, 0, 6}, {0, 6, 0, 0}};
  ElementId id = 100;
  for (const Wall& w : walls) {
    Element e;
    e.id = id++;
    e.ifc = "IFCWALL";
    e.lo = {(std::min(w.x0, w.x1) - 0.1) * kFeetPerMetre,
            (std::min(w.y0, w.y1) - 0.1) * kFeetPerMetre, 0};
    e.hi = {(std::max(w.x0, w.x1) + 0.1) * kFeetPerMetre,
            (std::max(w.y0, w.y1) + 0.1) * kFeetPerMetre, 3 * kFeetPerMetre};
    e.wall_line = WallLine{{w.x0 * kFeetPerMetre, w.y0 * kFeetPerMetre, 0},
                           {w.x1 * kFeetPerMetre, w.y1 * kFeetPerMetre, 0},
                           3 * kFeetPerMetre,
                           0.2 * kFeetPerMetre};
    m.elements.emplace(e.id, e);
  }
  return m;
}

// A scan of that room's wall faces and floor in metres, turned by `degrees`
// and moved by `offset` in the scanner's own coordinates.
PointCloud scanned_room(double degrees, std::array<double, 3> offset) {
  PointCloud c;
  c.title = "room";
  const double a = degrees * std::numbers::pi / 180.0;
  auto add = [&](double x, double y, double z) {
    // Turned first, then moved, so a fit has to turn by the opposite angle.
    const double rx = std::cos(a) * x - std::sin(a) * y + offset[0];
    const double ry = std::sin(a) * x + std::cos(a) * y + offset[1];
    c.points.push_back({static_cast<float>(rx), static_cast<float>(ry),
                        static_cast<float>(z + offset[2]), 128, 128, 128, 255});
  };
  // Rings at twelve heights, 0 to 2.75 m, lying on the inner wall faces: y = 0.1 is the face of
  // the wall whose box spans -0.1 to 0.1.
  for (double z = 0.0; z <= 2.9; z += 0.25) {
    for (double x = 0.2; x <= 9.8; x += 0.2) add(x, 0.1, z), add(x, 5.9, z);
    for (double y = 0.2; y <= 5.8; y += 0.2) add(0.1, y, z), add(9.9, y, z);
  }
  // These 19 x 11 = 209 points join the lowest ring and make z = 0 the fullest height, which the
  // floor estimate depends on. They lie at least 0.4 m from a wall face, so in place they are no
  // inliers.
  for (double x = 0.5; x <= 9.5; x += 0.5)
    for (double y = 0.5; y <= 5.5; y += 0.5) add(x, y, 0.0);
  // Starts inverted, so that the first point sets both corners.
  c.local = {{1e9, 1e9, 1e9}, {-1e9, -1e9, -1e9}};
  for (const CloudPoint& p : c.points)
    for (int i = 0; i < 3; ++i) {
      const double v = i == 0 ? p.x : (i == 1 ? p.y : p.z);
      c.local.min[i] = std::min(c.local.min[i], v);
      c.local.max[i] = std::max(c.local.max[i], v);
    }
  c.base_transform = c.transform;
  return c;
}

// Divides the inlier count by the number of points, so the cloud must not be empty.
double inlier_share(const PointCloud& cloud, const Model& model) {
  const auto boxes = collect_alignment_boxes(model);
  return score_cloud_transform(cloud.transform, cloud.points, boxes).second /
         static_cast<double>(cloud.points.size());
}

// The share of the scan in place that lies within 200 mm of a wall box: the
// floor's inner points have no element under them.
double ideal_share(const Model& model) { return inlier_share(scanned_room(0, {0, 0, 0}), model); }

TEST(CloudAlignmentTest, FloorHeightNeedsMoreThanTenValuesInItsBin) {
  std::vector<double> ten(10, 1.01), eleven(11, 1.01);
  EXPECT_FALSE(estimate_floor_height(ten, 0.0, 2.0));
  ASSERT_TRUE(estimate_floor_height(eleven, 0.0, 2.0));
  // The result is the middle of the bin, not a mean of the values: 1.01 falls in 1.00 to 1.05,
  // giving 1.025. It may even lie above `hi`, as the next check shows.
  EXPECT_NEAR(*estimate_floor_height(eleven, 0.0, 2.0), 1.025, 1e-12);
  EXPECT_NEAR(*estimate_floor_height(eleven, 1.0, 1.02), 1.025, 1e-12) << "one bin";
  EXPECT_FALSE(estimate_floor_height(eleven, 0.0, 1000.0)) << "more than 4000 bins";
  EXPECT_FALSE(estimate_floor_height(eleven, 0.0, std::nan("")));
}

TEST(CloudAlignmentTest, ACloudIsCentredOnTheBuildingAndItsFloorOnTheFirstLevel) {
  const Model model = walled_room();
  PointCloud cloud = scanned_room(0.0, {500, -300, 42});
  fit_cloud_offset(cloud, model);
  EXPECT_NEAR(cloud.transform.translate[0], -500, 0.3);
  EXPECT_NEAR(cloud.transform.translate[1], 300, 0.3);
  EXPECT_NEAR(cloud.transform.translate[2], -42, 0.05) << "the floor lands on the level";
  EXPECT_EQ(cloud.transform.rotate_z_deg, 0.0) << "the rotation stays";
  EXPECT_GE(inlier_share(cloud, model), ideal_share(model) - 0.01);
}

TEST(CloudAlignmentTest, TheAutomaticFitFindsTheTurnAndTheOffset) {
  const Model model = walled_room();
  for (const double turn : {0.0, 17.0, -33.0, 71.0}) {
    PointCloud cloud = scanned_room(turn, {120, 80, 5});
    // Proves that the scan starts out of place, so the fit cannot pass by doing nothing.
    EXPECT_LT(inlier_share(cloud, model), 0.1) << turn;
    ASSERT_TRUE(align_cloud_icp(cloud, model));
    EXPECT_GE(inlier_share(cloud, model), ideal_share(model) - 0.01)
        << "turned by " << turn << "°, fitted to " << cloud.transform.rotate_z_deg << "°";
    // The room is symmetric: any half turn that undoes the scan's fits.
    const double residue = std::remainder(cloud.transform.rotate_z_deg + turn, 180.0);
    // remainder gives the signed distance to the nearest multiple of 180: for a turn of 17, fitted
    // angles of -17 and 163 both leave 0, and 162.6 leaves -0.4.
    EXPECT_NEAR(residue, 0.0, 1.0) << turn;
    EXPECT_EQ(cloud.base_transform, CloudTransform{}) << "the base placement stays";
  }
  PointCloud nothing = scanned_room(0, {0, 0, 0});
  EXPECT_FALSE(align_cloud_icp(nothing, Model{})) << "a model without elements changes nothing";
  EXPECT_EQ(nothing.transform, CloudTransform{});
}

}  // namespace
}  // namespace dorvek
