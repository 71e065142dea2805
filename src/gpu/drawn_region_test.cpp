/*
 * Checks both steps without a graphics context: which points enter the scene box, and which pixels
 * that box covers. placed_segment builds a small scene for the first, and a table of boxes and
 * cameras drives drawn_region for the second. The picture there is 200 by 100, so mixing up width
 * and height would show.
 */
#include "src/gpu/drawn_region.hpp"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "src/view3d/scene3d.hpp"

namespace dorvek {
namespace {

// One mesh of two vertices (its box) placed by the given translations.
Scene3d placed_segment(std::array<float, 3> a, std::array<float, 3> b,
                       std::vector<std::array<float, 3>> origins) {
  Scene3d s;
  s.vertices.push_back({{a[0], a[1], a[2]}, {0, 0, 1}, 0xffffffffu});
  s.vertices.push_back({{b[0], b[1], b[2]}, {0, 0, 1}, 0xffffffffu});
  SceneMesh m;
  // With no origins the count is 0, which is how the last bounds check gets a mesh that is placed
  // nowhere.
  m.instance_count = static_cast<std::uint32_t>(origins.size());
  s.meshes.push_back(m);
  for (const auto& o : origins)
    s.instances.push_back({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {o[0], o[1], o[2]}, 1});
  return s;
}

TEST(PlacedBounds, EveryPlacementOfEveryMeshAndNothingElse) {
  const auto b = placed_bounds(placed_segment({0, 0, 0}, {1, 2, 3}, {{0, 0, 0}, {10, 0, -5}}));
  ASSERT_TRUE(b);
  // The second placement spans x 10 to 11 and z -5 to -2, so it sets the lowest z and the highest
  // x, while the first sets the highest z.
  EXPECT_EQ(b->min, (std::array<float, 3>{0, 0, -5}));
  EXPECT_EQ(b->max, (std::array<float, 3>{11, 2, 3}));
  // A mesh nobody places and a non-finite vertex leave the box alone.
  Scene3d s = placed_segment({0, 0, 0}, {1, 1, 1}, {{0, 0, 0}});
  s.vertices.push_back({{NAN, 500, 500}, {0, 0, 1}, 0});
  s.vertices.push_back({{900, 900, 900}, {0, 0, 1}, 0});
  SceneMesh unplaced;
  // Starting at 3 leaves the NaN vertex, at index 2, in the first mesh and puts the 900s in the
  // unplaced one.
  unplaced.vertex_start = 3;
  s.meshes.push_back(unplaced);
  const auto c = placed_bounds(s);
  ASSERT_TRUE(c);
  // NaN is skipped for x alone: that vertex's y and z of 500 still count.
  EXPECT_EQ(c->max, (std::array<float, 3>{1, 500, 500}));
  EXPECT_FALSE(placed_bounds(Scene3d{}));
  EXPECT_FALSE(placed_bounds(placed_segment({0, 0, 0}, {1, 1, 1}, {})));
}

TEST(DrawnRegion, TheBoxOnThePictureGrownByTheMargin) {
  const glm::mat4 identity{1.0f};
  // The eye sits at z = 10 looking down -z, so a corner's w is 10 - z: 9 at z = 1, but -10 at z =
  // 20.
  const glm::mat4 eye = glm::perspective(1.0f, 1.0f, 0.1f, 100.0f) *
                        glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0), glm::vec3(0, 1, 0));
  const auto box = [](float x0, float y0, float x1, float y1, float z0 = 0, float z1 = 0) {
    return std::optional<SceneBounds>{SceneBounds{{x0, y0, z0}, {x1, y1, z1}}};
  };
  struct Case {
    const char* what;
    std::optional<SceneBounds> bounds;
    glm::mat4 view_proj;
    PixelRect expected;
  };
  const Case cases[] = {
      {"no box: everywhere", std::nullopt, identity, {0, 0, 200, 100}},
      {"the middle quarter", box(-0.5f, -0.5f, 0.5f, 0.5f), identity, {48, 23, 104, 54}},
      {"cut at the picture's edges", box(0.5f, 0.5f, 3, 3), identity, {148, 73, 52, 27}},
      {"off the picture: nothing", box(2, 2, 3, 3), identity, {0, 0, 0, 0}},
      {"a corner behind the eye: everywhere", box(-1, -1, 1, 1, -1, 20), eye, {0, 0, 200, 100}},
      // The near face at 9 units: ±1 / (9 tan 0.5) = ±0.203 of the half picture.
      {"in front of the eye", box(-1, -1, 1, 1, -1, 1), eye, {77, 37, 46, 26}},
  };
  for (const Case& c : cases) {
    const PixelRect r = drawn_region(c.bounds, c.view_proj, 200, 100, 2);
    EXPECT_EQ(r, c.expected) << c.what << ": " << r.x << " " << r.y << " " << r.width << " "
                             << r.height;
  }
}

}  // namespace
}  // namespace dorvek
