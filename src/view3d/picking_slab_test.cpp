/*
 * Checks the two box filters that a pick runs ahead of its triangle tests, each through a table of
 * cases whose name is printed when one fails. An infinite nearest distance stands for nothing
 * found so far.
 */
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "src/view3d/picking.hpp"

namespace dorvek {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(RayEntersBoxTest, EntryClampedAtTheOriginAndNoHitAtTheNearestDistance) {
  // Along +x from 0 this box is entered at t = 2 and left at t = 4; several nearest distances
  // below are set around that 2.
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
  // The division per axis turns a zero component into ∞, as in the pick itself. In the diagonal
  // case both x and y give 2 to 4; in the face's plane y gives 0 × ∞, a NaN, and the box is
  // missed.
  for (const Case& k : cases)
    EXPECT_EQ(ray_enters_box(k.origin, 1.0f / k.direction, box, k.nearest), k.want) << k.what;
}

// The box filter in front of the ray: a damaged box never holds a pick, and
// with a section box only a box meeting it does, touching counting.
TEST(BoxCanHoldPickTest, FiniteOrderedBoxesMeetingTheSectionBox) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The section box [0, 10]³ as its unit cube; the turned one is it turned
  // 45° about z round its centre.
  const glm::mat4 cube = glm::scale(glm::mat4(1.0f), glm::vec3(0.1f));
  // Read from right to left: the centre goes to the z axis, the turn is made there, the centre
  // goes back, and the result is scaled to the unit cube.
  const glm::mat4 turned = cube * glm::translate(glm::mat4(1.0f), glm::vec3(5, 5, 0)) *
                           glm::rotate(glm::mat4(1.0f), glm::radians(45.0f), glm::vec3(0, 0, 1)) *
                           glm::translate(glm::mat4(1.0f), glm::vec3(-5, -5, 0));
  struct Case {
    const char* what;
    std::optional<glm::mat4> clip;
    SceneBox box;
    bool want;
  };
  // For the last two cases the turned transform has factors of about 0.0707 on x and y: the first
  // box starts at about 0.953 on the cube's x axis and is kept, the second at about 1.002 and is
  // dropped.
  const Case cases[] = {
      {"no section box, far away", std::nullopt, {{100, 100, 100}, {101, 101, 101}}, true},
      {"no section box, a point box", std::nullopt, {{1, 1, 1}, {1, 1, 1}}, true},
      {"a NaN corner", std::nullopt, {{nan, 0, 0}, {1, 1, 1}}, false},
      {"an infinite corner", std::nullopt, {{0, 0, 0}, {kInf, 1, 1}}, false},
      {"low above high", std::nullopt, {{0, 2, 0}, {1, 1, 1}}, false},
      {"inside", cube, {{2, 2, 2}, {3, 3, 3}}, true},
      {"across a face", cube, {{8, 2, 2}, {12, 3, 3}}, true},
      {"touching the high face", cube, {{10, 2, 2}, {11, 3, 3}}, true},
      {"touching the low face", cube, {{-1, 2, 2}, {0, 3, 3}}, true},
      {"just past the high face", cube, {{10.01f, 2, 2}, {11, 3, 3}}, false},
      {"above the box", cube, {{2, 2, 10.5f}, {3, 3, 12}}, false},
      {"NaN inside the box", cube, {{nan, 2, 2}, {3, 3, 3}}, false},
      // The turned cube's corner at x = 5 + 5√2 ≈ 12.07 on y = 5.
      {"by the turned box's corner", turned, {{11.5f, 4.9f, 1}, {11.9f, 5.1f, 2}}, true},
      {"past the turned box's corner", turned, {{12.2f, 4.9f, 1}, {12.5f, 5.1f, 2}}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(box_can_hold_pick(k.clip, k.box), k.want) << k.what;
}

}  // namespace
}  // namespace dorvek
