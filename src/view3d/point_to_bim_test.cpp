// Measuring survey points against small box models: which cloud point a
// click takes (pick radius, the model hiding points, see-through glass, the
// section box) and the distance to the nearest triangle, clipped or not.

#include "src/view3d/point_to_bim.hpp"

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "src/point_cloud/point_cloud.hpp"
#include "src/view3d/test_models.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {
namespace {

using test_models::PlacedBox;

const ScreenRect kCanvas{{0, 0}, {800, 600}};

PointCloud cloud_of(const std::vector<glm::vec3>& feet, float point_size = 2.0f) {
  PointCloud cloud;
  cloud.transform.unit = CloudUnit::Ft;
  for (const glm::vec3& p : feet) cloud.points.push_back({p.x, p.y, p.z, 200, 200, 200, 255});
  cloud.points_id = 41;
  cloud.point_size = point_size;
  return cloud;
}

View3d camera_on(const glm::vec3& target) {
  View3d view;
  view.target = target;
  view.distance = 40.0f;
  return view;
}

glm::vec2 screen_of(const View3d& view, const glm::vec3& p) {
  const auto s =
      project_to_rect(view.view_projection(kCanvas.width() / kCanvas.height()), kCanvas, p);
  EXPECT_TRUE(s.has_value());
  return s.value_or(glm::vec2(-1.0f));
}

struct Fixture {
  SceneModel model;
  View3dState state;
  HiddenSet hidden;
  explicit Fixture(const std::vector<PlacedBox>& boxes) : model(test_models::boxes_model(boxes)) {}
  PointToBimResult measure(const View3d& view, const PointCloud& cloud, glm::vec2 click) const {
    return measure_point_to_bim(state, view, model, hidden, std::span(&cloud, 1), kCanvas, click);
  }
};

TEST(PointToBim, APointOneFootFromAWallFaceMeasures304Point8Millimetres) {
  Fixture f({{7, {1, -5, -5}, {2, 5, 5}}});
  const View3d view = camera_on({0, 0, 0});
  const PointCloud cloud = cloud_of({{0, 0, 0}});
  f.state.model_opacity = 0.5f;  // the wall may stand between the camera and the point
  const PointToBimResult r = f.measure(view, cloud, screen_of(view, {0, 0, 0}));
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.element_id, 7);
  EXPECT_EQ(r.cloud_id, 41u);
  EXPECT_NEAR(r.distance_mm, 304.8, 1e-3);
  EXPECT_NEAR(r.model_position[0], 0.0, 1e-9);

  // Nothing to measure: clouds hidden, a click outside the canvas, a hidden
  // cloud, no element left.
  Fixture off = f;
  off.state.clouds_shown = false;
  EXPECT_FALSE(off.measure(view, cloud, screen_of(view, {0, 0, 0})).found);
  EXPECT_FALSE(f.measure(view, cloud, {-1, 10}).found);
  PointCloud hidden_cloud = cloud;
  hidden_cloud.visible = 0;
  EXPECT_FALSE(f.measure(view, hidden_cloud, screen_of(view, {0, 0, 0})).found);
  Fixture no_wall = f;
  no_wall.hidden.insert(7);
  EXPECT_FALSE(no_wall.measure(view, cloud, screen_of(view, {0, 0, 0})).found);
}

TEST(PointToBim, ThePickRadiusGrowsWithThePointSizeFromTenPixels) {
  Fixture f({{7, {1, -5, -5}, {2, 5, 5}}});
  f.state.model_opacity = 0.5f;
  const View3d view = camera_on({0, 0, 0});
  const glm::vec2 at = screen_of(view, {0, 0, 0});
  struct Case {
    float point_size, offset;
    bool found;
  } cases[] = {{4, 9.5f, true}, {4, 10.5f, false}, {30, 15.5f, true}, {30, 16.5f, false}};
  for (const Case& c : cases)
    EXPECT_EQ(
        f.measure(view, cloud_of({{0, 0, 0}}, c.point_size), at + glm::vec2(c.offset, 0)).found,
        c.found)
        << c.point_size << " px, " << c.offset << " px away";
}

// A cube between the camera and the point under the pointer; a second point
// in front of it a few pixels off.
struct HiddenPointScene {
  View3d view = camera_on({0, 0, 0});
  glm::vec3 eye = view.eye();
  glm::vec3 behind{0, 0, 0};
  glm::vec3 cube_centre = eye + 0.8f * (behind - eye);
  glm::vec3 in_front;
  PointCloud cloud;
  HiddenPointScene() {
    const glm::vec3 near = eye + 0.5f * (behind - eye);
    in_front = near + 0.15f * view.camera_rotation().right;
    cloud = cloud_of({behind, in_front});
  }
  std::vector<PlacedBox> boxes(std::int64_t material) const {
    const glm::vec3 lo = cube_centre - glm::vec3(2), hi = cube_centre + glm::vec3(2);
    return {{9, {lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}, material}};
  }
};

TEST(PointToBim, APointBehindTheModelGivesWayToTheNextUnlessTheModelIsSeeThrough) {
  HiddenPointScene s;
  Fixture f(s.boxes(-1));
  const glm::vec2 click = screen_of(s.view, s.behind);
  ASSERT_LT(glm::length(screen_of(s.view, s.in_front) - click), 10.0f);
  // Opaque, shaded and shown: the hidden point is skipped.
  PointToBimResult r = f.measure(s.view, s.cloud, click);
  ASSERT_TRUE(r.found);
  EXPECT_NEAR(r.model_position[0], s.in_front.x, 1e-4);
  // Half transparent, or drawn as edges only: the point under the pointer.
  Fixture clear = f;
  clear.state.model_opacity = 0.5f;
  EXPECT_NEAR(clear.measure(s.view, s.cloud, click).model_position[0], s.behind.x, 1e-4);
  View3d wireframe = s.view;
  wireframe.visual_style = VisualStyle::EdgesOnly;
  EXPECT_NEAR(f.measure(wireframe, s.cloud, click).model_position[0], s.behind.x, 1e-4);
  // Only the hidden point: nothing to measure.
  EXPECT_FALSE(f.measure(s.view, cloud_of({s.behind}), click).found);
}

TEST(PointToBim, GlassNeverHidesASurveyPointAndFixedGlassIdsNeedANamelessMaterial) {
  HiddenPointScene s;
  const glm::vec2 click = screen_of(s.view, s.behind);
  struct Case {
    const char* what;
    std::int64_t material;
    const char* name;  // nullptr: no name
    std::array<std::uint8_t, 4> colour;
    bool see_through;
  } cases[] = {
      {"Russian name", 500, "Стекло наружное", {200, 200, 200, 255}, true},
      {"English name", 501, "Glazing - Glass", {200, 200, 200, 255}, true},
      {"light source", 502, "Источник света", {200, 200, 200, 255}, true},
      {"clear colour", 503, "Покрытие", {200, 200, 200, 249}, true},
      {"template glass id, no name", 27, nullptr, {200, 200, 200, 255}, true},
      {"template glass id, other name", 27, "Phase - Demo", {200, 200, 200, 255}, false},
      {"concrete", 504, "Бетон", {200, 200, 200, 255}, false},
  };
  for (const Case& c : cases) {
    Fixture f(s.boxes(c.material));
    auto geometry = std::make_shared<quelmar::ModelGeometry>(*f.model.geometry);
    geometry->materials[c.material] = c.colour;
    if (c.name) geometry->names[c.material] = c.name;
    f.model.geometry = geometry;
    EXPECT_EQ(material_is_see_through(f.model, c.material), c.see_through) << c.what;
    const PointToBimResult r = f.measure(s.view, s.cloud, click);
    ASSERT_TRUE(r.found) << c.what;
    EXPECT_NEAR(r.model_position[0], c.see_through ? s.behind.x : s.in_front.x, 1e-4) << c.what;
  }
}

// The clip that keeps the box from lo to hi: that box onto the unit cube.
glm::mat4 clip_keeping(const glm::vec3& lo, const glm::vec3& hi) {
  return glm::scale(glm::mat4(1.0f), 1.0f / (hi - lo)) * glm::translate(glm::mat4(1.0f), -lo);
}

TEST(PointToBim, TheSectionBoxKeepsPointsAndTrianglesInsideIt) {
  // One triangle whose nearest corner to the point lies outside the box.
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh triangle;
  for (const quelmar::Vec3 p : {quelmar::Vec3{1, 0, 0}, {1, 5, 0}, {-10, 20, 0}})
    triangle.push_vertex(p, {0, 0, 1});
  triangle.indices = {0, 1, 2};
  geometry->meshes.push_back(triangle);
  geometry->instances[3].push_back({0, quelmar::Transform::identity()});
  geometry->meshes.push_back(test_models::box_mesh({30, 30, -1}, {31, 31, 1}));
  geometry->instances[4].push_back({1, quelmar::Transform::identity()});
  Fixture f({});
  f.model = scene_input_from_geometry(geometry);
  f.state.model_opacity = 0.5f;
  View3d view = camera_on({0, 0, 0});
  const PointCloud cloud = cloud_of({{0, 0, 0}, {0, -15, 0}});
  const glm::vec2 click = screen_of(view, {0, 0, 0});

  // Unclipped: the edge from (1, 0) towards (−10, 20) passes 0.875 ft away.
  const double unclipped = 1.0 / std::sqrt(1.0 + 121.0 / 400.0);
  PointToBimResult r = f.measure(view, cloud, click);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.element_id, 3);
  EXPECT_NEAR(r.distance_mm, unclipped * 304.8, 1e-3);

  // Clipped at x = 0.5: only the part of the triangle inside counts.
  view.clip_override = clip_keeping({-20, -20, -1}, {0.5f, 20, 1});
  const double clipped = std::hypot(0.5, 0.5 * 20.0 / 11.0);
  r = f.measure(view, cloud, click);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.element_id, 3);
  EXPECT_NEAR(r.distance_mm, clipped * 304.8, 1e-2);

  // A point outside the box cannot be picked; an element wholly outside it
  // is never the nearest.
  view.clip_override = clip_keeping({-20, -10, -1}, {0.5f, 20, 1});
  EXPECT_FALSE(f.measure(view, cloud, screen_of(view, {0, -15, 0})).found);
  view.clip_override = clip_keeping({-20, -20, -1}, {40, 40, 1});
  Fixture far = f;
  far.hidden.insert(3);
  r = far.measure(view, cloud, click);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.element_id, 4);
  view.clip_override = clip_keeping({-20, -20, -1}, {0.5f, 20, 1});
  EXPECT_FALSE(far.measure(view, cloud, click).found);
}

TEST(PointToBim, ASightLineOfNoLengthOrEndingAtATriangleIsFree) {
  Fixture f({{7, {1, -5, -5}, {2, 5, 5}}});
  EXPECT_FALSE(sight_line_blocked(f.state, f.model, f.hidden, std::nullopt, {0, 0, 0}, {0, 0, 0}));
  EXPECT_TRUE(sight_line_blocked(f.state, f.model, f.hidden, std::nullopt, {0, 0, 0}, {3, 0, 0}));
  // The target on the wall face itself does not block.
  EXPECT_FALSE(sight_line_blocked(f.state, f.model, f.hidden, std::nullopt, {0, 0, 0}, {1, 0, 0}));
  f.hidden.insert(7);
  EXPECT_FALSE(sight_line_blocked(f.state, f.model, f.hidden, std::nullopt, {0, 0, 0}, {3, 0, 0}));
}

}  // namespace
}  // namespace dorvek
