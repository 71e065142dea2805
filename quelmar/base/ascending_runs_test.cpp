// Sorting a list of a few ascending runs by merging them: the list comes out
// as a sort gives it, on any number of threads, however the runs and the
// pieces of their merges fall.

#include "quelmar/base/ascending_runs.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/pool_test_support.hpp"

namespace quelmar {
namespace {

using Pair = std::pair<std::int64_t, std::size_t>;

// Runs of the given lengths, each ascending by its own step from a start
// below the one before (so that each is a run of its own), numbered by place
// as the entities' pairs are (no two pairs equal, ids equal across runs).
std::vector<Pair> runs_of(const std::vector<std::pair<std::size_t, std::int64_t>>& runs) {
  std::vector<Pair> list;
  std::int64_t start = 5000;
  for (const auto& [length, step] : runs) {
    for (std::size_t k = 0; k < length; ++k)
      list.emplace_back(start + static_cast<std::int64_t>(k) * step, list.size());
    start -= 50;
  }
  return list;
}

TEST(AscendingRuns, ComeOutAsASortGivesThem) {
  struct Case {
    const char* name;
    std::vector<Pair> list;
    std::size_t runs;  // as the list holds them, so that each case is what it says
  };
  std::vector<Pair> descending;
  for (std::size_t k = 0; k < 3000; ++k) descending.emplace_back(3000 - k, k);
  std::vector<Pair> ties_across;  // equal ids in both runs, apart by their place
  for (std::size_t k = 0; k < 40000; ++k) ties_across.emplace_back(k % 20000, k);
  const Case cases[] = {
      {"empty", {}, 0},
      {"one entry", {{4, 0}}, 1},
      {"sorted already", runs_of({{50000, 3}}), 1},
      {"two runs, the second mostly below the first", runs_of({{70000, 1}, {90000, 2}}), 2},
      {"a short run after a long one", runs_of({{100000, 2}, {3, 5}}), 2},
      {"a long run after a short one", runs_of({{2, 1}, {60000, 1}}), 2},
      {"an odd number of runs", runs_of({{20000, 1}, {17000, 3}, {5, 1}, {30000, 2}, {1, 1}}), 5},
      {"as many runs as are merged",
       runs_of(std::vector<std::pair<std::size_t, std::int64_t>>(kMostMergedRuns, {2500, 3})),
       kMostMergedRuns},
      {"one run more than are merged: sorted whole",
       runs_of(std::vector<std::pair<std::size_t, std::int64_t>>(kMostMergedRuns + 1, {2500, 3})),
       kMostMergedRuns + 1},
      {"every entry a run", descending, 3000},
      {"ties across the runs", ties_across, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t runs = c.list.empty() ? 0 : 1;
    for (std::size_t k = 1; k < c.list.size(); ++k) runs += c.list[k] < c.list[k - 1] ? 1 : 0;
    ASSERT_EQ(runs, c.runs);
    std::vector<Pair> expected = c.list;
    std::ranges::sort(expected);
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      std::vector<Pair> list = c.list;
      testing::run_on_pool_of(threads, [&] { sort_ascending_runs(list); });
      EXPECT_TRUE(list == expected);
    }
  }
}

}  // namespace
}  // namespace quelmar
