#include "src/plan_view/plan_linked_edges.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/model.hpp"
#include "src/view3d/marked_box.hpp"

namespace dorvek {
namespace {

using Segments = std::vector<std::pair<LinkedPoint, LinkedPoint>>;

// The twelve edges of a box, as a link's plan edges of a box-shaped element.
Segments box_segments(const LinkedPoint& lo, const LinkedPoint& hi) {
  Segments out;
  for (unsigned a = 0; a < 8; ++a)
    for (const unsigned bit : {1u, 2u, 4u})
      if (!(a & bit)) {
        const unsigned b = a | bit;
        const auto corner = [&](unsigned c) {
          return LinkedPoint{(c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1],
                             (c & 4) ? hi[2] : lo[2]};
        };
        out.emplace_back(corner(a), corner(b));
      }
  return out;
}

void add_box(LinkedEdges& edges, std::int64_t id, const LinkedPoint& lo, const LinkedPoint& hi) {
  edges.add("link", id, box_segments(lo, hi), lo, hi);
}

// A linked building of two storeys, 10 ft apart: on each storey a wall 9 ft
// high, and the upper storey's floor slab, whose top face lies on its level.
LinkedEdges two_storey_link() {
  LinkedEdges edges;
  add_box(edges, 1, {0, 0, 0}, {20, 1, 9});      // ground floor wall
  add_box(edges, 2, {0, 0, 9.5}, {20, 20, 10});  // upper floor slab
  add_box(edges, 3, {0, 0, 10}, {20, 1, 19});    // upper floor wall
  return edges;
}

Model two_level_host() {
  Model model;
  model.levels = {{0, "Уровень 1", 0.0}, {1, "Уровень 2", 10.0}};
  return model;
}

std::set<std::int64_t> element_ids(const LinkedEdges& edges) {
  std::set<std::int64_t> ids;
  for (const LinkedEdgeElement& e : edges.elements) ids.insert(e.element_id);
  return ids;
}

TEST(PlanLinkedEdges, EachPlanDrawsOnlyTheLinkInItsOwnHeightBand) {
  struct Case {
    std::uint64_t level;
    bool ceiling;
    std::set<std::int64_t> ids;
    std::uint64_t segments;
  };
  // A floor plan keeps the wall's four bottom edges whole and its four
  // upright edges up to the cutting plane; the slab's top face lies on the
  // upper level and its upright edges reach into the band from below.
  const Case cases[] = {
      {0, false, {1}, 8},
      {1, false, {2, 3}, 4 + 4 + 8},
      // The ground floor's ceiling plan looks up from 2300 to 4200 mm, past
      // the upper level 3048 mm up, as it does for the host's own elements:
      // the wall's top and upright edges, the whole slab, the upper wall's
      // bottom and upright edges.
      {0, true, {1, 2, 3}, 8 + 12 + 8},
  };
  const Model host = two_level_host();
  const LinkedEdges link = two_storey_link();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << (c.ceiling ? " ceiling" : " floor"));
    PlanViewState state(c.level);
    state.ceiling = c.ceiling;
    const PlanBand band = plan_view_band(host, state);
    const LinkedEdges& drawn = plan_linked_edges(state, host, link);
    EXPECT_EQ(element_ids(drawn), c.ids);
    EXPECT_EQ(drawn.segment_count(), c.segments);
    for (const LinkedPoint& p : drawn.ends) {
      EXPECT_GE(p[2], band.lo_ft);
      EXPECT_LE(p[2], band.hi_ft);
    }
    for (const LinkedEdgeElement& e : drawn.elements) {
      EXPECT_GE(e.min[2], band.lo_ft);
      EXPECT_LE(e.max[2], band.hi_ft);
      EXPECT_LE(e.first + e.count, drawn.segment_count());
    }
  }
}

TEST(PlanLinkedEdges, ClippedSegmentsStayOnTheirLinesAndSkipUnknownHeights) {
  LinkedEdges edges;
  // A sloping edge from z = -2 to z = 8 and one with an end of unknown height.
  edges.add("link", 7, {{{0, 0, -2}, {10, 0, 8}}, {{0, 0, 1}, {5, 0, std::nan("")}}}, {0, 0, -2},
            {10, 0, 8});
  const PlanBand band{0, 4, 4};
  const LinkedEdges drawn = linked_edges_in_band(edges, band);
  ASSERT_EQ(drawn.segment_count(), 1u);
  EXPECT_NEAR(drawn.ends[0][0], 2, 1e-12);
  EXPECT_NEAR(drawn.ends[0][2], 0, 1e-12);
  EXPECT_NEAR(drawn.ends[1][0], 6, 1e-12);
  EXPECT_NEAR(drawn.ends[1][2], 4, 1e-12);
  EXPECT_EQ(drawn.elements.at(0).element_id, 7);
}

TEST(PlanLinkedEdges, LinksDrawnAsBoxesKeepOnlyTheBoxesMeetingTheBand) {
  // More segments than the views draw: the link is drawn as boxes, and a
  // plan keeps each box of its storey as its outline seen from above.
  LinkedEdges edges;
  const std::int64_t per_storey = kLinkedSegmentLimit / 24 + 1;
  for (std::int64_t k = 0; k < per_storey; ++k) {
    const double x = static_cast<double>(k);
    add_box(edges, 2 * k, {x, 0, 0}, {x + 0.5, 1, 9});
    add_box(edges, 2 * k + 1, {x, 0, 10}, {x + 0.5, 1, 19});
  }
  ASSERT_TRUE(edges.boxes_only());
  const Model host = two_level_host();
  PlanViewState upper(1);
  const LinkedEdges& drawn = plan_linked_edges(upper, host, edges);
  ASSERT_EQ(drawn.elements.size(), static_cast<std::size_t>(per_storey));
  EXPECT_EQ(drawn.segment_count(), 4u * per_storey);
  for (const LinkedEdgeElement& e : drawn.elements) {
    EXPECT_EQ(e.element_id % 2, 1);
    EXPECT_EQ(e.count, 4u);
  }
  for (const LinkedPoint& p : drawn.ends) EXPECT_DOUBLE_EQ(p[2], 10.0);
}

TEST(PlanLinkedEdges, ClipsAgainOnlyWhenTheLinksOrTheBandChange) {
  const Model host = two_level_host();
  const LinkedEdges link = two_storey_link();
  PlanViewState state(0);
  const LinkedEdges* first = &plan_linked_edges(state, host, link);
  EXPECT_EQ(&plan_linked_edges(state, host, link), first);
  state.level_index = 1;
  EXPECT_EQ(element_ids(plan_linked_edges(state, host, link)), (std::set<std::int64_t>{2, 3}));
  LinkedEdges more = two_storey_link();
  add_box(more, 4, {0, 5, 10}, {1, 6, 12});
  EXPECT_EQ(element_ids(plan_linked_edges(state, host, more)), (std::set<std::int64_t>{2, 3, 4}));
}

// The linked element the links window shows is outlined on the plan of its
// own storey, where the plan's mapping puts its box, and the pointer on the
// outline is over it; another storey's plan leaves it out.
TEST(PlanLinkedEdges, TheShownElementsBoxIsOutlinedOnThePlanOfItsStorey) {
  const Model host = two_level_host();
  // 10 by 5 ft, on the ground floor (0 to 9 ft).
  const ModelBox box{{2, 1, 0}, {12, 6, 9}};
  // 0.02 points a millimetre, the canvas centre at model (0, 0).
  const PlanCanvasRect rect{{100, 50}, {900, 650}};
  const auto screen = [](double x_ft, double y_ft) {
    return glm::vec2(static_cast<float>(500 + x_ft * 304.8 * 0.02),
                     static_cast<float>(350 - y_ft * 304.8 * 0.02));
  };
  struct Case {
    const char* what;
    std::uint64_t level;
    std::optional<std::array<float, 2>> pointer;
    bool drawn;
    bool over;
  };
  const glm::vec2 left_mid = (screen(2, 1) + screen(2, 6)) * 0.5f;
  const Case cases[] = {
      {"no pointer", 0, std::nullopt, true, false},
      {"pointer on the left edge", 0, std::array<float, 2>{left_mid.x, left_mid.y}, true, true},
      {"pointer 7 points off it", 0, std::array<float, 2>{left_mid.x - 7, left_mid.y}, true, true},
      {"pointer 9 points off it", 0, std::array<float, 2>{left_mid.x - 9, left_mid.y}, true, false},
      {"the box's centre, inside the outline", 0,
       std::array<float, 2>{screen(7, 3.5).x, screen(7, 3.5).y}, true, false},
      {"the upper storey's plan", 1, std::array<float, 2>{left_mid.x, left_mid.y}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanViewState state(c.level);
    state.center_mm = {0, 0};
    state.scale = 0.02;
    CanvasOverlay overlay;
    EXPECT_EQ(paint_plan_marked_box(state, host, overlay, rect, box, c.pointer), c.over);
    std::vector<glm::vec2> ends;
    for (const OverlayShape& shape : overlay.shapes) {
      EXPECT_EQ(shape.stroke, kMarkedBoxColour);
      ends.insert(ends.end(), shape.points.begin(), shape.points.end());
    }
    if (!c.drawn) {
      EXPECT_TRUE(ends.empty());
      continue;
    }
    // The outline's four sides, each corner where the mapping puts it.
    ASSERT_EQ(overlay.shapes.size(), 4u);
    for (const glm::vec2 corner : {screen(2, 1), screen(12, 1), screen(12, 6), screen(2, 6)}) {
      const auto near = [&](const glm::vec2& p) {
        return std::abs(p.x - corner.x) < 0.01f && std::abs(p.y - corner.y) < 0.01f;
      };
      EXPECT_EQ(std::count_if(ends.begin(), ends.end(), near), 2) << corner.x << ", " << corner.y;
    }
  }
}

}  // namespace
}  // namespace dorvek
