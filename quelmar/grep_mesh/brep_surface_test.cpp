#include "quelmar/grep_mesh/brep_surface.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using ParamPoint = std::array<double, 2>;

// A plane's points lifted as a list, whichever way the list is lifted, are
// the bits eval_surface_point gives each of them alone: the loops and the
// meshes lift them by the list, the tests of both by the point.
TEST(SurfacePoints, APlanesListLiftsToTheBitsOfEachPointAlone) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const surface::Plane planes[] = {
      {{1.5, -2, 0.25}, {0.6, 0.8, 0}, {0, 0, 2}},
      // Sums whose order shows: 1e16 + 1 + 1 is not 1e16 + 2.
      {{1e16, -0.0, 3}, {1, -1e-300, 0.1}, {1, 1e300, -0.3}},
      {{-0.0, -0.0, -0.0}, {-0.0, 1, 0}, {0, -0.0, 1}},
  };
  const std::vector<ParamPoint> points = {
      {0, 0},       {1, 1},         {1, 1},    {-0.0, -0.0}, {0.1, 0.7},
      {1e308, 0.5}, {1e308, 1e308}, {kInf, 0}, {5e-324, 3},  {-2.5, 1e-310},
  };
  for (const surface::Plane& plane : planes) {
    const std::string name = "plane " + std::to_string(&plane - planes);
    std::vector<Vec3> alone;
    for (const auto& [u, v] : points) alone.push_back(eval_surface_point(plane, u, v));
    const auto same = [&](const Vec3* lifted, std::size_t count) {
      return count == 0 || std::memcmp(lifted, alone.data(), count * sizeof(Vec3)) == 0;
    };
    // Every length, so that a list lifted in pairs ends on either.
    for (std::size_t count = 0; count <= points.size(); ++count) {
      std::vector<Vec3> inline_lift(count), called(count), appended = {{7, 7, 7}};
      plane_points_to(plane, points.data(), count, inline_lift.data());
      surface_points_to(plane, std::span(points.data(), count), called.data());
      surface_points(plane, std::span(points.data(), count), appended);
      ASSERT_EQ(appended.size(), count + 1) << name;
      EXPECT_TRUE(same(inline_lift.data(), count)) << name << ", " << count;
      EXPECT_TRUE(same(called.data(), count)) << name << ", " << count;
      EXPECT_TRUE(same(appended.data() + 1, count)) << name << ", " << count;
    }
  }
}

}  // namespace
}  // namespace quelmar
