#include "quelmar/grep_mesh/word_sort.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

std::uint64_t word(std::uint64_t high, std::uint32_t low) { return high << 32 | low; }

// Against a stable sort by the high half, for orders and spreads of ids that
// take each digit's pass or skip it.
TEST(WordSort, SortsByTheHighHalfKeepingTheOrderOfEqualOnes) {
  std::mt19937_64 random(5);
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

}  // namespace
}  // namespace quelmar
