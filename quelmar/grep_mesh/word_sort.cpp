#include "quelmar/grep_mesh/word_sort.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace quelmar {

void sort_words_by_high_half(std::vector<std::uint64_t>& words) {
  // Three digits of eleven bits cover the high half; a digit's counts fit
  // in the first level of the cache.
  constexpr unsigned kDigitBits = 11;
  constexpr std::size_t kDigits = 3;
  constexpr std::size_t kValues = std::size_t{1} << kDigitBits;
  constexpr std::size_t kFewWords = kDigits * kValues;
  const auto digit = [](std::uint64_t word, std::size_t d) {
    return static_cast<std::size_t>(word >> (32 + d * kDigitBits)) & (kValues - 1);
  };
  // A few words are sorted as they are: the digits' counts alone would
  // hold more than they.
  if (words.size() < kFewWords) {
    std::ranges::stable_sort(words, {}, [](std::uint64_t word) { return word >> 32; });
    return;
  }
  std::vector<std::array<std::size_t, kValues>> counts(kDigits);
  for (const std::uint64_t word : words)
    for (std::size_t d = 0; d < kDigits; ++d) ++counts[d][digit(word, d)];
  std::vector<std::uint64_t> into;
  for (std::size_t d = 0; d < kDigits; ++d) {
    std::array<std::size_t, kValues>& count = counts[d];
    if (count[digit(words.front(), d)] == words.size()) continue;
    std::size_t at = 0;
    for (std::size_t& n : count) at += std::exchange(n, at);
    into.resize(words.size());
    for (const std::uint64_t word : words) into[count[digit(word, d)]++] = word;
    words.swap(into);
  }
}

}  // namespace quelmar
