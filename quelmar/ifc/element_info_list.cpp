/*
 * Flattens the facts' map into pairs of id and pointer through `map_entry_list`.
 */
#include "quelmar/ifc/element_info_list.hpp"

#include "quelmar/base/map_runs.hpp"

namespace quelmar {

// `node` is taken by reference, since the address of a copy's facts would dangle.
ElementInfoList element_info_list(const ModelGeometry& geometry) {
  return map_entry_list(geometry.infos, [](const auto& node) {
    return std::pair<std::int64_t, const ElementInfo*>(node.first, &node.second);
  });
}

}  // namespace quelmar
