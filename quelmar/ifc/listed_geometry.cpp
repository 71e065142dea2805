#include "quelmar/ifc/listed_geometry.hpp"

#include <algorithm>

#include <oneapi/tbb/parallel_invoke.h>

namespace quelmar {

std::uint64_t keep_listed_geometry(ModelGeometry& geometry, const ElementIdSet& listed) {
  const auto outside = [&](const auto& entry) { return !listed.contains(entry.first); };
  // The placed elements are asked once each, dropped as they are met: the
  // table's set is searched at a cache miss or two per element of a
  // project, and a count before the erasure asked it twice. The three
  // tables are walks of their own through nodes all over the heap, each
  // writing only its own: side by side.
  std::uint64_t unlisted = 0;
  tbb::parallel_invoke(
      [&] {
        for (auto at = geometry.instances.begin(); at != geometry.instances.end();) {
          if (listed.contains(at->first)) {
            ++at;
            continue;
          }
          geometry.left_out.insert_or_assign(at->first, LeftOutReason::NotInElementTable);
          ++unlisted;
          at = geometry.instances.erase(at);
        }
      },
      [&] { std::erase_if(geometry.demolished.instances, outside); },
      [&] { std::erase_if(geometry.movable, outside); });
  return unlisted;
}

}  // namespace quelmar
