#include "src/point_cloud/import/spread_runs.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

std::vector<SpreadRun> all_runs(std::uint64_t total, std::uint64_t budget,
                                std::uint64_t max_stride = 1) {
  SpreadRuns runs(total, budget, max_stride);
  std::vector<SpreadRun> out;
  while (auto r = runs.next()) out.push_back(*r);
  EXPECT_FALSE(runs.next()) << "nothing after the last run";
  return out;
}

// Whatever the sizes, the runs hold the wanted points in ascending order
// without overlap, the first at point 0 and, when sampling, the last on the
// last point.
TEST(SpreadRunsTest, RunsCoverTheCloudInOrderWithoutOverlap) {
  struct Case {
    std::uint64_t total, budget, max_stride;
  } cases[] = {{10, 4, 1},          {10'000, 100, 1},     {5'000'000, 2'000'000, 1},
               {1'000'000, 100, 4}, {1'000'000, 2500, 4}, {1'234'567, 999'999, 4},
               {3, 100, 4},         {1025, 1024, 4},      {7, 7, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " points, budget " << c.budget);
    const auto runs = all_runs(c.total, c.budget, c.max_stride);
    std::uint64_t points = 0;
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      ASSERT_GT(runs[i].count, 0u);
      if (i > 0) {
        ASSERT_GE(runs[i].first, end) << "run " << i << " overlaps the one before";
      }
      end = runs[i].end();
      points += runs[i].count;
    }
    EXPECT_EQ(points, std::min(c.total, c.budget));
    EXPECT_EQ(runs.front().first, 0u);
    if (c.budget < c.total) {
      EXPECT_EQ(runs.back().end(), c.total);
    }
    EXPECT_LE(runs.size(), 1024u);
  }
}

TEST(SpreadRunsTest, PlansOfTheKnownSizes) {
  // Budget at least the total: one run over everything.
  auto whole = all_runs(500, 500, 4);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].first, 0u);
  EXPECT_EQ(whole[0].count, 500u);
  EXPECT_EQ(whole[0].stride, 1u);

  // 10 points, 4 wanted: [0,1) [3,4) [6,7) [9,10).
  auto four = all_runs(10, 4);
  ASSERT_EQ(four.size(), 4u);
  const std::uint64_t starts[] = {0, 3, 6, 9};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(four[i].first, starts[i]);
    EXPECT_EQ(four[i].end(), starts[i] + 1);
  }

  // 2500 wanted: 1024 runs, the first 452 of three points, the rest of two.
  auto many = all_runs(100'000, 2500);
  ASSERT_EQ(many.size(), 1024u);
  for (std::size_t i = 0; i < many.size(); ++i)
    ASSERT_EQ(many[i].count, i < 452 ? 3u : 2u) << "run " << i;
  EXPECT_EQ(many.back().end(), 100'000u);

  // Nothing wanted: one empty run.
  auto none = all_runs(0, 100);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].count, 0u);
  EXPECT_EQ(none[0].end(), 0u);
}

TEST(SpreadRunsTest, StrideStepsInsideRunsOfCompressedReads) {
  // 100 single points over a million with stride 4: run r is point
  // floor(r * 999603 / 99) + 4r, from 0 to 999999.
  SpreadRuns plan(1'000'000, 100, 4);
  EXPECT_EQ(plan.stride(), 4u);
  EXPECT_EQ(plan.parts(), 100u);
  const auto runs = all_runs(1'000'000, 100, 4);
  ASSERT_EQ(runs.size(), 100u);
  for (std::uint64_t r = 0; r < 100; ++r) {
    ASSERT_EQ(runs[r].count, 1u);
    ASSERT_EQ(runs[r].first, r * 999'603 / 99 + 4 * r) << "run " << r;
  }
  EXPECT_EQ(runs.back().first, 999'999u);

  // The stride stays below the spacing the budget allows: 3 points in 10.
  EXPECT_EQ(SpreadRuns(10, 3, 4).stride(), 3u);
  const auto three = all_runs(10, 3, 4);
  EXPECT_EQ(three.back().end(), 10u);
}

}  // namespace
}  // namespace dorvek
