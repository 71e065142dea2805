#include "src/view3d/screen_rect_mesh.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// An identity projection maps scene x, y in [−1, 1] onto the canvas.
const ScreenRect kCanvas{{0, 0}, {200, 200}};

quelmar::GeometryMesh triangle(quelmar::Vec3 a, quelmar::Vec3 b, quelmar::Vec3 c) {
  quelmar::GeometryMesh m;
  for (const auto& p : {a, b, c}) m.push_vertex(p, {0, 0, 1});
  m.indices = {0, 1, 2};
  return m;
}

TEST(ScreenRectMesh, Cases) {
  const glm::mat4 identity(1.0f);
  const auto id = quelmar::Transform::identity();
  // A thin triangle across the canvas (screen x 20 → 180 at y ≈ 100): only its edge crosses.
  const auto sliver = triangle({-0.8, 0, 0}, {0.8, 0, 0}, {0.8, 0.01, 0});
  EXPECT_TRUE(
      mesh_crosses_screen_rect(sliver, id, {0, 0, 0}, identity, kCanvas, {{90, 90}, {110, 110}}));
  EXPECT_FALSE(
      mesh_crosses_screen_rect(sliver, id, {0, 0, 0}, identity, kCanvas, {{90, 10}, {110, 30}}));
  // A big triangle around the whole selection: a rectangle corner lies inside.
  const auto big = triangle({-1, -1, 0}, {1, -1, 0}, {0, 1, 0});
  EXPECT_TRUE(
      mesh_crosses_screen_rect(big, id, {0, 0, 0}, identity, kCanvas, {{95, 120}, {105, 130}}));
  // A vertex behind the camera (w ≤ 0) makes the triangle unusable.
  glm::mat4 w_from_z(1.0f);
  w_from_z[2][3] = 1.0f;  // w = z + 1
  w_from_z[3][3] = 1.0f;
  const auto behind = triangle({-1, -1, -2}, {1, -1, 0}, {0, 1, 0});
  EXPECT_FALSE(
      mesh_crosses_screen_rect(behind, id, {0, 0, 0}, w_from_z, kCanvas, {{95, 120}, {105, 130}}));
}

}  // namespace
}  // namespace dorvek
