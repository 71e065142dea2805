#pragma once

// The extent of a model's elements without its far outliers: on each axis
// the element box corner of rank n/200 from below and from above, selected
// in the total order of floats over references to the elements (nothing is
// copied, nothing sorted beyond what the rank needs). Models of fewer than
// 200 elements make no selection.

#include <optional>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The element of rank k by lo[axis] (by hi[axis]) in total order; `refs` is
// left partly reordered. k must be below refs.size(), axis 0, 1 or 2.
const Element* select_by_low_corner(std::vector<const Element*>& refs, std::size_t k, int axis);
const Element* select_by_high_corner(std::vector<const Element*>& refs, std::size_t k, int axis);

std::optional<Model::Box> element_extents(const Model& model);

}  // namespace dorvek
