#pragma once

// An element's placed triangles in a canonical integer form, for finding
// elements of identical shape at one place (the audit's duplicates, the
// purge): each corner as tenths of a millimetre from the element's low
// corner, the three corners of a triangle sorted, the triangles sorted.
// The order in which the meshes list their triangles and corners does not
// matter; duplicates stay.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

using ShapeTriangle = std::array<std::int64_t, 9>;

// None when a part names a missing mesh, a mesh's index count is no
// multiple of three, an index addresses no whole vertex, or a coordinate
// does not fit in 64 bits.
std::optional<std::vector<ShapeTriangle>> element_shape_signature(const Model& model,
                                                                  const Element& element);

}  // namespace dorvek
