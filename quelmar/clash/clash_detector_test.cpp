// The detector as the editor calls it: which pairs of closed boxes clash,
// as what kind, which pairs are even tested, and what a run counts.

#include "quelmar/clash/clash_detector.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stop_token>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "quelmar/clash/clash_test_support.hpp"

namespace quelmar {
namespace {

using clash_test::BoxModel;

// One placement of element 2 and what the run must make of it. `pairs` and `kind` are separate
// expectations: a pair can pass the box search and still give no clash, which is a row with one
// pair and an empty `kind`.
struct Case {
  const char* behaviour;
  Vec3 b_lo, b_hi;  // element 2; element 1 is the box 0..1
  double tolerance;
  double clearance;
  bool duplicates;
  std::uint64_t pairs;
  std::optional<ClashKind> kind;
  // Left at 0 by the rows whose kind has no gap.
  double distance = 0;
};

// The rows go through the entry that raises the tolerance, so 0.001 runs as 0.01. That decides two
// of them: the overlap of 1 - 0.995 = 0.005 would exceed 0.001 but stays below 0.01, and bounds
// that differ by 0.009 still count as the same.
TEST(ClashDetector, PairsOfBoxesClashAsTheirPlacementSays) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"overlapping boxes cross",
       {0.5, 0.5, 0.5},
       {1.5, 1.5, 1.5},
       0.001,
       0,
       false,
       1,
       ClashKind::Hard},
      {"boxes sharing a face are paired but do not clash without clearance",
       {1, 0, 0},
       {2, 1, 1},
       0.001,
       0,
       false,
       1,
       std::nullopt},
      {"boxes sharing a face are a near-zero clearance clash",
       {1, 0, 0},
       {2, 1, 1},
       0.001,
       0.1,
       false,
       1,
       ClashKind::Clearance,
       0},
      {"a shallow overlap within the tolerance is no hard clash",
       {0.995, 0, 0},
       {2, 1, 1},
       0.001,
       0,
       false,
       1,
       std::nullopt},
      {"a near miss is a clearance clash at its gap",
       {1.05, 0, 0},
       {2, 1, 1},
       0.001,
       0.1,
       false,
       1,
       ClashKind::Clearance,
       0.05},
      {"a near miss without clearance is not even paired",
       {1.05, 0, 0},
       {2, 1, 1},
       0.001,
       0,
       false,
       0,
       std::nullopt},
      {"a gap below a wider clearance is paired and clashes at its gap",
       {1.3, 0, 0},
       {2, 1, 1},
       0.001,
       0.5,
       false,
       1,
       ClashKind::Clearance,
       0.3},
      {"boxes 0.3 apart are not paired for clearance 0.2",
       {1.3, 0, 0},
       {2, 1, 1},
       0.001,
       0.2,
       false,
       0,
       std::nullopt},
      {"the same box twice is a duplicate",
       {0, 0, 0},
       {1, 1, 1},
       0.001,
       0,
       true,
       1,
       ClashKind::Duplicate},
      {"bounds within 0.009 are still duplicates at a finer tolerance",
       {0, 0, 0},
       {1.009, 1, 1},
       0.001,
       0,
       true,
       1,
       ClashKind::Duplicate},
      {"without the duplicate flag the same box is a hard clash",
       {0, 0, 0},
       {1, 1, 1},
       0.001,
       0,
       false,
       1,
       ClashKind::Hard},
      {"a small box inside is inside",
       {0.25, 0.25, 0.25},
       {0.5, 0.5, 0.5},
       0.001,
       0,
       false,
       1,
       ClashKind::Inside},
      {"a tolerance that is not a number still runs",
       {0.5, 0.5, 0.5},
       {1.5, 1.5, 1.5},
       nan,
       0,
       true,
       1,
       ClashKind::Hard},
      {"a negative clearance counts as none",
       {1.05, 0, 0},
       {2, 1, 1},
       0.001,
       -1,
       false,
       0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    BoxModel model;
    model.box(1, {0, 0, 0}, {1, 1, 1}).box(2, c.b_lo, c.b_hi);
    const std::vector<std::int64_t> a{1}, b{2};
    const ClashRun run =
        detect_clashes_between(model.geometry, a, b, {c.tolerance, c.clearance, 10, c.duplicates});
    // Checked for rows without a clash too, since it tells a pair rejected by the exact test from
    // one the box search did not offer.
    EXPECT_EQ(run.pairs_checked, c.pairs);
    EXPECT_EQ(run.missing_geometry, 0u);
    EXPECT_FALSE(run.truncated);
    if (!c.kind) {
      EXPECT_TRUE(run.hits.empty());
      continue;
    }
    ASSERT_EQ(run.hits.size(), 1u);
    EXPECT_EQ(run.hits[0].a, 1);
    EXPECT_EQ(run.hits[0].b, 2);
    EXPECT_EQ(run.hits[0].fields.kind, *c.kind);
    // Positions such as 1.05 and 1.3 have no exact binary form, so the gap is compared with a
    // small slack.
    EXPECT_NEAR(run.hits[0].fields.distance, c.distance, 1e-6);
  }
}

// The small box measures 0.25 by 0.25 by 0.5. The longer z edge lets the depth check tell the
// smallest edge from the largest, and puts the top of the expected zone at 0.75.
TEST(ClashDetector, InsideIsFoundWhicheverSideTheSmallBoxIsOn) {
  BoxModel model;
  model.box(1, {0, 0, 0}, {1, 1, 1}).box(2, {0.25, 0.25, 0.25}, {0.5, 0.5, 0.75});
  // The two sets have no id in common, so the smaller-id rule does not apply and the second round
  // really runs with element 2 on the A side.
  for (const auto& [a, b] : {std::pair<std::int64_t, std::int64_t>{1, 2}, {2, 1}}) {
    const std::vector<std::int64_t> set_a{a}, set_b{b};
    const ClashRun run = detect_clashes_between(model.geometry, set_a, set_b, {});
    ASSERT_EQ(run.hits.size(), 1u);
    EXPECT_EQ(run.hits[0].fields.kind, ClashKind::Inside);
    EXPECT_NEAR(run.hits[0].fields.depth, 0.25, 1e-9);  // the small box's smallest edge
    EXPECT_NEAR(run.hits[0].fields.zone_max[2], 0.75, 1e-9);
  }
}

// A becomes 5, 3, 9 and B holds the same ids, so the elements are built once, for A. Element 5
// keeps only 9, element 3 keeps 5 and 9, and element 9 keeps nothing, as both others have smaller
// ids.
TEST(ClashDetector, SetsAreMadeUniqueAndSharedElementsTestedOnce) {
  BoxModel model;
  model.box(5, {0, 0, 0}, {1, 1, 1})
      .box(3, {0.5, 0, 0}, {1.5, 1, 1})
      .box(9, {0.8, 0, 0}, {2, 1, 1});
  const std::vector<std::int64_t> a{5, 3, 5, 9, 9}, b{3, 5, 9, 3};
  const ClashRun run = detect_clashes_between(model.geometry, a, b, {});
  // Three elements all in both sets, all overlapping: three unordered pairs,
  // each once with the smaller id on the A side; none against itself.
  EXPECT_EQ(run.pairs_checked, 3u);
  // The default options have no clearance and no duplicate test, so these three hits come from the
  // overlaps alone.
  ASSERT_EQ(run.hits.size(), 3u);
  for (const ClashHit& hit : run.hits) EXPECT_LT(hit.a, hit.b);

  // An element only in A against one in both sets: paired once, A first.
  const std::vector<std::int64_t> only_a{9, 5}, both{5};
  // 9 meets 5 and is kept although 5 is smaller, because 9 is not in B and the pair would not turn
  // up again. 5 meets only 9's absence from B and itself, which leaves one pair.
  const ClashRun mixed = detect_clashes_between(model.geometry, only_a, both, {});
  EXPECT_EQ(mixed.pairs_checked, 1u);
  ASSERT_EQ(mixed.hits.size(), 1u);
  EXPECT_EQ(mixed.hits[0].a, 9);
  EXPECT_EQ(mixed.hits[0].b, 5);
}

TEST(ClashDetector, EmptyMissingAndBrokenGeometryIsOnlyCounted) {
  // With no ids there are no records on either side, so the run must get through building a tree
  // over nothing.
  EXPECT_EQ(detect_clashes_between(BoxModel{}.geometry, {}, {}, {}).pairs_checked, 0u);

  BoxModel model;
  model.box(1, {0, 0, 0}, {1, 1, 1});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  GeometryMesh broken;
  // A flat triangle, a triangle with a coordinate that is not a number, a
  // triangle naming a vertex that does not exist, and a trailing index.
  broken.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0.5f, nan, 0.5f, 0, 1, 0};
  // The positions make five vertices, 0 to 4. The first three lie on the x axis and span no area,
  // vertex 3 carries the bad coordinate, and 99 is past the end.
  broken.indices = {0, 1, 2, 0, 3, 4, 0, 1, 99, 4};
  model.geometry.meshes.push_back(broken);
  // The 1 is a mesh index and has to name the broken mesh, so the order in which meshes are added
  // to the model matters here.
  model.geometry.instances[2].push_back({1, Transform::identity()});
  model.geometry.instances[3].push_back({7, Transform::identity()});  // no such mesh
  // Element 4 has no instance at all, a different way to be missing than 3, whose instance names
  // an absent mesh.
  const std::vector<std::int64_t> a{1, 2}, b{3, 4, 2};
  // Clearance and the duplicate test are on, so the empty result does not come from narrow
  // options. Element 1 is usable but finds no candidate, as none of 3, 4 and 2 has geometry.
  const ClashRun run = detect_clashes_between(model.geometry, a, b, {0.01, 1, 10, true});
  EXPECT_EQ(run.missing_geometry, 3u);  // 2 once though in both sets, 3, 4
  EXPECT_EQ(run.pairs_checked, 0u);
  EXPECT_TRUE(run.hits.empty());
}

// The three boxes sit at x 0.5, 3.5 and 6.5 along the long one and stick out of it in y and z, so
// each crosses it and the run has exactly three clashes to cut from.
TEST(ClashDetector, LimitCutsTheListAndSaysSo) {
  BoxModel model;
  model.box(1, {0, 0, 0}, {10, 1, 1});
  for (int i = 0; i < 3; ++i)
    model.box(10 + i, {i * 3.0 + 0.5, 0.5, 0.5}, {i * 3.0 + 1.5, 1.5, 1.5});
  const std::vector<std::int64_t> a{1}, b{10, 11, 12};
  struct LimitCase {
    std::uint64_t limit;
    std::size_t hits;
    bool truncated;
  };
  // A limit equal to the number of clashes must not read as truncated; a limit of 0 returns
  // nothing but still says that clashes exist.
  for (const LimitCase& c :
       {LimitCase{0, 0, true}, LimitCase{2, 2, true}, LimitCase{3, 3, false}}) {
    const ClashRun run = detect_clashes_between(model.geometry, a, b, {0.01, 0, c.limit, false});
    EXPECT_EQ(run.hits.size(), c.hits) << c.limit;
    EXPECT_EQ(run.truncated, c.truncated) << c.limit;
  }
}

TEST(ClashDetector, WorkGrowsWithNeighboursNotWithAllPairs) {
  // A row of 400 boxes, each overlapping only its next neighbour: the
  // element tree must hand the pair test 399 pairs, not 400·399/2.
  BoxModel model;
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 400; ++i) {
    // Box i ends at i + 1.5: the next one starts 0.5 before that end, the one after it 0.5 beyond
    // it.
    model.box(i, {i * 1.0, 0, 0}, {i * 1.0 + 1.5, 1, 1});
    ids.push_back(i);
  }
  const ClashRun run = detect_clashes_between(model.geometry, ids, ids, {});
  EXPECT_EQ(run.pairs_checked, 399u);
  EXPECT_EQ(run.hits.size(), 399u);
}

TEST(ClashDetector, SameHitsInTheSameOrderAtAnyThreadCount) {
  BoxModel model;
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 60; ++i) {
    // The x steps repeat after 13 boxes and the y steps after 11, so no two of the 60 share a
    // place. Grid neighbours are 0.8 apart and 1 wide, so they overlap by 0.2, and ids that are
    // close together lie scattered.
    const double x = (i * 7) % 13 * 0.8, y = (i * 5) % 11 * 0.8;
    model.box(i, {x, y, 0}, {x + 1, y + 1, 1.0 + i % 3});
    ids.push_back(i);
  }
  const auto run_with = [&](int threads) {
    // The cap holds only while this object lives, so it ends with the call and does not carry over
    // into the next run.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    return detect_clashes_between(model.geometry, ids, ids, {0.01, 0.2, 5000, true});
  };
  const ClashRun one = run_with(1);
  const ClashRun many = run_with(4);
  // Must stop the test on a mismatch, because the loop below indexes both lists with one counter.
  ASSERT_EQ(one.hits.size(), many.hits.size());
  ASSERT_FALSE(one.hits.empty());
  for (std::size_t i = 0; i < one.hits.size(); ++i) {
    EXPECT_EQ(one.hits[i].a, many.hits[i].a);
    EXPECT_EQ(one.hits[i].b, many.hits[i].b);
    EXPECT_EQ(one.hits[i].fields.kind, many.hits[i].fields.kind);
    // Compared exactly, without slack: a pair's answer is computed by one task from the same
    // input, so the thread count may not change even the last bit.
    EXPECT_EQ(one.hits[i].fields.point, many.hits[i].fields.point);
  }
  EXPECT_EQ(one.pairs_checked, many.pairs_checked);
}

// The 600 builds take three batches and tell 0.128, 0.256 and 0.3; the 599 pairs then fit into one
// batch, which brings the share to 1. The stop cases hook into these reports.
TEST(ClashDetector, StopRequestEndsTheRunWithoutHitsAndProgressRisesToTheEnd) {
  // A row of 600 boxes, each overlapping its neighbour: more elements and
  // pairs than one batch, so a stop asked during the run is seen in it.
  BoxModel model;
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 600; ++i) {
    model.box(i, {i * 1.0, 0, 0}, {i * 1.0 + 1.5, 1, 1});
    ids.push_back(i);
  }
  // Runs without a control, so it also serves as the reference that an unstopped run with one must
  // match.
  const ClashRun plain = detect_clashes_between(model.geometry, ids, ids, {});
  ASSERT_EQ(plain.hits.size(), 599u);
  ASSERT_FALSE(plain.stopped);

  enum class Stop : std::uint8_t { Never, Before, AtFirstReport, AtLastBuild };
  struct StopCase {
    const char* behaviour;
    Stop when;
  };
  for (const StopCase& c :
       {StopCase{"no stop", Stop::Never}, StopCase{"a stop asked before the run", Stop::Before},
        StopCase{"a stop asked at the first report", Stop::AtFirstReport},
        StopCase{"a stop asked once the elements are built", Stop::AtLastBuild}}) {
    std::stop_source source;
    if (c.when == Stop::Before) source.request_stop();
    std::vector<double> told;
    ClashRunControl control;
    control.stop = source.get_token();
    // Called on the thread that started the run, between batches, so `told` needs no lock.
    control.progress = [&](double share) {
      told.push_back(share);
      // The share is multiplied by 600 before it is divided by 600, so rounding may leave it a
      // hair below 0.3; the slack still catches it. The stop is then seen before the first pair
      // batch.
      if (c.when == Stop::AtFirstReport || (c.when == Stop::AtLastBuild && share >= 0.3 - 1e-12))
        source.request_stop();
    };
    const ClashRun run = detect_clashes_between(model.geometry, ids, ids, {}, control);
    EXPECT_TRUE(std::ranges::is_sorted(told)) << c.behaviour;
    // 0 is excluded because a share is told only when it rises above the starting 0.
    for (const double share : told) EXPECT_TRUE(share > 0 && share <= 1) << c.behaviour;
    if (c.when == Stop::Never) {
      EXPECT_FALSE(run.stopped);
      ASSERT_EQ(run.hits.size(), plain.hits.size());
      for (std::size_t i = 0; i < run.hits.size(); ++i) {
        EXPECT_EQ(run.hits[i].a, plain.hits[i].a);
        EXPECT_EQ(run.hits[i].b, plain.hits[i].b);
      }
      // Guards the `back()` below, which needs a non-empty list.
      ASSERT_FALSE(told.empty());
      EXPECT_EQ(told.back(), 1.0) << "a whole run ends at 1";
      EXPECT_GT(told.size(), 2u) << "the run reports while it goes";
      continue;
    }
    EXPECT_TRUE(run.stopped) << c.behaviour;
    EXPECT_TRUE(run.hits.empty()) << c.behaviour << ": part of a run is no answer";
    // The empty case is the stop asked before the run, seen ahead of the first build batch. The
    // others end after a report of at most about 0.3.
    EXPECT_TRUE(told.empty() || told.back() < 1.0) << c.behaviour;
    if (c.when == Stop::Before) {
      EXPECT_TRUE(told.empty()) << "nothing was done";
    }
  }
}

}  // namespace
}  // namespace quelmar
