// An id set answers as a plain set does for every id a record may give, and
// keeps the order the ids first came in.

#include "quelmar/ifc/ordered_id_set.hpp"

#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(OrderedIdSet, AgreesWithASetAndKeepsTheFirstOrder) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> ids;  // in the order they are inserted; repeats come again
  };
  std::vector<std::int64_t> many;  // enough for the table to grow several times
  for (std::int64_t id = 0; id < 5000; ++id) many.push_back((id * 7919) % 5003);
  for (std::int64_t id = 0; id < 5000; id += 3) many.push_back(id);
  const Case cases[] = {
      {"the ends of the narrow ids and past them",
       {0, UINT32_MAX - 1, UINT32_MAX, std::int64_t{UINT32_MAX} + 1, 0, UINT32_MAX}},
      {"the all-ones words and negative ids", {-1, -1, -2, INT64_MIN, INT64_MAX, -1, INT64_MIN}},
      {"a wide id with the low word of a narrow one",
       {5, (std::int64_t{1} << 32) + 5, 5, (std::int64_t{1} << 32) + 5}},
      {"many, repeated", many},
  };
  // With room made for every id once half of them are in, as for a caller
  // about to insert many, and without.
  for (const bool reserved : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (reserved ? ", reserved" : ""));
      OrderedIdSet set;
      std::set<std::int64_t> plain;
      std::vector<std::int64_t> first_order;
      for (std::size_t k = 0; k < c.ids.size(); ++k) {
        const std::int64_t id = c.ids[k];
        if (reserved && k == c.ids.size() / 2) set.reserve(c.ids.size());
        EXPECT_EQ(set.contains(id), plain.contains(id)) << id;
        const bool fresh = plain.insert(id).second;
        if (fresh) first_order.push_back(id);
        EXPECT_EQ(set.insert(id), fresh) << id;
        EXPECT_TRUE(set.contains(id)) << id;
      }
      EXPECT_EQ(set.in_order(), first_order);
      EXPECT_EQ(set.size(), plain.size());
      // Ids next to the members that were never inserted are not held.
      for (const std::int64_t id : c.ids) {
        if (id > INT64_MIN) {
          EXPECT_EQ(set.contains(id - 1), plain.contains(id - 1)) << id - 1;
        }
        if (id < INT64_MAX) {
          EXPECT_EQ(set.contains(id + 1), plain.contains(id + 1)) << id + 1;
        }
      }
    }
}

}  // namespace
}  // namespace quelmar
