#include "quelmar/base/recent_by_bytes.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(RecentByBytes, GivesAValueOnlyForTheVeryBytesItWasKeptFor) {
  RecentByBytes<int> cache(4, 16);
  cache.remember(bytes("schema"), 1);
  const struct {
    std::string_view key;
    std::optional<int> found;
  } cases[] = {
      {"schema", 1},
      {"schem", std::nullopt},    // a prefix
      {"schema!", std::nullopt},  // one byte more
      {"schemb", std::nullopt},   // the last byte differs
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cache.find(bytes(c.key)), c.found) << c.key;
  // Kept again for the same bytes, the first value stays.
  cache.remember(bytes("schema"), 2);
  EXPECT_EQ(cache.find(bytes("schema")), 1);
}

TEST(RecentByBytes, TheOldestGoesAndLongKeysAreNeverKept) {
  RecentByBytes<int> cache(2, 4);
  cache.remember(bytes("a"), 1);
  cache.remember(bytes("b"), 2);
  cache.remember(bytes("c"), 3);
  EXPECT_EQ(cache.find(bytes("a")), std::nullopt);
  EXPECT_EQ(cache.find(bytes("b")), 2);
  EXPECT_EQ(cache.find(bytes("c")), 3);
  cache.remember(bytes("toolong"), 4);
  EXPECT_EQ(cache.find(bytes("toolong")), std::nullopt);
  // The long key pushed nothing out.
  EXPECT_EQ(cache.find(bytes("b")), 2);
}

}  // namespace
}  // namespace quelmar
