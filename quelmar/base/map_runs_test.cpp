#include "quelmar/base/map_runs.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/pool_test_support.hpp"

namespace quelmar {
namespace {

using Map = std::map<std::int64_t, int>;

Map keys_at(std::initializer_list<std::pair<std::int64_t, std::int64_t>> ranges) {
  Map map;
  for (const auto& [first, count] : ranges)
    for (std::int64_t k = 0; k < count; ++k) map[first + k] = 0;
  return map;
}

// How a map's keys may spread, for every test of its runs and its list.
struct Spread {
  const char* what;
  Map map;
};

const std::vector<Spread>& spreads() {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  static const std::vector<Spread> all = {
      {"empty", {}},
      {"one entry", keys_at({{7, 1}})},
      {"a few entries", keys_at({{-3, 3}})},
      {"dense keys", keys_at({{1, 10'000}})},
      {"the whole key range", keys_at({{kMin, 200}, {-1, 300}, {kMax - 199, 200}})},
      {"keys bunched far from a few others",
       keys_at({{-9'000'000, 2}, {5'000, 20'000}, {kMax, 1}})},
  };
  return all;
}

// The runs must start at the map's beginning, follow each other in key
// order, hold between one and `per_run` entries and end at the map's end,
// on any number of threads and however the keys spread: runs of one, a run
// length of zero taken as one, runs longer than a few entries.
TEST(MapRuns, RunsCoverTheMapInOrderAndHoldAtMostTheirLength) {
  for (const Spread& c : spreads()) {
    for (const std::size_t per_run : std::initializer_list<std::size_t>{0, 1, 4, 8, 64, 100}) {
      for (const int threads : {1, 4}) {
        std::vector<Map::const_iterator> bounds;
        tbb::task_arena(threads).execute([&] { bounds = map_run_bounds(c.map, per_run); });
        const std::string where = std::string(c.what) + ", runs of " + std::to_string(per_run) +
                                  " on " + std::to_string(threads);
        ASSERT_FALSE(bounds.empty()) << where;
        EXPECT_TRUE(bounds.front() == c.map.begin()) << where;
        EXPECT_TRUE(bounds.back() == c.map.end()) << where;
        std::size_t covered = 0;
        for (std::size_t r = 0; r + 1 < bounds.size(); ++r) {
          ASSERT_TRUE(bounds[r] != c.map.end()) << where << ", run " << r;
          if (bounds[r + 1] != c.map.end()) {
            ASSERT_LT(bounds[r]->first, bounds[r + 1]->first) << where << ", run " << r;
          }
          const auto length = static_cast<std::size_t>(std::distance(bounds[r], bounds[r + 1]));
          EXPECT_GE(length, 1u) << where << ", run " << r;
          EXPECT_LE(length, std::max<std::size_t>(per_run, 1)) << where << ", run " << r;
          covered += length;
        }
        EXPECT_EQ(covered, c.map.size()) << where;
      }
    }
  }
}

// The list holds each entry once, in key order, on one thread (one walk
// into a list of the map's length) as on more (slices put together), however
// the keys spread.
TEST(MapRuns, TheEntryListHoldsEveryEntryInOrderOnAnyNumberOfThreads) {
  for (const Spread& c : spreads()) {
    std::vector<std::pair<std::int64_t, const int*>> expected;
    for (const auto& node : c.map) expected.emplace_back(node.first, &node.second);
    for (const int threads : {1, 2, 8}) {
      std::vector<std::pair<std::int64_t, const int*>> list;
      testing::run_on_pool_of(threads, [&] {
        list = map_entry_list(c.map, [](const Map::value_type& node) {
          return std::pair<std::int64_t, const int*>(node.first, &node.second);
        });
      });
      EXPECT_EQ(list, expected) << c.what << " on " << threads;
    }
  }
}

// Every slice's nodes are visited once, in their order, under the slice's
// own number, whether the slices are pieces of the pool's work or stepped
// in turn on one thread: fewer slices than are stepped together, exactly
// as many, and more (the turns taken in groups, the last one short), some
// of them empty where the keys bunch.
TEST(MapRuns, EachSliceIsWalkedWholeAndInOrderHoweverManyAreSteppedInTurn) {
  for (const Spread& c : spreads()) {
    for (const std::size_t slices : std::initializer_list<std::size_t>{
             1, 3, kSlicesInTurn, kSlicesInTurn + 1, 2 * kSlicesInTurn + 5}) {
      const std::vector cuts = map_key_cuts(c.map, slices);
      const std::size_t walked_slices = cuts.empty() ? 0 : cuts.size() - 1;
      std::vector<std::vector<std::int64_t>> expected(walked_slices);
      for (std::size_t s = 0; s < walked_slices; ++s)
        for (auto at = cuts[s]; at != cuts[s + 1]; ++at) expected[s].push_back(at->first);
      for (const int threads : {1, 4}) {
        std::vector<std::vector<std::int64_t>> visited(walked_slices);
        testing::run_on_pool_of(threads, [&] {
          walk_slices_on_pool(cuts, [&](std::size_t s, const Map::value_type& node) {
            visited[s].push_back(node.first);
          });
        });
        EXPECT_EQ(visited, expected) << c.what << ", " << slices << " slices on " << threads;
      }
    }
  }
}

}  // namespace
}  // namespace quelmar
