#include "quelmar/base/marked_optional.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// The holders in the tree: an element id (its mark the least value, given it
// reads as none) and an index (its mark the largest, given it aborts); and a
// mark at the top that reads as none, whose order cannot come from the raw
// words.
using LeastMarkReadsAsNone =
    MarkedOptional<std::int64_t, std::numeric_limits<std::int64_t>::min(), MarkGiven::ReadsAsNone>;
using LargestMarkAborts =
    MarkedOptional<std::uint64_t, std::numeric_limits<std::uint64_t>::max(), MarkGiven::Aborts>;
using LargestMarkReadsAsNone =
    MarkedOptional<std::int32_t, std::numeric_limits<std::int32_t>::max(), MarkGiven::ReadsAsNone>;

template <class Marked>
std::vector<std::optional<typename Marked::value_type>> values_held() {
  using T = typename Marked::value_type;
  constexpr T kLeast = std::numeric_limits<T>::min();
  constexpr T kLargest = std::numeric_limits<T>::max();
  // None, zero (a zero-means-none slip loses it), values beside the mark,
  // and the far end of the type from the mark.
  std::vector<std::optional<T>> values = {std::nullopt, T{0}, T{1}};
  if constexpr (std::is_signed_v<T>) values.push_back(T{-1});
  values.push_back(Marked::kNone == kLeast ? T(kLeast + 1) : T(kLargest - 1));
  values.push_back(Marked::kNone == kLeast ? kLargest : kLeast);
  return values;
}

// Every reading and comparison gives what the std::optional it stands for
// gives, with the optional on either side: a mark leaking into a comparison
// (none equal to a value, two nones unequal, none ordered after a value)
// would change an element's level or a building element's storey under its
// readers.
template <class Marked>
void reads_and_compares_as_the_optional() {
  using T = typename Marked::value_type;
  const auto values = values_held<Marked>();
  for (const std::optional<T>& a : values) {
    SCOPED_TRACE(a ? std::to_string(*a) : std::string("none"));
    const Marked marked = a;
    EXPECT_EQ(marked.has_value(), a.has_value());
    EXPECT_EQ(static_cast<bool>(marked), a.has_value());
    EXPECT_EQ(marked.value_or(T{42}), a.value_or(T{42}));
    EXPECT_EQ(marked.optional(), a);
    EXPECT_EQ(static_cast<std::optional<T>>(marked), a);
    EXPECT_EQ(marked == std::nullopt, !a);
    if (a) {
      EXPECT_EQ(*marked, *a);
      EXPECT_EQ(marked.value(), *a);
    }
    for (const std::optional<T>& b : values) {
      SCOPED_TRACE(b ? std::to_string(*b) : std::string("none"));
      const Marked other = b;
      EXPECT_EQ(marked == other, a == b);
      EXPECT_EQ(marked == b, a == b);
      EXPECT_EQ(b == marked, b == a);
      EXPECT_EQ(marked != b, a != b);
      EXPECT_EQ(marked < other, a < b);
      EXPECT_EQ(marked > other, a > b);
      EXPECT_EQ(marked < b, a < b);
      EXPECT_EQ(b < marked, b < a);
      EXPECT_EQ(marked >= b, a >= b);
    }
    // Against plain values, the mark among them: none equals no value, and
    // the mark is no value held, so nothing equals it.
    std::vector<T> plains;
    for (const auto& v : values)
      if (v) plains.push_back(*v);
    plains.push_back(Marked::kNone);
    for (const T plain : plains) {
      SCOPED_TRACE(plain);
      EXPECT_EQ(marked == plain, a == plain);
      EXPECT_EQ(plain == marked, plain == a);
      EXPECT_EQ(marked != plain, a != plain);
      EXPECT_EQ(marked < plain, a < plain);
      EXPECT_EQ(plain < marked, plain < a);
    }
  }
}

TEST(MarkedOptional, ReadsAndComparesAsTheOptionalItStandsFor) {
  reads_and_compares_as_the_optional<LeastMarkReadsAsNone>();
  reads_and_compares_as_the_optional<LargestMarkAborts>();
  reads_and_compares_as_the_optional<LargestMarkReadsAsNone>();
}

TEST(MarkedOptional, IsSetAndClearedAsAnOptional) {
  LeastMarkReadsAsNone id;
  EXPECT_FALSE(id);
  id = 0;
  ASSERT_TRUE(id);
  *id = 8;
  EXPECT_EQ(id, 8);
  EXPECT_EQ(id.emplace(-3), -3);
  id = std::nullopt;
  EXPECT_FALSE(id);
  id = std::optional<std::int64_t>(12);
  EXPECT_EQ(*id, 12);
  id.reset();
  EXPECT_EQ(id, std::nullopt);
  static_assert(sizeof(LeastMarkReadsAsNone) == sizeof(std::int64_t));
  static_assert(sizeof(LargestMarkAborts) == sizeof(std::uint64_t));
}

// The mark given as a value: where it reads as none (an id no source gives,
// as an out-of-range id names nothing), it is none by every way of giving
// it; where it aborts, every way of giving it aborts, never losing the value
// without a word.
TEST(MarkedOptional, TheMarkGivenIsTheHoldersChoice) {
  constexpr std::int64_t kIdMark = LeastMarkReadsAsNone::kNone;
  EXPECT_FALSE(LeastMarkReadsAsNone(kIdMark).has_value());
  EXPECT_FALSE(LeastMarkReadsAsNone(std::optional<std::int64_t>(kIdMark)).has_value());
  LeastMarkReadsAsNone id = 5;
  id.emplace(kIdMark);
  EXPECT_FALSE(id.has_value());
  EXPECT_FALSE(LeastMarkReadsAsNone::holds(kIdMark));

  constexpr std::uint64_t kIndexMark = LargestMarkAborts::kNone;
  EXPECT_FALSE(LargestMarkAborts::holds(kIndexMark));
  EXPECT_TRUE(LargestMarkAborts::holds(kIndexMark - 1));
  EXPECT_DEATH((void)LargestMarkAborts(kIndexMark), "the mark of none");
  EXPECT_DEATH((void)LargestMarkAborts(std::optional<std::uint64_t>(kIndexMark)),
               "the mark of none");
  EXPECT_DEATH(LargestMarkAborts(1).emplace(kIndexMark), "the mark of none");
}

// Reading the value of none stops, where a std::optional's would read
// whatever the word holds: for these the mark, a value that looks real.
TEST(MarkedOptional, ReadingTheValueOfNoneAborts) {
  EXPECT_DEATH((void)*LeastMarkReadsAsNone(), "the value of none");
  EXPECT_DEATH((void)LargestMarkAborts().value(), "the value of none");
  // The aborting index's own readings, where the one-word index before read
  // the raw word back unchecked.
  const LargestMarkAborts none;
  EXPECT_DEATH((void)*none, "the value of none");
  EXPECT_DEATH((void)*none.operator->(), "the value of none");
  LargestMarkReadsAsNone writable;
  EXPECT_DEATH((void)++*writable, "the value of none");
}

// Whether the value held can be written through `*` or what `emplace`
// gives: where the mark given aborts, a mark written so would be held as a
// value unrefused, so neither may be written through.
template <class Marked>
concept WritableThroughStar = requires(Marked m) {
  *m = 1;
};
template <class Marked>
concept WritableThroughEmplace = requires(Marked m) {
  m.emplace(1) = 1;
};
static_assert(WritableThroughStar<LeastMarkReadsAsNone>);
static_assert(WritableThroughEmplace<LeastMarkReadsAsNone>);
static_assert(!WritableThroughStar<LargestMarkAborts>);
static_assert(!WritableThroughEmplace<LargestMarkAborts>);

}  // namespace
}  // namespace quelmar
