#pragma once

// The extent of a model's elements without its far outliers (a survey
// point kilometres away): the union of the element boxes, trimmed on an
// axis only where it spans more than 1.8 times the extent of the building
// itself (walls, curtain walls, floors, roofs, doors, windows, columns,
// stairs and ceilings) between the box corners of rank n/200 from below
// and from above, and then to that extent with a margin of 4 %. The ranks
// are selected in the total order of floats over references to the
// elements (nothing is copied, nothing sorted beyond what the rank needs);
// a model of fewer than 200 such elements is never trimmed.

#include <optional>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The element of rank k by lo[axis] (by hi[axis]) in total order; `refs` is
// left partly reordered. k must be below refs.size(), axis 0, 1 or 2.
const Element* select_by_low_corner(std::vector<const Element*>& refs, std::size_t k, int axis);
const Element* select_by_high_corner(std::vector<const Element*>& refs, std::size_t k, int axis);

inline constexpr std::size_t kTrimmedFrom = 200;

// None for a model without elements.
std::optional<Model::Box> element_extents(const Model& model);

}  // namespace dorvek
