#include "src/view3d/section_box_elements.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "src/view3d/nav_cube.hpp"

namespace dorvek {
namespace {

SceneElement box_element(std::int64_t id, std::array<double, 3> lo, std::array<double, 3> hi) {
  SceneElement e;
  e.id = id;
  e.box = {lo, hi};
  return e;
}

struct Scene {
  View3dState state;
  SceneModel model;
  Scene() {
    state.scene_origin = {100, 200, 0};
    const auto add = [&](SceneElement e) {
      state.element_slots[e.id] = static_cast<std::uint32_t>(state.element_slots.size() + 1);
      model.elements[e.id] = std::move(e);
    };
    add(box_element(3, {100, 200, 0}, {102, 202, 2}));                 // scene (0,0,0)-(2,2,2)
    add(box_element(1, {110, 200, 0}, {112, 202, 2}));                 // scene x 10..12
    add(box_element(2, {102, 202, 0}, {102.5, 202.5, 1}));             // scene (2,2)-(2.5,2.5)
    model.elements[9] = box_element(9, {100, 200, 0}, {101, 201, 1});  // not in the scene
  }
};

TEST(ElementsInSectionBox, OverlapOfTheOrientedBoxInIdOrder) {
  Scene s;
  SectionBox box;
  box.min = {-1, -1, -1};
  box.max = {4, 4, 4};
  EXPECT_EQ(elements_in_section_box(s.state, s.model, box, {}), (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(elements_in_section_box(s.state, s.model, box, {3}), (std::vector<std::int64_t>{2}));
  // Turned by 45° about z the box no longer reaches element 2, though its
  // axis-aligned bounds (±2.83) still do.
  box.rotation = {std::numbers::pi_v<float> / 4, 0, 0};
  box.min = {-2, -2, -1};
  box.max = {2, 2, 4};
  EXPECT_EQ(elements_in_section_box(s.state, s.model, box, {}), (std::vector<std::int64_t>{3}));
  // A historical element the view shows counts once.
  s.model.historical_elements[3] = s.model.elements[3];
  s.state.element_ids = {3};
  EXPECT_EQ(elements_in_section_box(s.state, s.model, box, {}), (std::vector<std::int64_t>{3}));
  // A hidden or fully transparent model holds nothing.
  s.state.model_opacity = 0.0f;
  EXPECT_TRUE(elements_in_section_box(s.state, s.model, box, {}).empty());
  s.state.model_opacity = 1.0f;
  s.state.model_shown = false;
  EXPECT_TRUE(elements_in_section_box(s.state, s.model, box, {}).empty());
}

TEST(ElementInClipPlanes, StraddlingPassesOutsideAnySlabFails) {
  Scene s;
  const SceneElement& e = s.model.elements[3];  // scene (0,0,0)-(2,2,2)
  ClipSlabs slabs;
  EXPECT_TRUE(element_in_clip_planes(s.state, slabs, e)) << "no slabs hold everything";
  slabs.centre = {0, 0, 5};
  slabs.slabs.push_back({{0, 0, 1}, {0, 0, 1}, 3.5f});  // z 1.5..8.5: straddles
  EXPECT_TRUE(element_in_clip_planes(s.state, slabs, e));
  slabs.slabs.push_back({{-1, 0, 0}, {1, 0, 0}, 0.5f});  // x -0.5..0.5 about 0: straddles
  EXPECT_TRUE(element_in_clip_planes(s.state, slabs, e));
  slabs.slabs.push_back({{0, 1, 0}, {0, 1, 0}, 0.5f});  // y -0.5..0.5: straddles
  EXPECT_TRUE(element_in_clip_planes(s.state, slabs, e));
  slabs.centre = {0, 10, 5};  // the y slab now lies wholly beyond the element
  EXPECT_FALSE(element_in_clip_planes(s.state, slabs, e));
}

TEST(LevelLine, ProjectsAcrossTheTargetAndNothingBehindTheCamera) {
  View3d view;
  view.target = {0, 0, 0};
  view.yaw = 0.3f;
  view.pitch = 0.4f;
  view.distance = 50.0f;
  const ScreenRect canvas{{10, 20}, {410, 320}};
  const SceneLevel level{1, "L1", 0.0};
  const glm::vec3 right = view.camera_rotation().right;
  const auto line = project_level_line(view, {0, 0, 0}, canvas, right, 1.0f, -5.0f, 5.0f, level);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->level, &level);
  // Symmetric about the target, which projects to the canvas centre.
  EXPECT_NEAR((line->a.x + line->b.x) / 2, 210.0f, 1e-3f);
  EXPECT_NEAR((line->a.y + line->b.y) / 2, 170.0f, 1e-3f);
  EXPECT_LT(line->a.x, line->b.x);
  // A line reaching behind the eye gives nothing.
  const glm::vec3 back = glm::normalize(view.eye() - view.target);
  EXPECT_FALSE(project_level_line(view, {0, 0, 0}, canvas, back, 0.0f, 0.0f, 200.0f, level));
}

}  // namespace
}  // namespace dorvek
