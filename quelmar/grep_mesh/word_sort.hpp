#pragma once

// Ordering ids in words of 64 bits, an id in the high half and where it came
// in the low half: the finish puts some hundreds of thousands of them in id
// order several times over on a large project, and a comparison sort of the
// words on one thread was most of each of those steps.

#include <cstdint>
#include <vector>

namespace quelmar {

// Sorts `words` by their high 32 bits, words of one high half kept in the
// order they came (a radix sort: a few passes over the words, none for a
// digit all of them share).
void sort_words_by_high_half(std::vector<std::uint64_t>& words);

}  // namespace quelmar
