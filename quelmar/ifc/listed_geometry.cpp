#include "quelmar/ifc/listed_geometry.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>

#include "quelmar/base/map_runs.hpp"

namespace quelmar {
namespace {

// The keys of `map` that `listed` does not hold, ascending: asked in
// slices of the keys (`walk_slices_on_pool`). One walk of a tree of
// hundreds of thousands of nodes that asked the set at every node was a few
// hundredths of a second of a large project's open on one thread.
template <class Map>
std::vector<std::int64_t> unlisted_keys(const Map& map, const ElementIdSet& listed) {
  const std::vector cuts = map_key_cuts(map, slices_to_walk());
  const std::size_t slices = cuts.empty() ? 0 : cuts.size() - 1;
  std::vector<std::vector<std::int64_t>> by_slice(slices);
  walk_slices_on_pool(cuts, [&](std::size_t s, const auto& node) {
    if (!listed.contains(node.first)) by_slice[s].push_back(node.first);
  });
  std::vector<std::int64_t> keys;
  for (const std::vector<std::int64_t>& slice : by_slice)
    keys.insert(keys.end(), slice.begin(), slice.end());
  return keys;
}

// The same of a map's entries already listed in its order, a slice of the
// list each on the pool; the list is closed up over them, so that it lists
// the entries that stay once their keys are taken out (before that, while
// every entry it lists is there to read). Their places are noted rather
// than their keys, which are read again for those few alone: every key
// read again would wait on each node a second time.
template <class Entry>
std::vector<std::int64_t> take_unlisted_keys(std::vector<const Entry*>& entries,
                                             const ElementIdSet& listed) {
  constexpr std::size_t kSlice = 4096;
  std::vector<std::vector<std::size_t>> by_slice((entries.size() + kSlice - 1) / kSlice);
  tbb::parallel_for(std::size_t{0}, by_slice.size(), [&](std::size_t s) {
    const std::size_t end = std::min(entries.size(), (s + 1) * kSlice);
    for (std::size_t k = s * kSlice; k != end; ++k)
      if (!listed.contains(entries[k]->first)) by_slice[s].push_back(k);
  });
  std::vector<std::int64_t> keys;
  std::size_t kept = 0, next = 0;
  for (const std::vector<std::size_t>& slice : by_slice)
    for (const std::size_t at : slice) {
      keys.push_back(entries[at]->first);
      if (kept != next)
        std::copy(entries.begin() + next, entries.begin() + at, entries.begin() + kept);
      kept += at - next;
      next = at + 1;
    }
  if (!keys.empty()) {
    std::copy(entries.begin() + next, entries.end(), entries.begin() + kept);
    entries.resize(kept + (entries.size() - next));
  }
  return keys;
}

// Takes `keys` out of `map`; returns them.
template <class Map>
std::vector<std::int64_t> erase_keys(Map& map, std::vector<std::int64_t> keys) {
  for (const std::int64_t key : keys) map.erase(key);
  return keys;
}

// The placed elements are asked once each: the table's set is searched at
// a cache miss or two per element of a project, and a count before the
// erasure asked it twice. The three tables are walks of their own through
// nodes all over the heap, each writing only its own: side by side, each
// with its own walk on the pool. `unlisted_placements` gives the
// placements' unlisted keys.
template <class UnlistedPlacements>
std::uint64_t keep_listed(ModelGeometry& geometry, const ElementIdSet& listed,
                          const UnlistedPlacements& unlisted_placements) {
  std::uint64_t unlisted = 0;
  tbb::parallel_invoke(
      [&] {
        for (const std::int64_t id : erase_keys(geometry.instances, unlisted_placements())) {
          geometry.left_out.insert_or_assign(id, LeftOutReason::NotInElementTable);
          ++unlisted;
        }
      },
      [&] {
        auto& demolished = geometry.demolished.instances;
        (void)erase_keys(demolished, unlisted_keys(demolished, listed));
      },
      [&] { (void)erase_keys(geometry.movable, unlisted_keys(geometry.movable, listed)); });
  return unlisted;
}

}  // namespace

std::uint64_t keep_listed_geometry(ModelGeometry& geometry, const ElementIdSet& listed) {
  return keep_listed(geometry, listed, [&] { return unlisted_keys(geometry.instances, listed); });
}

std::uint64_t keep_listed_geometry(ModelGeometry& geometry, const ElementIdSet& listed,
                                   std::vector<const InstanceMap::value_type*>& placements) {
  return keep_listed(geometry, listed, [&] { return take_unlisted_keys(placements, listed); });
}

}  // namespace quelmar
