#include "quelmar/base/sorted_id_map.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Entries = std::vector<std::pair<std::int64_t, std::int64_t>>;

// What a std::map filled by `try_emplace` in the same order holds: the
// table is made in its stead, so it must answer as it did.
Entries first_met(const Entries& met) {
  std::map<std::int64_t, std::int64_t> map;
  for (const auto& [id, value] : met) map.try_emplace(id, value);
  return {map.begin(), map.end()};
}

TEST(SortedIdMap, MadeFromEntriesInAnyOrderKeepsTheFirstOfEachIdAsAMapWould) {
  const struct {
    std::string what;
    Entries met;
  } cases[] = {
      {"none", {}},
      {"ascending, each once", {{1, 10}, {2, 20}, {7, 70}}},
      {"descending", {{9, 90}, {5, 50}, {-3, -30}}},
      {"an id met again later keeps its first value", {{4, 1}, {2, 2}, {4, 3}, {2, 4}, {4, 5}}},
      {"equal ids side by side", {{3, 1}, {3, 2}, {3, 3}}},
      {"runs up and down", {{1, -1}, {3, -2}, {2, -3}, {9, -4}, {4, -5}, {8, -6}, {1, -7}}},
      {"the widest ids", {{INT64_MAX, 1}, {INT64_MIN, 2}, {0, 3}, {INT64_MAX, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto table = SortedIdMap<std::int64_t>::first_of_each(c.met);
    const Entries expected = first_met(c.met);
    EXPECT_EQ(table.entries(), expected);
    EXPECT_EQ(Entries(table.begin(), table.end()), expected);
    for (const auto& [id, value] : expected) {
      ASSERT_TRUE(table.contains(id));
      EXPECT_EQ(table.at(id), value);
      EXPECT_EQ(table.find(id)->second, value);
    }
    for (const std::int64_t absent : {std::int64_t{-100}, std::int64_t{6}, std::int64_t{100}}) {
      const bool held =
          std::ranges::any_of(expected, [&](const auto& e) { return e.first == absent; });
      EXPECT_EQ(table.contains(absent), held);
      EXPECT_EQ(table.find(absent) == table.end(), !held);
    }
  }
}

TEST(SortedIdMap, EntriesAddedOneByOneStayInIdOrderAsInAMap) {
  // Added at the end, in the middle, before the first, again and again:
  // each step compared with a std::map given the same step.
  SortedIdMap<std::int64_t> table;
  std::map<std::int64_t, std::int64_t> map;
  const auto same = [&] { return table.entries() == Entries(map.begin(), map.end()); };
  const struct {
    char step;  // e: try_emplace, a: insert_or_assign, i: [], x: erase
    std::int64_t id, value;
  } steps[] = {{'e', 5, 50}, {'e', 9, 90}, {'e', 7, 70},  {'e', 1, 10}, {'e', 7, 71},
               {'a', 7, 72}, {'a', 3, 30}, {'i', 9, 91},  {'i', 4, 0},  {'x', 5, 0},
               {'x', 6, 0},  {'e', 5, 51}, {'a', 10, 100}};
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.step << " " << s.id);
    switch (s.step) {
      case 'e': {
        const auto [at, added] = table.try_emplace(s.id, s.value);
        const auto [map_at, map_added] = map.try_emplace(s.id, s.value);
        EXPECT_EQ(added, map_added);
        EXPECT_EQ(at->second, map_at->second);
        break;
      }
      case 'a': {
        const auto [at, added] = table.insert_or_assign(s.id, s.value);
        EXPECT_EQ(added, map.insert_or_assign(s.id, s.value).second);
        EXPECT_EQ(at->second, s.value);
        break;
      }
      case 'i':
        table[s.id] = s.value;
        map[s.id] = s.value;
        break;
      case 'x': EXPECT_EQ(table.erase(s.id), map.erase(s.id)); break;
    }
    EXPECT_TRUE(same());
  }
  EXPECT_EQ(table, SortedIdMap<std::int64_t>::first_of_each(Entries(map.begin(), map.end())));
}

// A value is moved in, never copied, whether its id is new (at the end or
// within) or already there: a value that cannot be copied shows it.
TEST(SortedIdMap, InsertOrAssignMovesTheValueIn) {
  SortedIdMap<std::unique_ptr<int>> table;
  const struct {
    std::int64_t id;
    int value;
    bool added;
  } steps[] = {{5, 50, true}, {9, 90, true}, {7, 70, true}, {5, 51, false}, {-1, -10, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.id);
    auto value = std::make_unique<int>(s.value);
    const int* const made = value.get();
    const auto [at, added] = table.insert_or_assign(s.id, std::move(value));
    EXPECT_EQ(added, s.added);
    EXPECT_EQ(at->first, s.id);
    EXPECT_EQ(at->second.get(), made);
  }
  std::vector<std::pair<std::int64_t, int>> held;
  for (const auto& [id, value] : table) held.emplace_back(id, *value);
  EXPECT_EQ(held,
            (std::vector<std::pair<std::int64_t, int>>{{-1, -10}, {5, 51}, {7, 70}, {9, 90}}));
}

}  // namespace
}  // namespace quelmar
