// The search for an id's bytes: every place it stands is found from where
// the search starts, whichever byte the search keys on, and nothing is
// found beyond the bytes or in a pattern cut by their end.

#include "quelmar/base/id_bytes_search.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(IdBytesSearch, FindsEveryPlaceFromWhereItStarts) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> id;
    std::size_t from;
    std::size_t found;
  };
  const Case cases[] = {
      {"keyed on the second byte", {9, 1, 2, 3, 4, 9}, {1, 2, 3, 4}, 0, 1},
      {"second byte zero", {0, 0, 7, 0, 0, 0, 0, 0}, {7, 0, 0, 0}, 0, 2},
      {"second byte FF, at the very start", {5, 0xFF, 0xFF, 0xFF, 1}, {5, 0xFF, 0xFF, 0xFF}, 0, 0},
      {"at the very end", {0, 0, 0, 1, 2, 3, 4}, {1, 2, 3, 4}, 0, 3},
      {"the anchor byte alone does not match", {2, 2, 2, 2, 2}, {1, 2, 3, 4}, 0, kIdBytesNotFound},
      {"cut by the end", {0, 1, 2, 3}, {1, 2, 3, 4}, 0, kIdBytesNotFound},
      {"the next place after `from`", {1, 2, 3, 4, 1, 2, 3, 4}, {1, 2, 3, 4}, 1, 4},
      {"from beyond the last place", {1, 2, 3, 4}, {1, 2, 3, 4}, 1, kIdBytesNotFound},
      {"from beyond the bytes", {1, 2, 3, 4}, {1, 2, 3, 4}, 9, kIdBytesNotFound},
      {"an eight-byte id", {0, 8, 7, 6, 5, 4, 3, 2, 1}, {8, 7, 6, 5, 4, 3, 2, 1}, 0, 1},
      {"fewer bytes than the id", {1, 2}, {1, 2, 3, 4}, 0, kIdBytesNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(find_id_bytes(c.bytes, c.id, c.from), c.found) << c.what;
}

}  // namespace
}  // namespace quelmar
