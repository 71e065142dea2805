#include "quelmar/base/id_membership.hpp"

#include <cstdint>
#include <limits>
#include <unordered_set>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// The table's signed set (as a hash set or sorted) and a walk's unsigned one
// of the same listed ids answer every record id alike, those past the signed
// range too.
TEST(IdMembership, AnswersAsTheSetItViewsWhicheverItsSign) {
  const std::unordered_set<std::int64_t> listed{1, 7, 400000,
                                                std::numeric_limits<std::int64_t>::max()};
  std::unordered_set<std::uint64_t> made;
  for (const std::int64_t id : listed) made.insert(static_cast<std::uint64_t>(id));
  const SortedIdSet sorted(listed.begin(), listed.end());
  const IdMembership table(listed), walk(made), listing(sorted);
  const struct {
    std::uint64_t id;
    bool member;
  } cases[] = {
      {1, true},
      {7, true},
      {400000, true},
      {std::uint64_t{1} << 62, false},
      {static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), true},
      {0, false},
      {8, false},
      {std::uint64_t{1} << 63, false},                     // reads as the least signed id
      {std::numeric_limits<std::uint64_t>::max(), false},  // reads as -1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table.contains(c.id), c.member) << c.id;
    EXPECT_EQ(walk.contains(c.id), c.member) << c.id;
    EXPECT_EQ(listing.contains(c.id), c.member) << c.id;
  }
}

// A view sees the set as it is when asked, not as it was when made.
TEST(IdMembership, ViewsTheCallersSetInPlace) {
  std::unordered_set<std::uint64_t> ids;
  const IdMembership view(ids);
  EXPECT_FALSE(view.contains(5));
  ids.insert(5);
  EXPECT_TRUE(view.contains(5));
}

}  // namespace
}  // namespace quelmar
