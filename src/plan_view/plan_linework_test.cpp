// The linework of a level: what the cutting plane cuts, what lies below it
// seen from above, the framing overhead, and the ceiling plan's band.

#include "src/plan_view/plan_linework.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "src/plan_view/plan_segment_key.hpp"
#include "src/plan_view/plan_test_models.hpp"

namespace dorvek {
namespace {

double total_length(const std::vector<PlanSegment>& s, std::int64_t id, int cut) {
  double sum = 0;
  for (const PlanSegment& p : s)
    if (p.element == id && p.cut == cut) sum += std::hypot(p.b[0] - p.a[0], p.b[1] - p.a[1]);
  return sum;
}

Model three_elements() {
  return plan_test::boxes_model({
      {10, {0, 0, 0}, {10, 1, 10}},                      // a wall standing on level 1
      {20, {0, 0, 12}, {10, 10, 13}, "IFCSLAB", false},  // a slab above the ceiling band's cut
      {30, {20, 0, 10}, {21, 8, 20}},                    // a wall standing on level 2
  });
}

TEST(PlanLinework, FloorPlanCutsWallsAndProjectsWhatLiesBelow) {
  const Model m = three_elements();
  const auto edges = build_plan_edges(m);
  const auto lines = collect_floor_plan_elements(m, *edges, 0.0, {});
  // The wall's outline is cut all round; its foot is seen below the cut:
  // the cut runs in pieces across each face's two triangles, so the foot
  // edge is no repeat of a cut line and stays.
  EXPECT_NEAR(total_length(lines, 10, 1), 2 * (10 + 1) * kMillimetresPerFoot, 1e-6);
  EXPECT_NEAR(total_length(lines, 10, 0), 2 * (10 + 1) * kMillimetresPerFoot, 1e-6);
  for (const PlanSegment& s : lines) {
    EXPECT_EQ(s.element, 10) << "only the wall meets the band of level 1";
    for (const auto& p : {s.a, s.b}) {
      EXPECT_GE(p[0], -1e-9);
      EXPECT_LE(p[0], 10 * kMillimetresPerFoot + 1e-9);
      EXPECT_GE(p[1], -1e-9);
      EXPECT_LE(p[1], 1 * kMillimetresPerFoot + 1e-9);
    }
  }
  // Level 2 sees the second wall and the slab's top lies below its cut.
  const auto upper = collect_floor_plan_elements(m, *edges, 10.0, {});
  EXPECT_NEAR(total_length(upper, 30, 1), 2 * (1 + 8) * kMillimetresPerFoot, 1e-6);
  EXPECT_GT(total_length(upper, 20, 0), 0);
  EXPECT_EQ(total_length(upper, 20, 1), 0);
  // The first wall ends on level 2: its top is seen there (as a slab's top
  // on its level is), but nothing of it is cut.
  EXPECT_EQ(total_length(upper, 10, 1), 0);
}

TEST(PlanLinework, AFootWiderThanTheCutIsSeenOnceBesideIt) {
  // A 1 ft wall standing on a 3 ft footing 0.5 ft high: the cut outlines the
  // wall, its foot and the footing's top are seen, and the footing's own
  // foot, the very lines of its top seen from above, is not drawn again.
  Model m = plan_test::boxes_model({{10, {0, 0, 0.5}, {10, 1, 10}}});
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->meshes.push_back(plan_test::box_mesh({0, -1, 0}, {10, 2, 0.5}));
  m.catalog.geometry = geometry;
  m.elements.at(10).parts.push_back(MeshPlacement{1});
  m.elements.at(10).lo[2] = 0;
  const auto edges = build_plan_edges(m);
  const auto lines = collect_floor_plan_elements(m, *edges, 0.0, {});
  EXPECT_NEAR(total_length(lines, 10, 1), 2 * (10 + 1) * kMillimetresPerFoot, 1e-6);
  // The wall's foot round 10 × 1 ft and the footing's top round 10 × 3 ft.
  EXPECT_NEAR(total_length(lines, 10, 0), 2 * (10 + 1 + 10 + 3) * kMillimetresPerFoot, 1e-6);
  for (const PlanSegment& s : lines)
    for (const PlanSegment& t : lines)
      if (&s != &t) {
        EXPECT_NE(segment_key(s), segment_key(t)) << "a line drawn twice";
      }
}

TEST(PlanSegmentKey, ALineItsReverseAndItsRoundingShareAKey) {
  const double ft = kMillimetresPerFoot;
  struct Case {
    const char* name;
    PlanSegment a, b;
    bool same;
  };
  const Case cases[] = {
      {"reversed", {{0, 0}, {ft, 2 * ft}}, {{ft, 2 * ft}, {0, 0}}, true},
      {"within a thousandth of a foot", {{0, 0}, {ft, 0}}, {{0.1, 0}, {ft - 0.1, 0}}, true},
      {"equal x, ordered by y", {{0, ft}, {0, 0}}, {{0, 0}, {0, ft}}, true},
      {"a millimetre apart", {{0, 0}, {ft, 0}}, {{0, 1}, {ft, 1}}, false},
      {"sharing one end", {{0, 0}, {ft, 0}}, {{0, 0}, {0, ft}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(segment_key(c.a) == segment_key(c.b), c.same) << c.name;
  // Halves away from zero; NaN is 0; past the 64-bit range the limit.
  EXPECT_EQ(thousandths_of_foot(0.0005 * ft), 1);
  EXPECT_EQ(thousandths_of_foot(-0.0005 * ft), -1);
  EXPECT_EQ(thousandths_of_foot(std::nan("")), 0);
  EXPECT_EQ(thousandths_of_foot(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(thousandths_of_foot(-1e300), std::numeric_limits<std::int64_t>::min());
  std::vector<PlanSegment> lines{cases[1].a, cases[0].a, cases[0].b, cases[1].b, cases[3].b};
  drop_repeated_lines(lines);
  EXPECT_EQ(lines, (std::vector<PlanSegment>{cases[1].a, cases[0].a, cases[3].b}));
}

TEST(PlanSegmentKey, RepeatsAreDroppedAlikeInShortAndLongLists) {
  // Short lists are searched key by key, long ones through a hash set: both
  // keep the first line of each key, in order, whatever its direction.
  const double ft = kMillimetresPerFoot;
  for (const std::size_t size :
       {std::size_t{3}, std::size_t{20}, std::size_t{48}, std::size_t{49}, std::size_t{300}}) {
    std::vector<PlanSegment> lines;
    for (std::size_t k = 0; k < size; ++k) {
      // Every third line repeats an earlier one, every other repeat reversed
      // and off by less than a thousandth of a foot.
      const double at = static_cast<double>(k % 3 == 2 ? k / 2 : k) * ft;
      PlanSegment s{{at, 0}, {at + ft, ft}, static_cast<std::int64_t>(k), 1};
      if (k % 6 == 5) s = {{at + ft + 0.1, ft}, {at, 0}, static_cast<std::int64_t>(k), 1};
      lines.push_back(s);
    }
    std::vector<PlanSegment> expected;
    std::vector<SegmentKey> seen;
    for (const PlanSegment& s : lines)
      if (std::ranges::find(seen, segment_key(s)) == seen.end()) {
        seen.push_back(segment_key(s));
        expected.push_back(s);
      }
    drop_repeated_lines(lines);
    EXPECT_EQ(lines, expected) << size << " lines";
    if (size >= 20) EXPECT_LT(lines.size(), size) << "no repeat found among " << size;
  }
}

TEST(PlanLinework, FramingAboveTheCutAndBelowTheNextLevelIsSeenOverhead) {
  // A 10 × 1 ft box on level 1 (0 ft) of a model whose next level is at
  // 10 ft, unless `one_level`; the cut is at 1200 mm (3.94 ft).
  const struct {
    std::string ifc;
    double bottom_ft, top_ft;
    bool one_level;
    int expected;  // the outline's line kind, or -1 for nothing drawn
  } cases[] = {
      {"IFCBEAM", 8.86, 9.84, false, kOverheadLine},  // a beam at 2700 mm
      {"IFCBEAMSTANDARDCASE", 8.86, 9.84, false, kOverheadLine},
      // Not framing: a slab overhead is the ceiling plan's.
      {"IFCSLAB", 8.86, 9.84, false, -1},
      // At or past the next level it is that level's.
      {"IFCBEAM", 10.0, 11.0, false, -1},
      {"IFCBEAM", 9.5, 10.5, false, kOverheadLine},
      // Crossing the cut it is cut, as any element.
      {"IFCBEAM", 3.0, 5.0, false, kCutLine},
      // Without a level above, up to 4200 mm (13.78 ft).
      {"IFCBEAM", 12.0, 13.0, true, kOverheadLine},
      {"IFCBEAM", 13.9, 14.5, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ifc + " from " + std::to_string(c.bottom_ft) + " ft");
    Model m = plan_test::boxes_model({{7, {0, 0, c.bottom_ft}, {10, 1, c.top_ft}, c.ifc, false}});
    if (c.one_level) m.levels.resize(1);
    const auto edges = build_plan_edges(m);
    const auto lines = collect_floor_plan_elements(m, *edges, 0.0, {});
    for (const int kind : {kProjectedLine, kCutLine, kOverheadLine}) {
      // The outline once: the top and bottom edges seen from below are one.
      // A cut beam's foot is seen below the cut, as a wall's is.
      const bool drawn = kind == c.expected || (kind == kProjectedLine && c.expected == kCutLine);
      const double want = drawn ? 2 * (10 + 1) * kMillimetresPerFoot : 0;
      EXPECT_NEAR(total_length(lines, 7, kind), want, 1e-6) << "line kind " << kind;
    }
    // Hidden, it is not drawn at all.
    EXPECT_TRUE(collect_floor_plan_elements(m, *edges, 0.0, {7}).empty());
  }
}

TEST(PlanLinework, HiddenElementsAreLeftOut) {
  const Model m = three_elements();
  const auto edges = build_plan_edges(m);
  EXPECT_TRUE(collect_floor_plan_elements(m, *edges, 0.0, {10}).empty());
}

TEST(PlanLinework, CeilingPlanBand) {
  // A box from 7.0 to 7.6 ft meets the band above level 0; one from 13.8 ft does not.
  const Model m = plan_test::boxes_model({{1, {0, 0, 7.0}, {1, 1, 7.6}, "IFCCOVERING", false},
                                          {2, {0, 0, 13.8}, {1, 1, 20}, "IFCCOVERING", false}});
  const auto edges = build_plan_edges(m);
  const auto lines = collect_plan_band_elements(m, *edges, 0.0, {});
  EXPECT_NEAR(total_length(lines, 1, 1), 4 * kMillimetresPerFoot, 1e-6) << "cut at 2300 mm";
  EXPECT_EQ(total_length(lines, 2, 0) + total_length(lines, 2, 1), 0);
}

TEST(PlanLinework, MissingMeshesAndBadEdgesAreSkipped) {
  Model m = three_elements();
  m.elements.at(10).parts.push_back(MeshPlacement{999});  // no such mesh
  PlanEdgeCache edges = *build_plan_edges(m);
  edges[0].push_back({0, 100000});  // past the mesh's vertices
  const auto lines = collect_floor_plan_elements(m, edges, 0.0, {});
  EXPECT_NEAR(total_length(lines, 10, 0), 2 * (10 + 1) * kMillimetresPerFoot, 1e-6);
  // A cache shorter than the mesh list: only cut lines for the later meshes.
  const auto cut_only = collect_floor_plan_elements(m, PlanEdgeCache{}, 0.0, {});
  EXPECT_EQ(total_length(cut_only, 10, 0), 0);
  EXPECT_GT(total_length(cut_only, 10, 1), 0);
}

TEST(PlanLinework, SameLinesAtAnyThreadCount) {
  std::vector<plan_test::BoxElement> boxes;
  for (int k = 0; k < 300; ++k)
    boxes.push_back({k + 1, {k * 2.0, 0, 0}, {k * 2.0 + 1, 5.0 + k % 7, 9}});
  const Model m = plan_test::boxes_model(boxes);
  std::vector<PlanSegment> one, eight;
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    one = collect_floor_plan_elements(m, *build_plan_edges(m), 0.0, {});
  }
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 8);
    eight = collect_floor_plan_elements(m, *build_plan_edges(m), 0.0, {});
  }
  EXPECT_EQ(one, eight);
  EXPECT_EQ(one.front().element, 1);
  EXPECT_EQ(one.back().element, 300);
}

}  // namespace
}  // namespace dorvek
