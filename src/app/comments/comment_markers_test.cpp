#include "src/app/comments/comment_markers.hpp"

#include <gtest/gtest.h>

#include "src/view3d/section_box.hpp"

namespace dorvek {
namespace {

// A plan of 200 × 100 points centred on the origin at 10 points per metre.
const CanvasRect kCanvas{0, 0, 200, 100};

Issue on_elements(std::uint64_t id, IssueStatus status, std::vector<std::int64_t> elements) {
  Issue issue;
  issue.id = id;
  issue.status = status;
  ElementsAnchor anchor;
  for (std::int64_t element : elements) {
    ElementContext context;
    context.id = element;
    anchor.elements.push_back(context);
  }
  issue.anchor = std::move(anchor);
  return issue;
}

TEST(CommentMarkers, StateColoursAndTheShownIssueInOrangeTwiceAsWide) {
  struct Case {
    IssueStatus status;
    std::uint32_t rgb;
    std::uint8_t alpha;
  };
  for (const Case& c : std::initializer_list<Case>{{IssueStatus::Applied, 0x288F4B, 255},
                                                   {IssueStatus::Processing, 0xD2741A, 255},
                                                   {IssueStatus::Rejected, 0xA544A0, 255},
                                                   {IssueStatus::Queued, 0x2A4E64, 165},
                                                   {IssueStatus::Draft, 0x2A4E64, 165}}) {
    const std::vector<Issue> issues{on_elements(1, c.status, {5})};
    const ElementBoxFeet box = [](std::int64_t) {
      return std::array<std::array<double, 3>, 2>{{{0, 0, 0}, {3, 3, 3}}};
    };
    const MarkerView view{
        plan_projection(kCanvas, {0, 0}, 0.01), kCanvas, std::nullopt, std::nullopt, {}};
    const std::vector<MarkerStroke> plain = comment_markers(issues, std::nullopt, box, view);
    ASSERT_EQ(plain.size(), 12u) << "the twelve edges of the element's box";
    EXPECT_EQ(plain[0].rgb, c.rgb);
    EXPECT_EQ(plain[0].alpha, c.alpha);
    EXPECT_EQ(plain[0].width, 1.0f);
    const std::vector<MarkerStroke> shown = comment_markers(issues, 1, box, view);
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown[0].rgb, kMarkerHighlightRgb);
    EXPECT_EQ(shown[0].alpha, 255);
    EXPECT_EQ(shown[0].width, 2.0f);
  }
}

TEST(CommentMarkers, APlanShowsOnlyItsLevelsBandAndItsScreen) {
  // Element 1 stands 2 m above the level, 2 ends 10 mm below it, 3 lies far
  // off the plan's screen, 4 is gone; the level is at 10 ft.
  const std::vector<Issue> issues{on_elements(7, IssueStatus::Applied, {1, 2, 3, 4})};
  const ElementBoxFeet box =
      [](std::int64_t id) -> std::optional<std::array<std::array<double, 3>, 2>> {
    const double level = 10, metre = 1 / 0.3048;
    switch (id) {
      case 1: return {{{{0, 0, level + 2 * metre}, {1, 1, level + 3 * metre}}}};
      case 2: return {{{{0, 0, level - 1}, {1, 1, level - 0.01 * metre}}}};
      case 3: return {{{{1000, 1000, level}, {1001, 1001, level + 1}}}};
      default: return std::nullopt;
    }
  };
  const MarkerView plan{plan_projection(kCanvas, {0, 0}, 0.01), kCanvas, 10.0, std::nullopt, {}};
  EXPECT_EQ(comment_markers(issues, std::nullopt, box, plan).size(), 12u) << "element 2 alone";
  // The same elements in a 3D view: no band and no cull (element 3 is
  // projected off the canvas and clipped by the painter).
  const MarkerView view3d{
      plan_projection(kCanvas, {0, 0}, 0.01), kCanvas, std::nullopt, std::nullopt, {}};
  EXPECT_EQ(comment_markers(issues, std::nullopt, box, view3d).size(), 36u);
}

TEST(CommentMarkers, ElementsAreDrawnByTheirEdgesAndAnIssueOverTooManyAsBoxes) {
  // Element 1 draws 3 edges, element 2 as many as the limit, element 3's
  // edges are not known.
  const ElementBoxFeet box = [](std::int64_t) {
    return std::array<std::array<double, 3>, 2>{{{0, 0, 0}, {3, 3, 3}}};
  };
  const auto edge_count = [](std::int64_t id) -> std::uint64_t {
    return id == 1 ? 3 : kMarkerSegmentLimit;
  };
  ElementEdgesFeet edges;
  edges.count = [&](std::int64_t id) -> std::optional<std::uint64_t> {
    if (id == 3) return std::nullopt;
    return edge_count(id);
  };
  edges.segments = [&](std::int64_t id) {
    std::vector<std::array<std::array<double, 3>, 2>> out(edge_count(id));
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = {{{0, 0, double(i % 7)}, {1 / 0.3048, 0, double(i % 7)}}};
    return out;
  };
  const MarkerView view{
      plan_projection(kCanvas, {0, 0}, 0.01), kCanvas, std::nullopt, std::nullopt, {}};
  const struct {
    const char* what;
    std::vector<std::int64_t> elements;
    std::optional<std::uint64_t> focused;
    std::size_t strokes;
  } cases[] = {
      {"its own edges", {1}, std::nullopt, 3},
      {"up to the limit, edges", {2}, std::nullopt, kMarkerSegmentLimit},
      {"beyond the limit, boxes", {1, 2}, std::nullopt, 24},
      {"the shown issue by its edges whatever their number", {1, 2}, 1, 3 + kMarkerSegmentLimit},
      {"edges not known, a box", {3}, 1, 12},
  };
  for (const auto& c : cases) {
    const std::vector<Issue> issues{on_elements(1, IssueStatus::Processing, c.elements)};
    const std::vector<MarkerStroke> strokes = comment_markers(issues, c.focused, box, view, edges);
    ASSERT_EQ(strokes.size(), c.strokes) << c.what;
    if (c.elements == std::vector<std::int64_t>{1}) {
      // One metre along x on a plan of 10 points per metre.
      EXPECT_FLOAT_EQ(strokes[0].ends[1].x - strokes[0].ends[0].x, 10.0f) << c.what;
      EXPECT_EQ(strokes[0].rgb, 0xD2741Au);
    }
    EXPECT_EQ(strokes.back().width, c.focused ? 2.0f : 1.0f) << c.what;
  }
}

TEST(CommentMarkers, ASectionBoxKeepsOnlyThePartOfAMarkerInsideIt) {
  // A box 2 ft on a side about the scene's origin, the model 10 ft off it.
  SectionBox box;
  box.min = glm::vec3(-1.0f);
  box.max = glm::vec3(1.0f);
  const std::array<double, 3> origin{10, 0, 0};
  const double ft = 0.3048;
  const auto at = [&](double x, double y, double z) {
    return PointM{(x + 10) * ft, y * ft, z * ft};
  };
  const struct {
    const char* what;
    PointM a, b;
    std::optional<std::array<double, 2>> x_ft;  // the kept part's ends along x
  } cases[] = {
      {"through the box, cut at both faces", at(-3, 0, 0), at(3, 0, 0), {{-1, 1}}},
      {"from inside out, cut at one face", at(0.5, 0, 0), at(4, 0, 0), {{0.5, 1}}},
      {"wholly inside, kept whole", at(-0.5, 0.5, 0), at(0.5, 0.5, 0), {{-0.5, 0.5}}},
      {"beside the box along its face", at(-3, 2, 0), at(3, 2, 0), std::nullopt},
      {"aimed past a corner", at(-3, -3, 0), at(3, 3, 5), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto kept = clip_marker_segment(box.clip_matrix(), origin, c.a, c.b);
    ASSERT_EQ(kept.has_value(), c.x_ft.has_value()) << c.what;
    if (!kept) continue;
    EXPECT_NEAR((*kept)[0][0] / ft - 10, (*c.x_ft)[0], 1e-5) << c.what;
    EXPECT_NEAR((*kept)[1][0] / ft - 10, (*c.x_ft)[1], 1e-5) << c.what;
  }
  // The markers of a 3D view with the box on: an element box 4 ft wide
  // about it keeps only its edges' parts inside, none of the twelve whole.
  const std::vector<Issue> issues{on_elements(1, IssueStatus::Applied, {5})};
  const ElementBoxFeet element = [](std::int64_t) {
    return std::array<std::array<double, 3>, 2>{{{8, -0.5, -0.5}, {12, 0.5, 0.5}}};
  };
  MarkerView view{plan_projection(kCanvas, {0, 0}, 0.01), kCanvas, std::nullopt, std::nullopt, {}};
  view.clip = box.clip_matrix();
  view.scene_origin = origin;
  const std::vector<MarkerStroke> strokes = comment_markers(issues, std::nullopt, element, view);
  // The four edges along x are cut to 2 ft; the eight across lie outside.
  ASSERT_EQ(strokes.size(), 4u);
  for (const MarkerStroke& s : strokes)
    EXPECT_NEAR(std::abs(s.ends[1].x - s.ends[0].x), 2 * ft * 10, 1e-3);
}

}  // namespace
}  // namespace dorvek
