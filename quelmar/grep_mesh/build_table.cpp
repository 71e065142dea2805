#include "quelmar/grep_mesh/build_table.hpp"

#include <oneapi/tbb/parallel_sort.h>

namespace quelmar {

BuildTable::Ordered BuildTable::in_id_order() {
  Ordered out;
  out.ids.reserve(size_);
  out.builds.reserve(size_);
  for (std::vector<Entry>& chunk : chunks_)
    for (auto& [id, build] : chunk) {
      out.ids.push_back(id);
      out.builds.push_back(&build);
    }
  if (std::ranges::is_sorted(out.ids)) return out;
  // Ids are unique, so the order is the same however the list came. The
  // two lists are put in order in place, through the positions sorted by
  // id: the finish holds nothing else as large at its peak.
  std::vector<std::uint32_t> by_id(out.ids.size());
  for (std::uint32_t k = 0; k < by_id.size(); ++k) by_id[k] = k;
  // On the pool: the ids are all different, so the order is one order
  // however the sort runs (on one thread it was most of the finish's first
  // step on a large project).
  tbb::parallel_sort(by_id,
                     [&](std::uint32_t a, std::uint32_t b) { return out.ids[a] < out.ids[b]; });
  out.in_place.resize(by_id.size());
  for (std::uint32_t k = 0; k < by_id.size(); ++k) out.in_place[by_id[k]] = k;
  constexpr std::uint32_t kPlaced = UINT32_MAX;  // no position: `add` keeps below it
  for (std::size_t start = 0; start < by_id.size(); ++start) {
    if (by_id[start] == kPlaced) continue;
    // Along the cycle through `start`: each place takes what its sorted
    // position names, read before that place is written.
    const std::int64_t first_id = out.ids[start];
    GrepBuild* const first_build = out.builds[start];
    for (std::size_t k = start;;) {
      const std::size_t from = by_id[k];
      by_id[k] = kPlaced;
      if (from == start) {
        out.ids[k] = first_id;
        out.builds[k] = first_build;
        break;
      }
      out.ids[k] = out.ids[from];
      out.builds[k] = out.builds[from];
      k = from;
    }
  }
  return out;
}

}  // namespace quelmar
