#include "quelmar/ifc/listed_geometry.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>

#include "quelmar/base/map_runs.hpp"
#include "quelmar/base/pool_threads.hpp"

namespace quelmar {

std::uint64_t keep_listed_geometry(ModelGeometry& geometry, const ElementIdSet& listed) {
  const auto outside = [&](const auto& entry) { return !listed.contains(entry.first); };
  // The placed elements are asked once each: the table's set is searched
  // at a cache miss or two per element of a project, and a count before
  // the erasure asked it twice. The three
  // tables are walks of their own through nodes all over the heap, each
  // writing only its own: side by side.
  std::uint64_t unlisted = 0;
  tbb::parallel_invoke(
      [&] {
        // Which placed elements go is asked on the pool, a slice of the
        // ids each (a walk of the tree on one thread that asked the set at
        // every node was a few hundredths of a second on a large project);
        // the few that go are then taken out, in id order.
        const std::vector cuts = map_key_cuts(geometry.instances, pool_threads() * 8);
        const std::size_t slices = cuts.empty() ? 0 : cuts.size() - 1;
        std::vector<std::vector<std::int64_t>> by_slice(slices);
        tbb::parallel_for(std::size_t{0}, slices, [&](std::size_t s) {
          for (auto at = cuts[s]; at != cuts[s + 1]; ++at)
            if (!listed.contains(at->first)) by_slice[s].push_back(at->first);
        });
        for (const std::vector<std::int64_t>& ids : by_slice)
          for (const std::int64_t id : ids) {
            geometry.left_out.insert_or_assign(id, LeftOutReason::NotInElementTable);
            geometry.instances.erase(id);
            ++unlisted;
          }
      },
      [&] { std::erase_if(geometry.demolished.instances, outside); },
      [&] { std::erase_if(geometry.movable, outside); });
  return unlisted;
}

}  // namespace quelmar
