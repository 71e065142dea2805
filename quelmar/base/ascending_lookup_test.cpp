// Lookups by mostly ascending keys answer as the map's (or the set's, or
// the sorted list's) own search does, whatever the order and the gaps of the keys asked.

#include "quelmar/base/ascending_lookup.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(AscendingLookup, AnswersAsTheMapsFindInAnyOrder) {
  // Keys 10, 20, ... 400: a gap of one key between entries, and runs of
  // misses longer than the steps taken before a search.
  std::map<std::int64_t, std::string> map;
  for (std::int64_t key = 10; key <= 400; key += 10) map.emplace(key, std::to_string(key));
  struct Case {
    const char* name;
    std::vector<std::int64_t> keys;
  };
  const Case cases[] = {
      {"every key in order", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      {"misses between hits", {5, 10, 15, 20, 25, 30, 35}},
      {"the same key again", {30, 30, 30, 40, 40}},
      {"a jump past the steps, then on", {10, 300, 310, 320}},
      {"back to an earlier key", {200, 210, 50, 60, 10}},
      {"below the first, past the last", {-7, 0, 9, 401, 1000, 400, 390}},
      {"a jump to the end then back", {10, 400, 405, 20}},
      {"back to the key just passed", {10, 20, 10, 25, 20, 20}},
  };
  // The same entries as a sorted list, and their keys alone, as a sorted
  // list and as a set (searched down its own tree), asked alike.
  const std::vector<std::pair<std::int64_t, std::string>> list(map.begin(), map.end());
  std::vector<std::int64_t> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  const std::set<std::int64_t> key_set(keys.begin(), keys.end());
  for (const Case& c : cases) {
    AscendingLookup lookup(map);
    AscendingLookup list_lookup(list);
    AscendingLookup key_lookup(keys);
    AscendingLookup set_lookup(key_set);
    for (const std::int64_t key : c.keys) {
      EXPECT_EQ(key_lookup.contains(key), map.contains(key)) << c.name << ", keys key " << key;
      EXPECT_EQ(set_lookup.contains(key), map.contains(key)) << c.name << ", set key " << key;
      const auto found = map.find(key);
      const std::string* expected = found == map.end() ? nullptr : &found->second;
      EXPECT_EQ(lookup.find(key), expected) << c.name << ", key " << key;
      EXPECT_EQ(lookup.contains(key), expected != nullptr) << c.name << ", key " << key;
      const std::string* listed = list_lookup.find(key);
      EXPECT_EQ(listed != nullptr, expected != nullptr) << c.name << ", list key " << key;
      if (listed != nullptr && expected != nullptr) {
        EXPECT_EQ(*listed, *expected) << c.name << ", list key " << key;
      }
    }
  }
}

TEST(AscendingLookup, EmptyMapHoldsNothing) {
  const std::map<std::int64_t, int> empty;
  AscendingLookup lookup(empty);
  const std::vector<std::pair<std::int64_t, int>> no_list;
  AscendingLookup list_lookup(no_list);
  const std::vector<std::int64_t> no_keys;
  AscendingLookup key_lookup(no_keys);
  for (const std::int64_t key : {3, 1, 2}) {
    EXPECT_EQ(lookup.find(key), nullptr);
    EXPECT_EQ(list_lookup.find(key), nullptr);
    EXPECT_FALSE(key_lookup.contains(key));
  }
}

}  // namespace
}  // namespace quelmar
