#include "quelmar/grep_mesh/word_sort.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <utility>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/parallel_sort.h>

#include "quelmar/base/check.hpp"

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

KeyOrder positions_by_key(std::span<const std::int64_t> keys) {
  QUELMAR_CHECK(keys.size() <= UINT32_MAX, "more keys than positions");
  // Each step a slice a thread: the finish orders some hundreds of
  // thousands of ids this way while the rest of the pool would wait.
  constexpr std::size_t kSlice = 4096;
  const std::size_t count = keys.size();
  const auto each = [&](auto&& step) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kSlice),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t k = range.begin(); k != range.end(); ++k) step(k);
                      });
  };
  const bool narrow = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, count, kSlice), true,
      [&](const tbb::blocked_range<std::size_t>& range, bool fits) {
        for (std::size_t k = range.begin(); fits && k != range.end(); ++k)
          fits = keys[k] >= 0 && keys[k] <= std::int64_t{UINT32_MAX};
        return fits;
      },
      std::logical_and<>{});
  KeyOrder out;
  out.keys.resize(count);
  out.positions.resize(count);
  // Keys that came in order (a single run's) keep it.
  if (std::ranges::is_sorted(keys)) {
    each([&](std::size_t k) {
      out.keys[k] = keys[k];
      out.positions[k] = static_cast<std::uint32_t>(k);
    });
    return out;
  }
  if (narrow) {
    std::vector<std::uint64_t> words(count);
    each([&](std::size_t k) { words[k] = static_cast<std::uint64_t>(keys[k]) << 32 | k; });
    sort_words_by_high_half(words);
    each([&](std::size_t k) {
      out.keys[k] = static_cast<std::int64_t>(words[k] >> 32);
      out.positions[k] = static_cast<std::uint32_t>(words[k]);
    });
    return out;
  }
  // The positions are all different: the order is one order, however the
  // sort runs.
  each([&](std::size_t k) { out.positions[k] = static_cast<std::uint32_t>(k); });
  tbb::parallel_sort(out.positions, [&](std::uint32_t a, std::uint32_t b) {
    return keys[a] < keys[b] || (keys[a] == keys[b] && a < b);
  });
  each([&](std::size_t k) { out.keys[k] = keys[out.positions[k]]; });
  return out;
}

}  // namespace quelmar
