#include "quelmar/ifc/element_info_list.hpp"

#include <oneapi/tbb/parallel_for.h>

#include "quelmar/base/map_runs.hpp"
#include "quelmar/base/pool_threads.hpp"

namespace quelmar {

ElementInfoList element_info_list(const ModelGeometry& geometry) {
  const auto& infos = geometry.infos;
  const std::vector cuts = map_key_cuts(infos, pool_threads() * 8);
  if (cuts.empty()) return {};
  // Each slice into a list of its own, then put together: how many each
  // holds is not known before its walk, the cost of which is the tree's.
  const std::size_t slices = cuts.size() - 1;
  std::vector<ElementInfoList> by_slice(slices);
  tbb::parallel_for(std::size_t{0}, slices, [&](std::size_t s) {
    for (auto at = cuts[s]; at != cuts[s + 1]; ++at)
      by_slice[s].emplace_back(at->first, &at->second);
  });
  if (slices == 1) return std::move(by_slice.front());
  ElementInfoList list;
  list.reserve(infos.size());
  for (const ElementInfoList& slice : by_slice) list.insert(list.end(), slice.begin(), slice.end());
  return list;
}

}  // namespace quelmar
