#pragma once

// The geometry model's element facts as one flat list, ascending by id, for
// the conversion's walks that meet them along ascending ids (the walls'
// orientation and placement, the properties' attachment). Each of them
// stepped along the tree of every element's facts on its own: on a large
// project a tree of 330,000 nodes spread over the heap, a cache miss at
// nearly every step, walked three times over. The list is walked once,
// and its entries lie side by side.

#include <cstdint>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

// Each entry of `geometry.infos`, in its order: the id and the facts in
// their node. The facts must stay (neither erased nor the map moved from)
// while the list is read.
using ElementInfoList = std::vector<std::pair<std::int64_t, const ElementInfo*>>;

// Walked on the pool in slices of the ids; the list is the same on any
// number of threads.
ElementInfoList element_info_list(const ModelGeometry& geometry);

}  // namespace quelmar
