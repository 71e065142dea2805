// Ear clipping and face triangulation: the triangles must cover exactly the
// face (outer loop minus holes), whatever shape real loops take.

#include "quelmar/grep_mesh/face_triangulation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/grep_mesh/ear_clipping.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;
using Pt = std::array<double, 2>;

double polygon_area(const std::vector<Pt>& p) {
  double s = 0;
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    s += p[j][0] * p[i][1] - p[i][0] * p[j][1];
  return std::abs(s) / 2;
}

double triangles_area(const std::vector<Pt>& p, const std::vector<std::uint32_t>& t) {
  double s = 0;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    const Pt &a = p[t[i]], &b = p[t[i + 1]], &c = p[t[i + 2]];
    s += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
  }
  return s;
}

struct ClipCase {
  const char* name;
  std::vector<std::vector<Pt>> rings;  // outer, then holes
};

TEST(EarClipping, CoversOuterMinusHoles) {
  std::vector<Pt> comb;
  for (int i = 0; i < 10; ++i) {
    comb.push_back({i * 2.0, 0});
    comb.push_back({i * 2.0 + 1, 5});
  }
  comb.push_back({20, 0});
  comb.push_back({20, -1});
  comb.push_back({0, -1});
  std::vector<Pt> collinear_run;
  for (int i = 0; i <= 20; ++i) collinear_run.push_back({i * 0.5, 0});
  collinear_run.push_back({10, 1e-7});  // a sliver above a collinear run
  const std::vector<ClipCase> cases = {
      {"square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
      {"clockwise square", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}},
      {"comb of reflex teeth", {comb}},
      {"sliver on a collinear run", {collinear_run}},
      {"square with a hole",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}}},
      {"two holes sharing a vertex column",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{2, 2}, {4, 2}, {4, 4}, {2, 4}},
        {{2, 6}, {4, 6}, {4, 8}, {2, 8}}}},
      {"hole touching the outer boundary",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 4}, {3, 4}, {3, 6}, {0, 6}}}},
      {"duplicate points", {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}},
  };
  for (const ClipCase& c : cases) {
    std::vector<Pt> points;
    std::vector<std::uint32_t> holes;
    double expected = 0;
    for (std::size_t r = 0; r < c.rings.size(); ++r) {
      if (r) holes.push_back(static_cast<std::uint32_t>(points.size()));
      points.insert(points.end(), c.rings[r].begin(), c.rings[r].end());
      expected += (r ? -1 : 1) * polygon_area(c.rings[r]);
    }
    EarClipWorkspace ws;
    std::vector<std::uint32_t> tris;
    ear_clip(points, holes, ws, tris);
    EXPECT_NEAR(triangles_area(points, tris), expected, 1e-9 * std::max(1.0, expected)) << c.name;
    for (const auto i : tris) EXPECT_LT(i, points.size()) << c.name;
  }
}

TEST(EarClipping, DegenerateInputGivesNothing) {
  EarClipWorkspace ws;
  std::vector<std::uint32_t> tris;
  ear_clip(std::vector<Pt>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {}, ws, tris);
  EXPECT_TRUE(tris.empty());
  ear_clip(std::vector<Pt>{{0, 0}, {1, 1}}, {}, ws, tris);
  EXPECT_TRUE(tris.empty());
}

TEST(EarClipping, RandomStarPolygonsKeepTheirArea) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> radius(0.2, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 3 + trial % 60;
    std::vector<Pt> p;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * i / n, r = radius(rng);
      p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    EarClipWorkspace ws;
    std::vector<std::uint32_t> tris;
    ear_clip(p, {}, ws, tris);
    EXPECT_NEAR(triangles_area(p, tris), polygon_area(p), 1e-9) << trial;
    EXPECT_EQ(tris.size(), 3u * (n - 2)) << trial;
  }
}

// Rings of three to six points are cut in closed form when every ear the
// walk meets would be cut at once, and other small rings walked over nodes
// held in place while their first lap of ears finishes them; the
// triangles, their order and the order of their corners must be the
// walk's in every case, including the rings that go back to the walk
// (concave, flat, doubled points, crossed, wound twice, not finite, holed).
TEST(EarClipping, SmallRingsAreCutAsTheWalkCutsThem) {
  struct Case {
    const char* name;
    std::vector<Pt> ring;  // the outer ring, then any holes
    std::vector<std::uint32_t> holes = {};
  };
  std::vector<Case> cases = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
      {"wall side, long and thin", {{0, 0}, {40, 0}, {40, 0.2}, {0, 0.2}}},
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}},
      {"clockwise triangle", {{0, 0}, {0, 1}, {1, 0}}},
      {"flat triangle", {{0, 0}, {1, 1}, {2, 2}}},
      {"triangle closed on its first point", {{0, 0}, {1, 0}, {0, 0}}},
      {"square closed on its first point", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
      {"doubled corner", {{0, 0}, {1, 0}, {1, 0}, {0, 1}}},
      {"flat corner", {{0, 0}, {1, 0}, {2, 0}, {1, 1}}},
      {"crossed (bow tie)", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}},
      {"all one point", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}},
      {"sliver", {{0, 0}, {1, 0}, {1, 1e-12}, {0, 1e-12}}},
      {"far from the origin", {{1e7, 1e7}, {1e7 + 0.1, 1e7}, {1e7 + 0.1, 1e7 + 0.1}, {1e7, 1e7}}},
      {"wall side with a joint on its top", {{0, 0}, {10, 0}, {10, 3}, {4, 3}, {0, 3}}},
      {"wall side with joints on two sides", {{0, 0}, {4, 0}, {10, 0}, {10, 3}, {4, 3}, {0, 3}}},
      {"clockwise wall side with a joint", {{0, 3}, {4, 3}, {10, 3}, {10, 0}, {0, 0}}},
      {"wall side closed on its first point", {{0, 0}, {10, 0}, {10, 3}, {0, 3}, {0, 0}}},
      {"L-shaped floor", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}}},
      {"comb", {{0, 0}, {9, 0}, {9, 3}, {8, 3}, {7, 1}, {6, 3}, {5, 1}, {4, 3}, {3, 1}, {2, 3}}},
      {"star crossing itself", {{0, 0}, {2, 6}, {4, 0}, {-1, 4}, {5, 4}}},
      {"convex pentagon", {{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}},
      {"clockwise convex pentagon", {{-1, 3}, {2, 5}, {5, 3}, {4, 0}, {0, 0}}},
      {"convex hexagon", {{0, 0}, {3, -1}, {6, 0}, {7, 2}, {3, 4}, {-1, 2}}},
      {"clockwise convex hexagon", {{-1, 2}, {3, 4}, {7, 2}, {6, 0}, {3, -1}, {0, 0}}},
      {"hexagon closed on its first point", {{0, 0}, {3, -1}, {6, 0}, {7, 2}, {3, 4}, {0, 0}}},
      {"pentagon with a doubled corner", {{0, 0}, {4, 0}, {4, 0}, {2, 5}, {-1, 3}}},
      {"hexagon with a doubled corner", {{0, 0}, {3, -1}, {6, 0}, {6, 0}, {3, 4}, {-1, 2}}},
      {"hexagon with a flat corner", {{0, 0}, {3, 0}, {6, 0}, {7, 2}, {3, 4}, {-1, 2}}},
      {"hexagon concave at one corner", {{0, 0}, {3, 1}, {6, 0}, {7, 2}, {3, 4}, {-1, 2}}},
      // Every corner turns left, yet the ring goes round twice: a corner
      // tested with the neighbours left after the first ears turns right.
      {"hexagon wound twice", {{2, 0}, {-1, 1.7}, {-1, -1.7}, {1, 1.7}, {-2, 0}, {1, -1.7}}},
      {"pentagon with a corner not a number",
       {{0, 0}, {4, 0}, {std::numeric_limits<double>::quiet_NaN(), 3}, {2, 5}, {-1, 3}}},
      {"hexagon with a corner at infinity",
       {{0, 0}, {3, -1}, {std::numeric_limits<double>::infinity(), 0}, {7, 2}, {3, 4}, {-1, 2}}},
      {"hexagon with a corner past the doubles",
       {{0, 0}, {3, -1}, {6, 0}, {1e300, 1e300}, {3, 4}, {-1, 2}}},
      // Few points, but holed: only the walk bridges holes.
      {"square with a hole", {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {3, 3}, {6, 3}, {6, 6}, {3, 6}}, {4}},
      {"triangle with a triangular hole", {{0, 0}, {9, 0}, {0, 9}, {1, 1}, {1, 3}, {3, 1}}, {3}},
  };
  // Where the walk starts, and so which corners the rule finds flat or
  // concave and which ears it tests them against, moves with the ring's
  // first point: each of these rings starts at each of its corners, either
  // way round. A dart is concave at one corner; a wall side's joints are
  // flat corners on its edges, and on a triangle's or a trapezoid's base a
  // joint lies on the diagonal of the ear the walk tries first from some
  // starts, which it then may not cut.
  const struct {
    const char* name;
    std::vector<Pt> ring;
  } turned[] = {
      {"dart", {{0, 0}, {2, 1}, {4, 0}, {2, 3}}},
      {"triangle with a joint on its base", {{0, 0}, {2, 0}, {4, 0}, {2, 2}}},
      {"trapezoid with a joint on its base", {{0, 0}, {2, 0}, {4, 0}, {3, 1}, {1, 1}}},
      {"wall side with a joint", {{0, 0}, {10, 0}, {10, 3}, {4, 3}, {0, 3}}},
      {"wall side with joints on opposite sides",
       {{0, 0}, {0.5, 0}, {18.8, 0}, {18.8, 20}, {0.5, 20}, {0, 20}}},
      {"wall side with two joints on one side", {{0, 0}, {3, 0}, {7, 0}, {10, 0}, {10, 3}, {0, 3}}},
      {"L-shaped floor", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}}},
      {"hexagon with a joint", {{0, 0}, {3, -1}, {6, 0}, {5, 4}, {3, 4}, {1, 4}}},
  };
  for (const auto& [name, base] : turned)
    for (std::size_t start = 0; start < base.size(); ++start)
      for (const bool reversed : {false, true}) {
        std::vector<Pt> ring;
        for (std::size_t i = 0; i < base.size(); ++i)
          ring.push_back(base[(start + i) % base.size()]);
        if (reversed) std::reverse(ring.begin(), ring.end());
        cases.push_back({name, ring});
      }
  // Rings on a small grid meet every tie the tests can have (shared
  // points, flat corners, zero areas); rings of random reals the rest.
  // Sizes run past the largest ring held in place.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> grid(0, 2);
  std::uniform_real_distribution<double> real(-1, 1);
  for (int i = 0; i < 8000; ++i) {
    const int size = i % 3 == 0 ? 3 + i / 3 % 18 : 3 + i % 2;
    std::vector<Pt> ring(static_cast<std::size_t>(size));
    const bool on_grid = i % 4 < 2;
    for (Pt& p : ring)
      p = on_grid ? Pt{double(grid(rng)), double(grid(rng))} : Pt{real(rng), real(rng)};
    cases.push_back({on_grid ? "random grid ring" : "random ring", ring});
  }
  // Star-shaped rings: simple, so mostly finished in the first lap.
  for (int i = 0; i < 400; ++i) {
    const int n = 5 + i % 16;
    std::vector<Pt> ring;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n, r = 0.6 + 0.4 * real(rng);
      ring.push_back({r * std::cos(a), r * std::sin(a)});
    }
    if (i % 2) std::reverse(ring.begin(), ring.end());
    cases.push_back({"random star", ring});
  }
  // Convex rings of five and six points far from the origin, a corner
  // nudged by a few units of the last place: whether a corner, or the
  // diagonal the walk leaves, turns left is then up to the rounding.
  std::uniform_int_distribution<int> nudge(-4, 4);
  for (int i = 0; i < 2000; ++i) {
    const int n = 5 + i % 2;
    std::vector<Pt> ring;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n;
      ring.push_back({1e7 + std::cos(a), 1e7 + std::sin(a)});
    }
    Pt& moved = ring[static_cast<std::size_t>(i / 2 % n)];
    const Pt& before = ring[static_cast<std::size_t>((i / 2 + n - 1) % n)];
    const Pt& after = ring[static_cast<std::size_t>((i / 2 + 1) % n)];
    moved = {(before[0] + after[0]) / 2, (before[1] + after[1]) / 2};
    for (double& x : moved) x += nudge(rng) * std::numeric_limits<double>::epsilon() * 1e7;
    if (i % 4 >= 2) std::reverse(ring.begin(), ring.end());
    cases.push_back({"convex ring with a corner all but flat", ring});
  }
  EarClipWorkspace ws;
  for (const Case& c : cases) {
    // Appended after what the list already holds, as a holed face's rings are.
    std::vector<std::uint32_t> cut = {7, 8, 9}, walked = {7, 8, 9};
    ear_clip(c.ring, c.holes, ws, cut);
    ear_clip_walked(c.ring, c.holes, ws, walked);
    EXPECT_EQ(cut, walked) << c.name << " " << ::testing::PrintToString(c.ring);
  }
}

// The walk over rings larger than those cut by a rule or held in place:
// round outlines, rings of many concave corners, holed rings, and rings the
// first lap cannot finish (doubled points, flat runs, crossings) that go on
// to the later passes. Each must give the triangles it gave before, in
// their order, told by their count and a digest of their corners.
TEST(EarClipping, LargeRingsAreCutAsTheyWereCut) {
  struct Case {
    const char* name;
    std::vector<Pt> ring;  // the outer ring, then any holes
    std::vector<std::uint32_t> holes = {};
    std::size_t triangles = 0;
    std::uint64_t digest = 0;
  };
  std::vector<Case> cases;
  // A parabola's arc closed by its chord: convex, every corner an ear.
  std::vector<Pt> arc;
  for (int i = -100; i <= 100; ++i) arc.push_back({double(i), i * i / 64.0});
  cases.push_back({"convex ring of 201 points", arc});
  std::vector<Pt> reversed_arc(arc.rbegin(), arc.rend());
  cases.push_back({"clockwise convex ring of 201 points", reversed_arc});
  // Teeth of random heights over a base: half the corners concave.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> height(1, 40), step(1, 6);
  std::vector<Pt> comb;
  for (int i = 0; i < 60; ++i) {
    comb.push_back({i * 4.0, double(height(rng))});
    comb.push_back({i * 4.0 + 2, double(height(rng)) / 4});
  }
  comb.push_back({240, -2});
  comb.push_back({0, -2});
  std::reverse(comb.begin(), comb.end());
  cases.push_back({"comb of random teeth", comb});
  // Monotone in x, both chains at random heights on a grid: ties of
  // coordinates between the chains.
  std::vector<Pt> monotone, lower;
  for (int x = 0; x < 80; x += step(rng)) {
    monotone.push_back({double(x), double(10 + height(rng))});
    lower.push_back({double(x) + 0.5, double(-height(rng) / 8)});
  }
  std::vector<Pt> band(lower.begin(), lower.end());
  band.insert(band.end(), monotone.rbegin(), monotone.rend());
  cases.push_back({"band between two random chains", band});
  // A wall side with window openings, and one with a hole of many corners.
  std::vector<Pt> windows = {{0, 0}, {60, 0}, {60, 12}, {0, 12}};
  std::vector<std::uint32_t> window_starts;
  for (int w = 0; w < 6; ++w) {
    window_starts.push_back(static_cast<std::uint32_t>(windows.size()));
    const double x = 3 + w * 9.5;
    for (const Pt& p : std::vector<Pt>{{x, 3}, {x, 9}, {x + 5, 9}, {x + 5, 3}})
      windows.push_back(p);
  }
  cases.push_back({"wall side with six windows", windows, window_starts});
  std::vector<Pt> round_hole = {{-30, -30}, {30, -30}, {30, 30}, {-30, 30}};
  for (int i = 40; i-- > 0;) round_hole.push_back({double(i) - 20, (i - 20) * (i - 20) / 40.0 - 5});
  cases.push_back({"square with a hole of forty corners", round_hole, {4}});
  // A curtain wall's panel: a rectangle whose edges carry the grid's
  // joints, every corner but four flat; and one with openings, both far
  // from the origin.
  std::vector<Pt> jointed;
  for (int i = 0; i < 60; ++i) jointed.push_back({1000 + i * 0.5, 2000});
  for (int i = 0; i < 40; ++i) jointed.push_back({1030, 2000 + i * 0.25});
  for (int i = 60; i > 0; --i) jointed.push_back({1000 + i * 0.5, 2010});
  for (int i = 40; i > 0; --i) jointed.push_back({1000, 2000 + i * 0.25});
  cases.push_back({"panel with joints on its edges", jointed});
  std::vector<Pt> jointed_openings = jointed;
  std::vector<std::uint32_t> opening_starts;
  for (int w = 0; w < 3; ++w) {
    opening_starts.push_back(static_cast<std::uint32_t>(jointed_openings.size()));
    const double x = 1002 + w * 9.0;
    for (int i = 0; i < 10; ++i) jointed_openings.push_back({x, 2002 + i * 0.5});
    for (int i = 0; i < 10; ++i) jointed_openings.push_back({x + i * 0.5, 2007});
    for (int i = 0; i < 10; ++i) jointed_openings.push_back({x + 5, 2007 - i * 0.5});
    for (int i = 0; i < 10; ++i) jointed_openings.push_back({x + 5 - i * 0.5, 2002});
  }
  cases.push_back({"panel with joints and openings", jointed_openings, opening_starts});
  // Doubled points and flat runs for the filter, and crossings for the
  // cure and the split.
  std::vector<Pt> doubled;
  for (int i = 0; i < 30; ++i) {
    doubled.push_back({double(i), 0});
    if (i % 7 == 3) doubled.push_back({double(i), 0});
  }
  for (int i = 30; i-- > 0;) doubled.push_back({double(i), double(5 + i % 3)});
  cases.push_back({"ring with doubled points and flat runs", doubled});
  std::vector<Pt> crossed;
  for (int i = 0; i < 24; ++i) crossed.push_back({double(i), double(i % 2 ? 9 : 0)});
  for (int i = 0; i < 24; ++i) crossed.push_back({double(23 - i), double(i % 2 ? 1 : 8)});
  cases.push_back({"ring crossing itself many times", crossed});
  std::uniform_int_distribution<int> coordinate(0, 30);
  for (int i = 0; i < 6; ++i) {
    std::vector<Pt> ring(static_cast<std::size_t>(20 + 9 * i));
    for (Pt& p : ring) p = {double(coordinate(rng)), double(coordinate(rng))};
    cases.push_back({"random ring on a grid", ring});
  }
  const auto expect = [&](const char* name, std::size_t triangles, std::uint64_t digest) {
    for (Case& c : cases)
      if (std::string(c.name) == name && c.digest == 0) {
        c.triangles = triangles;
        c.digest = digest;
        return;
      }
    ADD_FAILURE() << "no case " << name;
  };
  expect("convex ring of 201 points", 199, 0xf62edb9734da671aull);
  expect("clockwise convex ring of 201 points", 199, 0x949efbd770337690ull);
  expect("comb of random teeth", 120, 0xd4c41945eca80775ull);
  expect("band between two random chains", 46, 0x50ce0d9594441b5full);
  expect("wall side with six windows", 28, 0xf2c195e99fdfb52full);
  expect("square with a hole of forty corners", 44, 0xfd09d8ca3636bdf3ull);
  expect("panel with joints on its edges", 198, 0x3f1bc9cb74a3bffbull);
  expect("panel with joints and openings", 16, 0xb041ae60f0c07ecdull);
  expect("ring with doubled points and flat runs", 37, 0xef74e9ddd42c0953ull);
  expect("ring crossing itself many times", 24, 0xa218b1839a7a8d83ull);
  expect("random ring on a grid", 15, 0x40b34f58d074407bull);
  expect("random ring on a grid", 19, 0xf72dc4d3c3f3f185ull);
  expect("random ring on a grid", 20, 0xd07bb04119568141ull);
  expect("random ring on a grid", 29, 0x9a61a723029affd1ull);
  expect("random ring on a grid", 42, 0xb85773f683f61dbfull);
  expect("random ring on a grid", 42, 0xf7a5239f9ae855d0ull);
  EarClipWorkspace ws;
  for (const Case& c : cases) {
    std::vector<std::uint32_t> cut;
    ear_clip(c.ring, c.holes, ws, cut);
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (const std::uint32_t i : cut) digest = (digest ^ i) * 0x100000001b3ull;
    EXPECT_EQ(cut.size() / 3, c.triangles) << c.name;
    EXPECT_EQ(digest, c.digest) << fmt::format("  expect(\"{}\", {}, 0x{:x}ull);", c.name,
                                               cut.size() / 3, digest);
  }
  // Many random rings, some holed, on a grid (ties everywhere) and of
  // random reals: one digest of all their triangles.
  std::uniform_real_distribution<double> real(-1, 1);
  std::uint64_t digest = 0xcbf29ce484222325ull;
  std::size_t triangles = 0;
  for (int i = 0; i < 400; ++i) {
    std::vector<Pt> ring(static_cast<std::size_t>(17 + i % 7 * 15));
    const bool on_grid = i % 2 == 0;
    for (Pt& p : ring)
      p = on_grid ? Pt{double(coordinate(rng)), double(coordinate(rng))} : Pt{real(rng), real(rng)};
    std::vector<std::uint32_t> holes;
    if (i % 3 == 0) holes = {static_cast<std::uint32_t>(ring.size() / 2)};
    std::vector<std::uint32_t> cut;
    ear_clip(ring, holes, ws, cut);
    triangles += cut.size() / 3;
    for (const std::uint32_t k : cut) digest = (digest ^ k) * 0x100000001b3ull;
  }
  EXPECT_EQ(triangles, 12420u);
  EXPECT_EQ(digest, 0x3c1bcc09cda1090bull) << fmt::format("0x{:x}ull", digest);
}

// A single loop triangulates as ear clipping its scaled copy gives, the
// points kept unscaled, whether its scale is one both ways (the loop is
// clipped as it stands) or not; a curved face's outline is its ring.
TEST(FaceTriangulation, ASingleLoopIsClippedAsItsScaledCopy) {
  std::vector<std::vector<Pt>> rings = {
      {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
      {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
      {{0, 0}, {40, 0}, {40, 0.2}, {0, 0.2}},
      {{0, 0}, {10, 0}, {10, 3}, {4, 3}, {0, 3}},
      {{0, 0}, {4, 0}, {10, 0}, {10, 3}, {4, 3}, {0, 3}},
      {{0, 0}, {10, 0}, {10, 3}, {0, 3}, {0, 0}},
      {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}},
      {{0, 0}, {9, 0}, {9, 3}, {8, 3}, {7, 1}, {6, 3}, {5, 1}, {4, 3}, {3, 1}, {2, 3}},
      {{0, 0}, {1, 1}, {1, 0}, {0, 1}},
      {{0, 0}, {1, 0}, {1, 1e-12}, {0, 1e-12}},
      {{-0.0, 0}, {1, -0.0}, {1, 1}, {0, 1}},
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> real(-1, 1);
  for (int i = 0; i < 300; ++i) {
    std::vector<Pt> ring(static_cast<std::size_t>(3 + i % 30));
    for (Pt& p : ring) p = {real(rng), real(rng)};
    rings.push_back(ring);
  }
  struct Scale {
    double su, sv;
  };
  EarClipWorkspace ws;
  for (const std::vector<Pt>& ring : rings)
    for (const Scale scale : {Scale{1, 1}, Scale{2, 0.5}, Scale{1, 3}})
      for (const bool curved : {false, true}) {
        std::vector<Pt> scaled;
        for (const Pt& p : ring) scaled.push_back({p[0] * scale.su, p[1] * scale.sv});
        std::vector<std::uint32_t> expected;
        EarClipWorkspace own;
        ear_clip(scaled, {}, own, expected);
        std::vector<FaceLoop> loops{ring};
        const ParameterTriangulation tri =
            triangulate_parameter_loops(loops, scale.su, scale.sv, curved, ws);
        const std::string name = ::testing::PrintToString(ring) + " scaled " +
                                 std::to_string(scale.su) + ", " + std::to_string(scale.sv);
        EXPECT_EQ(tri.points, ring) << name;
        EXPECT_EQ(tri.indices, expected) << name;
        EdgeKeySet outline;
        if (curved) {
          const auto n = static_cast<std::uint32_t>(ring.size());
          for (std::uint32_t k = 0; k + 1 < n; ++k) outline.insert(edge_key(k, k + 1));
          outline.insert(edge_key(0, n - 1));
        }
        EXPECT_EQ(tri.outline_edges.sorted_keys(), outline.sorted_keys()) << name;
      }
}

struct FaceRun {
  DecodedRecord record;  // the face under a body of it alone
  std::uint64_t node = 0;
  GrepBuild build;
  std::expected<void, std::string> result;
};

FaceRun run_face(const GraphicsSchema& s, RecordBuilder& b, std::uint64_t face) {
  FaceRun out;
  out.node = b.add(s.brep, {named("m_pFaces", RecordBuilder::ptrs({face}))});
  out.record = b.finish();
  BrepEdgeList edges;
  std::vector<SurfaceClassCount> stats;
  EarClipWorkspace ws;
  std::uint64_t budget = kGraphicsWorkPerRecord;
  FaceContext cx{s.grep, out.record, out.node, edges, out.build, stats, ws, budget};
  out.result = triangulate_brep_face(cx, face, out.build.mesh);
  return out;
}

TEST(FaceTriangulation, PlanarRectangle) {
  const auto s = graphics_schema();
  for (const bool orient : {true, false}) {
    RecordBuilder b;
    const auto face = add_planar_face(b, s, {rectangle(0, 0, 4, 2)}, orient);
    const FaceRun run = run_face(s, b, face);
    ASSERT_TRUE(run.result) << run.result.error();
    const GeometryMesh& m = run.build.mesh;
    EXPECT_EQ(m.vertex_count(), 4u);
    EXPECT_EQ(m.triangle_count(), 2u);
    EXPECT_TRUE(m.analytic_faces.empty());
    const float nz = orient ? 1.0f : -1.0f;
    for (std::uint32_t v = 0; v < 4; ++v) EXPECT_EQ(m.normals[3 * v + 2], nz);
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
      const auto p = [&](int k, int c) { return m.positions[3 * m.indices[t + k] + c]; };
      const float z =
          (p(1, 0) - p(0, 0)) * (p(2, 1) - p(0, 1)) - (p(1, 1) - p(0, 1)) * (p(2, 0) - p(0, 0));
      EXPECT_GT(z * nz, 0);
    }
  }
}

double mesh_area(const GeometryMesh& m) {
  double s = 0;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    Vec3 p[3];
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) p[k][c] = m.positions[3 * m.indices[t + k] + c];
    const Vec3 u{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const Vec3 v{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const Vec3 x{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    s += std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) / 2;
  }
  return s;
}

TEST(FaceTriangulation, RingsAndIslands) {
  const auto s = graphics_schema();
  struct Case {
    const char* name;
    std::vector<std::vector<ParamPoint>> loops;
    double area;
  };
  const std::vector<Case> cases = {
      {"ring", {rectangle(0, 0, 10, 10), rectangle(3, 3, 7, 7)}, 100 - 16},
      {"hole listed first", {rectangle(3, 3, 7, 7), rectangle(0, 0, 10, 10)}, 100 - 16},
      {"island in a hole",
       {rectangle(0, 0, 10, 10), rectangle(2, 2, 8, 8), rectangle(4, 4, 6, 6)},
       100 - 36 + 4},
      {"two separate outlines", {rectangle(0, 0, 1, 1), rectangle(5, 5, 7, 7)}, 1 + 4},
      // Most triangles lie above or below one hole or the other, and one
      // hole's top is the other's bottom.
      {"holes in two rows",
       {rectangle(0, 0, 10, 10), rectangle(1, 1, 3, 4), rectangle(6, 4, 9, 7)},
       100 - 6 - 9},
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    const auto face = add_planar_face(b, s, c.loops);
    const FaceRun run = run_face(s, b, face);
    ASSERT_TRUE(run.result) << c.name << ": " << run.result.error();
    EXPECT_NEAR(mesh_area(run.build.mesh), c.area, 1e-9) << c.name;
  }
}

TEST(FaceTriangulation, RefusalsAndSkips) {
  const auto s = graphics_schema();
  struct Case {
    const char* name;
    std::vector<std::vector<ParamPoint>> loops;
    std::int64_t flags;
    std::optional<std::string> failure;
    std::uint64_t skipped_for_flag;
  };
  const std::vector<Case> cases = {
      {"collinear loop", {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, 0x80000, "triangulation failed", 0},
      {"two-point loops", {{{0, 0}, {1, 0}}}, 0x80000, "degenerate loops", 0},
      {"no loops", {}, 0x80000, "face without edges", 0},
      {"NaN point", {{{0, 0}, {1, 0}, {NAN, 1}}}, 0x80000, "non-finite loop point", 0},
      {"infinite point", {{{0, 0}, {INFINITY, 0}, {1, 1}}}, 0x80000, "non-finite loop point", 0},
      {"no face flag", {rectangle(0, 0, 1, 1)}, 0, std::nullopt, 1},
      {"hidden", {rectangle(0, 0, 1, 1)}, 0x80020, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    const auto face = add_planar_face(b, s, c.loops, true, c.flags);
    const FaceRun run = run_face(s, b, face);
    if (c.failure) {
      ASSERT_FALSE(run.result) << c.name;
      EXPECT_EQ(run.result.error(), *c.failure) << c.name;
    } else {
      EXPECT_TRUE(run.result) << c.name;
    }
    EXPECT_TRUE(run.build.mesh.empty()) << c.name;
    EXPECT_TRUE(run.build.mesh.material_runs.empty()) << c.name;
    EXPECT_EQ(run.build.diagnostics.faces_skipped_for_flag, c.skipped_for_flag) << c.name;
  }
}

// Finite loop points may lift past the doubles: such a face is refused, and
// one lifted to the largest doubles is drawn. Two coordinates near the top
// of the doubles sum past it, which a test of the whole point at once must
// not take for an infinite one.
TEST(FaceTriangulation, SurfacePointsPastTheDoublesAreRefused) {
  const auto s = graphics_schema();
  constexpr double kNearTop = 1.7e308;
  struct Case {
    const char* name;
    PlaneAxes axes;
    std::vector<ParamPoint> loop;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"a corner lifted past the top",
       {{{kNearTop, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
       rectangle(0, 0, 1e308, 1),
       false},
      {"a corner lifted below the bottom",
       {{{-kNearTop, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
       rectangle(-1e308, 0, 0, 1),
       false},
      {"a corner lifted past the top in z",
       {{{0, 0, kNearTop}, {1, 0, 0}, {0, 0.6, 0.8}}},
       rectangle(0, 0, 1, 1e308),
       false},
      {"two coordinates near the top",
       {{{kNearTop, kNearTop, 0}, {1e300, 0, 0}, {0, 1e300, 0}}},
       rectangle(0, 0, 4, 2),
       true},
      {"the largest doubles reached",
       {{{kNearTop, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
       rectangle(0, 0, 5e306, 1),
       true},
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    const auto face = add_planar_face(b, s, {c.loop}, true, 0x80000, c.axes);
    const FaceRun run = run_face(s, b, face);
    if (c.drawn) {
      ASSERT_TRUE(run.result) << c.name << ": " << run.result.error();
      // Its positions round to floats past their top: what is tested is
      // that the face is drawn.
      EXPECT_EQ(run.build.mesh.triangle_count(), 2u) << c.name;
    } else {
      ASSERT_FALSE(run.result) << c.name;
      EXPECT_EQ(run.result.error(), "non-finite surface point") << c.name;
      EXPECT_TRUE(run.build.mesh.empty()) << c.name;
    }
  }
}

// A face drawn into a mesh whose lists another mesh shares (alike meshes
// share them, share_alike_lists) makes them the mesh's own first: the other
// keeps its triangles, and the mesh has its own and the face's.
TEST(FaceTriangulation, DrawingIntoSharedListsLeavesTheirOtherHolderAlone) {
  GeometryMesh mesh;
  mesh.push_vertices(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, Vec3{0, 0, 1});
  mesh.indices = std::vector<std::uint32_t>{0, 1, 2};
  const GeometryMesh other = mesh;
  const BrepSurface plane = surface::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<ParamPoint> points = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
  std::vector<Vec3> lifted;
  surface_points(plane, points, lifted);
  draw_face_triangles(plane, false, 1.0, 7, points, lifted, {0, 1, 2, 0, 2, 3}, EdgeKeySet{}, mesh);
  EXPECT_EQ(other.indices.items(), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(other.normals.size(), 9u);
  EXPECT_EQ(mesh.indices.items(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
  EXPECT_EQ(mesh.normals.size(), 21u);
  EXPECT_EQ(mesh.vertex_count(), 7u);
}

// A plane face's triangles land past the mesh's vertices, each wound to
// the side its normal points, whole triangles only: an index list that ends
// in part of one (a refused refinement's, say) draws the whole ones alone,
// and the mesh's earlier triangles keep their indices.
TEST(FaceTriangulation, PlaneFaceIndicesAreMovedAndWoundTriangleByTriangle) {
  const BrepSurface plane = surface::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<ParamPoint> points = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
  std::vector<Vec3> lifted;
  surface_points(plane, points, lifted);
  using Indices = std::vector<std::uint32_t>;
  struct Case {
    const char* name;
    std::size_t earlier_vertices;  // a triangle fan's, drawn before
    double orientation;
    Indices indices;
    Indices expected;  // past the earlier triangles
  };
  const std::vector<Case> cases = {
      {"counter-clockwise, kept", 0, 1.0, {0, 1, 2, 0, 2, 3}, {0, 1, 2, 0, 2, 3}},
      {"clockwise, turned", 0, 1.0, {0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}},
      {"one of each", 3, 1.0, {0, 1, 2, 0, 3, 2}, {3, 4, 5, 3, 5, 6}},
      {"reversed face", 3, -1.0, {0, 1, 2, 0, 3, 2}, {3, 5, 4, 3, 6, 5}},
      {"a part triangle at the end", 4, 1.0, {0, 2, 1, 0, 2, 3, 1}, {4, 5, 6, 4, 6, 7}},
      {"no whole triangle", 4, 1.0, {0, 1}, {}},
      {"no index", 0, 1.0, {}, {}},
  };
  for (const Case& c : cases) {
    GeometryMesh mesh;
    Indices earlier;
    for (std::uint32_t i = 0; i < c.earlier_vertices; ++i) {
      mesh.push_vertex({double(i), double(i * i), 0}, {0, 0, 1});
      if (i >= 2) earlier.insert(earlier.end(), {0, i - 1, i});
    }
    mesh.indices = earlier;
    draw_face_triangles(plane, false, c.orientation, 7, points, lifted, c.indices, EdgeKeySet{},
                        mesh);
    Indices expected = earlier;
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(mesh.indices.items(), expected) << c.name;
    EXPECT_EQ(mesh.vertex_count(), c.earlier_vertices + lifted.size()) << c.name;
  }
}

TEST(FaceTriangulation, CurvedFacesFollowTheSurfaceAcrossTheSeam) {
  const auto s = graphics_schema();
  const double q = std::numbers::pi / 2;
  for (const double u0 : {0.0, -q / 2, 1.0}) {
    RecordBuilder b;
    const auto face = add_cylinder_face(b, s, u0, q);
    const FaceRun run = run_face(s, b, face);
    ASSERT_TRUE(run.result) << run.result.error();
    const GeometryMesh& m = run.build.mesh;
    ASSERT_EQ(m.analytic_faces.size(), 1u);
    EXPECT_EQ(m.analytic_faces[0].vertex_end, m.vertex_count());
    // Every vertex on the cylinder, the area close to the true 2·(π/2)·3.
    for (std::uint32_t v = 0; v < m.vertex_count(); ++v)
      EXPECT_NEAR(std::hypot(m.positions[3 * v], m.positions[3 * v + 1]), 2, 1e-5);
    EXPECT_NEAR(mesh_area(m), 3 * std::numbers::pi, 0.05);
    EXPECT_GT(m.triangle_count(), 2u);
    // Normals point away from the axis and agree with the winding.
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
      const std::uint32_t a = m.indices[t];
      const float rx = m.positions[3 * a], ry = m.positions[3 * a + 1];
      EXPECT_GT(rx * m.normals[3 * a] + ry * m.normals[3 * a + 1], 0);
    }
  }
}

// A mesh as its bits: float positions and normals compared as numbers would
// take -0 for 0 and never match a NaN.
struct MeshBits {
  std::vector<std::uint32_t> positions, normals, indices;
  std::vector<MaterialRun> runs;
  std::vector<AnalyticFace> faces;
  friend bool operator==(const MeshBits&, const MeshBits&) = default;
};

MeshBits bits_of(const GeometryMesh& m) {
  MeshBits out;
  for (const float x : m.positions) out.positions.push_back(std::bit_cast<std::uint32_t>(x));
  for (const float x : m.normals) out.normals.push_back(std::bit_cast<std::uint32_t>(x));
  out.indices.assign(m.indices.begin(), m.indices.end());
  out.runs = m.material_runs;
  out.faces = m.analytic_faces;
  return out;
}

// What a face of `r` draws when every point of its triangulation is lifted
// onto its surface anew, from the same parts the face triangulation takes:
// its loops, unwrapped across a seam and scaled, triangulated, refined when
// curved and drawn. Its surface is the object before it.
GeometryMesh lifted_anew(const GraphicsSchema& s, const DecodedRecord& r, std::uint64_t node,
                         std::uint64_t face, double orientation) {
  GeometryMesh mesh;
  const auto surface = read_surface_definition(s.grep, r, face - 1);
  EXPECT_TRUE(surface);
  if (!surface) return mesh;
  BrepEdgeList edges;
  std::uint64_t budget = kGraphicsWorkPerRecord;
  auto loops =
      collect_face_loops(r, face, RecordBuilder::index_of(face), *surface, node, edges, budget);
  EXPECT_TRUE(loops);
  if (!loops) return mesh;
  std::vector<FaceLoop>& polygons = loops->loops;
  constexpr double kTwoPi = 2 * std::numbers::pi;
  if (surface_has_angular_u(*surface))
    for (FaceLoop& loop : polygons)
      for (std::size_t i = 1; i < loop.size(); ++i) {
        const double d = loop[i][0] - loop[i - 1][0];
        if (d > std::numbers::pi) loop[i][0] -= std::round(d / kTwoPi) * kTwoPi;
        if (d < -std::numbers::pi) loop[i][0] += std::round(-d / kTwoPi) * kTwoPi;
      }
  const bool curved = !surface_is_plane(*surface);
  std::pair<double, double> scale = parameter_scale(*surface, 0, 0);
  if (curved) {
    double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
    for (const FaceLoop& loop : polygons)
      for (const ParamPoint& p : loop) {
        u0 = std::min(u0, p[0]), u1 = std::max(u1, p[0]);
        v0 = std::min(v0, p[1]), v1 = std::max(v1, p[1]);
      }
    scale = parameter_scale(*surface, (u0 + u1) / 2, (v0 + v1) / 2);
  }
  EarClipWorkspace ws;
  ParameterTriangulation tri =
      triangulate_parameter_loops(polygons, scale.first, scale.second, curved, ws);
  std::vector<Vec3> lifted;
  surface_points(*surface, tri.points, lifted);
  if (curved)
    refine_curved_triangulation(*surface, tri.points, lifted, tri.indices, tri.outline_edges,
                                s.grep.tolerance);
  draw_face_triangles(*surface, curved, orientation, kNoMaterial, tri.points, lifted, tri.indices,
                      tri.outline_edges, mesh);
  return mesh;
}

// A face draws, to the bit, the triangles its points lifted anew give: a
// plane's face of a single loop draws the surface points its tracing lifted
// as it joined the edges, and every other face (with holes, of a loop left
// out before the one kept, curved) lifts the points it triangulates. Points
// handed on out of step with the loop's (a repeated point dropped, an edge
// stored backwards) or from the wrong loop, or faces that lift other
// points than their loops', draw other triangles. On planes that move and
// scale each point, as few real ones do not.
TEST(FaceTriangulation, FacesDrawTheTrianglesOfTheirPointsLiftedAnew) {
  const auto s = graphics_schema();
  using Loops = std::vector<std::vector<ParamPoint>>;
  struct Case {
    const char* name;
    Loops loops;
  };
  const std::vector<Case> planar = {
      {"rectangle", {rectangle(0, 0, 4, 2)}},
      {"a point repeated", {{{0, 0}, {4, 0}, {4, 0}, {4, 2}, {0, 2}}}},
      {"clockwise L", {{{0, 0}, {0, 5}, {2, 5}, {2, 2}, {6, 2}, {6, 0}}}},
      {"ring", {rectangle(0, 0, 10, 10), rectangle(3, 3, 7, 7)}},
      {"hole listed first", {rectangle(3, 3, 7, 7), rectangle(0, 0, 10, 10)}},
      {"island in a hole", {rectangle(0, 0, 10, 10), rectangle(2, 2, 8, 8), rectangle(4, 4, 6, 6)}},
      {"two separate outlines", {rectangle(0, 0, 1, 1), rectangle(5, 5, 7, 7)}},
      {"a loop of two points before the one kept", {{{0, 0}, {1, 0}}, rectangle(0.5, 1, 3, 2.5)}},
  };
  const PlaneAxes planes[] = {
      kUnitPlane,
      {{{10.25, -3.5, 0.125}, {0.6, 0.8, 0}, {0, 0, 2.5}}},
      {{{1, 2, 3}, {0.3, -0.7, 0.1}, {0.2, 0.5, -1.3}}},
  };
  const auto expect_lifted_anew = [&](RecordBuilder& b, std::uint64_t face, double orientation,
                                      const std::string& name) {
    const FaceRun run = run_face(s, b, face);
    ASSERT_TRUE(run.result) << name << ": " << run.result.error();
    ASSERT_GT(run.build.mesh.triangle_count(), 0u) << name;
    EXPECT_EQ(bits_of(run.build.mesh),
              bits_of(lifted_anew(s, run.record, run.node, face, orientation)))
        << name;
  };
  for (std::size_t p = 0; p < std::size(planes); ++p)
    for (const Case& c : planar)
      for (const bool orient : {true, false}) {
        RecordBuilder b;
        const auto face = add_planar_face(b, s, c.loops, orient, 0x80000, planes[p]);
        expect_lifted_anew(
            b, face, orient ? 1 : -1,
            std::string(c.name) + " on plane " + std::to_string(p) + (orient ? "" : ", turned"));
      }
  const double q = std::numbers::pi / 2;
  for (const double u0 : {1.0, -q / 2}) {
    RecordBuilder b;
    const auto face = add_cylinder_face(b, s, u0, q);
    expect_lifted_anew(b, face, 1, "cylinder band from " + std::to_string(u0));
  }
}

TEST(FaceTriangulation, RefinementStopsAtTheIndexLimit) {
  // A curved face with a huge deviation everywhere and a tolerance no
  // triangle can meet: the passes stop once 4096 triangles are exceeded.
  const BrepSurface sphere_like =
      surface::Cylinder{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1000};
  std::vector<ParamPoint> points{{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  std::vector<Vec3> lifted;
  for (const auto& p : points) lifted.push_back(eval_surface_point(sphere_like, p[0], p[1]));
  std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
  refine_curved_triangulation(sphere_like, points, lifted, indices, {}, 1e-12);
  EXPECT_GT(indices.size(), 3u * 16);
  EXPECT_LE(indices.size(), 3u * 4 * 4096 * 2);
  EXPECT_EQ(points.size(), lifted.size());
  for (const auto i : indices) EXPECT_LT(i, points.size());
}

// Refinement that is uneven across a face: triangles near a straight side
// settle in the first passes while those near a curved one split on. Every
// vertex a split adds is the surface's own point at its parameters, to the
// bit (a split takes the point its edge was measured at, never another
// edge's), and no triangle keeps a mark of the passes in its vertex numbers.
TEST(FaceTriangulation, UnevenRefinementAddsTheSurfacePointsOfItsMidpoints) {
  const BrepCurve line = curve::Line{{0, 0, 0}, {1, 0, 0}};
  const BrepCurve arc = curve::Arc{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 5};
  std::vector<BrepSurface> surfaces;
  surfaces.push_back(
      surface::Ruled{surface::RuledCurveSide{line, 0, 4}, surface::RuledCurveSide{arc, 0, 1.5}});
  surfaces.push_back(surface::Cylinder{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 3});
  surfaces.push_back(surface::Cone{{0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0.6, 0.8});
  // Wide and refined finely: more angles met than the refinement keeps the
  // cosines and sines of.
  surfaces.push_back(surface::Cylinder{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 40});
  struct Refined {
    std::size_t points;
    std::uint64_t digest;
  };
  const Refined kRefined[] = {{2615, 0x1729e609963e1800ull},
                              {277, 0xa1edf60ff263117eull},
                              {167, 0xd993d2eaaba2a71ull},
                              {5285, 0x25b8d0039fe598cull}};
  ASSERT_EQ(std::size(kRefined), surfaces.size());
  for (std::size_t k = 0; k < surfaces.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "surface " << k);
    const BrepSurface& surface = surfaces[k];
    const double u1 = k == 3 ? 6 : 1;
    std::vector<ParamPoint> points{{0, 0}, {u1, 0}, {u1, 1}, {0, 1}};
    std::vector<Vec3> lifted;
    for (const auto& p : points) lifted.push_back(eval_surface_point(surface, p[0], p[1]));
    std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    refine_curved_triangulation(surface, points, lifted, indices, {}, 1e-3);
    EXPECT_GT(points.size(), 4u);
    ASSERT_EQ(points.size(), lifted.size());
    for (std::size_t i = 0; i < points.size(); ++i)
      EXPECT_EQ(lifted[i], eval_surface_point(surface, points[i][0], points[i][1])) << i;
    ASSERT_EQ(indices.size() % 3, 0u);
    for (const auto i : indices) EXPECT_LT(i, points.size());
    // Which edges split is pinned too: a refinement that measured an
    // edge's deviation otherwise (from a cosine and sine kept for another
    // angle, say) would add other points, or the same ones in another order.
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (const std::uint32_t i : indices) digest = (digest ^ i) * 0x100000001b3ull;
    for (const ParamPoint& p : points)
      for (const double c : p)
        digest = (digest ^ std::bit_cast<std::uint64_t>(c)) * 0x100000001b3ull;
    EXPECT_EQ(points.size(), kRefined[k].points);
    EXPECT_EQ(digest, kRefined[k].digest)
        << fmt::format("{{{}, 0x{:x}ull}}", points.size(), digest);
  }
}

// A refined face stays one sheet: triangles split at an edge on one side
// and at another on the next, pass after pass, and a neighbour split at a
// shared edge made whole again by the conformity, still cover the face once
// (their parameter areas, all turned one way, add up to it) and meet edge to
// edge (an edge inside the face has two triangles, one on its rim has one).
// A triangle dropped, doubled or split at the wrong edge when the list is
// rewritten in place breaks one of the two.
TEST(FaceTriangulation, RefinedFacesCoverTheirFaceOnceWithoutTJunctions) {
  const BrepCurve line = curve::Line{{0, 0, 0}, {1, 0, 0}};
  const BrepCurve arc = curve::Arc{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 5};
  struct Case {
    const char* name;
    BrepSurface surface;
    int grid;  // the face as grid × grid squares, two triangles each
    double tolerance;
  };
  const Case cases[] = {
      {"uneven ruled",
       surface::Ruled{surface::RuledCurveSide{line, 0, 4}, surface::RuledCurveSide{arc, 0, 1.5}}, 1,
       1e-3},
      {"cylinder in a grid", surface::Cylinder{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 3}, 4,
       1e-3},
      {"tight cylinder", surface::Cylinder{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5}, 3,
       1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ParamPoint> points;
    for (int j = 0; j <= c.grid; ++j)
      for (int i = 0; i <= c.grid; ++i)
        points.push_back({static_cast<double>(i) / c.grid, static_cast<double>(j) / c.grid});
    std::vector<std::uint32_t> indices;
    const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (c.grid + 1) + i); };
    for (int j = 0; j < c.grid; ++j)
      for (int i = 0; i < c.grid; ++i) {
        // Diagonals both ways, so that neighbours split unlike each other.
        if ((i + j) % 2 == 0) {
          indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                         at(i + 1, j + 1), at(i, j + 1)});
        } else {
          indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j),
                                         at(i + 1, j + 1), at(i, j + 1)});
        }
      }
    std::vector<Vec3> lifted;
    for (const auto& p : points) lifted.push_back(eval_surface_point(c.surface, p[0], p[1]));
    const std::size_t coarse = indices.size();
    refine_curved_triangulation(c.surface, points, lifted, indices, {}, c.tolerance);
    ASSERT_GT(indices.size(), coarse);
    ASSERT_EQ(indices.size() % 3, 0u);
    ASSERT_EQ(points.size(), lifted.size());

    double area = 0;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
    for (std::size_t t = 0; t < indices.size(); t += 3) {
      for (int k = 0; k < 3; ++k) ASSERT_LT(indices[t + k], points.size());
      const ParamPoint &a = points[indices[t]], &b = points[indices[t + 1]],
                       &d = points[indices[t + 2]];
      const double twice = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
      EXPECT_GT(twice, 0) << "triangle " << t / 3;
      area += twice / 2;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t u = indices[t + k], v = indices[t + (k + 1) % 3];
        ++uses[{std::min(u, v), std::max(u, v)}];
      }
    }
    EXPECT_NEAR(area, 1.0, 1e-12);
    for (const auto& [edge, count] : uses) {
      const ParamPoint &a = points[edge.first], &b = points[edge.second];
      const bool on_rim =
          (a[0] == b[0] && (a[0] == 0 || a[0] == 1)) || (a[1] == b[1] && (a[1] == 0 || a[1] == 1));
      EXPECT_EQ(count, on_rim ? 1 : 2) << "edge " << edge.first << "-" << edge.second;
    }
  }
}

TEST(FaceTriangulation, FacesBeyondThePointLimitAreRefused) {
  // Ear clipping is quadratic: a loop past the limit is refused, not clipped.
  const auto s = graphics_schema();
  std::vector<ParamPoint> circle;
  for (std::size_t i = 0; i <= kMaxFaceLoopPoints; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / (kMaxFaceLoopPoints + 1);
    circle.push_back({100 * std::cos(a), 100 * std::sin(a)});
  }
  RecordBuilder b;
  const auto face = add_planar_face(b, s, {circle});
  const FaceRun run = run_face(s, b, face);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error(), "face too large");
  EXPECT_TRUE(run.build.mesh.empty());
}

// The edges one triangle uses, and the shared ones the face's outline
// names (a seam), each once and in order.
TEST(FaceTriangulation, OutlineEdgesOfOneSquare) {
  const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
  using Edges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(face_outline_edges(indices, {}, 10), (Edges{{10, 11}, {10, 13}, {11, 12}, {12, 13}}));
  EXPECT_EQ(face_outline_edges(indices, {edge_key(2, 0)}, 10),
            (Edges{{10, 11}, {10, 12}, {10, 13}, {11, 12}, {12, 13}}));
}

// A fan's apex is one vertex with many neighbours, named in falling order,
// and a triangle may repeat a vertex: the edges still come out once each,
// in order, with the interior spokes only where the outline names them.
TEST(FaceTriangulation, OutlineEdgesOfFans) {
  using Edges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  const auto fan = [](std::uint32_t n) {
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = n; i >= 1; --i) indices.insert(indices.end(), {0, i + 1, i});
    return indices;
  };
  const auto rim = [](std::uint32_t n, std::uint32_t offset, std::vector<std::uint32_t> spokes) {
    Edges out{{offset, offset + 1}};
    for (const std::uint32_t s : spokes) out.emplace_back(offset, offset + s);
    out.emplace_back(offset, offset + n + 1);
    for (std::uint32_t i = 1; i <= n; ++i) out.emplace_back(offset + i, offset + i + 1);
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::uint32_t> indices;
    EdgeKeySet outline;
    std::uint32_t offset;
    Edges expected;
  };
  const std::vector<Case> cases{
      {"small fan", fan(3), {}, 0, rim(3, 0, {})},
      {"fan past a short bucket", fan(40), {}, 7, rim(40, 7, {})},
      {"seam spokes",
       fan(40),
       {edge_key(9, 0), edge_key(0, 30), edge_key(0, 99)},
       0,
       rim(40, 0, {9, 30})},
      {"repeated vertex", {0, 1, 1, 1, 2, 0}, {}, 0, Edges{{0, 2}, {1, 1}, {1, 2}}},
      // Every vertex a neighbour of the first, itself too: the most one
      // vertex keeps.
      {"each vertex kept by one", {0, 1, 0}, {edge_key(0, 1)}, 0, Edges{{0, 0}, {0, 1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(face_outline_edges(c.indices, c.outline, c.offset), c.expected) << c.name;
}

// The common faces of a building draw the triangles they drew before their
// loops' points were written in place, to the bit: the vertices (their
// order, the points joined at the edges' ends, repeated points dropped)
// and the triangles' corners. A point written to the wrong place in the
// loop's room, a room that moved under the points being read, an edge's
// points counted wrong or a point dropped or kept that was not before
// changes the vertices or the triangles; refusals keep their text. Every
// case's edges are read from their values, each face on its own: edges
// read from their bytes (`EdgeBytes` tests) and edges taken from the
// readings an earlier face of the node kept (`EdgeReadings` tests) are
// traced against their values' loops there, not here.
TEST(FaceTriangulation, CommonFacesDrawTheTrianglesTheyDrewBefore) {
  const auto s = graphics_schema();
  // A plane that moves and scales every point, so that the vertices are
  // the lifted points and the loops are clipped scaled.
  const PlaneAxes tilted{{{10.25, -3.5, 0.125}, {0.6, 0.8, 0}, {0, 0, 2.5}}};
  struct Case {
    const char* name;
    std::vector<std::vector<FaceEdge>> loops;
    std::function<void(std::size_t, std::size_t, FieldList&)> alter = {};
    // The vertices' positions (x, y, z each) and the triangles' corners, or
    // the refusal.
    std::vector<float> positions = {};
    std::vector<std::uint32_t> indices = {};
    std::string failure = {};
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Case> cases = {
      {"triangle", {polygon_edges({{0, 0}, {4, 0}, {0, 3}})}},
      {"quad", {polygon_edges({{0, 0}, {4, 0}, {4, 2}, {0, 2}})}},
      {"convex ring of seven",
       {polygon_edges({{0, 0}, {3, -1}, {6, 0}, {7, 2}, {5, 4}, {1, 4}, {-1, 2}})}},
      {"concave comb",
       {polygon_edges(
           {{0, 0}, {9, 0}, {9, 3}, {8, 3}, {7, 1}, {6, 3}, {5, 1}, {4, 3}, {3, 1}, {2, 3}})}},
      {"L of six corners", {polygon_edges({{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}})}},
      {"square with a hole",
       {polygon_edges({{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
        polygon_edges({{4, 4}, {4, 6}, {6, 6}, {6, 4}})}},
      {"edges with interior points, one stored backwards",
       {{{{0, 0}, {{1, 0}, {2, 0}}, {3, 0}},
         {{3, 2}, {{3, 1}}, {3, 0}},
         {{3, 2}, {}, {0, 2}},
         {{0, 2}, {{0, 1}}, {0, 0}}}}},
      {"a repeated corner (an edge of no length)",
       {{{{0, 0}, {}, {4, 0}}, {{4, 0}, {}, {4, 0}}, {{4, 0}, {}, {4, 3}}, {{4, 3}, {}, {0, 0}}}}},
      {"corners apart by less than the join tolerance",
       {{{{0, 0}, {}, {4, 0}},
         {{4, 1e-10}, {}, {4, 3}},
         {{4, 3}, {}, {0, 3}},
         {{0, 3}, {}, {1e-10, 0}}}}},
      {"a loop that does not close",
       {{{{0, 0}, {}, {4, 0}}, {{4, 0}, {}, {4, 3}}, {{4, 3}, {}, {1, 3}}}}},
      {"a chain ended by a null next edge",
       {polygon_edges({{0, 0}, {4, 0}, {4, 3}, {2, 4}, {0, 3}})},
       [](std::size_t, std::size_t i, FieldList& f) {
         if (i == 2) f[1].value = av::Ref{0};
       }},
      {"an edge whose next is no edge",
       {polygon_edges({{0, 0}, {4, 0}, {4, 3}, {2, 4}, {0, 3}})},
       [](std::size_t, std::size_t i, FieldList& f) {
         if (i == 2) f[1].value = integer(0);
       }},
      {"a damaged edge without its end point",
       {polygon_edges({{0, 0}, {4, 0}, {4, 3}, {0, 3}})},
       [](std::size_t, std::size_t i, FieldList& f) {
         if (i == 1) f[2].value.get_if<av::List>()->items.pop_back();
       }},
      {"a point not a number",
       {{{{0, 0}, {}, {4, 0}}, {{4, 0}, {{nan, 1}}, {4, 3}}, {{4, 3}, {}, {0, 0}}}}},
      {"all on a line", {polygon_edges({{0, 0}, {1, 0}, {2, 0}, {3, 0}})}},
  };
  // The expectations, as the faces drew before (hexadecimal floats, exact).
  const auto expect = [&](const char* name, std::vector<float> positions,
                          std::vector<std::uint32_t> indices, std::string failure = {}) {
    for (Case& c : cases)
      if (std::string(c.name) == name) {
        c.positions = std::move(positions);
        c.indices = std::move(indices);
        c.failure = std::move(failure);
        return;
      }
    ADD_FAILURE() << "no case " << name;
  };
  expect("L of six corners",
         {0x1.48p+3f, -0x1.cp+1f, 0x1p-3f, 0x1.bb3334p+3f, 0x1.4cccccp+0f, 0x1p-3f, 0x1.bb3334p+3f,
          0x1.4cccccp+0f, 0x1.48p+2f, 0x1.6e6666p+3f, -0x1.e66666p+0f, 0x1.48p+2f, 0x1.6e6666p+3f,
          -0x1.e66666p+0f, 0x1.94p+3f, 0x1.48p+3f, -0x1.cp+1f, 0x1.94p+3f},
         {4, 5, 0, 0, 1, 2, 3, 4, 0, 0, 2, 3});
  expect("a chain ended by a null next edge",
         {0x1.48p+3f, -0x1.cp+1f, 0x1p-3f, 0x1.94ccccp+3f, -0x1.333334p-2f, 0x1p-3f, 0x1.94ccccp+3f,
          -0x1.333334p-2f, 0x1.e8p+2f, 0x1.6e6666p+3f, -0x1.e66666p+0f, 0x1.44p+3f},
         {2, 3, 0, 0, 1, 2});
  expect("a damaged edge without its end point", {}, {}, "edge without endpoints");
  expect("a loop that does not close",
         {0x1.48p+3f, -0x1.cp+1f, 0x1p-3f, 0x1.94ccccp+3f, -0x1.333334p-2f, 0x1p-3f, 0x1.94ccccp+3f,
          -0x1.333334p-2f, 0x1.e8p+2f, 0x1.5b3334p+3f, -0x1.59999ap+1f, 0x1.e8p+2f},
         {2, 3, 0, 0, 1, 2});
  expect("a point not a number", {}, {}, "non-finite loop point");
  expect("a repeated corner (an edge of no length)",
         {0x1.48p+3f, -0x1.cp+1f, 0x1p-3f, 0x1.94ccccp+3f, -0x1.333334p-2f, 0x1p-3f, 0x1.94ccccp+3f,
          -0x1.333334p-2f, 0x1.e8p+2f},
         {1, 2, 0});
  expect("all on a line", {}, {}, "triangulation failed");
  expect("an edge whose next is no edge", {}, {}, "edge without next");
  expect("concave comb",
         {0x1.48p+3f,     -0x1.cp+1f,      0x1p-3f,    0x1.f4ccccp+3f, 0x1.d9999ap+1f,  0x1p-3f,
          0x1.f4ccccp+3f, 0x1.d9999ap+1f,  0x1.e8p+2f, 0x1.e1999ap+3f, 0x1.733334p+1f,  0x1.e8p+2f,
          0x1.ce6666p+3f, 0x1.0cccccp+1f,  0x1.5p+1f,  0x1.bb3334p+3f, 0x1.4cccccp+0f,  0x1.e8p+2f,
          0x1.a8p+3f,     0x1p-1f,         0x1.5p+1f,  0x1.94ccccp+3f, -0x1.333334p-2f, 0x1.e8p+2f,
          0x1.81999ap+3f, -0x1.19999ap+0f, 0x1.5p+1f,  0x1.6e6666p+3f, -0x1.e66666p+0f, 0x1.e8p+2f},
         {8, 9, 0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 8, 0, 1, 1, 3, 4, 6, 8, 1, 1, 4, 6});
  expect("convex ring of seven",
         {0x1.48p+3f,     -0x1.cp+1f,      0x1p-3f,    0x1.81999ap+3f, -0x1.19999ap+0f, -0x1.3p+1f,
          0x1.bb3334p+3f, 0x1.4cccccp+0f,  0x1p-3f,    0x1.ce6666p+3f, 0x1.0cccccp+1f,  0x1.48p+2f,
          0x1.a8p+3f,     0x1p-1f,         0x1.44p+3f, 0x1.5b3334p+3f, -0x1.59999ap+1f, 0x1.44p+3f,
          0x1.34ccccp+3f, -0x1.133334p+2f, 0x1.48p+2f},
         {5, 6, 0, 0, 1, 2, 2, 3, 4, 4, 5, 0, 0, 2, 4});
  expect("corners apart by less than the join tolerance",
         {0x1.48p+3f, -0x1.cp+1f, 0x1p-3f, 0x1.94ccccp+3f, -0x1.333334p-2f, 0x1p-3f, 0x1.94ccccp+3f,
          -0x1.333334p-2f, 0x1.e8p+2f, 0x1.48p+3f, -0x1.cp+1f, 0x1.e8p+2f},
         {2, 3, 0, 0, 1, 2});
  expect("edges with interior points, one stored backwards",
         {0x1.48p+3f,     -0x1.cp+1f,      0x1p-3f,    0x1.5b3334p+3f, -0x1.59999ap+1f, 0x1p-3f,
          0x1.6e6666p+3f, -0x1.e66666p+0f, 0x1p-3f,    0x1.81999ap+3f, -0x1.19999ap+0f, 0x1p-3f,
          0x1.81999ap+3f, -0x1.19999ap+0f, 0x1.5p+1f,  0x1.81999ap+3f, -0x1.19999ap+0f, 0x1.48p+2f,
          0x1.48p+3f,     -0x1.cp+1f,      0x1.48p+2f, 0x1.48p+3f,     -0x1.cp+1f,      0x1.5p+1f},
         {7, 0, 1, 2, 3, 4, 4, 5, 6, 6, 7, 1, 1, 2, 4, 4, 6, 1});
  expect("quad",
         {0x1.48p+3f, -0x1.cp+1f, 0x1p-3f, 0x1.94ccccp+3f, -0x1.333334p-2f, 0x1p-3f, 0x1.94ccccp+3f,
          -0x1.333334p-2f, 0x1.48p+2f, 0x1.48p+3f, -0x1.cp+1f, 0x1.48p+2f},
         {2, 3, 0, 0, 1, 2});
  expect("square with a hole",
         {0x1.48p+3f,     -0x1.cp+1f,      0x1p-3f,    0x1.04p+4f,     0x1.2p+2f,       0x1p-3f,
          0x1.04p+4f,     0x1.2p+2f,       0x1.92p+4f, 0x1.48p+3f,     -0x1.cp+1f,      0x1.92p+4f,
          0x1.94ccccp+3f, -0x1.333334p-2f, 0x1.44p+3f, 0x1.94ccccp+3f, -0x1.333334p-2f, 0x1.e4p+3f,
          0x1.bb3334p+3f, 0x1.4cccccp+0f,  0x1.e4p+3f, 0x1.bb3334p+3f, 0x1.4cccccp+0f,  0x1.44p+3f},
         {0, 4, 5, 7, 4, 0, 3, 0, 5, 7, 0, 1, 2, 3, 5, 6, 7, 1, 2, 5, 6, 6, 1, 2});
  expect("triangle",
         {0x1.48p+3f, -0x1.cp+1f, 0x1p-3f, 0x1.94ccccp+3f, -0x1.333334p-2f, 0x1p-3f, 0x1.48p+3f,
          -0x1.cp+1f, 0x1.e8p+2f},
         {1, 2, 0});
  for (const Case& c : cases) {
    RecordBuilder b;
    const auto face = add_face_of_edges(b, s, c.loops, tilted, c.alter);
    const FaceRun run = run_face(s, b, face);
    std::string printed = std::string("  expect(\"") + c.name + "\", {";
    for (const float x : run.build.mesh.positions) printed += fmt::format("{:a}f, ", x);
    printed += "}, {";
    for (const std::uint32_t i : run.build.mesh.indices) printed += fmt::format("{}, ", i);
    printed += "}";
    if (!run.result) printed += ", \"" + run.result.error() + "\"";
    printed += ");";
    EXPECT_EQ(run.result ? std::string() : run.result.error(), c.failure) << printed;
    EXPECT_EQ(std::vector<float>(run.build.mesh.positions.begin(), run.build.mesh.positions.end()),
              c.positions)
        << printed;
    EXPECT_EQ(
        std::vector<std::uint32_t>(run.build.mesh.indices.begin(), run.build.mesh.indices.end()),
        c.indices)
        << printed;
  }
}

}  // namespace
}  // namespace quelmar
