#pragma once

// Where the runs of an ordered map with integer keys begin, for writers that
// handle the runs side by side on the pool. Finding every run's start by
// walking the map from its beginning is a pass of cache misses on one
// thread (on a loaded machine a fifth of a second for 190,000 element
// records, the longest one-thread stretch of a cache store). Here the key
// range is cut by value first, each cut found by the tree in a few steps,
// and the slices are walked side by side, each into runs of at most
// `per_run` entries. The runs stand in key order and cover the map; where
// one ends depends on how the keys spread, so a caller's result must not.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include <oneapi/tbb/parallel_for.h>

#include "quelmar/base/fault_in_on_pool.hpp"
#include "quelmar/base/pool_threads.hpp"

namespace quelmar {

// `slices` + 1 entries of the map, the first its beginning and the last its
// end, that cut it into slices by key: the keys evenly spread from the first
// key to the last cut it, each cut found by the tree in a few steps, so that
// the slices (some perhaps empty) can be walked side by side. None for an
// empty map; `slices` is at least 1.
template <class Map>
requires std::integral<typename Map::key_type> std::vector<typename Map::const_iterator>
map_key_cuts(const Map& map, std::size_t slices) {
  using Entry = typename Map::const_iterator;
  using Key = typename Map::key_type;
  using Unsigned = std::make_unsigned_t<Key>;
  if (map.empty()) return {};
  slices = std::max<std::size_t>(slices, 1);
  // In unsigned arithmetic, so that the whole range of the key type cannot
  // overflow.
  const auto low = static_cast<Unsigned>(map.begin()->first);
  const Unsigned width = static_cast<Unsigned>(std::prev(map.end())->first) - low;
  const Unsigned step = width / slices;
  const Unsigned rest = width % slices;
  std::vector<Entry> cuts(slices + 1);
  cuts.front() = map.begin();
  cuts.back() = map.end();
  for (std::size_t s = 1; s < slices; ++s) {
    const Unsigned offset = step * s + rest * s / slices;  // rest * s < slices * slices
    cuts[s] = map.lower_bound(static_cast<Key>(low + offset));
  }
  return cuts;
}

// How many slices one thread's walk steps in turn (`walk_slices_on_pool`).
inline constexpr std::size_t kSlicesInTurn = 8;

// How many slices of a map's keys a walk on the pool cuts it into: several
// a thread, so that keys bunched in a few slices still leave the other
// threads work; on one thread as many as its walk steps in turn.
inline std::size_t slices_to_walk() {
  constexpr std::size_t kSlicesPerThread = 8;
  return pool_threads() == 1 ? kSlicesInTurn : pool_threads() * kSlicesPerThread;
}

// The first entry of every run, in order, then the map's end: at least one
// run for a map that is not empty, none for an empty one.
template <class Map>
requires std::integral<typename Map::key_type> std::vector<typename Map::const_iterator>
map_run_bounds(const Map& map, std::size_t per_run) {
  using Entry = typename Map::const_iterator;
  per_run = std::max<std::size_t>(per_run, 1);
  const auto walk = [per_run](Entry first, Entry last, std::vector<Entry>& starts) {
    std::size_t at = 0;
    for (Entry it = first; it != last; ++it, ++at)
      if (at % per_run == 0) starts.push_back(it);
  };
  std::vector<Entry> bounds;
  const std::size_t slices = std::min({map.size() / per_run, slices_to_walk(), std::size_t{1024}});
  if (slices < 2) {
    bounds.reserve(map.size() / per_run + 2);
    walk(map.begin(), map.end(), bounds);
    bounds.push_back(map.end());
    return bounds;
  }
  const std::vector<Entry> cuts = map_key_cuts(map, slices);
  std::vector<std::vector<Entry>> starts(slices);
  tbb::parallel_for(std::size_t{0}, slices,
                    [&](std::size_t s) { walk(cuts[s], cuts[s + 1], starts[s]); });
  std::size_t total = 1;
  for (const auto& slice : starts) total += slice.size();
  bounds.reserve(total);
  for (const auto& slice : starts) bounds.insert(bounds.end(), slice.begin(), slice.end());
  bounds.push_back(map.end());
  return bounds;
}

// `visit(s, node)` for each node of every slice `s` of `cuts` (as
// `map_key_cuts` gives them), each slice's nodes in their order. On more
// threads than one each slice is a piece of the pool's work. On one thread
// the slices are stepped in turn, a node of each: a step along a tree of
// hundreds of thousands of nodes spread over the heap is a cache miss or
// two, and one slice walked after another waited for each miss before the
// next, where the steps of different slices wait on none of each other and
// the processor has their misses under way together (the facts' list of a
// large project, 330,000 nodes, took some 45 ms on one thread walked one
// node after another). Slices may be visited on several threads at once.
template <class Entry, class Visit>
void walk_slices_on_pool(const std::vector<Entry>& cuts, const Visit& visit) {
  if (cuts.size() < 2) return;
  const std::size_t slices = cuts.size() - 1;
  if (pool_threads() > 1) {
    tbb::parallel_for(std::size_t{0}, slices, [&](std::size_t s) {
      for (Entry at = cuts[s]; at != cuts[s + 1]; ++at) visit(s, *at);
    });
    return;
  }
  for (std::size_t first = 0; first < slices; first += kSlicesInTurn) {
    const std::size_t count = std::min(kSlicesInTurn, slices - first);
    std::array<Entry, kSlicesInTurn> at;
    for (std::size_t k = 0; k < count; ++k) at[k] = cuts[first + k];
    for (bool stepped = true; stepped;) {
      stepped = false;
      for (std::size_t k = 0; k < count; ++k) {
        if (at[k] == cuts[first + k + 1]) continue;
        visit(first + k, *at[k]);
        ++at[k];
        stepped = true;
      }
    }
  }
}

// `entry(node)` for each node of `map`, in its order: one flat list for
// walks that meet a large project's elements along ascending ids, where a
// tree of hundreds of thousands of nodes spread over the heap is a cache
// miss at nearly every step. Walked in slices of the keys
// (`walk_slices_on_pool`: on the pool, or on one thread a node of each
// slice in turn), each slice into a list of its own, then put together;
// the list is the same on any number of threads.
template <class Map, class Entry>
std::vector<std::invoke_result_t<const Entry&, const typename Map::value_type&>> map_entry_list(
    const Map& map, const Entry& entry) {
  using Item = std::invoke_result_t<const Entry&, const typename Map::value_type&>;
  const std::size_t slices = slices_to_walk();
  const std::vector cuts = map_key_cuts(map, slices);
  if (cuts.empty()) return {};
  // Each slice's list made as long as an even share of the map: a slice
  // grown by doubling from nothing held up to twice its entries in fresh
  // memory before they were copied over. The cuts spread the key range
  // evenly, not the keys: a slice may be empty or hold most of the map, and
  // then grows past its share as before.
  std::vector<std::vector<Item>> by_slice(slices);
  if (pool_threads() == 1)
    for (std::vector<Item>& slice : by_slice) slice.reserve(map.size() / slices + 1);
  walk_slices_on_pool(cuts,
                      [&](std::size_t s, const auto& node) { by_slice[s].push_back(entry(node)); });
  std::vector<Item> list;
  list.reserve(map.size());
  fault_in_on_pool(list.data(), map.size() * sizeof(Item));
  for (const std::vector<Item>& slice : by_slice)
    list.insert(list.end(), slice.begin(), slice.end());
  return list;
}

}  // namespace quelmar
