/*
 * Checks when the scene is rebuilt for the GPU, how its bounds follow the model and the wall
 * solids, and which section box faces cut an element. Only the rebuild test needs OpenGL and makes
 * a headless context for it; the others work on the model and the view state alone. Each test
 * builds its own small boxes, so none depends on another.
 */
#include "src/gpu/view3d_scene.hpp"

#include <gtest/gtest.h>

#include "src/gpu/headless_gl.hpp"
#include "src/view3d/scene_setup.hpp"
#include "src/view3d/test_models.hpp"

namespace dorvek {
namespace {

TEST(View3dSceneSetup, RebuildsOnlyForRevisionAndHiddenWalls) {
  std::string error;
  // Declared before `gpu`, so it is destroyed after it: the renderer is released while its context
  // still exists.
  auto context = HeadlessGlContext::create(error);
  ASSERT_TRUE(context) << error;
  SceneModel model =
      test_models::boxes_model({{1, {0, 0, 0}, {4, 0.5, 3}}, {2, {1, 0, 0}, {2, 0.5, 2}}});
  model.elements.at(1).is_wall = true;  // element 2 stands for a door
  View3dState state = new_view3d_state_for_model(model);
  View3dGpu gpu;
  // An empty cache is shorter than the mesh list, so each rebuild works out its own plan edges.
  const PlanEdgeCache none;
  struct Step {
    const char* what;
    std::unordered_set<std::int64_t> hidden;
    std::uint64_t revision;
    bool rebuilt;
  };
  // The steps build on one another: each is compared with the scene left by the one before.
  // Showing the wall again rebuilds only because the previous step had hidden it.
  const Step steps[] = {
      {"first frame", {}, 0, true},     {"unchanged", {}, 0, false},
      {"door hidden", {2}, 0, false},   {"unknown id hidden", {2, 99}, 0, false},
      {"wall hidden", {1, 2}, 0, true}, {"wall shown again", {2}, 0, true},
      {"new revision", {2}, 1, true},
  };
  for (const Step& s : steps) {
    model.revision = s.revision;
    EXPECT_EQ(ensure_scene(state, gpu, model, none, s.hidden), s.rebuilt) << s.what;
  }
  // One for each of the four steps marked true.
  EXPECT_EQ(gpu.scene_builds, 4u);
  EXPECT_GT(state.uploaded_bytes, 0u);
}

// The view's bounds take in the joined walls' solids, worked out again when
// the solids are replaced (their revision raised), not in every frame.
TEST(View3dSceneSetup, BoundsTakeInTheWallSolidsAsTheyAreReplaced) {
  SceneModel model = test_models::boxes_model({{1, {0, 0, 0}, {10, 1, 4}}});
  View3dState state;  // origin 0
  EXPECT_EQ(scene_bounds(state, model).max, glm::vec3(10, 1, 4));
  state.wall_solids[1] = {test_models::box_mesh({0, 0, 0}, {12, 1, 5}), {},
                          quelmar::Transform::identity()};
  ++state.wall_solids_revision;
  EXPECT_EQ(scene_bounds(state, model).max, glm::vec3(12, 1, 5));
  EXPECT_EQ(scene_bounds(state, model).max, glm::vec3(12, 1, 5)) << "the same again";
  quelmar::Transform moved = quelmar::Transform::identity();
  moved.origin = {0, 0, 10};
  state.wall_solids[1].transform = moved;
  ++state.wall_solids_revision;
  EXPECT_EQ(scene_bounds(state, model).max, glm::vec3(12, 1, 15));
  // The solid now starts at z 10, yet the minimum stays 0 because the element's own box still
  // counts.
  EXPECT_EQ(scene_bounds(state, model).min, glm::vec3(0));
  state.wall_solids.clear();
  ++state.wall_solids_revision;
  EXPECT_EQ(scene_bounds(state, model).max, glm::vec3(10, 1, 4));
}

TEST(View3dSceneSetup, BoundsAndCutFaces) {
  SceneModel empty = test_models::boxes_model({});
  View3dState s0;
  // A model without elements gets a unit box, not inverted or infinite bounds.
  const SceneBox b0 = scene_bounds(s0, empty);
  EXPECT_EQ(b0.min, glm::vec3(0));
  EXPECT_EQ(b0.max, glm::vec3(1));

  SceneModel model =
      test_models::boxes_model({{1, {0, 0, 0}, {10, 1, 4}}, {2, {20, 0, 0}, {21, 1, 1}}});
  View3dState state;  // origin 0
  state.element_slots = {{1, 1}, {2, 2}};
  View3d view;
  // A box from x 5 to 30 over everything: only its min-x face (0) crosses wall 1.
  view.section_box =
      SectionBox{glm::vec3(0), glm::vec3(0), glm::vec3(5, -10, -10), glm::vec3(30, 10, 10)};
  const Frame3dParams p = view.frame_params(1.6f);
  // The result is a bit mask with face n as bit n, so face 0 alone gives 1. Box 2, from x 20 to
  // 21, lies wholly inside and is not cut.
  EXPECT_EQ(section_cut_faces(state, model, p, {}), 1u);
  EXPECT_EQ(section_cut_faces(state, model, p, {1}), 0u) << "hidden elements cause no caps";
  // A face lying exactly on the element's side does not cut it.
  view.section_box->min.x = 10;
  EXPECT_EQ(section_cut_faces(state, model, view.frame_params(1.6f), {}), 0u);
  model.elements.at(1).category_label = "Топография";
  // Back to the place that cut wall 1 above, so the zero comes from the label alone.
  view.section_box->min.x = 5;
  EXPECT_EQ(section_cut_faces(state, model, view.frame_params(1.6f), {}), 0u)
      << "terrain never causes caps";

  // The bounds start inverted so that the first box added would replace them; still infinite means
  // none was.
  glm::vec3 lo(INFINITY), hi(-INFINITY);
  extend_fit_bounds({0, 0, 0}, SceneBox{glm::vec3(50), glm::vec3(60)}, lo, hi,
                    model.elements.at(1).box);
  EXPECT_TRUE(std::isinf(lo.x)) << "an element outside the limit adds nothing";
  View3d fit;
  fit_to_visible(state, fit, model, {2});
  // With element 2 hidden, this is the middle of wall 1's box, (0, 0, 0) to (10, 1, 4).
  EXPECT_EQ(fit.target, glm::vec3(5, 0.5f, 2));
}

}  // namespace
}  // namespace dorvek
