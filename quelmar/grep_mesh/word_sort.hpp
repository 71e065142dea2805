#pragma once

// Ordering ids in words of 64 bits, an id in the high half and where it came
// in the low half: the finish puts some hundreds of thousands of them in id
// order several times over on a large project, and a comparison sort of the
// words on one thread was most of each of those steps.

#include <cstdint>
#include <span>
#include <vector>

namespace quelmar {

// Sorts `words` by their high 32 bits, words of one high half kept in the
// order they came (a radix sort: a few passes over the words, none for a
// digit all of them share).
void sort_words_by_high_half(std::vector<std::uint64_t>& words);

// Keys put in order, each with where it came among them.
struct KeyOrder {
  std::vector<std::int64_t> keys;        // ascending
  std::vector<std::uint32_t> positions;  // of each of `keys` in what was ordered
};

// `keys` ascending, the positions of one key in the order they came. Where
// every key is in 0..UINT32_MAX (an element id of any real file), each
// with its position in one word, sorted by `sort_words_by_high_half`; a
// damaged file's keys that do not fit are sorted as pairs instead. On the
// pool. At most UINT32_MAX keys (the caller's check).
KeyOrder positions_by_key(std::span<const std::int64_t> keys);

}  // namespace quelmar
