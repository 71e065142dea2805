/*
 * Checks the path of an issue's view from capture to restore: the open view is captured as a
 * stored context, described in one line, matched to a view that can be opened again, and framed on
 * a box. The capture and lookup tests share SceneFixture, whose scene() hands out pointers into
 * the fixture, so the fixture has to outlive the scene. The restore tests build their camera JSON
 * with corners_json and call the framing functions directly. Lengths mix feet, metres and
 * millimetres, and most expected numbers below spell out the conversion.
 */
#include "src/app/comments/view_context.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "src/app/comments/view_restore.hpp"
#include "src/i18n/language.hpp"
#include "src/json/value.hpp"

namespace dorvek {
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

// Metres in one foot: dividing metres by it gives feet, multiplying feet by it gives metres. A
// height of 3 m is about 9.8425 ft.
constexpr double kFt = 0.3048;

// Three levels (0, 3 and 6 m) with grids on the first: two parallel
// vertical grids A and B, one horizontal grid 1 and one whose label is blank.
struct SceneFixture {
  // Id, name and elevation in feet. A ViewRef counts levels by their index in this list while a
  // context stores the id, so floor_plan(1) and level id 12 mean the same level.
  std::vector<Level> levels{
      {11, "Этаж 1", 0.0}, {12, "Этаж 2", 3.0 / kFt}, {13, "Этаж 3", 6.0 / kFt}};
  // Level index, two end points in millimetres, label. The blank grid is slightly tilted: at x =
  // 2000 it passes y = 560, close enough to be the nearest line if blank labels counted.
  std::vector<GridLine> grids{
      {0, {0, -10000}, {0, 10000}, "A"},
      {0, {4000, -10000}, {4000, 10000}, "B"},
      {0, {-10000, 0}, {10000, 0}, "1"},
      {0, {-10000, 500}, {10000, 600}, "   "},
  };
  // Plan view id and the id of its level. Two plans share level 11, so the order of this list
  // decides which one is taken by default.
  std::vector<std::pair<std::int64_t, std::int64_t>> plans{{501, 11}, {502, 11}, {503, 12}};
  View3d main;
  View3d east;
  // The third field tells a section (true) from an elevation (false). Both entries hold the
  // address of this object's own `east`, so a copy of the fixture would still point at the first
  // fixture's view.
  std::vector<SectionViewInfo> sections{{7, "Восток", false, &east}, {8, "Разрез 1", true, &east}};
  std::vector<std::int64_t> saved{900};

  // The main view is passed by address: a later change to `main` shows through a scene already
  // made. The origin is in feet and is added to scene coordinates to get model coordinates.
  ViewCaptureScene scene() const {
    ViewCaptureScene s;
    s.model_open = true;
    s.levels = levels;
    s.grids = grids;
    s.plan_views = plans;
    s.section_views = sections;
    s.saved_3d_view_ids = saved;
    s.main_view = &main;
    s.scene_origin = {100, 200, 10};
    return s;
  }
};

// One scene is reused throughout; only current_plan_view_id and the passed framing change between
// captures, so each step shows the effect of that one input.
TEST(ViewContextCapture, PlanTakesItsLevelRegistryViewAndStoredFraming) {
  SceneFixture f;
  ViewCaptureScene scene = f.scene();
  // Never drawn: the level and its first registered plan, but no camera.
  auto plan = capture_view_context(scene, {ViewRef::floor_plan(0), "Этаж 1", std::nullopt},
                                   std::nullopt, std::nullopt);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->kind, "plan");
  EXPECT_EQ(plan->name, "Этаж 1");
  EXPECT_EQ(plan->view_id, 501);
  EXPECT_EQ(plan->level_id, 11);
  EXPECT_EQ(plan->level_name, "Этаж 1");
  EXPECT_FALSE(plan->camera);

  // The plan opened last from a stored context wins when it shows this level.
  scene.current_plan_view_id = 502;
  // The framing is in millimetres and points per millimetre while the context stores metres: the
  // centre (1500, -2500) becomes (1.5, -2.5) and 0.08 becomes 80 points per metre.
  PlanCamera framing{{1500, -2500}, 0.08, std::nullopt};
  plan = capture_view_context(scene, {ViewRef::floor_plan(0), "Этаж 1", framing}, std::nullopt,
                              std::nullopt);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->view_id, 502);
  ASSERT_TRUE(plan->camera);
  EXPECT_EQ(*plan->camera->find("center_m"), JsonValue(JsonArray{JsonValue(1.5), JsonValue(-2.5)}));
  double ppm = 0;
  // The zoom is compared with a rounding tolerance because 0.08 has no exact binary form; the
  // centre's 1.5 and -2.5 do, so they are compared exactly.
  ASSERT_TRUE(plan->camera->find("points_per_m")->to_double(ppm));
  EXPECT_DOUBLE_EQ(ppm, 80.0);

  // ...but not for another level's plan.
  scene.current_plan_view_id = 503;
  // Plan 503 belongs to level 12, so it cannot stand for level index 0 and the choice falls back
  // to 501.
  plan = capture_view_context(scene, {ViewRef::floor_plan(0), "Этаж 1", std::nullopt}, std::nullopt,
                              std::nullopt);
  EXPECT_EQ(plan->view_id, 501);

  // A ceiling plan has no view id; a level past the list has no level.
  auto ceiling = capture_view_context(scene, {ViewRef::ceiling_plan(1), "Потолок", std::nullopt},
                                      std::nullopt, std::nullopt);
  EXPECT_EQ(ceiling->kind, "ceiling_plan");
  EXPECT_FALSE(ceiling->view_id);
  EXPECT_EQ(ceiling->level_id, 12);
  // Index 9 is past the three levels. The capture still succeeds, and only the two ids stay empty.
  auto past = capture_view_context(scene, {ViewRef::floor_plan(9), "?", std::nullopt}, std::nullopt,
                                   std::nullopt);
  ASSERT_TRUE(past);
  EXPECT_FALSE(past->level_id);
  EXPECT_FALSE(past->view_id);
}

// A hint counts only when a level has that id. Otherwise the point's height in metres picks the
// highest level at or below it, with a few millimetres of tolerance.
TEST(ViewContextCapture, ThreeDimensionalLevelFollowsHintThenPoint) {
  SceneFixture f;
  const ViewCaptureScene scene = f.scene();
  struct Case {
    const char* what;
    std::optional<std::int64_t> hint;
    std::optional<PointM> point;
    std::optional<std::int64_t> level;
  };
  // Level 12 lies at 3 m. A point at 2.998 m still belongs to it and one at 2.996 m falls to level
  // 11, so the tolerance must stay between 2 and 4 mm for both cases to hold.
  const Case cases[] = {
      {"hint of an existing level", 13, PointM{0, 0, 0.5}, 13},
      {"2 mm above a level stands on it", std::nullopt, PointM{1, 1, 3.002}, 12},
      {"2 mm below a level still stands on it", std::nullopt, PointM{1, 1, 2.998}, 12},
      {"4 mm below a level is under it", std::nullopt, PointM{1, 1, 2.996}, 11},
      {"below the lowest level takes the first", std::nullopt, PointM{1, 1, -5}, 11},
      {"unknown hint falls back to the point", 99, PointM{1, 1, 6.5}, 13},
      {"no point, no level", 99, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto context =
        capture_view_context(scene, {ViewRef::default_3d(), "{3D}", std::nullopt}, c.hint, c.point);
    ASSERT_TRUE(context) << c.what;
    EXPECT_EQ(context->kind, "3d") << c.what;
    // Two optionals are compared, so the last case also proves that no level is set when neither
    // the hint nor a point gives one.
    EXPECT_EQ(context->level_id, c.level) << c.what;
    // Axes are measured from the point, so without one there is nothing to name.
    if (!c.point) {
      EXPECT_TRUE(context->axes.empty()) << c.what;
    }
  }
}

TEST(ViewContextCapture, ThreeDimensionalCameraInModelMetres) {
  SceneFixture f;
  // Scene coordinates in feet. With the origin (100, 200, 10) this target is (101, 202, 13) ft in
  // the model, and is stored as those numbers times 0.3048.
  f.main.target = {1, 2, 3};
  f.main.yaw = 0.5f;
  f.main.pitch = 0.25f;
  f.main.distance = 10;
  f.main.orthographic = true;
  SectionBox box;
  // With the centre at zero the box's bounds are scene coordinates themselves: its minimum (-1,
  // -2, -3) becomes (99, 198, 7) ft after the origin is added.
  box.centre = {0, 0, 0};
  box.min = {-1, -2, -3};
  box.max = {1, 2, 3};
  f.main.section_box = box;
  // Saved view 900 takes its camera from `main` too, since that is the view changed above.
  auto context = capture_view_context(f.scene(), {ViewRef::saved_view(900), "Вид", std::nullopt},
                                      std::nullopt, std::nullopt);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->view_id, 900);
  const JsonValue& camera = *context->camera;
  EXPECT_EQ(*camera.find("target_m"),
            JsonValue(JsonArray{JsonValue(101 * kFt), JsonValue(202 * kFt), JsonValue(13 * kFt)}));
  // The eye is asked of the same view, so this checks the shift and the unit change, not how the
  // eye follows from yaw, pitch and distance.
  const glm::vec3 eye = f.main.eye();
  // The 100.0, 200.0 and 10.0 are doubles on purpose of the exact comparison: a sum rounded to
  // float first could differ in its last digits.
  EXPECT_EQ(*camera.find("eye_m"),
            JsonValue(JsonArray{JsonValue((eye.x + 100.0) * kFt), JsonValue((eye.y + 200.0) * kFt),
                                JsonValue((eye.z + 10.0) * kFt)}));
  EXPECT_EQ(*camera.find("yaw_rad"), JsonValue(0.5));
  EXPECT_EQ(*camera.find("orthographic"), JsonValue(true));
  // Corner 0 is (min, min, min), corner 7 (max, max, max); bit 0 is x.
  const JsonArray& corners = *camera.find("section_corners_m")->as_array();
  // Stops the test here when the count is wrong, because corners[7] below would read past the end.
  ASSERT_EQ(corners.size(), 8u);
  EXPECT_EQ(corners[0],
            JsonValue(JsonArray{JsonValue(99 * kFt), JsonValue(198 * kFt), JsonValue(7 * kFt)}));
  EXPECT_EQ(corners[1],
            JsonValue(JsonArray{JsonValue(101 * kFt), JsonValue(198 * kFt), JsonValue(7 * kFt)}));
  EXPECT_EQ(corners[7],
            JsonValue(JsonArray{JsonValue(101 * kFt), JsonValue(202 * kFt), JsonValue(13 * kFt)}));

  // A camera gone non-finite is written with nulls, never with NaN.
  f.main.target.x = std::numeric_limits<float>::quiet_NaN();
  f.main.section_box.reset();
  context = capture_view_context(f.scene(), {ViewRef::default_3d(), "{3D}", std::nullopt},
                                 std::nullopt, std::nullopt);
  EXPECT_TRUE((*context->camera->find("target_m")->as_array())[0].is_null());
  // A view without a section box keeps the key and gives it a null value, so find() still returns
  // something to dereference.
  EXPECT_TRUE(context->camera->find("section_corners_m")->is_null());
}

TEST(ViewContextCapture, SectionsAndRefusals) {
  // The refusals are translated texts, so the language has to be set before the captures that
  // produce them.
  set_current_language(Language::Russian);
  SceneFixture f;
  const ViewCaptureScene scene = f.scene();
  // Id 8 is flagged as a section in the fixture, which is what makes the kind "section" here.
  auto section = capture_view_context(
      scene, {ViewRef{ViewRef::Kind::EditorView, 8, {}}, "Разрез 1", std::nullopt}, std::nullopt,
      std::nullopt);
  EXPECT_EQ(section->kind, "section");
  EXPECT_EQ(section->view_id, 8);
  EXPECT_TRUE(section->camera);
  // A view no longer listed is an elevation without a camera.
  auto gone = capture_view_context(scene, {ViewRef{ViewRef::Kind::EditorView, 44, {}}, "?", {}},
                                   std::nullopt, std::nullopt);
  EXPECT_EQ(gone->kind, "elevation");
  EXPECT_EQ(gone->view_id, 44);
  EXPECT_FALSE(gone->camera);

  // A schedule has no place in the model to attach an issue to, so the result holds an error text
  // instead of a context.
  auto schedule = capture_view_context(
      scene, {ViewRef{ViewRef::Kind::CategorySchedule, 0, "Двери"}, "Ведомость", {}}, std::nullopt,
      std::nullopt);
  ASSERT_FALSE(schedule);
  EXPECT_EQ(schedule.error(), "Откройте план, разрез или 3D-вид для привязки замечания.");
  // A scene left at its defaults has no open model, and even the 3D view, accepted elsewhere, is
  // refused.
  ViewCaptureScene closed;
  auto none =
      capture_view_context(closed, {ViewRef::default_3d(), "{3D}", {}}, std::nullopt, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Откройте модель.");
}

// The first axis is the nearest labelled grid of the asked level, the second the nearest one that
// is not parallel to it. Equal distances are settled by label.
TEST(NearestGridAxes, NearestThenTheFirstCrossingOne) {
  SceneFixture f;
  struct Case {
    const char* what;
    std::vector<GridLine> grids;
    // The point is in metres, the grids in millimetres.
    double x, y;
    std::vector<std::string> axes;
  };
  // In the first case A is 1 m away, B 3 m and grid 1 3.5 m; B is nearer than 1 but parallel to A,
  // so the answer is A, 1. In the second the blank grid is about 10 mm away and is passed over, 1
  // is 0.55 m away, and A and B tie at 2 m, which the label decides for A.
  const Case cases[] = {
      {"near A, then the crossing 1 after the parallel B", f.grids, 1.0, 3.5, {"A", "1"}},
      {"the blank grid under the point is never an axis", f.grids, 2.0, 0.55, {"1", "A"}},
      {"parallel grids only give one axis", {f.grids[0], f.grids[1]}, 1.0, 0.0, {"A"}},
      {"equal distances go by label", {f.grids[1], f.grids[0]}, 2.0, 0.0, {"A"}},
      {"a grid of zero length is skipped", {{0, {5, 5}, {5, 5}, "Z"}, f.grids[2]}, 5.0, 5.0, {"1"}},
      {"another level's grids do not count", {{1, {0, 0}, {0, 10}, "Q"}}, 0.0, 0.0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_grid_axes(c.grids, 0, c.x, c.y), c.axes) << c.what;
}

TEST(DescribeViewContext, JoinsTheViewLevelAxesAndDepthNote) {
  set_current_language(Language::Russian);
  ViewContext plan;
  // The level has the same name as the view and is written once, not twice.
  plan.name = "Этаж 1";
  plan.level_name = "Этаж 1";
  plan.axes = {"A", "3"};
  EXPECT_EQ(describe_view_context(plan), "Этаж 1 · Оси A / 3");

  ViewContext picked;
  picked.name = "{3D}";
  picked.level_name = "Этаж 2";
  JsonObject camera;
  // This placement value is what adds the depth note at the end; the plan above has no camera and
  // gets none.
  camera.insert("placement", JsonValue("camera_target_plane"));
  picked.camera = JsonValue(std::move(camera));
  EXPECT_EQ(describe_view_context(picked), "{3D} · Этаж 2 · Глубина по плоскости центра вращения");
}

// A stored context may name things deleted or renamed since, and each such case must end in the
// default 3D view, never in a wrong view.
TEST(ViewRefForContext, OpensWhatStillExistsElseTheModelsOwn3dView) {
  SceneFixture f;
  const ViewCaptureScene scene = f.scene();
  const auto context = [](std::string kind, std::string name, std::optional<std::int64_t> view_id,
                          std::optional<std::int64_t> level_id,
                          std::optional<std::string> level_name) {
    ViewContext c;
    c.kind = std::move(kind);
    c.name = std::move(name);
    c.view_id = view_id;
    c.level_id = level_id;
    c.level_name = std::move(level_name);
    return c;
  };
  struct Case {
    const char* what;
    ViewContext stored;
    ViewRef expected;
  };
  // The level id goes before the name: id 12 wins although the name says "other", and only the
  // unknown id 77 lets the name "Этаж 3" find index 2. A section has to match in id, name and flag
  // together, so an id now used by another view does not open it.
  const Case cases[] = {
      {"plan by level id", context("plan", "x", {}, 12, "other"), ViewRef::floor_plan(1)},
      {"plan by level name when the id is gone", context("plan", "x", {}, 77, "Этаж 3"),
       ViewRef::floor_plan(2)},
      {"ceiling plan", context("ceiling_plan", "x", {}, 11, {}), ViewRef::ceiling_plan(0)},
      {"plan of a level that is gone", context("plan", "x", {}, 77, "Нет"), ViewRef::default_3d()},
      {"section by id, name and flag", context("section", "Разрез 1", 8, {}, {}),
       ViewRef{ViewRef::Kind::EditorView, 8, {}}},
      {"section renamed since", context("section", "Разрез 2", 8, {}, {}), ViewRef::default_3d()},
      {"an elevation is not a section", context("section", "Восток", 7, {}, {}),
       ViewRef::default_3d()},
      {"saved 3D view", context("3d", "Вид", 900, {}, {}), ViewRef::saved_view(900)},
      {"saved 3D view that is gone", context("3d", "Вид", 901, {}, {}), ViewRef::default_3d()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(view_ref_for_context(scene, c.stored), c.expected) << c.what;
  // An empty scene has no levels to match, so even the first case's plan ends in the default 3D
  // view.
  EXPECT_EQ(view_ref_for_context(ViewCaptureScene{}, cases[0].stored), ViewRef::default_3d());
}

// Writes the corners of a 2 × 3 × 4 m box in bit order: bit 0 picks x, bit 1 y, bit 2 z, so corner
// 5 (binary 101) is (2, 0, 4). A count below 8 leaves the box incomplete.
JsonValue corners_json(std::size_t count, double poison_at = -1) {
  JsonArray corners;
  for (unsigned i = 0; i < count; ++i) {
    JsonArray p{JsonValue((i & 1) ? 2.0 : 0.0), JsonValue((i & 2) ? 3.0 : 0.0),
                JsonValue((i & 4) ? 4.0 : 0.0)};
    // The default -1 equals no index, so no corner is spoiled unless the caller asks.
    if (static_cast<double>(i) == poison_at) p[1] = JsonValue("NaN");
    corners.push_back(JsonValue(std::move(p)));
  }
  JsonObject camera;
  camera.insert("section_corners_m", JsonValue(std::move(corners)));
  camera.insert("yaw_rad", JsonValue(1.25));
  camera.insert("pitch_rad", JsonValue("steep"));
  camera.insert("orthographic", JsonValue(true));
  return JsonValue(std::move(camera));
}

TEST(ViewRestore, StoredSectionBoxIsRestoredOnlyWhenAllEightCornersAreUsable) {
  View3dState state;
  state.scene_origin = {10, 0, 0};
  // Its centre is (1, 1.5, 2) m. focus_box pads both sides equally and keeps that centre, which
  // the target checks below rely on.
  const BoxM box{{0, 0, 0}, {2, 3, 4}};
  struct Case {
    const char* what;
    JsonValue camera;
    bool box_on;
  };
  const Case cases[] = {
      {"eight corners", corners_json(8), true},
      {"seven corners", corners_json(7), false},
      {"a corner that is no number", corners_json(8, 5), false},
  };
  for (const Case& c : cases) {
    ViewContext context;
    context.kind = "3d";
    context.camera = c.camera;
    View3d view;
    view.pitch = 0.3f;
    // A box is switched on beforehand, so the failing cases prove that restoring turns it off and
    // not merely that none was added.
    view.section_box = SectionBox{};
    restore_3d_camera(state, context, focus_box(box), view);
    EXPECT_EQ(view.section_box.has_value(), c.box_on) << c.what;
    // Usable stored values apply one by one; a text pitch leaves the pitch.
    EXPECT_FLOAT_EQ(view.yaw, 1.25f) << c.what;
    EXPECT_FLOAT_EQ(view.pitch, 0.3f) << c.what;
    EXPECT_TRUE(view.orthographic) << c.what;
    // The target follows the anchor's box, not the stored target.
    EXPECT_NEAR(view.target.x, 1 / kFt - 10, 1e-4) << c.what;
    EXPECT_NEAR(view.target.z, 2 / kFt, 1e-4) << c.what;
    if (c.box_on) {
      // Corners 0 and 7 are opposite, so together they pin both ends of the box on x and z.
      for (unsigned i : {0u, 7u}) {
        const glm::vec3 corner = view.section_box->corner(i);
        EXPECT_NEAR((corner.x + 10) * kFt, (i & 1) ? 2.0 : 0.0, 1e-5) << c.what;
        EXPECT_NEAR(corner.z * kFt, (i & 4) ? 4.0 : 0.0, 1e-5) << c.what;
      }
    }
  }
  // Without a box to frame the view keeps its own state.
  ViewContext context;
  context.camera = corners_json(8);
  View3d untouched;
  restore_3d_camera(state, context, std::nullopt, untouched);
  EXPECT_FLOAT_EQ(untouched.yaw, View3d{}.yaw);
  EXPECT_FALSE(untouched.section_box);
}

TEST(ViewRestore, PlanFramingCountsAtLeastOneMetrePerAxis) {
  // 0.2 m × 0.2 m padded by nothing: both axes use the 1000 mm minimum.
  const PlanFraming small = frame_plan_on_box({{1.0, 2.0, 0}, {1.2, 2.2, 0}}, std::nullopt);
  EXPECT_NEAR(small.center_mm[0], 1100, 1e-9);
  EXPECT_NEAR(small.center_mm[1], 2100, 1e-9);
  EXPECT_NEAR(small.points_per_mm, 0.9 * std::min(1200 / 1000.0, 800 / 1000.0), 1e-12);
  // A wide box on a drawn canvas: its width decides.
  const PlanFraming wide =
      frame_plan_on_box({{0, 0, 0}, {20, 2, 0}}, std::array<float, 2>{1000, 1000});
  EXPECT_NEAR(wide.points_per_mm, 0.9 * 1000 / 20000.0, 1e-12);
  EXPECT_NEAR(wide.focus_max_ft[0], 20 / kFt, 1e-9);
}

TEST(ViewRestore, FocusBoxPadding) {
  // A point gets 0.75 m on every side; a 20 m box 12 % of its largest extent.
  EXPECT_EQ(focus_box({{1, 1, 1}, {1, 1, 1}}), (BoxM{{0.25, 0.25, 0.25}, {1.75, 1.75, 1.75}}));
  // The padding is 0.12 × 20 = 2.4 m, and the 1 m sides get it as well, which is why min y is
  // -2.4.
  const BoxM big = focus_box({{0, 0, 0}, {20, 1, 1}});
  EXPECT_NEAR(big.min[1], -2.4, 1e-12);
  EXPECT_NEAR(big.max[0], 22.4, 1e-12);
}

}  // namespace
}  // namespace dorvek
