/*
 * Checks picking from raw input to stored anchor: plan corners to points, a camera pixel to a ray
 * and then a point, and points to bounds and outline. The 3D cases share one simple camera with
 * its target at the scene's zero, so expected positions follow directly from the scene origin.
 * Refusals are compared by their text as well as by the missing result, because that text is what
 * a caller receives.
 */
#include "src/app/comments/anchor_pick.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "src/i18n/tr.hpp"
#include "src/json/value.hpp"

namespace dorvek {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PlanPickedArea, ClickRectangleAndRefusals) {
  // A rectangle dragged from (1000, 2000) to (-500, 3000) mm on a level at
  // 10 ft: its four corners in turn, at 3.048 m.
  const std::array<std::array<double, 2>, 2> dragged{{{1000, 2000}, {-500, 3000}}};
  // The second corner has the smaller x, so this also shows that corners keep the drag's order and
  // are not sorted.
  const auto rectangle = plan_picked_area(dragged, 10.0);
  ASSERT_TRUE(rectangle) << rectangle.error();
  EXPECT_EQ(rectangle->placement, "level_plane");
  const std::vector<PointM> corners{
      {1, 2, 3.048}, {-0.5, 2, 3.048}, {-0.5, 3, 3.048}, {1, 3, 3.048}};
  ASSERT_EQ(rectangle->points.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(rectangle->points[i][axis], corners[i][axis], 1e-12) << i << ", " << axis;

  const std::array<std::array<double, 2>, 1> clicked{{{250, -750}}};
  const auto point = plan_picked_area(clicked, 0.0);
  ASSERT_TRUE(point);
  // Exact comparison works here because 0.25, -0.75 and 0 are stored in a double without rounding.
  EXPECT_EQ(point->points, (std::vector<PointM>{{0.25, -0.75, 0}}));

  struct Refusal {
    const char* what;
    std::vector<std::array<double, 2>> corners;
    std::optional<double> elevation;
    const char* text;
  };
  // The rows cover both stages of refusal: the first two stop at the level, the others at the
  // corners. An empty corner list gets the area text because its count is not one.
  for (const Refusal& r : std::initializer_list<Refusal>{
           {"no level", {{0, 0}}, std::nullopt, "Уровень плана не найден."},
           {"a level at NaN", {{0, 0}}, kNaN, "Уровень плана не найден."},
           {"a point at NaN", {{kNaN, 0}}, 0.0, "Не удалось определить координаты точки."},
           {"a corner at infinity",
            {{0, 0}, {std::numeric_limits<double>::infinity(), 1}},
            0.0,
            "Не удалось определить координаты области."},
           {"no corner", {}, 0.0, "Не удалось определить координаты области."},
       }) {
    const auto refused = plan_picked_area(r.corners, r.elevation);
    ASSERT_FALSE(refused) << r.what;
    // The expected text goes through tr as well, so the check does not depend on the current
    // language.
    EXPECT_EQ(refused.error(), std::string(tr(r.text))) << r.what;
  }
}

// A camera looking along +y at the origin from 20 ft away, no section box.
View3d looking_north() {
  View3d view;
  view.target = {0, 0, 0};
  view.yaw = -1.5707963f;  // eye on −y
  view.pitch = 0;
  view.distance = 20;
  return view;
}

TEST(View3dPickedPoint, HitOnTheModelElseOnThePlaneThroughTheTarget) {
  const View3d view = looking_north();
  // The ray through the canvas centre runs from the eye towards the target.
  const PickRay centre = pick_ray(view, 100, 50, 200, 100);
  const glm::vec3 eye = view.eye();
  const glm::vec3 towards = glm::normalize(view.target - eye);
  // Both vectors have unit length, so a dot product near 1 means the same direction; an inverted
  // ray would give -1.
  EXPECT_NEAR(glm::dot(centre.direction, towards), 1.0f, 1e-4f);
  // The cross product with a unit vector is the distance from the line of sight, so the origin may
  // lie anywhere along that line.
  EXPECT_NEAR(glm::length(glm::cross(centre.origin - eye, towards)), 0.0f, 1e-2f)
      << "the ray starts on the line of sight";

  const std::array<double, 3> origin{100, 200, 10};  // feet
  // Without a hit, the point on the plane through the target facing the camera.
  const auto beside = view3d_picked_point(view, centre, std::nullopt, origin);
  ASSERT_TRUE(beside) << beside.error();
  EXPECT_EQ(beside->placement, "camera_target_plane");
  ASSERT_EQ(beside->points.size(), 1u);
  // The target is at scene zero, so the result is the scene origin in metres: 100, 200 and 10 ft
  // become 30.48, 60.96 and 3.048 m.
  for (std::size_t axis = 0; axis < 3; ++axis)
    EXPECT_NEAR(beside->points[0][axis], origin[axis] * 0.3048, 1e-3) << axis;

  // A hit 5 ft along the ray from its start.
  const auto hit = view3d_picked_point(view, centre, 5.0f, origin);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->placement, "model_surface");
  // Measured from the ray's own origin, which differs from the eye, so the distance from the eye
  // is not simply 5 ft.
  const glm::vec3 at = centre.origin + 5.0f * centre.direction;
  // The y axis is the telling one, since this camera looks along +y and the hit distance shows
  // there.
  EXPECT_NEAR(hit->points[0][1], (at.y + origin[1]) * 0.3048, 1e-4);

  // A ray along the target plane never meets it; a broken ray marks nothing.
  const PickRay along{{0, 0, 0}, {0, 0, 1}};
  // The ray runs along z while the camera faces y, so their dot product is 0 and no distance can
  // be computed.
  const auto parallel = view3d_picked_point(view, along, std::nullopt, origin);
  ASSERT_FALSE(parallel);
  EXPECT_EQ(parallel.error(), std::string(tr("Не удалось определить координаты точки.")));
  const PickRay broken{{0, 0, 0}, {std::nanf(""), 0, 0}};
  // Refused although a hit distance is given, because the ray is checked before the hit is looked
  // at.
  EXPECT_FALSE(view3d_picked_point(view, broken, 1.0f, origin));
}

TEST(PickedAreaAnchor, BoundsOutlineOnlyFromTwoPointsAndPlacementInTheCamera) {
  const AreaAnchor point = picked_area_anchor({{{1, 2, 3}}, "model_surface"}, {7});
  EXPECT_EQ(point.min_m, (PointM{1, 2, 3}));
  EXPECT_EQ(point.max_m, (PointM{1, 2, 3})) << "a point is a box of no size";
  EXPECT_TRUE(point.polygon_m.empty());
  EXPECT_EQ(point.element_ids, (std::vector<std::int64_t>{7}));

  const PickedArea square{{{0, 0, 1}, {2, 0, 1}, {2, -3, 1}, {0, -3, 1}}, "level_plane"};
  // The smallest y comes from the third point and the largest from the first, so the bounds have
  // to be gathered per axis over the whole outline.
  const AreaAnchor area = picked_area_anchor(square, {});
  EXPECT_EQ(area.min_m, (PointM{0, -3, 1}));
  EXPECT_EQ(area.max_m, (PointM{2, 0, 1}));
  EXPECT_EQ(area.polygon_m, square.points);

  ViewContext with_camera;
  // An empty object is enough for the placement to be inserted; what matters is that the camera
  // value exists and is an object.
  with_camera.camera = json::JsonValue(json::JsonObject{});
  mark_pick_placement(with_camera, "level_plane");
  const json::JsonValue* placement = with_camera.camera->as_object()->find("placement");
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(*placement, json::JsonValue("level_plane"));
  ViewContext without_camera;
  mark_pick_placement(without_camera, "level_plane");
  EXPECT_FALSE(without_camera.camera) << "no camera object is made up";
}

}  // namespace
}  // namespace dorvek
