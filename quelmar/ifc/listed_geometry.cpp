#include "quelmar/ifc/listed_geometry.hpp"

#include <algorithm>

namespace quelmar {

std::uint64_t keep_listed_geometry(ModelGeometry& geometry, const ElementIdSet& listed) {
  const auto outside = [&](const auto& entry) { return !listed.contains(entry.first); };
  std::uint64_t unlisted = 0;
  for (const auto& [id, placements] : geometry.instances)
    if (!listed.contains(id)) {
      geometry.left_out.insert_or_assign(id, LeftOutReason::NotInElementTable);
      ++unlisted;
    }
  std::erase_if(geometry.instances, outside);
  std::erase_if(geometry.demolished.instances, outside);
  std::erase_if(geometry.movable, outside);
  return unlisted;
}

}  // namespace quelmar
