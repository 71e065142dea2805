/*
 * Checks both orderings of the header against std::stable_sort, whose stability fixes exactly one
 * right answer for keys that repeat. Each test walks a table of named cases, builds the expected
 * vectors itself and compares them whole, so a lost tie order fails like a wrong key order. The
 * generators have fixed seeds, so each run sees the same input.
 */
#include "quelmar/grep_mesh/word_sort.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

namespace quelmar {
namespace {

// `high` has to stay below 2^32, or the shift drops its upper bits; `low` cannot reach into the
// high half. word(7, 3) is 0x0000000700000003.
std::uint64_t word(std::uint64_t high, std::uint32_t low) { return high << 32 | low; }

// Against a stable sort by the high half, for orders and spreads of ids that
// take each digit's pass or skip it.
TEST(WordSort, SortsByTheHighHalfKeepingTheOrderOfEqualOnes) {
  std::mt19937_64 random(5);
  // The low half counts up, so words with equal high halves still differ and a swap between them
  // shows.
  const auto spread = [&](std::uint64_t bound, std::size_t count) {
    std::vector<std::uint64_t> words;
    for (std::uint32_t k = 0; k < count; ++k) words.push_back(word(random() % bound, k));
    return words;
  };
  std::vector<std::uint64_t> descending;
  for (std::uint32_t k = 0; k < 5000; ++k) descending.push_back(word(5000 - k, k));
  struct Case {
    const char* what;
    std::vector<std::uint64_t> words;
  };
  // Radix passes start at 6144 words (3 digits of 2048 values); shorter cases, `descending` among
  // them, take the comparison sort. Ids below 1000 need one pass, those below 300000 stay under
  // 2^22 and need two, and the full 32 bits need three.
  const Case cases[] = {
      {"none", {}},
      {"one", {word(7, 3)}},
      {"in order", {word(1, 9), word(2, 0), word(3, 5)}},
      {"one high half, the low ones in no order", {word(4, 9), word(4, 1), word(4, 5)}},
      {"repeats among others", {word(9, 0), word(2, 1), word(9, 2), word(2, 3), word(0, 4)}},
      {"descending", descending},
      {"ids of one digit", spread(1000, 3000)},
      {"ids of one digit, more of them", spread(1000, 30000)},
      {"ids of two digits, repeating", spread(300000, 400000)},
      {"every bit of the high half", spread(std::uint64_t{1} << 32, 20000)},
      {"the largest high halves", {word(0xffffffff, 1), word(0, 2), word(0xfffffffe, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint64_t> expected = c.words;
    std::ranges::stable_sort(expected, {}, [](std::uint64_t w) { return w >> 32; });
    std::vector<std::uint64_t> sorted = c.words;
    sort_words_by_high_half(sorted);
    EXPECT_EQ(sorted, expected);
  }
}

// Against a stable sort of the positions by key, on either side of what
// one word holds (every key in 0..UINT32_MAX, or one past either end), for
// repeats, keys that came in order, and more keys than the radix sort's
// few, on pools of any size.
TEST(PositionsByKey, OrdersByKeyKeepingTheOrderOfEqualOnes) {
  constexpr std::int64_t kTop = std::int64_t{UINT32_MAX};
  std::mt19937_64 random(9);
  // Keys lie in [low, high), and high - low must fit in 64 signed bits: the widest case below
  // gives exactly INT64_MAX.
  const auto spread = [&](std::int64_t low, std::int64_t high, std::size_t count) {
    std::vector<std::int64_t> keys(count);
    for (std::int64_t& key : keys)
      key = low + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(high - low));
    return keys;
  };
  std::vector<std::int64_t> ascending(20000);
  // Runs from kTop - 10000 to kTop + 9999; being sorted, it is copied through without either sort.
  std::iota(ascending.begin(), ascending.end(), kTop - 10000);
  std::vector<std::int64_t> narrow_many = spread(0, 40000, 30000);
  std::vector<std::int64_t> one_wide = narrow_many;
  // A single key outside the range sends the whole input to the sort by pairs.
  one_wide[17] = kTop + 1;
  struct Case {
    const char* what;
    std::vector<std::int64_t> keys;
  };
  // Cut to 32 bits, 2^32 + 5 would tie with 5, so that case fails if wide keys are ever packed
  // into words.
  const Case cases[] = {
      {"none", {}},
      {"one", {7}},
      {"repeats", {9, 2, 9, 2, 0, 9}},
      {"the largest key a word holds", {kTop, 0, kTop, kTop - 1, 1}},
      {"one past it", {kTop + 1, kTop, 0, kTop + 1, 5}},
      {"negative keys", {3, -1, 0, -1, INT64_MIN, 3}},
      {"wide keys whose low words repeat narrow ones",
       {(std::int64_t{1} << 32) + 5, 5, 4, INT64_MAX}},
      {"in order, across the word's end", ascending},
      {"many narrow, repeating", narrow_many},
      {"many narrow and one wide", one_wide},
      {"many of every sign", spread(INT64_MIN / 2, INT64_MAX / 2, 20000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint32_t> positions(c.keys.size());
    std::iota(positions.begin(), positions.end(), 0u);
    // Positions start ascending, so a stable sort leaves those of equal keys ascending.
    std::ranges::stable_sort(positions, {}, [&](std::uint32_t k) { return c.keys[k]; });
    std::vector<std::int64_t> keys;
    for (const std::uint32_t k : positions) keys.push_back(c.keys[k]);
    // The order must not depend on how the slices fall to threads.
    for (const int threads : {1, 4}) {
      KeyOrder order;
      tbb::task_arena(threads).execute([&] { order = positions_by_key(c.keys); });
      EXPECT_EQ(order.keys, keys) << threads;
      EXPECT_EQ(order.positions, positions) << threads;
    }
  }
}

}  // namespace
}  // namespace quelmar
