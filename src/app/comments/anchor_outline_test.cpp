#include "src/app/comments/anchor_outline.hpp"

#include <gtest/gtest.h>

#include "src/json/value.hpp"

namespace dorvek {
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

// A plan of 200 × 100 points centred on the origin at 10 points per metre.
const CanvasRect kCanvas{0, 0, 200, 100};
ScreenProjection plan() { return plan_projection(kCanvas, {0, 0}, 0.01); }

ElementContext boxed(std::int64_t id, PointM min, PointM max) {
  ElementContext c;
  c.id = id;
  c.min_m = min;
  c.max_m = max;
  return c;
}

TEST(AnchorOutline, ElementsAreLeftToTheSelectionHighlightOnlyWhenAllAreSelected) {
  const Anchor anchor(
      ElementsAnchor{{boxed(1, {0, 0, 0}, {1, 1, 1}), boxed(2, {1, 1, 0}, {2, 2, 1})}});
  EXPECT_TRUE(anchor_outline(anchor, {}, {1, 2}, std::nullopt, plan()).segments.empty());
  const AnchorOutline partly = anchor_outline(anchor, {}, {1}, std::nullopt, plan());
  EXPECT_EQ(partly.segments.size(), 12u);
  // The union box from (0, 0) to (2, 2) m: its far corner is 20 points up and right.
  bool far_corner = false;
  for (const auto& s : partly.segments)
    for (const glm::vec2& p : s) far_corner |= p == glm::vec2(120, 30);
  EXPECT_TRUE(far_corner);
}

TEST(AnchorOutline, PointMarkerPolygonAndStoredSectionCorners) {
  // A point (min = max) is one marker at its screen position.
  const AnchorOutline point = anchor_outline(Anchor(AreaAnchor{{1, -1, 0}, {1, -1, 0}, {}, {}}), {},
                                             {}, std::nullopt, plan());
  ASSERT_TRUE(point.marker);
  EXPECT_EQ(*point.marker, glm::vec2(110, 60));
  EXPECT_TRUE(point.segments.empty());

  // A picked rectangle is its closed outline, last point joined to the first.
  const AreaAnchor rectangle{
      {0, 0, 0}, {2, 1, 0}, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {}};
  const AnchorOutline outline = anchor_outline(Anchor(rectangle), {}, {}, std::nullopt, plan());
  ASSERT_EQ(outline.segments.size(), 4u);
  EXPECT_EQ(outline.segments[3][0], glm::vec2(100, 40));
  EXPECT_EQ(outline.segments[3][1], glm::vec2(100, 50));

  // An area from a turned section box is the box of its stored corners.
  JsonArray corners;
  for (unsigned i = 0; i < 8; ++i) {
    // A unit square turned 45° in plan: corner 1 lies along +x+y.
    const double x = ((i & 1) ? 1.0 : 0.0) - ((i & 2) ? 1.0 : 0.0);
    const double y = ((i & 1) ? 1.0 : 0.0) + ((i & 2) ? 1.0 : 0.0);
    corners.push_back(
        JsonValue(JsonArray{JsonValue(x), JsonValue(y), JsonValue((i & 4) ? 1.0 : 0.0)}));
  }
  JsonObject camera;
  camera.insert("section_corners_m", JsonValue(std::move(corners)));
  ViewContext view;
  view.camera = JsonValue(std::move(camera));
  const AnchorOutline turned = anchor_outline(Anchor(AreaAnchor{{-1, 0, 0}, {1, 2, 1}, {}, {}}),
                                              view, {}, std::nullopt, plan());
  ASSERT_EQ(turned.segments.size(), 12u);
  for (const auto& s : turned.segments)
    for (const glm::vec2& p : s)
      EXPECT_FALSE(p == glm::vec2(90, 50)) << "an axis-aligned corner (-1, 0) was drawn";
}

TEST(AnchorOutline, LinkedElementPrefersItsPresentBox) {
  LinkedElementAnchor linked;
  linked.min_m = {0, 0, 0};
  linked.max_m = {1, 1, 1};
  const AnchorOutline stored = anchor_outline(Anchor(linked), {}, {}, std::nullopt, plan());
  const AnchorOutline moved =
      anchor_outline(Anchor(linked), {}, {}, BoxM{{5, 0, 0}, {6, 1, 1}}, plan());
  ASSERT_EQ(stored.segments.size(), 12u);
  ASSERT_EQ(moved.segments.size(), 12u);
  EXPECT_EQ(stored.segments[0][0], glm::vec2(100, 50));
  EXPECT_EQ(moved.segments[0][0], glm::vec2(150, 50));
}

TEST(AnchorOutline, PointsBehindTheCameraAreSkippedEdgeByEdge) {
  View3d camera;
  camera.target = {0, 0, 0};
  camera.yaw = 0;  // the eye stands on +x, looking towards −x
  camera.pitch = 0;
  camera.distance = 10;
  const ScreenProjection project = camera_projection(kCanvas, camera, {0, 0, 0});
  EXPECT_TRUE(project({0, 0, 0}));
  EXPECT_FALSE(project({20 * 0.3048, 0, 0}));  // behind the eye
  // A box reaching behind the eye keeps only the edges whose ends are both in front.
  const AnchorOutline outline = anchor_outline(
      Anchor(AreaAnchor{{-1, -1, -1}, {20 * 0.3048, 1, 1}, {}, {}}), {}, {}, std::nullopt, project);
  EXPECT_EQ(outline.segments.size(), 4u);  // the four edges of the near face only
}

}  // namespace
}  // namespace dorvek
