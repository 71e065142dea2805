// Picking on the plan's linework: cells, distances, cut-line preference,
// long lines, window and crossing selection, and walks that stay bounded
// whatever radius or rectangle they are asked for.

#include "src/plan_view/plan_hit_grid.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

PlanSegment seg(double ax, double ay, double bx, double by, std::int64_t id, bool cut = false) {
  return {{ax, ay}, {bx, by}, id, static_cast<std::uint8_t>(cut ? 1 : 0)};
}

const ElementIdSet kNone;

// The quick length must give std::hypot's answer, to the last bit or
// next to it, for any pair: inside plan coordinates' range by its square
// root, and where squares would overflow, underflow or meet a NaN or an
// infinity by std::hypot itself.
TEST(PlanHitGrid, LengthsAgreeWithHypotForEveryRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[][2] = {
      {3, 4},         {-3, 4},        {0, 0},
      {0, -7.5},      {1e6, 1e-3},    {123456.789, -987654.321},
      {1e149, 1e149}, {1e200, 1e200}, {1e-200, 1e-200},
      {0, 1e-300},    {1e308, 1e308}, {inf, 1},
      {NAN, 1},       {inf, NAN},
  };
  for (const auto& [x, y] : cases) {
    const double want = std::hypot(x, y), got = plan_length(x, y);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << x << ", " << y;
      continue;
    }
    EXPECT_TRUE(got == want || got == std::nextafter(want, 0.0) || got == std::nextafter(want, inf))
        << x << ", " << y << ": " << got << " against " << want;
  }
}

TEST(PlanHitGrid, CellsOfASegment) {
  struct Case {
    PlanSegment s;
    std::size_t cells;
    bool oversized;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {seg(0, 0, 999.9, 0, 1), 1, false},        {seg(-0.1, 0, 0.1, 0, 1), 2, false},
      {seg(0, 0, 63999, 63999, 1), 4096, false},  // 64 × 64 cells
      {seg(0, 0, 63999, 64000, 1), 0, true},      // 64 × 65 cells
      {seg(0, 0, inf, 0, 1), 0, true},            // an infinite end
      {seg(NAN, 0, 10, 10, 1), 1, false},         // the NaN end is ignored
  };
  for (const Case& c : cases) {
    const std::vector<PlanSegment> list{c.s};
    const PlanHitGrid g = PlanHitGrid::build(list);
    EXPECT_EQ(g.cell_count(), c.cells);
    EXPECT_EQ(g.oversized().size(), c.oversized ? 1u : 0u);
  }
}

TEST(PlanHitGrid, NearestFirstOncePerElementCutLinesWin) {
  const std::vector<PlanSegment> s{
      seg(0, 50, 100, 50, 7),          // element 7 at 50
      seg(0, 20, 100, 20, 7),          // and at 20: ranked at 20
      seg(0, -20, 100, -20, 3),        // element 3 at 20 too: ties by id
      seg(0, 110, 100, 110, 9, true),  // a cut line at 110 with r = 100
      seg(0, -110, 100, -110, 11),     // a projected edge at 110: too far
      seg(50, 5, 50, 5, 12),           // zero length: a point at 5
  };
  const PlanHitGrid g = PlanHitGrid::build(s);
  EXPECT_EQ(g.items_near(s, 50, 0, 100, kNone), (std::vector<std::int64_t>{12, 3, 7, 9}));
  EXPECT_EQ(g.items_near(s, 50, 0, 100, {12, 3}), (std::vector<std::int64_t>{7, 9}));
  EXPECT_EQ(g.nearest_element(s, 50, 0, 100, {12, 3, 7, 9}), std::nullopt);
  // r = 0 finds a segment through the point and nothing else.
  EXPECT_EQ(g.items_near(s, 30, 20, 0, kNone), (std::vector<std::int64_t>{7}));
  EXPECT_TRUE(g.items_near(s, 30, 21, 0, kNone).empty());
  EXPECT_TRUE(g.items_near(s, 30, 20, -1, kNone).empty());
  EXPECT_TRUE(g.items_near(s, 30, 20, NAN, kNone).empty());
  // Items past the list's end are ignored.
  const std::span<const PlanSegment> shorter(s.data(), 1);
  EXPECT_EQ(g.items_near(shorter, 50, 0, 100, kNone), (std::vector<std::int64_t>{7}));
}

TEST(PlanHitGrid, LongLinesCanBePickedAndSnappedTo) {
  // A 100 m diagonal covers far more than 4096 cells: kept apart, still found.
  const std::vector<PlanSegment> s{seg(0, 0, 100000, 100000, 5), seg(500, 0, 600, 0, 6)};
  const PlanHitGrid g = PlanHitGrid::build(s);
  ASSERT_EQ(g.oversized().size(), 1u);
  EXPECT_EQ(g.nearest_element(s, 50000, 50010, 20, kNone), 5);
  const auto near = g.candidates_near(50000, 50010, 20);
  EXPECT_EQ(near, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(g.elements_in_rect(s, 40000, 40000, 41000, 41000, false, kNone),
            (std::set<std::int64_t>{5}));
}

TEST(PlanHitGrid, CandidatesAreSortedWithoutRepeats) {
  const std::vector<PlanSegment> s{seg(0, 0, 2500, 0, 1), seg(100, 100, 200, 100, 2),
                                   seg(5000, 5000, 5100, 5000, 3)};
  const PlanHitGrid g = PlanHitGrid::build(s);
  EXPECT_EQ(g.candidates_near(500, 500, 1000), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(g.candidates_near(500, 500, 10000), (std::vector<std::uint32_t>{0, 1, 2}));
}

// Hundreds of lines, each in three cells, among lines far away: every near
// one once, in order, however many cells repeat it.
TEST(PlanHitGrid, ManyCandidatesFromManyCellsComeOnceInOrder) {
  std::vector<PlanSegment> s;
  std::vector<std::uint32_t> near;
  for (int k = 0; k < 400; ++k) {
    if (k % 5 == 3) {
      s.push_back(seg(20000, 20000 + k, 20100, 20000 + k, k));  // far away
      continue;
    }
    near.push_back(static_cast<std::uint32_t>(s.size()));
    s.push_back(seg(0, 2.0 * k, 2500, 2.0 * k, k));  // cells 0, 1 and 2 of row 0
  }
  const PlanHitGrid g = PlanHitGrid::build(s);
  EXPECT_EQ(g.candidates_near(500, 500, 1000), near);
  EXPECT_EQ(g.candidates_near(2500, 500, 10), near);
  EXPECT_EQ(g.candidates_near(20050, 20050, 10).size(), 80u);
}

TEST(PlanHitGrid, WalksStayBoundedForAnyRadiusOrRectangle) {
  // A zoom of zero makes the pick radius infinite; a fit of nothing makes a
  // huge rectangle. Both must answer at once, with every element in reach.
  const std::vector<PlanSegment> s{seg(0, 0, 10, 0, 1), seg(-9e18, 5, -9e18 + 10, 5, 2)};
  const PlanHitGrid g = PlanHitGrid::build(s);
  const double inf = std::numeric_limits<double>::infinity();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(g.items_near(s, 0, 0, inf, kNone).size(), 2u);
  EXPECT_EQ(g.items_near(s, 0, 0, 1e300, kNone).size(), 2u);
  EXPECT_EQ(g.candidates_near(0, 0, 1e30).size(), 2u);
  EXPECT_EQ(g.elements_in_rect(s, -inf, -inf, inf, inf, false, kNone).size(), 2u);
  EXPECT_EQ(g.elements_in_rect(s, -1e19, -1e19, 1e19, 1e19, true, kNone).size(), 2u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(PlanHitGrid, CrossingAndWindowSelection) {
  const std::vector<PlanSegment> s{
      seg(0, 0, 1000, 0, 1),          seg(1000, 0, 1000, 1000, 1),     // element 1 inside
      seg(0, 0, 1000, 0, 2),          seg(1000, 0, 1000.01, 2000, 2),  // 2 leaves the rectangle
      seg(5000, 5000, 6000, 5000, 3),                                  // 3 far away
      seg(-500, 500, 1500, 500, 4),                                    // 4 crosses it
      seg(0, 1000, 0, 1000, 5),                                        // 5 a point on the border
      seg(NAN, 0, 10, 10, 6),                                          // 6 nothing
  };
  const PlanHitGrid g = PlanHitGrid::build(s);
  EXPECT_EQ(g.elements_in_rect(s, 0, 0, 1000, 1000, false, kNone),
            (std::set<std::int64_t>{1, 2, 4, 5}));
  EXPECT_EQ(g.elements_in_rect(s, 0, 0, 1000, 1000, true, kNone), (std::set<std::int64_t>{1, 5}));
  EXPECT_EQ(g.elements_in_rect(s, 0, 0, 1000, 1000, false, {1, 4}), (std::set<std::int64_t>{2, 5}));
  // A rectangle of zero width is still a rectangle.
  EXPECT_EQ(g.elements_in_rect(s, 500, -10, 500, 10, false, kNone), (std::set<std::int64_t>{1, 2}));
}

// A floor plan lays the layer lines and the family lines after every
// element's own, so one element's lines can lie apart in the list; and a
// rectangle can span fewer or more columns than the grid holds cells.
// Either way a window takes an element only when all of its lines are in.
TEST(PlanHitGrid, SelectionSeesAllOfAnElementsLinesWhereverTheyLie) {
  const std::vector<PlanSegment> s{
      seg(-2500, -2500, -2400, -2500, 7),  // 7's first line, inside
      seg(-2500, 100, -2400, 100, 8),      // 8 wholly inside
      seg(-2400, 100, -2400, 200, 8),
      seg(3000, -3000, 3100, -3000, 9),  // 9 in a cell of its own
      seg(-2500, 9000, -2400, 9000, 7),  // 7's last line, outside the small boxes
  };
  const PlanHitGrid g = PlanHitGrid::build(s);
  struct Case {
    double min_x, min_y, max_x, max_y;
    bool enclosed;
    std::set<std::int64_t> want;
  };
  const Case cases[] = {
      {-3000, -3000, 0, 1000, false, {7, 8}},
      {-3000, -3000, 0, 1000, true, {8}},
      {-3000, 8000, 0, 10000, false, {7}},
      {-3000, -3000, 0, 10000, true, {7, 8}},
      // More columns than stored cells: the stored cells are walked instead.
      {-50000, -3000, 50000, 1000, false, {7, 8, 9}},
      {-50000, -3000, 50000, 1000, true, {8, 9}},
      // More cells than any walk may take: the elements' lines are read.
      {-1e9, -3000, 1e9, 1000, true, {8, 9}},
      {-1e9, -1e9, 1e9, 1e9, true, {7, 8, 9}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(g.elements_in_rect(s, c.min_x, c.min_y, c.max_x, c.max_y, c.enclosed, kNone), c.want)
        << c.min_x << ", " << c.min_y << " .. " << c.max_x << ", " << c.max_y
        << (c.enclosed ? " enclosed" : "");
  // A grid asked with a shorter list than it was built from leaves out
  // what lies past its end.
  const std::span<const PlanSegment> first_four(s.data(), 4);
  EXPECT_EQ(g.elements_in_rect(first_four, -3000, 8000, 0, 10000, false, kNone),
            std::set<std::int64_t>{});
  EXPECT_EQ(g.items_near(s, -2450, 9000, 10, kNone), std::vector<std::int64_t>{7});
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// A large project's plan is gathered in pieces on the pool and joined: the
// grid must answer as if built in one pass. The elements' runs of lines and
// the cells' lists cross the pieces' bounds, and long lines lie in several
// pieces.
TEST(PlanHitGrid, AGridBuiltInPiecesAnswersAsOneBuiltWhole) {
  constexpr std::size_t kLines = 300'001;
  std::vector<PlanSegment> s;
  s.reserve(kLines);
  for (std::size_t k = 0; k < kLines; ++k) {
    const double x = static_cast<double>(k % 1000) * 3, y = static_cast<double>(k / 1000) * 10;
    const auto element = static_cast<std::int64_t>(k / 7);
    s.push_back(k % 50'000 == 17 ? seg(-1e7, y, 1e7, y, element) : seg(x, y, x + 2, y, element));
  }
  const PlanHitGrid g = PlanHitGrid::build(s);
  EXPECT_EQ(g.oversized().size(), 6u);
  // A point's candidates at no distance: the lines meeting its cell, none
  // other, ascending (no long line lies on the points' rows).
  for (const auto& [x, y] : {std::pair{500.0, 505.0}, {2500.0, 1505.0}, {1500.0, 2995.0}}) {
    const auto cx = PlanHitGrid::cell_of(x), cy = PlanHitGrid::cell_of(y);
    std::vector<std::uint32_t> want;
    for (std::size_t k = 0; k < s.size(); ++k)
      if (s[k].a[0] > -1e6 && PlanHitGrid::cell_of(s[k].a[0]) <= cx &&
          PlanHitGrid::cell_of(s[k].b[0]) >= cx && PlanHitGrid::cell_of(s[k].a[1]) == cy)
        want.push_back(static_cast<std::uint32_t>(k));
    EXPECT_EQ(g.candidates_near(x, y, 0), want) << x << ", " << y;
    EXPECT_GT(want.size(), 1000u);
  }
  // Window selection takes an element only when all its lines are in,
  // whichever pieces its lines were gathered in.
  std::map<std::int64_t, bool> all_in;
  for (const PlanSegment& line : s) {
    const bool in = line.a[0] >= 0 && line.b[0] <= 1500 && line.a[1] <= 1000;
    const auto [it, fresh] = all_in.try_emplace(line.element, in);
    it->second = it->second && in;
  }
  std::set<std::int64_t> enclosed;
  for (const auto& [element, in] : all_in)
    if (in) enclosed.insert(element);
  EXPECT_EQ(g.elements_in_rect(s, 0, 0, 1500, 1000, true, kNone), enclosed);
  EXPECT_FALSE(enclosed.empty());
}

}  // namespace
}  // namespace dorvek
