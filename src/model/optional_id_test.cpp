#include "src/model/optional_id.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// Every comparison and read gives what the std::optional it replaces gave,
// over ids of every kind a model holds: the document's, its built-in
// negatives, the editor's own and none. A flag folded into the id that
// leaked into a comparison (none equal to an id, or ordered after one)
// would show here.
TEST(OptionalId, ReadsAndComparesAsAStdOptional) {
  const std::vector<std::optional<std::int64_t>> values = {
      std::nullopt,
      0,
      1,
      311,
      -1,
      -2000011,
      -1'000'000'000'000,
      std::numeric_limits<std::int64_t>::max(),
      std::numeric_limits<std::int64_t>::min() + 1,
  };
  for (const auto& a : values) {
    const OptionalId id = a;
    EXPECT_EQ(id.has_value(), a.has_value());
    EXPECT_EQ(static_cast<bool>(id), static_cast<bool>(a));
    EXPECT_EQ(id.value_or(42), a.value_or(42));
    EXPECT_EQ(std::optional<std::int64_t>(id), a);
    EXPECT_EQ(id == std::nullopt, a == std::nullopt);
    if (a) {
      EXPECT_EQ(*id, *a);
      EXPECT_TRUE(id == *a);
    }
    for (const auto& b : values) {
      const OptionalId other = b;
      EXPECT_EQ(id == other, a == b);
      EXPECT_EQ(id == b, a == b);
      EXPECT_EQ(id < other, a < b);
      EXPECT_EQ(id > other, a > b);
      if (b) {
        EXPECT_EQ(id == *b, a == *b);
      }
    }
  }
}

TEST(OptionalId, WrittenAsAStdOptional) {
  OptionalId id;
  EXPECT_FALSE(id.has_value());
  id = 7;
  EXPECT_EQ(id, 7);
  *id = 8;
  EXPECT_EQ(id.value(), 8);
  id.reset();
  EXPECT_EQ(id, std::nullopt);
  id.emplace(-3);
  EXPECT_EQ(id, std::optional<std::int64_t>(-3));
  id = std::nullopt;
  EXPECT_FALSE(id);
  id = std::optional<std::int64_t>(12);
  EXPECT_EQ(id, 12);
  // The one id held for none: given, it reads as none, as a std::optional
  // never would, but no document nor the editor gives it.
  id = std::numeric_limits<std::int64_t>::min();
  EXPECT_FALSE(id.has_value());
}

// An element's two optional ids are one word each: the point of the type.
static_assert(sizeof(OptionalId) == 8);

}  // namespace
}  // namespace dorvek
