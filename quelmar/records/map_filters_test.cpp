/*
 * Runs each filter on small ordered maps and compares the keys left. The filters work in place, so
 * later expectations in a test build on what earlier calls removed.
 */
#include "quelmar/records/map_filters.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// The id is separate from the map key, so a test can tell which of the two a filter used.
struct Grid {
  std::string name;
  std::int64_t id = 0;
};

// Keys come out in map order, so expected lists are ascending whatever order the ids were passed
// in.
std::vector<std::int64_t> keys(const auto& map) {
  std::vector<std::int64_t> out;
  for (const auto& [k, v] : map) out.push_back(k);
  return out;
}

TEST(MapFilters, NameFilterComparesLowerCasedNamesWithTheTextAsGiven) {
  std::map<std::int64_t, Grid> grids = {
      {1, {"A", 1}}, {2, {"a", 2}}, {3, {"B", 3}}, {4, {"Ab", 4}}, {5, {"Ä", 5}}};
  const auto name_of = [](const auto& e) -> const std::string& { return e.second.name; };
  // Removes "A" and "a". "Ab" stays because whole names are compared.
  remove_entries_named(grids, "a", name_of);
  EXPECT_EQ(keys(grids), (std::vector<std::int64_t>{3, 4, 5}));
  // An upper-case text never matches a lower-cased name.
  remove_entries_named(grids, "B", name_of);
  EXPECT_EQ(keys(grids), (std::vector<std::int64_t>{3, 4, 5}));
  remove_entries_named(grids, "ab", name_of);
  EXPECT_EQ(keys(grids), (std::vector<std::int64_t>{3, 5}));
}

TEST(MapFilters, IdTripleFilterKeepsTheThreeIds) {
  std::map<std::int64_t, int> m = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {7, 0}};
  // The 99 matches no entry and has no effect.
  keep_ids_among(m, std::array<std::int64_t, 3>{7, 2, 99});
  EXPECT_EQ(keys(m), (std::vector<std::int64_t>{2, 7}));
  // The id may be a field of the entry rather than its key.
  std::map<std::int64_t, Grid> grids = {{1, {"x", 10}}, {2, {"y", 20}}};
  // No key is 20, so keeping entry 2 shows that the projection was used.
  keep_ids_among(grids, std::array<std::int64_t, 3>{20, 20, 20},
                 [](const auto& e) -> const std::int64_t& { return e.second.id; });
  EXPECT_EQ(keys(grids), (std::vector<std::int64_t>{2}));
}

TEST(MapFilters, IdSetFilterKeepsMembersAndAnEmptySetKeepsNone) {
  std::map<std::int64_t, int> m = {{1, 0}, {2, 0}, {3, 0}};
  keep_ids_in(m, std::set<std::int64_t>{3, 1, 8});
  EXPECT_EQ(keys(m), (std::vector<std::int64_t>{1, 3}));
  keep_ids_in(m, std::unordered_set<std::int64_t>{});
  EXPECT_TRUE(m.empty());
}

}  // namespace
}  // namespace quelmar
