/*
 * Checks the cameras through what they yield: the look direction from eye to target, and the clip
 * by sending points through clip_override and testing them against the unit cube.
 */
#include "src/view3d/section_camera.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "src/view3d/test_models.hpp"

namespace dorvek {
namespace {

TEST(SectionCamera, ElevationAtTheCentreLooksAlongPlusY) {
  const SceneModel model = test_models::boxes_model({{1, {0, 0, 0}, {10, 10, 6}}});
  const View3dState state = new_view3d_state_for_model(model);
  // The marker sits on the centre of the 10 by 10 box, so the line's end is nudged to (5, 6) and
  // the view must look along +y.
  const ElevationView e = new_elevation_view(state, model, {5, 5});
  const glm::vec3 look = normalize_or_zero(e.view.target - e.view.eye());
  EXPECT_NEAR(look.y, 1.0f, 1e-5f);
  EXPECT_TRUE(e.view.orthographic && e.view.locked && e.view.fit_requested);
  EXPECT_EQ(e.view.visual_style, VisualStyle::HiddenLine);
}

TEST(SectionCamera, TenMetreSectionKeepsTheSlabBehindItsLine) {
  const SceneModel model = test_models::boxes_model({{1, {0, 0, 0}, {40, 40, 10}}});
  View3dState state;  // origin 0 keeps the numbers readable
  View3d view;
  // A line along +x at y 10 looks across it, towards +y.
  look_along_section(state, view, model, {{0, 10}, {20, 10}, true}, kSectionDepthFt);
  ASSERT_TRUE(view.clip_override);
  const auto kept = [&](float x, float y, float z) {
    const glm::vec4 q = *view.clip_override * glm::vec4(x, y, z, 1);
    return q.x >= 0 && q.x <= 1 && q.y >= 0 && q.y <= 1 && q.z >= 0 && q.z <= 1;
  };
  const float behind = 10 + 3.05f / 0.3048f;  // 3.05 m behind the line
  EXPECT_TRUE(kept(5, behind, 2));
  EXPECT_FALSE(kept(5, 9, 2)) << "in front of the line";
  EXPECT_FALSE(kept(25, behind, 2)) << "past the line's end";
  EXPECT_FALSE(kept(5, 10 + 11 / 0.3048f, 2)) << "deeper than 10 m";
  const glm::vec3 look = normalize_or_zero(view.target - view.eye());
  EXPECT_NEAR(look.y, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace dorvek
