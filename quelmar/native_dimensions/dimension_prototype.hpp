#pragma once

// A new native linear dimension is made from one complete dimension element
// Revit wrote (its header, `LinearDimString` and graphics placeholder): the
// prototype is checked to decode and encode back byte for byte against the
// project's class table, then given the new dimension's ids, parents and
// geometry, and its bodies encoded again. Nothing is assembled field by
// field from nothing, so every field the writer does not set keeps a value
// Revit itself wrote. Lengths in feet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_dimensions/grid_dimension_geometry.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The ids a new dimension is tied to.
struct DimensionParents {
  std::int64_t grid_a = 0;
  std::int64_t grid_b = 0;
  std::int64_t dimension = 0;
  std::int64_t owner_view = 0;
  std::int64_t style = 0;
  std::int64_t units = 0;
};

// One dimension element's three records back to back, each a u32 length
// (little-endian) and a body (a u16 root class tag and the object archive):
// header, `LinearDimString`, `SerializedDummy`. `witness_targets` is how
// many objects the element's witness references point to: the writer keeps
// the first two and refuses a prototype that does not have as many as the
// element it was lifted from.
struct DimensionPrototype {
  std::vector<std::uint8_t> records;
  std::size_t witness_targets = 0;
};

using DimensionBodies = std::array<std::vector<std::uint8_t>, 3>;

// The three bodies of the dimension `parents.dimension` (kinds 0, 1, 2), or
// MalformedData: "truncated dimension prototype", "truncated dimension
// prototype body", "incompatible native dimension prototype", "unexpected
// dimension header class", "missing dimension parent graph", "missing
// dimension parent prototype", "missing dimension axis", "missing dimension
// state", "unexpected grid dimension prototype witnesses", "missing
// dimension segment", "missing dimension value", "missing dimension
// equality segment", "missing {field} in dimension archive", "expected an
// object at {field} in dimension archive", "expected a list at {field} in
// dimension archive", "dimension archive failed a structural read-back",
// "trailing native dimension prototype data".
RvtResult<DimensionBodies> instantiate_dimension_prototype(const ClassTable& classes,
                                                           const DimensionPrototype& prototype,
                                                           const DimensionParents& parents,
                                                           const GridDimensionGeometry& geometry);

// The prototype layout of three bodies (length-prefixed, back to back).
std::vector<std::uint8_t> pack_dimension_records(std::span<const std::vector<std::uint8_t>> bodies);

// The three bodies of a prototype layout, each at least its class tag long;
// none when the bytes are not exactly three such entries.
std::optional<std::array<std::span<const std::uint8_t>, 3>> dimension_record_bodies(
    std::span<const std::uint8_t> records);

}  // namespace quelmar
