#pragma once

// Lists gathered on the pool in the order of what they are gathered from:
// each slice of the positions into a list of its own, the lists joined in
// slice order after. A reduction whose body takes its running list by
// value (as oneTBB's functional form hands it over) copied the list it had
// at every range it took, and joined by copying the left list again.

#include <algorithm>
#include <cstddef>
#include <vector>

#include <oneapi/tbb/parallel_for.h>

namespace quelmar {

// What `pick(i, list)` appends to `list` for each `i` of `[0, count)`,
// in order of `i`, whichever threads take the slices.
template <class T, class Pick>
std::vector<T> gather_in_order(std::size_t count, Pick pick) {
  constexpr std::size_t kSlice = 4096;
  const std::size_t slices = (count + kSlice - 1) / kSlice;
  std::vector<std::vector<T>> parts(slices);
  tbb::parallel_for(std::size_t{0}, slices, [&](std::size_t s) {
    const std::size_t end = std::min(count, (s + 1) * kSlice);
    for (std::size_t i = s * kSlice; i < end; ++i) pick(i, parts[s]);
  });
  std::size_t total = 0;
  for (const std::vector<T>& part : parts) total += part.size();
  std::vector<T> out;
  out.reserve(total);
  for (std::vector<T>& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
    part = {};
  }
  return out;
}

}  // namespace quelmar
