// A line over the 3D picture: cut to the active section box, left out
// when it reaches behind the camera or lies off the canvas, and hovered
// within 8 points for the overlay the caller tests, the nearest winning.

#include "src/view3d/overlay_segment.hpp"

#include <cmath>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace dorvek {
namespace {

// Clip x, y ∈ [−1, 1] onto a canvas of 200 × 200 points: one scene unit
// is 100 points, (0, 0) the canvas centre. With `w_from_z` the clip w is
// the point's z, so z ≤ 0 lies behind the camera.
OverlaySegmentView mapping(std::optional<glm::mat4> clip = std::nullopt, bool w_from_z = false) {
  glm::mat4 projection(1.0f);
  if (w_from_z) {
    projection[2][3] = 1.0f;
    projection[3][3] = 0.0f;
  }
  const ScreenRect canvas{{0, 0}, {200, 200}};
  return {clip, projection, canvas, canvas, std::nullopt};
}

// A plan 200 × 200 points with the model point (1000, 500) mm at its
// centre, 0.1 points a millimetre.
OverlaySegmentView plan_mapping(std::optional<glm::mat4> clip = std::nullopt) {
  OverlaySegmentView view = mapping(clip);
  view.plan = OverlayPlanMapping{{1000, 500}, 0.1f};
  return view;
}

// The section box [−0.5, 0.5]³ as its unit cube.
const glm::mat4 kHalfCube = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f));

TEST(OverlaySegment3d, TheLineIsCutAsThePictureIs) {
  const struct {
    const char* what;
    OverlaySegmentView view;
    glm::vec3 a, b;
    std::optional<std::array<float, 4>> drawn;  // screen ends, none when not drawn
  } cases[] = {
      {"no section box", mapping(), {-1, 0, 0.5f}, {1, 0, 0.5f}, {{0, 100, 200, 100}}},
      {"across the section box", mapping(kHalfCube), {-1, 0, 0}, {1, 0, 0}, {{50, 100, 150, 100}}},
      {"outside the section box", mapping(kHalfCube), {-1, 0.7f, 0}, {1, 0.7f, 0}, std::nullopt},
      {"along a face of the section box",
       mapping(kHalfCube),
       {-1, 0.5f, 0},
       {1, 0.5f, 0},
       {{50, 50, 150, 50}}},
      {"one end behind the camera",
       mapping(std::nullopt, true),
       {0, 0, 1},
       {0, 0, -1},
       std::nullopt},
      {"in front of the camera",
       mapping(std::nullopt, true),
       {-0.5f, 0, 1},
       {0.5f, 0, 1},
       {{50, 100, 150, 100}}},
      {"off the canvas", mapping(), {1.2f, -1.5f, 0}, {1.5f, -1.2f, 0}, std::nullopt},
      {"an end of no number", mapping(), {NAN, 0, 0}, {1, 0, 0}, std::nullopt},
      // On a plan 1 ft is 30.48 points, y up, whatever the height.
      {"on a plan", plan_mapping(), {0, 0, 5}, {1, 1, -5}, {{0, 150, 30.48f, 119.52f}}},
      {"on a plan across the section box",
       plan_mapping(kHalfCube),
       {-1, 0, 0},
       {1, 0, 0},
       {{-15.24f, 150, 15.24f, 150}}},
      {"on a plan off the canvas", plan_mapping(), {8, 0, 0}, {9, 0, 0}, std::nullopt},
      {"on a plan below the section box",
       plan_mapping(kHalfCube),
       {0, 0, -0.7f},
       {0.2f, 0, -0.7f},
       std::nullopt},
      {"on a plan, an end of no number", plan_mapping(), {0, NAN, 0}, {1, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    CanvasOverlay out;
    const bool drawn =
        draw_overlay_segment_3d(out, c.view, nullptr, c.a, c.b, {1, 2, 3, 255}, false);
    ASSERT_EQ(drawn, c.drawn.has_value()) << c.what;
    if (!c.drawn) {
      EXPECT_TRUE(out.shapes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(out.shapes.size(), 1u) << c.what;
    const OverlayShape& line = out.shapes[0];
    ASSERT_EQ(line.points.size(), 2u) << c.what;
    const auto& [x0, y0, x1, y1] = *c.drawn;
    EXPECT_NEAR(line.points[0].x, x0, 1e-3) << c.what;
    EXPECT_NEAR(line.points[0].y, y0, 1e-3) << c.what;
    EXPECT_NEAR(line.points[1].x, x1, 1e-3) << c.what;
    EXPECT_NEAR(line.points[1].y, y1, 1e-3) << c.what;
    EXPECT_FLOAT_EQ(line.width, 1.0f) << c.what;
  }
  CanvasOverlay bold;
  draw_overlay_segment_3d(bold, mapping(), nullptr, {-1, 0, 0}, {1, 0, 0}, {}, true);
  EXPECT_FLOAT_EQ(bold.shapes.at(0).width, 2.0f);
}

TEST(OverlaySegment3d, ThePointerWithinEightPointsHoversTheNearestLine) {
  const struct {
    const char* what;
    std::array<float, 2> pointer;
    std::uint64_t wanted_key;
    bool found;
  } cases[] = {
      {"8 points off", {100, 108}, 1, true},
      {"8.1 points off", {100, 108.1f}, 1, false},
      {"past the end, within 8", {156, 100}, 1, true},
      {"another overlay tested", {100, 100}, 2, false},
  };
  for (const auto& c : cases) {
    CanvasOverlay out;
    OverlaySegmentHover hover{c.pointer, 1, c.wanted_key, 7};
    draw_overlay_segment_3d(out, mapping(), &hover, {-0.5f, 0, 0}, {0.5f, 0, 0}, {}, false);
    EXPECT_EQ(hover.found, c.found) << c.what;
    EXPECT_EQ(hover.hit_id, c.found ? 7 : 0) << c.what;
    EXPECT_EQ(out.shapes.size(), 1u) << c.what << ": drawn whatever the pointer";
  }
  // Of two lines the nearer keeps the hover, in either order; one cut away
  // by the section box is never hovered.
  OverlaySegmentHover hover{std::array<float, 2>{100, 103}, 1, 1, 1};
  CanvasOverlay out;
  draw_overlay_segment_3d(out, mapping(), &hover, {-0.5f, 0, 0}, {0.5f, 0, 0}, {}, false);
  hover.id = 2;
  draw_overlay_segment_3d(out, mapping(), &hover, {-0.5f, -0.05f, 0}, {0.5f, -0.05f, 0}, {}, false);
  hover.id = 3;
  draw_overlay_segment_3d(out, mapping(), &hover, {-0.5f, 0.1f, 0}, {0.5f, 0.1f, 0}, {}, false);
  hover.id = 4;
  draw_overlay_segment_3d(out, mapping(kHalfCube), &hover, {-0.5f, -0.03f, 0.9f},
                          {0.5f, -0.03f, 0.9f}, {}, false);
  EXPECT_EQ(hover.hit_id, 2);
  EXPECT_NEAR(hover.distance_sq, 4.0f, 1e-3);
}

}  // namespace
}  // namespace dorvek
