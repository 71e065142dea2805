#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "src/view3d/camera_framing.hpp"

namespace dorvek {
namespace {

using P3 = std::array<double, 3>;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A model 40 × 30 × 12 ft whose scene origin is not the model's, so that a
// saved point taken as a scene point would show.
struct Fixture {
  View3dState state;
  SceneModel model;
  Fixture() {
    state.scene_origin = {1000, 2000, 50};
    model.element_extents = ModelBox{{1000, 2000, 50}, {1040, 2030, 62}};
  }
};

// Every point lies inside the picture (and in front of a perspective camera).
::testing::AssertionResult all_in_view(const View3d& view, std::span<const glm::vec3> points) {
  const glm::mat4 m = view.view_projection(view.aspect);
  for (const glm::vec3& p : points) {
    const glm::vec4 q = m * glm::vec4(p, 1.0f);
    if (!(q.w > 0)) return ::testing::AssertionFailure() << "behind the camera";
    const float x = q.x / q.w, y = q.y / q.w;
    if (!(std::abs(x) <= 1.001f && std::abs(y) <= 1.001f))
      return ::testing::AssertionFailure() << "outside the picture at " << x << ", " << y;
  }
  return ::testing::AssertionSuccess();
}

std::array<glm::vec3, 8> model_corners(const Fixture& f) {
  const ModelBox b = f.model.extents_box();
  std::array<glm::vec3, 8> out;
  for (unsigned bits = 0; bits < 8; ++bits)
    out[bits] =
        f.state.to_scene(P3{(bits & 1) ? b.max[0] : b.min[0], (bits & 2) ? b.max[1] : b.min[1],
                            (bits & 4) ? b.max[2] : b.min[2]});
  return out;
}

SavedSectionBox turned_box() {
  // 30° about the vertical, 10 × 6 × 4 ft, its local origin at a model point.
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  SavedSectionBox box;
  box.origin = {1010, 2010, 50};
  box.basis = {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
  box.lo = {0, 0, 0};
  box.hi = {10, 6, 4};
  return box;
}

TEST(SavedViewCamera, TableOfSavedViews) {
  enum class Frames { EyeTarget, SectionBox, Model };
  struct Case {
    std::string name;
    View3DDef saved;
    bool orthographic;
    bool box_on;
    std::optional<std::pair<float, float>> yaw_pitch;  // none: the camera's own stay
    Frames frames;
  };
  const float quarter = std::numbers::pi_v<float> / 4;
  const float diagonal_pitch = std::asin(1.0f / std::sqrt(3.0f));

  View3DDef perspective;
  perspective.dir = {0, -1, 0};  // not used: eye and target lie apart
  perspective.eye = P3{1010, 2010, 60};
  perspective.target = P3{1000, 2000, 50};

  View3DDef target_only;
  target_only.dir = {0, -1, 0};
  target_only.target = P3{1000, 2000, 50};

  View3DDef eye_only = target_only;
  eye_only.target.reset();
  eye_only.eye = P3{1010, 2010, 60};

  View3DDef boxed = target_only;
  boxed.dir = {1, 1, 1};
  boxed.section_box = turned_box();
  boxed.section_box_active = true;

  View3DDef box_off = boxed;
  box_off.section_box_active = false;

  View3DDef bad_box = boxed;
  bad_box.section_box->basis[0] = {2, 0, 0};  // not a unit axis

  View3DDef same_point = perspective;
  same_point.eye = P3{1000, 2000, 50.001};  // 1e-6 ft² apart
  same_point.dir = {-1, 0, 0};

  View3DDef nan_eye = perspective;
  nan_eye.eye = P3{kNan, 2010, 60};
  View3DDef infinite_target = perspective;
  infinite_target.target = P3{kInf, 2000, 50};
  View3DDef huge_eye = perspective;  // finite in 64 bits, not in the scene's 32
  huge_eye.eye = P3{1e300, 2010, 60};

  View3DDef no_direction = target_only;
  no_direction.dir = {0, 0, 0};
  View3DDef nan_direction = target_only;
  nan_direction.dir = {kNan, 0, 1};
  View3DDef from_above = target_only;
  from_above.dir = {0, 0, 5};

  const std::pair<float, float> from_plus_x_y{quarter, diagonal_pitch};
  const std::pair<float, float> towards_minus_y{-2 * quarter, 0.0f};
  const Case cases[] = {
      {"eye and target", perspective, false, false, from_plus_x_y, Frames::EyeTarget},
      {"target without eye", target_only, true, false, towards_minus_y, Frames::Model},
      {"eye without target", eye_only, false, false, towards_minus_y, Frames::Model},
      {"turned active box", boxed, true, true, from_plus_x_y, Frames::SectionBox},
      {"box not active", box_off, true, false, from_plus_x_y, Frames::Model},
      {"box that is no box", bad_box, true, false, from_plus_x_y, Frames::Model},
      {"eye on the target", same_point, false, false, std::pair{4 * quarter, 0.0f}, Frames::Model},
      {"eye not a number", nan_eye, true, false, towards_minus_y, Frames::Model},
      {"target infinite", infinite_target, false, false, towards_minus_y, Frames::Model},
      {"eye beyond 32 bits", huge_eye, true, false, towards_minus_y, Frames::Model},
      {"zero direction", no_direction, true, false, std::nullopt, Frames::Model},
      {"direction not a number", nan_direction, true, false, std::nullopt, Frames::Model},
      {"straight from above", from_above, true, false, std::pair{0.0f, 1.569f}, Frames::Model},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    View3d view;
    view.aspect = 1.5f;
    view.reset_requested = true;  // as a load leaves it
    view.orthographic = !c.orthographic;
    view.section_box = SectionBox{{1, 1, 1}, {}, {-1, -1, -1}, {1, 1, 1}};  // the last box goes
    const float yaw = view.yaw, pitch = view.pitch;
    apply_saved_view(f.state, view, f.model, c.saved);

    EXPECT_FALSE(view.reset_requested);
    EXPECT_EQ(view.orthographic, c.orthographic);
    EXPECT_EQ(view.section_box.has_value(), c.box_on);
    const auto [want_yaw, want_pitch] = c.yaw_pitch.value_or(std::pair{yaw, pitch});
    // atan2 gives +π or −π for the −x direction: compare the angle's sine and cosine.
    EXPECT_NEAR(std::cos(view.yaw), std::cos(want_yaw), 1e-5f);
    EXPECT_NEAR(std::sin(view.yaw), std::sin(want_yaw), 1e-5f);
    EXPECT_NEAR(view.pitch, want_pitch, 1e-5f);
    ASSERT_TRUE(std::isfinite(view.distance) && view.distance >= 5.0f);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(view.target[k]));

    switch (c.frames) {
      case Frames::EyeTarget: {
        // The saved eye and target themselves, in scene coordinates.
        EXPECT_NEAR(glm::distance(view.target, glm::vec3(0, 0, 0)), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::distance(view.eye(), glm::vec3(10, 10, 10)), 0.0f, 1e-4f);
        break;
      }
      case Frames::SectionBox: {
        // The box's middle: local (5, 3, 2) turned by 30° from its origin.
        const double co = std::cos(std::numbers::pi / 6), si = std::sin(std::numbers::pi / 6);
        const glm::vec3 middle(static_cast<float>(10 + 5 * co - 3 * si),
                               static_cast<float>(10 + 5 * si + 3 * co), 2.0f);
        EXPECT_NEAR(glm::distance(view.target, middle), 0.0f, 1e-4f);
        EXPECT_NEAR(view.section_box->rotation.x, std::numbers::pi_v<float> / 6, 1e-5f);
        std::array<glm::vec3, 8> corners;
        for (unsigned bits = 0; bits < 8; ++bits) corners[bits] = view.section_box->corner(bits);
        EXPECT_TRUE(all_in_view(view, corners));
        break;
      }
      case Frames::Model: {
        EXPECT_NEAR(glm::distance(view.target, glm::vec3(20, 15, 6)), 0.0f, 1e-4f);
        const auto corners = model_corners(f);
        EXPECT_TRUE(all_in_view(view, corners));
        break;
      }
    }
  }
}

// A box narrower than the picture is fitted by its height, a wide one by its
// width: the aspect ratio divides only the horizontal extent.
TEST(SavedViewCamera, SectionBoxFitUsesTheAspectRatio) {
  Fixture f;
  View3DDef saved;
  saved.dir = {0, -1, 0};  // looking along +y: x across the picture, z up
  SavedSectionBox box;
  box.origin = {1000, 2000, 50};
  box.basis = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  box.lo = {-20, -1, -1};
  box.hi = {20, 1, 1};  // 40 ft wide, 2 ft high
  saved.section_box = box;
  saved.section_box_active = true;
  View3d wide, narrow;
  wide.aspect = 4.0f;
  narrow.aspect = 1.0f;
  apply_saved_view(f.state, wide, f.model, saved);
  apply_saved_view(f.state, narrow, f.model, saved);
  // Orthographic: half width 20 × 1.08 / 0.42 over the aspect ratio.
  EXPECT_NEAR(narrow.distance, 20 * 1.08f / 0.42f, 1e-3f);
  EXPECT_NEAR(wide.distance, 5 * 1.08f / 0.42f, 1e-3f);
}

}  // namespace
}  // namespace dorvek
