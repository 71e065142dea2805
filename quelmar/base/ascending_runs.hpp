#pragma once

// Sorting a list that comes as a few ascending runs, as the conversion's
// lists of entities by element id do (the elements the walk found, then
// those placed on their meshes, each ascending by id): the runs are merged,
// neighbours pairwise, each merge cut into pieces of the output taken on the
// pool, where a sort of the whole list was a fiftieth of a second of a large
// project's open on one thread. A list of more runs than `kMostMergedRuns`
// is sorted whole. Where no two entries are equal the result is the one
// sorted order, on any number of threads and on either path; equal entries
// come out in some order of theirs.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include "quelmar/base/fault_in_on_pool.hpp"

namespace quelmar {

inline constexpr std::size_t kMostMergedRuns = 16;

namespace ascending_runs_detail {

// How many of `a` come before the `k`-th entry of the merge of `a` and `b`
// (those of `a` first among equal ones): the least such count whose next
// entry of `a` does not belong before the last of `b` taken.
template <class T>
std::size_t taken_from_first(const T* a, std::size_t na, const T* b, std::size_t nb,
                             std::size_t k) {
  std::size_t low = k > nb ? k - nb : 0, high = std::min(k, na);
  while (low < high) {
    const std::size_t i = low + (high - low) / 2;
    const std::size_t j = k - i;
    if (j > 0 && i < na && !(b[j - 1] < a[i]))
      low = i + 1;
    else
      high = i;
  }
  return low;
}

}  // namespace ascending_runs_detail

// Sorts `list` ascending (by `<`) as the header says.
template <class T>
void sort_ascending_runs(std::vector<T>& list) {
  // Where each run starts, then the end.
  std::vector<std::size_t> starts = {0};
  for (std::size_t k = 1; k < list.size(); ++k)
    if (list[k] < list[k - 1]) {
      starts.push_back(k);
      if (starts.size() > kMostMergedRuns) {
        tbb::parallel_sort(list.begin(), list.end());
        return;
      }
    }
  starts.push_back(list.size());
  if (starts.size() <= 2) return;
  // Pieces of the output of a fixed size, whatever the thread count.
  constexpr std::size_t kPiece = std::size_t{1} << 14;
  std::vector<T> merged;
  resize_backed_on_pool(merged, list.size());
  while (starts.size() > 2) {
    std::vector<std::size_t> next = {0};
    for (std::size_t r = 0; r + 1 < starts.size(); r += 2) {
      const std::size_t first = starts[r], middle = starts[r + 1];
      const std::size_t last = r + 2 < starts.size() ? starts[r + 2] : middle;
      next.push_back(last);
      const T* a = list.data() + first;
      const T* b = list.data() + middle;
      const std::size_t na = middle - first, nb = last - middle;
      tbb::parallel_for(std::size_t{0}, (na + nb + kPiece - 1) / kPiece, [&](std::size_t piece) {
        using ascending_runs_detail::taken_from_first;
        const std::size_t from = piece * kPiece, to = std::min(from + kPiece, na + nb);
        const std::size_t i0 = taken_from_first(a, na, b, nb, from);
        const std::size_t i1 = taken_from_first(a, na, b, nb, to);
        std::merge(a + i0, a + i1, b + (from - i0), b + (to - i1), merged.data() + first + from,
                   [](const T& x, const T& y) { return x < y; });
      });
    }
    list.swap(merged);
    starts = std::move(next);
  }
}

}  // namespace quelmar
