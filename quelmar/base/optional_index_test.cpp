#include "quelmar/base/optional_index.hpp"

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// Building elements hold these where they held std::optional<std::uint64_t>:
// every reading of one must give what the optional gave, or an element's
// storey, host or material would change under its readers (index 0 above
// all, which a zero-means-none slip would lose).
TEST(OptionalIndex, ReadsAsTheOptionalItStandsFor) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"none", std::nullopt},
      {"index 0", 0},
      {"index 5", 5},
      {"the largest index a list can have", OptionalIndex::kMaxIndex},
  };
  for (const Case& c : cases) {
    const OptionalIndex index = c.value;
    EXPECT_EQ(index.has_value(), c.value.has_value()) << c.what;
    EXPECT_EQ(static_cast<bool>(index), c.value.has_value()) << c.what;
    EXPECT_EQ(index.value_or(77), c.value.value_or(77)) << c.what;
    EXPECT_EQ(index.optional(), c.value) << c.what;
    EXPECT_EQ(static_cast<std::optional<std::uint64_t>>(index), c.value) << c.what;
    if (c.value) {
      EXPECT_EQ(*index, *c.value) << c.what;
    }
    EXPECT_EQ(index == std::nullopt, !c.value) << c.what;
    for (const Case& other : cases) {
      EXPECT_EQ(index == OptionalIndex(other.value), c.value == other.value)
          << c.what << " against " << other.what;
      // Against the optional itself, on either side: two nones are equal.
      EXPECT_EQ(index == other.value, c.value == other.value)
          << c.what << " against " << other.what;
      EXPECT_EQ(other.value == index, other.value == c.value)
          << other.what << " against " << c.what;
      EXPECT_EQ(index != other.value, c.value != other.value)
          << c.what << " against " << other.what;
    }
    // Against a plain value, the mark of none among them: none equals no
    // value, and the mark is no index, so nothing equals it.
    for (const std::uint64_t plain : {std::uint64_t{0}, std::uint64_t{5},
                                      OptionalIndex::kNoIndex - 1, OptionalIndex::kNoIndex}) {
      EXPECT_EQ(index == plain, c.value == plain) << c.what << " against " << plain;
      EXPECT_EQ(plain == index, plain == c.value) << plain << " against " << c.what;
      EXPECT_EQ(index != plain, c.value != plain) << c.what << " against " << plain;
    }
  }
}

TEST(OptionalIndex, IsSetAndClearedAsAnOptional) {
  OptionalIndex index;
  EXPECT_FALSE(index);
  index = 0;
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, 0u);
  index = std::nullopt;
  EXPECT_FALSE(index);
  EXPECT_EQ(index.emplace(9), 9u);
  index.reset();
  EXPECT_FALSE(index);
  static_assert(sizeof(OptionalIndex) == sizeof(std::uint64_t));
}

// The mark of none taken as a value would read back as none without a word:
// readers refuse it first, and code that slips aborts.
TEST(OptionalIndex, RefusesTheMarkOfNoneAsAnIndex) {
  EXPECT_FALSE(OptionalIndex::holds(OptionalIndex::kNoIndex));
  EXPECT_TRUE(OptionalIndex::holds(OptionalIndex::kMaxIndex));
  static_assert(OptionalIndex::kMaxIndex + 1 == OptionalIndex::kNoIndex);
  EXPECT_DEATH((void)OptionalIndex(OptionalIndex::kNoIndex), "the mark of none");
}

}  // namespace
}  // namespace quelmar
