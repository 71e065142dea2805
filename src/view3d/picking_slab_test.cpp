#include <limits>

#include <gtest/gtest.h>

#include "src/view3d/picking.hpp"

namespace dorvek {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(RayEntersBoxTest, EntryClampedAtTheOriginAndNoHitAtTheNearestDistance) {
  const SceneBox box{glm::vec3(2, -1, -1), glm::vec3(4, 1, 1)};
  struct Case {
    const char* what;
    glm::vec3 origin, direction;
    float nearest;
    bool want;
  };
  const Case cases[] = {
      {"ahead, nothing found yet", {0, 0, 0}, {1, 0, 0}, kInf, true},
      {"behind the origin", {6, 0, 0}, {1, 0, 0}, kInf, false},
      {"passes beside", {0, 2, 0}, {1, 0, 0}, kInf, false},
      {"starts inside: entry is 0", {3, 0, 0}, {1, 0, 0}, kInf, true},
      {"starts inside, something already at 0.5", {3, 0, 0}, {1, 0, 0}, 0.5f, true},
      {"starts inside, a hit at the origin", {3, 0, 0}, {1, 0, 0}, 0.0f, false},
      {"nearest hit exactly at the entry", {0, 0, 0}, {1, 0, 0}, 2.0f, false},
      {"nearest hit just past the entry", {0, 0, 0}, {1, 0, 0}, 2.001f, true},
      {"nearest hit before the box", {0, 0, 0}, {1, 0, 0}, 1.0f, false},
      {"diagonal through a corner region", {0, -3, 0}, {1, 1, 0}, kInf, true},
      {"in the plane of a face grazes it", {0, 1, 0}, {1, 0, 0}, kInf, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ray_enters_box(k.origin, 1.0f / k.direction, box, k.nearest), k.want) << k.what;
}

}  // namespace
}  // namespace dorvek
