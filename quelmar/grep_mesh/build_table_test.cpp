// The scan's builds by element id: what goes in is found again by id, the
// first build of an id stays unless replaced on purpose (a later one is
// left with its caller), addresses hold as
// the table grows, and the finish's order is ascending by id however the
// records came, the all-ones id (a damaged record's) included.

#include "quelmar/grep_mesh/build_table.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

namespace quelmar {
namespace {

// A build told apart from another by its one symbol instance.
GrepBuild marked(std::int64_t mark) {
  GrepBuild build;
  build.instances.push_back({Transform::identity(), mark, -1});
  return build;
}

std::int64_t mark_of(const GrepBuild& build) {
  return build.instances.empty() ? -1 : build.instances.front().symbol_id;
}

TEST(BuildTable, AgreesWithAnOrderedMapWhicheverWayTheIdsCome) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> ids;  // in the order the records come; repeats come again
  };
  std::vector<std::int64_t> ascending(3000);
  std::iota(ascending.begin(), ascending.end(), 1);
  std::vector<std::int64_t> descending(ascending.rbegin(), ascending.rend());
  std::vector<std::int64_t> shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::vector<std::int64_t> repeated = shuffled;
  repeated.insert(repeated.end(), shuffled.begin(), shuffled.begin() + 500);
  // Ids a damaged file may give: negative, the all-ones word, the ends,
  // and past 32 bits (one with the low word of another id).
  const std::int64_t wide = std::int64_t{1} << 32;
  const std::vector<std::int64_t> odd = {5, -1,       0,        INT64_MAX, INT64_MIN, -1,      -7,
                                         5, wide + 5, wide - 1, wide - 2,  wide,      wide + 5};
  // More builds than one thread's slice of the order, some ascending.
  std::vector<std::int64_t> many(10000);
  std::iota(many.begin(), many.end(), -500);
  std::shuffle(many.begin() + 4000, many.end(), std::mt19937(11));
  std::vector<std::int64_t> many_ascending(many.size());
  std::iota(many_ascending.begin(), many_ascending.end(), 0);
  for (const Case& c :
       {Case{"none", {}}, Case{"ascending", ascending}, Case{"descending", descending},
        Case{"shuffled", shuffled}, Case{"repeated", repeated}, Case{"odd ids", odd},
        Case{"many", many}, Case{"many ascending", many_ascending}}) {
    BuildTable table;
    std::map<std::int64_t, std::int64_t> expected;  // id → mark of the first build
    std::vector<const GrepBuild*> first_seen;
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
      const std::int64_t id = c.ids[i];
      const bool fresh = expected.try_emplace(id, static_cast<std::int64_t>(i)).second;
      GrepBuild build = marked(static_cast<std::int64_t>(i));
      EXPECT_EQ(table.emplace(id, std::move(build)), fresh) << c.name << i;
      // A build refused stays with its caller, whole.
      if (!fresh) {
        EXPECT_EQ(mark_of(build), static_cast<std::int64_t>(i)) << c.name << i;
      }
      if (fresh) first_seen.push_back(table.find(id));
    }
    ASSERT_EQ(table.size(), expected.size()) << c.name;
    for (const auto& [id, mark] : expected) {
      ASSERT_TRUE(table.contains(id)) << c.name << " " << id;
      EXPECT_EQ(mark_of(*table.find(id)), mark) << c.name << " " << id;
      EXPECT_EQ(&table.at(*table.position_of(id)), table.find(id)) << c.name << " " << id;
    }
    // No id that was never added is found, next to the ones that were.
    for (const auto& [id, mark] : expected) {
      if (id != INT64_MAX && !expected.contains(id + 1)) {
        EXPECT_FALSE(table.contains(id + 1)) << c.name << " " << id + 1;
      }
    }
    // Growth moved no build.
    std::vector<const GrepBuild*> now;
    for (const std::int64_t id : c.ids)
      if (std::ranges::find(now, table.find(id)) == now.end()) now.push_back(table.find(id));
    EXPECT_EQ(now, first_seen) << c.name;

    // The same order on a pool of any size.
    for (const int threads : {1, 3, 8}) {
      BuildTable::Ordered ordered;
      tbb::task_arena(threads).execute([&] { ordered = table.in_id_order(); });
      ASSERT_EQ(ordered.ids.size(), expected.size()) << c.name;
      ASSERT_EQ(ordered.builds.size(), expected.size()) << c.name;
      std::size_t k = 0;
      for (const auto& [id, mark] : expected) {
        EXPECT_EQ(ordered.ids[k], id) << c.name << " " << k;
        EXPECT_EQ(ordered.builds[k], table.find(id)) << c.name << " " << k;
        ++k;
      }
      // In memory the builds lie in the order they were first added.
      for (std::size_t n = 0; n < first_seen.size(); ++n) {
        EXPECT_EQ(ordered.builds[ordered.placed_at(n)], first_seen[n]) << c.name << " " << n;
        EXPECT_EQ(table.position_of(ordered.ids[ordered.placed_at(n)]), n) << c.name << " " << n;
        EXPECT_EQ(ordered.lies_at(ordered.placed_at(n)), n) << c.name << " " << n;
      }
      // And each id's build where the table holds it.
      for (std::size_t k = 0; k < ordered.ids.size(); ++k)
        EXPECT_EQ(ordered.lies_at(k), table.position_of(ordered.ids[k])) << c.name << " " << k;
    }
  }
}

TEST(BuildTable, ReplacesOrAddsOnlyWhereAsked) {
  BuildTable table;
  table.insert_or_assign(-1, marked(1));
  table.insert_or_assign(-1, marked(2));  // the all-ones id is replaced like any other
  table.insert_or_assign(9, marked(3));
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(mark_of(*table.find(-1)), 2);
  EXPECT_EQ(mark_of(table[9]), 3);
  // Asking by index for an id without a build adds an empty one.
  EXPECT_TRUE(table[4].instances.empty());
  EXPECT_EQ(table.size(), 3u);
  BuildTable copy = table;
  EXPECT_EQ(copy.in_id_order().ids, (std::vector<std::int64_t>{-1, 4, 9}));
  EXPECT_NE(copy.find(9), table.find(9));  // a copy holds builds of its own
  EXPECT_EQ(mark_of(*copy.find(9)), 3);
  EXPECT_EQ(BuildTable{}.find(-1), nullptr);
  // A table moved from is empty and takes builds again.
  BuildTable moved = std::move(copy);
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): what is left is asked
  EXPECT_FALSE(copy.contains(9));
  copy[9] = marked(4);
  EXPECT_EQ(mark_of(*copy.find(9)), 4);
  EXPECT_EQ(mark_of(*moved.find(9)), 3);
}

}  // namespace
}  // namespace quelmar
