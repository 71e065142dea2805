// Vertices keyed on the plan's and the 3D view's grids.

#include "src/plan_view/vertex_keys.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(VertexKeys, PlanIdsNameTheFirstVertexAtEachRoundedPosition) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Four floats per vertex: the fourth is not part of the position.
  const std::vector<float> vertices = {0.0001f, 1, 2, 9, 0.0002f, 1, 2, 8, 0.0003f, 1, 2, 7,
                                       nan,     1, 2, 6, 0.0f,    1, 2, 5, 1e30f,   1, 2, 4};
  PlanKeyMap map;
  std::vector<PlanVertex> out;
  plan_vertex_ids(vertices, 4, 10, map, out);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].id, 10u);
  EXPECT_EQ(out[1].id, 10u);  // 0.2 and 0.4 both round to 0
  EXPECT_EQ(out[2].id, 12u);  // 0.6 rounds up
  EXPECT_EQ(out[3].id, 10u);  // NaN keys as 0
  EXPECT_EQ(out[4].id, 10u);
  EXPECT_EQ(out[5].id, 15u);  // saturated, still a key of its own
  EXPECT_FLOAT_EQ(out[1].x, 0.0002f);
  // The map carries over to the next mesh.
  std::vector<PlanVertex> next;
  plan_vertex_ids(std::vector<float>{0.0003f, 1, 2}, 3, 100, map, next);
  EXPECT_EQ(next[0].id, 12u);
}

TEST(VertexKeys, WeldingGivesEachNewPositionTheNextIndex) {
  const std::vector<float> vertices = {0, 0, 0, 1, 0, 0, 0.00001f, 0, 0, 1, 0, 0, -1, 0, 0};
  WeldKeyMap map;
  std::vector<std::uint32_t> out;
  EXPECT_EQ(weld_vertices_4096(vertices, 3, 7, map, out), 10u);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{7, 8, 7, 8, 9}));
}

}  // namespace
}  // namespace dorvek
