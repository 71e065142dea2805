// The joins of small hand-made wall layouts, as a plan shows them: which
// ends are cut, where the faces open, and which layouts are left alone.

#include "src/model/wall_joints/join_resolution.hpp"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "src/model/wall_joints/wall_join_map.hpp"
#include "src/model/wall_joints/wall_outline.hpp"
#include "src/model/wall_joints/wall_twins.hpp"

namespace dorvek {
namespace {

JoinedWall wall(ElementId id, JoinPoint a, JoinPoint b, double thickness = 0.5, double base = 0,
                double top = 10) {
  auto w = plain_join_wall(id, a, b, thickness, base, top);
  EXPECT_TRUE(w.has_value()) << id;
  return w.value_or(JoinedWall{});
}

std::vector<JoinedWall> resolved(std::vector<JoinedWall> walls) {
  resolve_wall_joins(walls);
  return walls;
}

bool untouched(const JoinedWall& w) {
  return !w.end_cut[0] && !w.end_cut[1] && w.crossings.empty() &&
         std::all_of(w.side_gaps.begin(), w.side_gaps.end(),
                     [](const auto& g) { return g.empty(); });
}

void expect_point(const JoinPoint& got, JoinPoint want, const std::string& what) {
  EXPECT_NEAR(got[0], want[0], 1e-9) << what;
  EXPECT_NEAR(got[1], want[1], 1e-9) << what;
}

TEST(WallJoins, AnLMitresBothEndsAndAStraightRunJoinsSquare) {
  // Corners: start-right, start-left, end-right, end-left.
  const auto l = resolved({wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {10, 10})});
  EXPECT_TRUE(l[0].end_cut[1] && l[1].end_cut[0]);
  EXPECT_FALSE(l[0].end_straight[1] || l[1].end_straight[0]);
  expect_point(l[0].corners[2], {10.25, -0.25}, "outer corner of the first");
  expect_point(l[0].corners[3], {9.75, 0.25}, "inner corner of the first");
  expect_point(l[1].corners[0], {10.25, -0.25}, "outer corner of the second");
  expect_point(l[1].corners[1], {9.75, 0.25}, "inner corner of the second");
  // The joined ends draw no caps: 3 edges each.
  EXPECT_EQ(wall_plan_outline(l[0]).size(), 3u);

  const auto straight =
      resolved({wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {20, 0}, 0.5 + 0.0005)});
  EXPECT_TRUE(straight[0].end_straight[1] && straight[1].end_straight[0]);
  expect_point(straight[0].corners[2], {10, -0.250125}, "square joint, right");
  expect_point(straight[1].corners[1], {10, 0.250125}, "square joint, left");
}

TEST(WallJoins, ATTrimsTheEndToTheFaceAndOpensItByTheWallsWidth) {
  const auto t = resolved({wall(1, {0, 0}, {20, 0}), wall(2, {10, 5}, {10, 0}, 0.3)});
  ASSERT_TRUE(t[1].end_cut[1]);
  EXPECT_NEAR(t[1].corners[2][1], 0.25, 1e-9);
  EXPECT_NEAR(t[1].corners[3][1], 0.25, 1e-9);
  ASSERT_EQ(t[0].side_gaps[2].size(), 1u);
  const JoinInterval gap = t[0].side_gaps[2][0];
  EXPECT_NEAR((gap[1] - gap[0]) * 20, 0.3, 1e-9);
  EXPECT_TRUE(t[0].side_gaps[0].empty());
  // The through wall's left face is drawn in two pieces, its caps kept.
  EXPECT_EQ(wall_plan_outline(t[0]).size(), 5u);
}

TEST(WallJoins, ACrossingOpensFourFacesAndInterruptsTheThinnerWall) {
  const auto x = resolved({wall(1, {10, -10}, {10, 10}, 0.3), wall(2, {0, 0}, {20, 0}, 0.5)});
  for (const JoinedWall& w : x) {
    EXPECT_EQ(w.side_gaps[0].size(), 1u) << w.id;
    EXPECT_EQ(w.side_gaps[2].size(), 1u) << w.id;
  }
  ASSERT_EQ(x[0].crossings.size(), 1u);
  EXPECT_TRUE(x[1].crossings.empty());
  EXPECT_EQ(wall_footprint_pieces(x[0]).size(), 2u);
  expect_point(x[0].crossings[0][0], {10.15, -0.25}, "right-low");
  expect_point(x[0].crossings[0][3], {9.85, 0.25}, "left-high");
  // Equal thickness: the more horizontal wall stays whole.
  const auto even = resolved({wall(1, {10, -10}, {10, 10}), wall(2, {0, 0}, {20, 0})});
  EXPECT_EQ(even[0].crossings.size(), 1u);
  EXPECT_TRUE(even[1].crossings.empty());
}

// Layouts where no join may be made, each with the walls that must stay
// as plain boxes.
TEST(WallJoins, AmbiguousAndUnsafeLayoutsAreLeftAlone) {
  struct Case {
    const char* name;
    std::vector<JoinedWall> walls;
    std::vector<std::size_t> unjoined;
  };
  JoinedWall opened = wall(1, {0, 0}, {20, 0});
  opened.blocking_openings = {{9.5, 10.5}};
  const std::vector<Case> cases = {
      {"collinear, thicknesses 3 mm apart",
       {wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {20, 0}, 0.5 + 3 * kJoinMm)},
       {0, 1}},
      {"parallel, doubling back", {wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {5, 0})}, {0, 1}},
      {"three ends in one point",
       {wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {10, 10}), wall(3, {10, 0}, {0, -10}),
        wall(4, {10, -5}, {10, -15})},
       {0, 1, 2}},
      {"a T at 5 degrees",
       {wall(1, {0, 0}, {20, 0}),
        wall(2, {10 - 10 * std::cos(0.087), 10 * std::sin(0.087)}, {10, 0})},
       {0, 1}},
      {"an end on two through walls",
       {wall(1, {0, 0}, {20, 0}), wall(2, {10, -10}, {10, 10}), wall(3, {5, 5}, {10, 0})},
       {2}},
      {"a T into a drafted opening", {opened, wall(2, {10, 5}, {10, 0})}, {0, 1}},
      {"a corner past the wall's other end",
       {wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {10, 0.2}, 2.0)},
       {0, 1}},
      {"coincident walls", {wall(1, {0, 0}, {10, 0}), wall(2, {0, 0}, {10, 0})}, {0, 1}},
      {"a single wall", {wall(1, {0, 0}, {10, 0})}, {0}},
  };
  for (const Case& c : cases) {
    const auto out = resolved(c.walls);
    for (std::size_t k : c.unjoined) EXPECT_TRUE(untouched(out[k])) << c.name << ", wall " << k;
  }
  // A T onto a wall that itself ends in a T is not made; that wall's own T is.
  const auto chain =
      resolved({wall(1, {0, 0}, {20, 0}), wall(2, {10, 10}, {10, 0}), wall(3, {15, 5}, {10, 5})});
  EXPECT_TRUE(chain[1].end_cut[1]);
  EXPECT_TRUE(untouched(chain[2]));
  EXPECT_TRUE(chain[1].side_gaps[0].empty() && chain[1].side_gaps[2].empty());
  // Bad records never reach the joins.
  const double nan = std::nan("");
  EXPECT_FALSE(plain_join_wall(1, {nan, 0}, {10, 0}, 0.5, 0, 10));
  EXPECT_FALSE(plain_join_wall(1, {0, 0}, {0, 0}, 0.5, 0, 10));
  EXPECT_FALSE(plain_join_wall(1, {0, 0}, {INFINITY, 0}, 0.5, 0, 10));
  EXPECT_FALSE(plain_join_wall(1, {0, 0}, {10, 0}, 0.5, 10, 10));
  EXPECT_FALSE(plain_join_wall(1, {0, 0}, {10, 0}, nan, 0, 10));
}

// Walls at the edge of what a plan holds: far from the origin, closing a
// loop of joins, many ends in one point and many walls over one line. Each
// gives its joins or none, and stays quick.
TEST(WallJoins, FarLoopedAndCrowdedLayoutsStayCheap) {
  const double far = 1e9;
  const auto distant = resolved(
      {wall(1, {far, far}, {far + 10, far}), wall(2, {far + 10, far}, {far + 10, far + 10})});
  EXPECT_TRUE(distant[0].end_cut[1] || untouched(distant[0]));

  // A closed square: four L-joins, every cap gone.
  const auto loop = resolved({wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {10, 10}),
                              wall(3, {10, 10}, {0, 10}), wall(4, {0, 10}, {0, 0})});
  for (const JoinedWall& w : loop) EXPECT_TRUE(w.end_cut[0] && w.end_cut[1]) << w.id;

  std::vector<JoinedWall> star;
  for (int k = 0; k < 100; ++k) {
    const double a = k * 2 * M_PI / 100;
    star.push_back(wall(k + 1, {10 * std::cos(a), 10 * std::sin(a)}, {0, 0}, 0.1));
  }
  for (const JoinedWall& w : resolved(star)) EXPECT_TRUE(untouched(w)) << w.id;

  // 10,000 short walls crossing one long one: every crossing is made (the
  // wall-crossings benchmark holds such a wall's time to linear in its
  // crossings).
  std::vector<JoinedWall> comb{wall(1, {0, 0}, {60000, 0}, 0.5)};
  for (int k = 0; k < 10000; ++k)
    comb.push_back(wall(k + 2, {3 + 6.0 * k, -2}, {3 + 6.0 * k, 2}, 0.3));
  const auto crossed = resolved(comb);
  std::size_t joined = 0;
  for (std::size_t k = 1; k < crossed.size(); ++k) joined += crossed[k].crossings.size();
  EXPECT_EQ(joined, 10000u);
  EXPECT_EQ(crossed[0].side_gaps[0].size(), 10000u);
}

// A crossing whose gap would meet one a face has already is not made, on a
// face of a few gaps as on one crossed by many (asked through the union of
// its gaps): the last wall, a tenth of a foot beside one of the others,
// crosses nothing.
TEST(WallJoins, ACrossingMeetingAnEarlierGapIsNotMadeHoweverManyTheFaceHas) {
  for (const int crossers : {5, 40}) {
    std::vector<JoinedWall> walls{wall(1, {0, 0}, {6.0 * crossers + 6, 0}, 0.5)};
    for (int k = 0; k < crossers; ++k)
      walls.push_back(wall(k + 2, {3 + 6.0 * k, -2}, {3 + 6.0 * k, 2}, 0.3));
    const double beside = 3 + 6.0 * (crossers / 2) + 0.1;
    walls.push_back(wall(crossers + 2, {beside, -2}, {beside, 2}, 0.3));
    const auto out = resolved(walls);
    EXPECT_EQ(out[0].side_gaps[0].size(), std::size_t(crossers)) << crossers;
    EXPECT_EQ(out[0].side_gaps[2].size(), std::size_t(crossers)) << crossers;
    for (int k = 1; k <= crossers; ++k) EXPECT_EQ(out[k].crossings.size(), 1u) << crossers << k;
    EXPECT_TRUE(untouched(out.back())) << crossers;
    // The gaps come in order along each face and none meets the next.
    for (const auto& gaps : {out[0].side_gaps[0], out[0].side_gaps[2]})
      for (std::size_t k = 1; k < gaps.size(); ++k) EXPECT_LT(gaps[k - 1][1], gaps[k][0]);
  }
}

TEST(WallJoinMap, EachWallJoinsTheWallsStandingAtItsOwnTop) {
  // A parapet 3 ft high meets a full-height wall at an L: the parapet is
  // mitred, the tall wall keeps its plain box at its own top.
  const auto map =
      join_wall_records({wall(1, {0, 0}, {10, 0}, 0.5, 0, 3), wall(2, {10, 0}, {10, 10})}, 3.9);
  ASSERT_TRUE(map.contains(1));
  EXPECT_FALSE(map.contains(2));
  EXPECT_EQ(map.at(1).plan_outline.size(), 3u);
  EXPECT_TRUE(map.at(1).mesh_edge_intervals.empty());
  // Walls whose heights only touch are never joined.
  EXPECT_TRUE(
      join_wall_records(
          {wall(1, {0, 0}, {10, 0}, 0.5, 0, 10), wall(2, {10, 0}, {10, 10}, 0.5, 10, 20)}, 30)
          .empty());
  // Walls no join changed are not in the map.
  EXPECT_TRUE(
      join_wall_records({wall(1, {0, 0}, {10, 0}), wall(2, {20, 0}, {30, 0})}, 3.9).empty());
}

// Enough walls that the grid, the pairs and the groups go to the pool:
// frames with a cross inside (L, T and crossing joins), every third cross
// arm a parapet, ids falling as the walls come so that the map sorts them.
std::vector<JoinedWall> framed_crosses() {
  std::vector<JoinedWall> walls;
  ElementId id = 2000;
  for (int k = 0; k < 120; ++k) {
    const double x = (k % 12) * 30.0, y = (k / 12) * 30.0;
    const double arm_top = k % 3 == 0 ? 3 : 10;
    walls.push_back(wall(id--, {x, y}, {x + 20, y}));
    walls.push_back(wall(id--, {x + 20, y}, {x + 20, y + 20}));
    walls.push_back(wall(id--, {x + 20, y + 20}, {x, y + 20}));
    walls.push_back(wall(id--, {x, y + 20}, {x, y}));
    walls.push_back(wall(id--, {x + 10, y}, {x + 10, y + 20}, 0.3, 0, arm_top));
    walls.push_back(wall(id--, {x, y + 10}, {x + 20, y + 10}, 0.4));
  }
  return walls;
}

TEST(WallJoinMap, ManyWallsJoinTheSameOnAnyNumberOfThreads) {
  const std::vector<JoinedWall> walls = framed_crosses();
  const auto joined_on = [&](int threads) {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, threads);
    return join_wall_records(walls, 3.9);
  };
  const WallJoinMap one = joined_on(1), many = joined_on(8);
  ASSERT_EQ(one.size(), many.size());
  EXPECT_EQ(one.size(), walls.size());
  ElementId last = 0;
  auto other = many.begin();
  for (const auto& [wall_id, w] : one) {
    EXPECT_GT(wall_id, last) << "by id";
    last = wall_id;
    const auto& [many_id, many_wall] = *other;
    ++other;
    ASSERT_EQ(wall_id, many_id);
    EXPECT_EQ(w.id, wall_id);
    EXPECT_EQ(w.plan_outline, many_wall.plan_outline) << wall_id;
    EXPECT_EQ(w.side_gaps, many_wall.side_gaps) << wall_id;
    EXPECT_EQ(w.corners, many_wall.corners) << wall_id;
    EXPECT_EQ(w.end_cut, many_wall.end_cut) << wall_id;
    ASSERT_NE(many.find(wall_id), many.end());
    EXPECT_EQ(&many.at(wall_id), &many.find(wall_id)->second);
  }
  EXPECT_EQ(many.find(1), many.end());
  EXPECT_FALSE(many.contains(2001));
}

TEST(WallJoinMap, WallsJoinTheSameHoweverFarTheLevelSpreads) {
  // The walls of a level lie close together, and their neighbours are
  // looked up in a grid of all the cells they span; one wall far off (a
  // stray element at 10^7 ft, or a damaged one at 10^9 ft) spans too many
  // for that, and the same walls are looked up cell by cell instead. Both
  // find the same partners.
  const std::vector<JoinedWall> close = framed_crosses();
  const WallJoinMap near = join_wall_records(close, 3.9);
  for (const double off : {1e7, 1e9}) {
    std::vector<JoinedWall> spread = close;
    spread.push_back(wall(1, {off, off}, {off + 20, off}));
    spread.push_back(wall(2, {off + 20, off}, {off + 20, off + 20}));
    auto pairs = wall_candidate_pairs(spread);
    ASSERT_FALSE(pairs.empty()) << off;
    EXPECT_EQ(pairs.back(), (std::pair<std::uint32_t, std::uint32_t>{720, 721})) << off;
    pairs.pop_back();
    EXPECT_EQ(pairs, wall_candidate_pairs(close)) << off;
    const WallJoinMap far = join_wall_records(spread, 3.9);
    ASSERT_EQ(far.size(), near.size() + 2) << off;
    for (const auto& [id, w] : near) {
      ASSERT_TRUE(far.contains(id)) << id;
      EXPECT_EQ(w.plan_outline, far.at(id).plan_outline) << id;
    }
  }
}

// Walls alike in all but their id (a copy left where it was made) join as
// the one wall they look like, each copy taking its joins, wherever the
// copies come in the list; nothing else of the layout changes. Left to
// themselves they would make every end they touch ambiguous.
TEST(WallJoins, WallsStackedOnOneAnotherJoinAsTheOneWallTheyLookLike) {
  struct Case {
    const char* name;
    std::vector<JoinedWall> walls;  // the first is the one copied
  };
  const std::vector<Case> cases = {
      {"an L", {wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {10, 10})}},
      {"the through wall of a T", {wall(1, {0, 0}, {20, 0}), wall(2, {10, 5}, {10, 0}, 0.3)}},
      {"the ending wall of a T", {wall(1, {10, 5}, {10, 0}, 0.3), wall(2, {0, 0}, {20, 0})}},
      {"the thinner wall of a crossing",
       {wall(1, {10, -10}, {10, 10}, 0.3), wall(2, {0, 0}, {20, 0}, 0.5)}},
      {"a wall alone", {wall(1, {0, 0}, {10, 0})}},
  };
  const auto same_but_id = [](JoinedWall a, const JoinedWall& b) {
    a.id = b.id;
    return walls_alike(a, b);
  };
  for (const Case& c : cases) {
    const std::vector<JoinedWall> once = resolved(c.walls);
    // Copies at the front, between and after the others.
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, c.walls.size()}) {
      std::vector<JoinedWall> stacked = c.walls;
      for (ElementId copy = 100; copy < 103; ++copy) {
        JoinedWall w = c.walls[0];
        w.id = copy;
        stacked.insert(stacked.begin() + std::ptrdiff_t(std::min(at, stacked.size())), w);
      }
      const std::vector<JoinedWall> out = resolved(stacked);
      ASSERT_EQ(out.size(), stacked.size());
      for (std::size_t k = 0; k < out.size(); ++k) {
        EXPECT_EQ(out[k].id, stacked[k].id) << c.name;
        const JoinedWall& want = stacked[k].id >= 100 || stacked[k].id == 1 ? once[0] : once[1];
        EXPECT_TRUE(same_but_id(want, out[k])) << c.name << ", wall " << out[k].id << " at " << at;
      }
    }
  }
  // Walls alike but for a drafted opening are not copies of each other.
  JoinedWall opened = wall(3, {0, 0}, {10, 0});
  opened.blocking_openings = {{4, 5}};
  EXPECT_FALSE(walls_alike(wall(1, {0, 0}, {10, 0}), opened));
  const auto near_copy = resolved({wall(1, {0, 0}, {10, 0}), opened, wall(2, {10, 0}, {10, 10})});
  for (const JoinedWall& w : near_copy) EXPECT_TRUE(untouched(w)) << "three ends, " << w.id;
}

// A project grown by copies stacks thousands of alike walls in one place:
// they are grouped and joined as the few walls they look like, in memory
// and time that do not grow with the square of the stack (20,000 walls
// alike would otherwise give 2 * 10^8 pairs, 1.6 GB, before a join).
TEST(WallJoins, AStackOfThousandsOfAlikeWallsIsGroupedAndJoinedAsOne) {
  std::vector<JoinedWall> walls;
  ElementId id = 1;
  for (int k = 0; k < 10000; ++k) {
    walls.push_back(wall(id++, {0, 0}, {10, 0}));
    walls.push_back(wall(id++, {10, 0}, {10, 10}));
  }
  walls.push_back(wall(id++, {100, 0}, {110, 0}));
  const WallGroups groups = connected_wall_groups(walls);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups.group(0).size(), 20000u);
  EXPECT_EQ(groups.group(1).size(), 1u);
  EXPECT_EQ(groups.group(1)[0], 20000u);
  for (std::size_t k = 1; k < groups.group(0).size(); ++k)
    EXPECT_LT(groups.group(0)[k - 1], groups.group(0)[k]) << "input order";

  const WallJoinMap map = join_wall_records(walls, 3.9);
  EXPECT_EQ(map.size(), 20000u);
  for (const auto& [wall_id, w] : map)
    EXPECT_EQ(wall_plan_outline(w).size(), 3u) << "mitred, its cap gone: " << wall_id;
}

// The walls of a whole large project (a plan's joins) are sorted for
// their twins on the pool: the twins found are the same as one thread's.
TEST(WallJoins, TwinsAmongTensOfThousandsOfWallsAreEachFirstsCopies) {
  // Wall k + kHalf copies wall k where k is a multiple of 7, and the last
  // kStack walls copy wall 5, a run longer than the pieces the pool takes;
  // every other wall stands further on.
  constexpr std::uint32_t kHalf = 30000, kStack = 3000;
  const auto copied = [&](std::uint32_t k) -> std::optional<std::uint32_t> {
    if (k >= 2 * kHalf) return 5;
    if (k >= kHalf && (k - kHalf) % 7 == 0) return k - kHalf;
    return std::nullopt;
  };
  std::vector<JoinedWall> walls;
  for (std::uint32_t k = 0; k < 2 * kHalf + kStack; ++k) {
    const double x = 20.0 * copied(k).value_or(k);
    walls.push_back(wall(ElementId{k} + 1, {x, 0}, {x + 10, 0}));
  }
  const std::optional<WallTwins> twins = find_wall_twins(walls);
  ASSERT_TRUE(twins.has_value());
  std::vector<std::uint32_t> distinct;
  for (std::uint32_t k = 0; k < walls.size(); ++k) {
    ASSERT_EQ(twins->first[k], copied(k).value_or(k)) << "wall " << k;
    if (!copied(k)) distinct.push_back(k);
  }
  EXPECT_EQ(twins->distinct, distinct);
}

TEST(WallOutline, GapsAndOpeningsOpenTheFacesWithoutStubs) {
  JoinedWall w = wall(1, {0, 0}, {10, 0});
  // A gap reaching the end of the right face, and one inside another on
  // the left face.
  w.side_gaps[0] = {{0.5, 1.0}};
  w.side_gaps[2] = {{0.2, 0.6}, {0.3, 0.4}};
  w.cut_openings = {{2, 3}};
  const auto out = wall_plan_outline(w);
  // Right face: 0..2, 3..5 (the opening, then the gap to its end); end cap;
  // left face: 10..6, 4..3, 2..0 less the opening; start cap; two jambs.
  ASSERT_EQ(out.size(), 2u + 1u + 3u + 1u + 2u);
  expect_point(out[1][1], {5, -0.25}, "right face ends at its gap");
  for (const auto& s : out)
    EXPECT_GT(std::hypot(s[1][0] - s[0][0], s[1][1] - s[0][1]), 1e-6) << "no stub";
  const auto jamb = out[out.size() - 2];
  expect_point(jamb[0], {2, -0.25}, "jamb");
  expect_point(jamb[1], {2, 0.25}, "jamb");
}

}  // namespace
}  // namespace dorvek
