/*
 * Checks the camera, clip, framing, picking and section box code on small scenes whose results can
 * be worked out by hand. The camera tests read a matrix back by projecting points along the view
 * axis, while the highlight tests watch `revision` and `flags_key`. The fixture tests share a
 * two-box model with scene origin (3, 1, 0), which has to be subtracted from model coordinates to
 * follow the expected numbers. Tests that need ray hits fill `element_slots` first, since no
 * element is hit without them.
 */
#include "src/view3d/view3d.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include "src/view3d/camera_framing.hpp"
#include "src/view3d/picking.hpp"
#include "src/view3d/section_box_ops.hpp"
#include "src/view3d/test_models.hpp"
#include "src/view3d/view3d_state.hpp"
#include "src/view3d/world_triangle.hpp"

namespace dorvek {
namespace {

bool all_finite(const glm::mat4& m) {
  // The matrix is read as sixteen consecutive floats, so one NaN or infinity anywhere fails it.
  const float* v = glm::value_ptr(m);
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Near and far planes of a perspective matrix (projection part only).
std::pair<float, float> near_far(const View3d& view) {
  View3d flat = view;
  // Undo the view matrix: depth along the camera axis only depends on it.
  const glm::mat4 vp = flat.view_projection(1.0f);
  const glm::vec3 e = view.eye();
  const glm::vec3 f = normalize_or_zero(view.target - e);
  // Clip z over w for the point `d` in front of the eye. For a perspective matrix this grows with
  // `d`, which the bisection below relies on.
  const auto depth = [&](float d) {
    const glm::vec4 c = vp * glm::vec4(e + d * f, 1.0f);
    return c.z / c.w;
  };
  // Solve depth(d) = 0 and = 1 by bisection over a wide range.
  const auto solve = [&](float goal) {
    float lo = 1e-4f, hi = 1e5f;
    for (int i = 0; i < 200; ++i) {
      // The geometric mean halves the range on a logarithmic scale, so planes near 1 and near 900
      // are resolved equally well between 1e-4 and 1e5.
      const float mid = std::sqrt(lo * hi);
      (depth(mid) < goal ? lo : hi) = mid;
    }
    return lo;
  };
  return {solve(0.0f), solve(1.0f)};
}

TEST(View3dCamera, DefaultsAndEye) {
  const View3d view;
  EXPECT_FLOAT_EQ(view.yaw, -2.2f);
  EXPECT_FLOAT_EQ(view.pitch, 0.55f);
  EXPECT_EQ(view.visual_style, VisualStyle::ShadedWithEdges);
  const glm::vec3 e = view.eye();
  // The target is the origin, so the eye's length is the orbit distance and its height is 100 ·
  // sin 0.55, about 52.3.
  EXPECT_NEAR(glm::length(e), 100.0f, 1e-3f);
  EXPECT_NEAR(e.z, 100.0f * std::sin(0.55f), 1e-3f);
}

TEST(View3dCamera, StraightDownAndZeroDistanceStayFinite) {
  View3d down;
  // Looking along z makes the view direction nearly parallel to the up axis, where a look-at
  // matrix can degenerate into NaN.
  down.pitch = std::numbers::pi_v<float> / 2;
  down.yaw = 0;
  // cos(π/2) is not exactly 0 in floats: force the forward vector vertical.
  down.target = glm::vec3(0);
  down.distance = 10;
  EXPECT_TRUE(all_finite(down.view_projection(1.6f)));
  View3d zero;
  // With no distance the eye sits on the target and there is no forward direction. The right axis
  // then falls back to +x and the up axis to zero, and the matrix still has to be finite.
  zero.distance = 0;
  const CameraAxes axes = zero.camera_rotation();
  EXPECT_EQ(axes.right, glm::vec3(1, 0, 0));
  EXPECT_EQ(axes.up, glm::vec3(0));
  EXPECT_TRUE(all_finite(zero.view_projection(1.6f)));
}

TEST(View3dCamera, PerspectiveNearFar) {
  View3d view;  // distance 100, no bounds: near 1, far 900
  const auto [n, f] = near_far(view);
  EXPECT_NEAR(n, 1.0f, 1e-3f);
  EXPECT_NEAR(f, 900.0f, 0.5f);
  // Bounds whose far side lies closer than near + 1 give far = near + 1.
  view.target = glm::vec3(0);
  view.scene_bounds = SceneBox{view.eye() - 0.01f, view.eye() + 0.01f};
  const auto [n2, f2] = near_far(view);
  EXPECT_NEAR(f2, n2 + 1.0f, 1e-2f);
  // A non-finite bound is ignored.
  view.scene_bounds = SceneBox{glm::vec3(std::nanf("")), glm::vec3(1)};
  // One NaN corner discards the whole box, so the far plane is the same as without bounds.
  EXPECT_NEAR(near_far(view).second, 900.0f, 0.5f);
}

TEST(View3dCamera, OrthographicWithoutBoundsSpansBothSides) {
  View3d view;
  view.orthographic = true;
  const glm::mat4 vp = view.view_projection(1.0f);
  const glm::vec3 e = view.eye(), f = normalize_or_zero(view.target - e);
  // No division by w here: an orthographic projection leaves it at 1. Depth 0 at −900 and 1 at
  // +900 puts the eye itself in the middle of the range, so geometry behind it is still drawn.
  const auto depth = [&](float d) { return (vp * glm::vec4(e + d * f, 1.0f)).z; };
  EXPECT_NEAR(depth(-900.0f), 0.0f, 1e-4f);
  EXPECT_NEAR(depth(900.0f), 1.0f, 1e-4f);
}

TEST(View3dCamera, FrameParamsFollowStyleAndClip) {
  View3d view;
  view.section_box = SectionBox{glm::vec3(0), glm::vec3(0), glm::vec3(-1), glm::vec3(1)};
  // `mat4(2.0f)` fills the whole diagonal, so the last element goes back to 1 to leave a plain
  // scaling. It differs from the section box's matrix, which shows which of the two clips was
  // chosen.
  glm::mat4 override_clip(2.0f);
  override_clip[3][3] = 1.0f;
  view.clip_override = override_clip;
  Frame3dParams p = view.frame_params(1.6f);
  EXPECT_EQ(p.clip_active, 1u);
  EXPECT_EQ(p.clip, override_clip);
  // Without the override the section box, present all along, takes effect.
  view.clip_override.reset();
  view.visual_style = VisualStyle::HiddenLine;
  p = view.frame_params(1.6f);
  EXPECT_EQ(p.clip, view.section_box->clip_matrix());
  EXPECT_EQ(p.style_bits, 1);
  // The eye looks from +z (pitch 0.55) and from −x −y (yaw −2.2): the
  // faces towards it are min x (0), min y (2) and max z (5).
  EXPECT_EQ(p.cap_faces, (1 << 0) | (1 << 2) | (1 << 5));
  view.visual_style = VisualStyle::EdgesOnly;
  EXPECT_FALSE(view.frame_params(1).show_faces);
  view.visual_style = VisualStyle::Shaded;
  EXPECT_FALSE(view.frame_params(1).show_edges);
}

TEST(View3dState, HighlightSetsCollapseAndBumpRevisionOnce) {
  View3dState state;
  // An arbitrary key, there only to show whether the call forgets it.
  state.flags_key = 7;
  state.set_highlight_sets({1, 1, 2}, {3}, {});
  EXPECT_EQ(state.highlight_a.size(), 2u);
  EXPECT_EQ(state.revision, 1u);
  EXPECT_FALSE(state.flags_key);
}

// A clear of nothing must not redraw the scene: panels clear every frame.
TEST(View3dState, ClearingEmptyHighlightsKeepsTheRevision) {
  View3dState state;
  state.flags_key = 7;
  state.clear_highlight_sets();
  EXPECT_EQ(state.revision, 0u);
  EXPECT_EQ(state.flags_key, 7);
  state.set_highlight_sets({}, {}, {4});
  state.clear_highlight_sets();
  // One bump from setting the sets and one from clearing them; the earlier clear of empty sets
  // added none.
  EXPECT_EQ(state.revision, 2u);
  EXPECT_TRUE(state.highlight_c.empty());
}

TEST(View3dState, EmptyModelKeepsUnitDefaultBox) {
  // A model without elements reports the box from (0, 0, 0) to (1, 1, 1). Its footprint centre
  // (0.5, 0.5) becomes the origin, so the cached box runs from −0.5 to 0.5 in x and y but from 0
  // to 1 in z.
  const SceneModel empty = test_models::boxes_model({});
  const View3dState state = new_view3d_state_for_model(empty);
  EXPECT_EQ(state.scene_origin, (std::array<double, 3>{0.5, 0.5, 0}));
  EXPECT_EQ(state.bounds_cache->box.min, glm::vec3(-0.5f, -0.5f, 0));
  EXPECT_EQ(state.bounds_cache->box.max, glm::vec3(0.5f, 0.5f, 1));
}

TEST(View3dState, NonFiniteElementBoxIsEmptyWhicheverValue) {
  // Only min x used to be tested: a NaN in max z passed as a real box.
  SceneModel model = test_models::boxes_model({{1, {0, 0, 0}, {2, 2, 2}}});
  SceneElement bad;
  bad.id = 2;
  bad.box = {{0, 0, 0}, {1, 1, std::numeric_limits<double>::quiet_NaN()}};
  model.elements[2] = bad;
  const ModelBox b = model.all_elements_box();
  EXPECT_EQ(b.max, (std::array<double, 3>{2, 2, 2}));
  // With only the NaN box left, the result is the unit box of an empty model rather than a box
  // with a NaN height.
  model.elements.erase(1);
  EXPECT_EQ(model.all_elements_box().max, (std::array<double, 3>{1, 1, 1}));
}

TEST(SectionBoxGeometry, ClipCornersFaces) {
  // Zero extent in y: a plain scale to 0..1 would divide by zero here, yet the matrix must stay
  // finite.
  SectionBox flat{glm::vec3(0), glm::vec3(0), glm::vec3(0, 0, 0), glm::vec3(1, 0, 1)};
  EXPECT_TRUE(all_finite(flat.clip_matrix()));
  SectionBox box{glm::vec3(10, 0, 0), glm::vec3(0), glm::vec3(-1, -2, -3), glm::vec3(1, 2, 5)};
  // Face 4 is min z: x and y come from the middle of the box, z from its minimum. In a corner
  // index each set bit picks the maximum of one axis, bit 0 being x, so 7 is the all-maximum
  // corner and 0 the all-minimum one.
  EXPECT_EQ(box.face_center(4), glm::vec3(10, 0, -3));
  EXPECT_EQ(box.corner(7), glm::vec3(11, 2, 5));
  EXPECT_EQ(box.corner(0), glm::vec3(9, -2, -3));
  // The clip matrix maps the box to 0..1 on each axis. Local x 0 lies halfway between −1 and 1,
  // and local z 1 halfway between −3 and 5.
  const glm::vec4 in = box.clip_matrix() * glm::vec4(10, 0, 1, 1);
  EXPECT_NEAR(in.x, 0.5f, 1e-6f);
  EXPECT_NEAR(in.z, 0.5f, 1e-6f);
  // The first rotation component turns about z: a quarter turn carries the local corner (1, 0, 0)
  // to (0, 1, 0).
  SectionBox turned{glm::vec3(0), glm::vec3(std::numbers::pi_v<float> / 2, 0, 0), glm::vec3(0),
                    glm::vec3(1, 0, 0)};
  const glm::vec3 x_axis = turned.corner(1);
  EXPECT_NEAR(x_axis.x, 0.0f, 1e-6f);
  EXPECT_NEAR(x_axis.y, 1.0f, 1e-6f);
}

TEST(SectionBoxGeometry, CapsPointOutwards) {
  const SectionBox box{glm::vec3(5, 0, 0), glm::vec3(0.3f, 0.2f, 0.1f), glm::vec3(-1),
                       glm::vec3(1, 2, 3)};
  // The planes are rebuilt from the clip matrix alone, and plane k has to match `face_center(k)`.
  // The extents are lopsided, so the middle of the box is not `centre` and has to be computed from
  // `min` and `max`.
  const auto caps = section_box_caps(box.clip_matrix());
  for (unsigned k = 0; k < 6; ++k) {
    const glm::vec3 n(caps[k].plane);
    EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
    // The box centre lies behind every face, the face centre on it.
    EXPECT_LT(glm::dot(n, box.centre + box.rotation_matrix() * ((box.min + box.max) * 0.5f)) +
                  caps[k].plane.w,
              0);
    EXPECT_NEAR(glm::dot(n, box.face_center(k)) + caps[k].plane.w, 0.0f, 1e-4f);
  }
}

TEST(SectionBoxGeometry, SavedOrientedBoxes) {
  SavedSectionBox saved;
  // Each row is one box axis in model space, here a quarter turn about z. The saved origin equals
  // the scene origin passed below, so the two cancel and only the rotated local centre remains.
  saved.basis = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  saved.origin = {100, 0, 0};
  saved.lo = {0, 0, 0};
  saved.hi = {2, 4, 6};
  const auto box = section_box_from_oriented_bounds({100, 0, 0}, saved);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->rotation.x, std::numbers::pi_v<float> / 2, 1e-5f);
  EXPECT_NEAR(box->centre.x, -2.0f, 1e-5f);  // local (1, 2, 3) → scene (−2, 1, 3)
  EXPECT_NEAR(box->centre.y, 1.0f, 1e-5f);
  // The result is recentred, which turns the saved 0 to (2, 4, 6) into half extents of (1, 2, 3)
  // about the new centre.
  EXPECT_EQ(box->max, glm::vec3(1, 2, 3));
  struct Case {
    const char* name;
    SavedSectionBox saved;
  };
  // Each case spoils one property of the valid box above, so a refusal can only come from that
  // property. An axis just 0.00001 too long is already refused.
  SavedSectionBox left = saved;
  left.basis[2] = {0, 0, -1};
  SavedSectionBox long_axis = saved;
  long_axis.basis[0] = {0, 1.00001, 0};
  SavedSectionBox flat = saved;
  flat.hi[2] = 0;
  SavedSectionBox nan = saved;
  nan.basis[1][1] = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : {Case{"left-handed", left}, Case{"not unit", long_axis}, Case{"flat", flat},
                        Case{"nan", nan}})
    EXPECT_FALSE(section_box_from_oriented_bounds({0, 0, 0}, c.saved)) << c.name;
}

TEST(SectionBoxGeometry, EdgeTestBehindCameraIsFalse) {
  View3d view;
  view.target = glm::vec3(0);
  // The eye is 100 from the target and the box another 50 beyond it, behind the camera. Dividing
  // by a negative w would mirror its edges back onto the screen, so the whole viewport is swept
  // for false hits.
  const glm::vec3 behind = view.eye() + normalize_or_zero(view.eye()) * 50.0f;
  view.section_box = SectionBox{behind, glm::vec3(0), glm::vec3(-1), glm::vec3(1)};
  const ScreenRect rect{{0, 0}, {800, 500}};
  for (float x = 0; x <= 800; x += 50)
    for (float y = 0; y <= 500; y += 50) EXPECT_FALSE(pointer_near_box_edge(view, rect, x, y));
}

// In scene coordinates box 10 spans x −3 to −1 and box 20 spans 1 to 3; both have y −1 to 1 and z
// 0 to 2. `state` is initialised from `model`, so `model` has to stay declared before it.
class View3dModelTest : public ::testing::Test {
 protected:
  // Two boxes side by side along x and a tall one behind them along y.
  SceneModel model =
      test_models::boxes_model({{10, {0, 0, 0}, {2, 2, 2}}, {20, {4, 0, 0}, {6, 2, 2}}});
  View3dState state = new_view3d_state_for_model(model);
  View3d view;
  // Stands in for the slot assignment of a scene build. Slots start at 1, as the counter is raised
  // before it is stored.
  void build_slots() {
    std::uint32_t slot = 0;
    for (const auto& [id, e] : model.elements) state.element_slots[id] = ++slot;
  }
};

TEST_F(View3dModelTest, ZoomToFitAndBox) {
  zoom_to_fit(state, view, model);
  EXPECT_EQ(view.target, glm::vec3(0, 0, 1));  // origin (3, 1, 0), centre (3, 1, 1)
  // 0.85 times the diagonal of the 6 × 2 × 2 bounds, about 5.64.
  EXPECT_NEAR(view.distance, 0.85f * std::sqrt(36.0f + 4 + 4), 1e-4f);
  // A box behind the eye still gets at least 5.
  view.target = glm::vec3(0);
  const glm::vec3 e = view.eye();
  // Adding the scene origin (3, 1, 0) turns the scene point 3·eye into model coordinates, which
  // places this small box beyond the eye as seen from the target.
  ModelBox behind{{e.x * 3 + 3, e.y * 3 + 1, e.z * 3},
                  {e.x * 3 + 3.1, e.y * 3 + 1.1, e.z * 3 + 0.1}};
  zoom_to_box(state, view, behind);
  EXPECT_GE(view.distance, 5.0f);
}

TEST_F(View3dModelTest, EmptyModelFitAndSelectionFallback) {
  const SceneModel empty = test_models::boxes_model({});
  // This state keeps the default origin (0, 0, 0), so the unit box is centred at 0.5 on every
  // axis. 0.85 times its diagonal is only about 1.47, and the minimum distance of 5 applies.
  View3dState s;
  zoom_to_fit(s, view, empty);
  EXPECT_EQ(view.target, glm::vec3(0.5f));
  EXPECT_FLOAT_EQ(view.distance, 5.0f);
  View3d other;
  // No element has id 999, so the selection zoom falls back to fitting the whole model.
  zoom_to_selection(state, other, model, {999});
  View3d fitted;
  zoom_to_fit(state, fitted, model);
  EXPECT_EQ(other.target, fitted.target);
  EXPECT_EQ(other.distance, fitted.distance);
}

TEST_F(View3dModelTest, PortraitResetRefitsWithBox) {
  // Narrower than high, unlike the default aspect of 1.6 that the landscape view keeps.
  view.aspect = 0.8f;
  reset_camera_to_model(state, view, model);
  View3d landscape;
  reset_camera_to_model(state, landscape, model);
  EXPECT_NEAR(landscape.distance, 0.85f * std::sqrt(44.0f), 1e-4f);
  EXPECT_NE(view.distance, landscape.distance);
}

TEST_F(View3dModelTest, RayHitsNearestFirstAndClipped) {
  EXPECT_TRUE(
      ray_hits_in_scene(state, model, {}, glm::vec3(-10, 0, 1), glm::vec3(1, 0, 0), std::nullopt)
          .empty())
      << "no hits before the first scene build";
  build_slots();
  // A ray along +x through both boxes at scene y 0 (model y 1), z 1.
  const auto hits =
      ray_hits_in_scene(state, model, {}, glm::vec3(-10, 0, 1), glm::vec3(1, 0, 0), std::nullopt);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].id, 10);
  EXPECT_NEAR(hits[0].t, 7.0f, 1e-4f);  // box 10 starts at scene x −3
  EXPECT_EQ(hits[1].id, 20);
  // Hidden elements are not hit.
  EXPECT_EQ(
      ray_hits_in_scene(state, model, {10}, glm::vec3(-10, 0, 1), glm::vec3(1, 0, 0), std::nullopt)
          .size(),
      1u);
  // A clip that keeps only the far half of box 10: its far face is reported.
  const SectionBox keep{glm::vec3(-1.5f, 0, 1), glm::vec3(0), glm::vec3(-0.5f, -2, -2),
                        glm::vec3(0.6f, 2, 2)};
  // The clip spans scene x −2 to −0.9. The near face at −3 is cut away, so the hit moves to the
  // far face at −1, which is 9 from the ray start at −10. Box 20 lies wholly outside.
  const auto clipped = ray_hits_in_scene(state, model, {}, glm::vec3(-10, 0, 1), glm::vec3(1, 0, 0),
                                         keep.clip_matrix());
  ASSERT_EQ(clipped.size(), 1u);
  EXPECT_EQ(clipped[0].id, 10);
  EXPECT_NEAR(clipped[0].t, 9.0f, 1e-4f);
}

TEST_F(View3dModelTest, PickCentrePixelAndModelHidden) {
  build_slots();
  view.target = glm::vec3(-2, 0, 1);  // centre of box 10
  view.distance = 20;
  const ScreenRect rect{{100, 50}, {900, 550}};
  // (500, 300) is the centre of the rectangle, so the ray runs through the view target.
  const PickHit hit = pick(state, view, model, rect, 500, 300, {}, false, false);
  EXPECT_EQ(hit, (PickHit{PickHit::Kind::Element, 10}));
  state.model_shown = false;
  EXPECT_EQ(pick(state, view, model, rect, 500, 300, {}, false, false), PickHit{});
  state.model_shown = true;
  // A stale hover candidate that is now hidden: the ray pick runs instead.
  state.hover_pick = true;
  // The remembered hover only counts at the position where it was computed, so it is set to the
  // pixel picked below.
  state.hover_position = {500, 300};
  state.hovered = 20;
  EXPECT_EQ(pick(state, view, model, rect, 500, 300, {20}, true, false).element, 10);
  // Box 10 is what the ray finds at this pixel; getting 20 shows that the visible hover candidate
  // takes precedence.
  EXPECT_EQ(pick(state, view, model, rect, 500, 300, {}, true, false).element, 20);
}

TEST_F(View3dModelTest, HandlesOnlyOnFreeViews) {
  build_slots();
  view.target = glm::vec3(-2, 0, 1);
  view.distance = 20;
  fit_section_box_to_model(state, view, model);
  ASSERT_TRUE(view.section_box);
  const ScreenRect rect{{0, 0}, {800, 500}};
  // The aspect has to match the 800 × 500 rectangle, or the projected corner would miss the pixel
  // that `pick` tests.
  const glm::mat4 P = view.view_projection(1.6f);
  const auto corner = project_to_rect(P, rect, view.section_box->corner(7));
  ASSERT_TRUE(corner);
  EXPECT_EQ(pick(state, view, model, rect, corner->x, corner->y, {}, false, false).kind,
            PickHit::Kind::Handle);
  // A locked view offers no handles, so the same pixel now reaches the element behind the corner.
  view.locked = true;
  EXPECT_EQ(pick(state, view, model, rect, corner->x, corner->y, {}, false, false).kind,
            PickHit::Kind::Element);
}

TEST_F(View3dModelTest, SectionBoxToggleAndPresets) {
  fit_section_box_to_model(state, view, model);
  EXPECT_TRUE(state.handle_active);
  // The second call acts as a toggle and removes the box that the first one made.
  fit_section_box_to_model(state, view, model);
  EXPECT_FALSE(view.section_box);
  EXPECT_FALSE(state.handle_active);

  // A model 2 high: the storey band runs from 8 % and is at least 4 thick.
  apply_section_preset(state, view, model, SectionPreset::StoreyBand);
  ASSERT_TRUE(view.section_box);
  const float h = 4.0f;  // visible bounds pad the 2-high model by 1 on each side
  // Box heights are relative to its centre, so the padded range is −2 to 2. The band starts at −2
  // + 0.32 = −1.68 and, being at least 4 thick, ends at 2.32.
  EXPECT_NEAR(view.section_box->min.z, -2.0f + 0.08f * h, 1e-5f);
  EXPECT_NEAR(view.section_box->max.z, -2.0f + 0.08f * h + 4.0f, 1e-5f);

  // Looking straight down: the plane is horizontal and keeps what lies below.
  View3d down;
  down.pitch = std::numbers::pi_v<float> / 2;
  apply_section_preset(state, down, model, SectionPreset::ByView);
  ASSERT_TRUE(down.section_box);
  const glm::vec4 below =
      down.section_box->clip_matrix() * glm::vec4(down.target - glm::vec3(0, 0, 0.5f), 1.0f);
  const glm::vec4 above =
      down.section_box->clip_matrix() * glm::vec4(down.target + glm::vec3(0, 0, 0.5f), 1.0f);
  EXPECT_TRUE(below.z >= 0 && below.z <= 1);
  EXPECT_GT(above.z, 1.0f);

  View3d slab;
  // The first pick has its leading flag set; the second has it clear, but the view carries an
  // explicit clip. Both must be refused, the first without leaving a box behind.
  EXPECT_FALSE(set_section_plane_from_pick(state, slab, model,
                                           {true, 0.0f, glm::vec3(0), glm::vec3(0, 0, 1)}));
  EXPECT_FALSE(slab.section_box);
  slab.clip_override = glm::mat4(1.0f);
  EXPECT_FALSE(set_section_plane_from_pick(state, slab, model,
                                           {false, 0.0f, glm::vec3(0), glm::vec3(0, 0, 1)}));
}

TEST(WorldTriangleAndFingerprint, Cases) {
  const std::vector<float> positions{0, 0, 0, 1, 0, 0, 0, 1, 0};
  EXPECT_TRUE(world_triangle(positions, quelmar::Transform::identity(), {0, 1, 2}));
  // Index 3 would need floats 9 to 11, and there are only nine.
  EXPECT_FALSE(world_triangle(positions, quelmar::Transform::identity(), {0, 1, 3}));
  quelmar::Transform bad;
  bad.origin[0] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(world_triangle(positions, bad, {0, 1, 2}));
  EXPECT_EQ(id_sets_fingerprint({}, {}), 0u);
  // The ordered half starts at the count: 1 · 31 + 1 = 32. The empty unordered half adds nothing.
  EXPECT_EQ(id_sets_fingerprint({1}, {}), 32u);
  EXPECT_NE(id_sets_fingerprint({1}, {2}), id_sets_fingerprint({2}, {1}));
}

}  // namespace
}  // namespace dorvek
