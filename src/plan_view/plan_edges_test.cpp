// The drawn edges of a model's meshes: one list per mesh, in order.

#include "src/plan_view/plan_edges.hpp"

#include <cmath>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "src/plan_view/plan_test_models.hpp"

namespace dorvek {
namespace {

TEST(PlanEdges, OneListPerMeshInOrderAtAnyThreadCount) {
  std::vector<quelmar::GeometryMesh> meshes;
  // Every third mesh is empty, so a list that lands in the wrong place shows up as an empty one
  // beside a box's 12 edges.
  for (int k = 0; k < 200; ++k)
    meshes.push_back(k % 3 == 0 ? quelmar::GeometryMesh{}
                                : plan_test::box_mesh({0, 0, 0}, {1.0 + k, 2, 3}));
  std::shared_ptr<const PlanEdgeCache> one, eight;
  {
    // The limit lasts as long as c, hence the separate scopes: with both alive the smaller would
    // apply, and the second run would use one thread too.
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    one = build_plan_edges(meshes);
  }
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 8);
    eight = build_plan_edges(meshes);
  }
  ASSERT_EQ(one->size(), meshes.size());
  EXPECT_EQ(*one, *eight);
  EXPECT_TRUE((*one)[0].empty());
  EXPECT_EQ((*one)[1].size(), 12u);
}

}  // namespace
}  // namespace dorvek
