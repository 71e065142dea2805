#pragma once

// The geometry model of the elements the project's element table lists.
// A graphics record can outlive its element: a copy left in a partition
// after the element was deleted or replaced still decodes and places, but
// the document no longer holds it. The building model keeps only the listed
// elements, and so does its geometry; an element dropped here is not lost
// without a word but joins the left-out elements with its reason.

#include <cstdint>
#include <vector>

#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

// Drops the placements, demolished placements and movable origins of the
// elements `listed` does not hold. Each placed element dropped is recorded
// in `geometry.left_out` as `LeftOutReason::NotInElementTable` (replacing a
// reason it had); a demolished one keeps its own. Returns how many placed
// elements were dropped.
std::uint64_t keep_listed_geometry(ModelGeometry& geometry, const ElementIdSet& listed);
// The same, given every entry of `geometry.instances` in its order (as
// `element_mesh_boxes` lists them): the placements are asked along the
// list, not by a walk of their tree, and the list is left listing the
// entries that stay, in their order, for the walks after (the element
// build's).
std::uint64_t keep_listed_geometry(ModelGeometry& geometry, const ElementIdSet& listed,
                                   std::vector<const InstanceMap::value_type*>& placements);

}  // namespace quelmar
