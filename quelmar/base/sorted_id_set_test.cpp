#include "quelmar/base/sorted_id_set.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

// Each set answers every id as a hash set of the same ids does, close
// together (answered by bits) or far apart (by a search), at the edges of
// the signed range too, and iterates its ids ascending, each once.
TEST(SortedIdSet, AnswersAsAHashSetOfItsIds) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> ids;
  };
  const std::vector<Case> cases{
      {"empty", {}},
      {"one id", {7}},
      {"ascending, close together", {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144}},
      {"in any order, repeated", {40, 3, 40, 12, 3, 3, 99, 12}},
      {"far apart", {1, 1000000, 5000000000, 90000000000000}},
      {"negative and positive", {-5, -1, 0, 2, 63, 64, 65}},
      {"the signed range's ends", {kLeast, -1, 0, kMost}},
      {"close to the least", {kLeast, kLeast + 1, kLeast + 64, kLeast + 130}},
      {"close to the most", {kMost - 130, kMost - 64, kMost - 1, kMost}},
  };
  for (const Case& c : cases) {
    const SortedIdSet set(c.ids);
    const std::unordered_set<std::int64_t> expected(c.ids.begin(), c.ids.end());
    EXPECT_EQ(set.size(), expected.size()) << c.what;
    EXPECT_EQ(set.empty(), expected.empty()) << c.what;
    std::vector<std::int64_t> asked{kLeast, kLeast + 1, -65, -64, -2, -1,        0,    1,
                                    4,      62,         63,  64,  66, kMost - 1, kMost};
    for (const std::int64_t id : c.ids)
      for (const std::int64_t step : {-64, -1, 0, 1, 64})
        if ((step < 0 && id >= kLeast - step) || (step >= 0 && id <= kMost - step))
          asked.push_back(id + step);
    for (const std::int64_t id : asked) {
      EXPECT_EQ(set.contains(id), expected.contains(id)) << c.what << ", id " << id;
      EXPECT_EQ(set.count(id), expected.count(id)) << c.what << ", id " << id;
    }
    const std::vector<std::int64_t> iterated(set.begin(), set.end());
    EXPECT_TRUE(std::is_sorted(iterated.begin(), iterated.end())) << c.what;
    EXPECT_EQ(std::unordered_set<std::int64_t>(iterated.begin(), iterated.end()), expected)
        << c.what;
  }
}

// Sets of the same ids are equal however the ids came; a set of other ids is
// not, one id more or less.
TEST(SortedIdSet, EqualityIsOfTheIdsAlone) {
  const SortedIdSet set{5, 1, 9};
  EXPECT_EQ(set, (SortedIdSet{1, 5, 9}));
  EXPECT_EQ(set, (SortedIdSet{9, 9, 5, 1, 1}));
  EXPECT_NE(set, (SortedIdSet{1, 5}));
  EXPECT_NE(set, (SortedIdSet{1, 5, 9, 10}));
  EXPECT_EQ(SortedIdSet{}, SortedIdSet(std::vector<std::int64_t>{}));
  const SortedIdSet copy = set;
  EXPECT_EQ(copy, set);
  EXPECT_TRUE(copy.contains(9));
}

// A project-sized set, once with its ids in runs with gaps (as a table lists
// them) and once scattered over a wide range, answers as the hash set.
TEST(SortedIdSet, AProjectSizedSetAnswersAsAHashSet) {
  std::mt19937_64 draw(12345);
  for (const std::int64_t spread : {std::int64_t{3}, std::int64_t{1} << 40}) {
    std::vector<std::int64_t> ids;
    std::int64_t id = 100;
    for (int k = 0; k < 300000; ++k) {
      id += 1 + static_cast<std::int64_t>(draw() % static_cast<std::uint64_t>(spread));
      ids.push_back(id);
    }
    std::shuffle(ids.begin(), ids.end(), draw);
    const SortedIdSet set(ids);
    const std::unordered_set<std::int64_t> expected(ids.begin(), ids.end());
    ASSERT_EQ(set.size(), expected.size()) << spread;
    for (int k = 0; k < 200000; ++k) {
      const std::int64_t asked =
          k % 2 == 0 ? ids[static_cast<std::size_t>(k) % ids.size()] + k % 3
                     : static_cast<std::int64_t>(draw() % static_cast<std::uint64_t>(id + 200));
      ASSERT_EQ(set.contains(asked), expected.contains(asked)) << spread << ", id " << asked;
    }
  }
}

}  // namespace
}  // namespace quelmar
