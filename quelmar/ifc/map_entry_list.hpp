#pragma once

// The entries of an ordered map of a large project's elements as one flat
// list in the map's order, for walks that meet them along ascending ids: a
// tree of hundreds of thousands of nodes spread over the heap is a cache
// miss at nearly every step, where the list's entries lie side by side.
// Walked on the pool in slices of the keys (one walk of the tree after
// another kept the other threads idle); the list is the same on any number
// of threads.

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include <oneapi/tbb/parallel_for.h>

#include "quelmar/base/map_runs.hpp"
#include "quelmar/base/pool_threads.hpp"

namespace quelmar {

// `entry(node)` for each node of `map`, in its order.
template <class Map, class Entry>
std::vector<std::invoke_result_t<const Entry&, const typename Map::value_type&>> map_entry_list(
    const Map& map, const Entry& entry) {
  using Item = std::invoke_result_t<const Entry&, const typename Map::value_type&>;
  const std::vector cuts = map_key_cuts(map, pool_threads() * 8);
  if (cuts.empty()) return {};
  // Each slice into a list of its own, then put together: how many each
  // holds is not known before its walk, the cost of which is the tree's.
  const std::size_t slices = cuts.size() - 1;
  std::vector<std::vector<Item>> by_slice(slices);
  tbb::parallel_for(std::size_t{0}, slices, [&](std::size_t s) {
    for (auto at = cuts[s]; at != cuts[s + 1]; ++at) by_slice[s].push_back(entry(*at));
  });
  if (slices == 1) return std::move(by_slice.front());
  std::vector<Item> list;
  list.reserve(map.size());
  for (const std::vector<Item>& slice : by_slice)
    list.insert(list.end(), slice.begin(), slice.end());
  return list;
}

}  // namespace quelmar
