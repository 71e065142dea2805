// The scan's sets of element ids: each id is in the set once it was put in
// and no other is, whatever ids a damaged record gives (negative ones, the
// all-ones word the table cannot hold, ids past 32 bits whose low word is
// another id's), as a set of nodes answers.

#include "quelmar/base/element_id_words.hpp"

#include <cstdint>
#include <numeric>
#include <random>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(ElementIdWords, AnswersAsASetOfNodesWhicheverIdsCome) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> ids;  // in the order they are put in; repeats come again
  };
  std::vector<std::int64_t> shuffled(5000);
  std::iota(shuffled.begin(), shuffled.end(), 1);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  std::vector<std::int64_t> repeated = shuffled;
  repeated.insert(repeated.end(), shuffled.begin(), shuffled.begin() + 700);
  const std::int64_t wide = std::int64_t{1} << 32;
  const std::int64_t all_ones = std::int64_t{UINT32_MAX};
  const std::vector<std::int64_t> odd = {5,         -1,        0,        all_ones, all_ones - 1,
                                         INT64_MAX, INT64_MIN, wide + 5, 5,        wide + 5,
                                         -1,        all_ones,  wide - 1, wide};
  for (const Case& c : {Case{"none", {}}, Case{"shuffled", shuffled}, Case{"repeated", repeated},
                        Case{"odd ids", odd}}) {
    ElementIdWords set;
    std::unordered_set<std::int64_t> expected;
    for (const std::int64_t id : c.ids)
      EXPECT_EQ(set.insert(id), expected.insert(id).second) << c.name << " " << id;
    EXPECT_EQ(set.size(), expected.size()) << c.name;
    EXPECT_EQ(set.empty(), expected.empty()) << c.name;
    for (const std::int64_t id : c.ids) {
      EXPECT_TRUE(set.contains(id)) << c.name << " " << id;
      // Next to each id, those never put in are not found (wrapping
      // around at the ends of the ids).
      for (const std::uint64_t step : {std::uint64_t{1}, ~std::uint64_t{0}, std::uint64_t{1} << 32,
                                       ~(std::uint64_t{1} << 32) + 1}) {
        const auto near = static_cast<std::int64_t>(static_cast<std::uint64_t>(id) + step);
        EXPECT_EQ(set.contains(near), expected.contains(near)) << c.name << " " << near;
      }
    }
    // Emptied, it takes every id again.
    set.clear();
    EXPECT_TRUE(set.empty()) << c.name;
    for (const std::int64_t id : expected) EXPECT_TRUE(set.insert(id)) << c.name << " " << id;
  }
}

}  // namespace
}  // namespace quelmar
