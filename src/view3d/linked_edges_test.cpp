// The shown links as the views draw and pick them: their segments in one
// halftone shape, boxes past the segment limit, lines with an end off the
// view left out, and the nearest linked line within the radius, of the
// waiting link alone.

#include "src/view3d/linked_edges.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// Plan-like: x, y in feet become points 10 per foot; a negative x cannot be
// shown.
std::optional<glm::vec2> top_view(const LinkedPoint& p) {
  if (p[0] < 0) return std::nullopt;
  return glm::vec2(static_cast<float>(p[0] * 10), static_cast<float>(p[1] * 10));
}

LinkedEdges two_links() {
  LinkedEdges edges;
  edges.add("a", 5, {{{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {10, 10, 0}}}, {0, 0, 0}, {10, 10, 0});
  edges.add("b", 7, {{{0, 20, 0}, {10, 20, 3}}, {{-1, 0, 0}, {5, 5, 0}}}, {-1, 0, 0}, {10, 20, 3});
  return edges;
}

TEST(LinkedEdges, SegmentsAreOneHalftoneShapeAndUnshownEndsAreLeftOut) {
  const LinkedEdges edges = two_links();
  ASSERT_EQ(edges.segment_count(), 4u);
  EXPECT_EQ(edges.elements[1].first, 2u);
  EXPECT_EQ(edges.elements[1].count, 2u);
  CanvasOverlay overlay;
  paint_linked_edges(overlay, edges, top_view);
  ASSERT_EQ(overlay.shapes.size(), 1u);
  const OverlayShape& shape = overlay.shapes[0];
  EXPECT_EQ(shape.kind, OverlayShape::Kind::Segments);
  EXPECT_EQ(shape.stroke, kLinkedEdgeColour);
  // Three lines: the one from x = -1 cannot be shown.
  ASSERT_EQ(shape.points.size(), 6u);
  EXPECT_EQ(shape.points[4], glm::vec2(0, 200));
  EXPECT_EQ(shape.points[5], glm::vec2(100, 200));

  CanvasOverlay nothing;
  paint_linked_edges(nothing, LinkedEdges{}, top_view);
  EXPECT_TRUE(nothing.shapes.empty());
}

TEST(LinkedEdges, PastTheLimitEachElementIsDrawnAsItsBox) {
  LinkedEdges edges;
  std::vector<std::pair<LinkedPoint, LinkedPoint>> many(kLinkedSegmentLimit,
                                                        {{1, 1, 1}, {2, 2, 2}});
  edges.add("a", 1, many, {1, 1, 1}, {2, 2, 2});
  EXPECT_FALSE(edges.boxes_only());  // exactly the limit is still drawn line by line
  edges.add("a", 2, {{{3, 3, 0}, {4, 4, 1}}}, {3, 3, 0}, {4, 4, 1});
  ASSERT_TRUE(edges.boxes_only());
  CanvasOverlay overlay;
  paint_linked_edges(overlay, edges, top_view);
  ASSERT_EQ(overlay.shapes.size(), 1u);
  EXPECT_EQ(overlay.shapes[0].points.size(), 2u * 12u * 2u);  // twelve box edges each
  for (const glm::vec2& p : overlay.shapes[0].points) {
    EXPECT_TRUE(p.x == 10 || p.x == 20 || p.x == 30 || p.x == 40) << p.x;
  }
}

TEST(LinkedEdges, APickTakesTheNearestLineWithinTheRadiusOfTheWaitingLink) {
  const LinkedEdges edges = two_links();
  struct Case {
    const char* what;
    glm::vec2 at;
    float radius;
    std::optional<std::string> link;
    std::optional<LinkedEdgeHit> hit;
    LinkedLineSeen seen = {};
  };
  // Lines lying flat on z = 0 are behind something here.
  const LinkedLineSeen raised = [](const LinkedPoint& a, const LinkedPoint& b) {
    return a[2] != 0 || b[2] != 0;
  };
  const Case cases[] = {
      {"on a line of link a", {50, 2}, 8, std::nullopt, LinkedEdgeHit{"a", 5}},
      {"nearer to link b's line", {50, 196}, 8, std::nullopt, LinkedEdgeHit{"b", 7}},
      {"too far from every line", {50, 100}, 8, std::nullopt, std::nullopt},
      {"only the waiting link counts", {50, 2}, 8, std::string("b"), std::nullopt},
      {"the waiting link's own line", {50, 198}, 8, std::string("b"), LinkedEdgeHit{"b", 7}},
      {"an unshown end makes no line", {20, 20}, 3, std::nullopt, std::nullopt},
      {"the line's end counts", {104, 103}, 5, std::nullopt, LinkedEdgeHit{"a", 5}},
      {"a hidden line is passed over for a farther seen one",
       {50, 2},
       250,
       std::nullopt,
       LinkedEdgeHit{"b", 7},
       raised},
      {"nearest of all without the test", {50, 2}, 250, std::nullopt, LinkedEdgeHit{"a", 5}},
      {"nothing seen, nothing taken", {50, 2}, 8, std::nullopt, std::nullopt, raised},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pick_linked_edge(edges, top_view, c.at, c.radius, c.link, c.seen), c.hit) << c.what;
}

}  // namespace
}  // namespace dorvek
