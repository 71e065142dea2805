#pragma once

// Replacing the facets, the application payload and some quantities of a
// DirectShape this program wrote, in place: what a save does when the user
// cut a drafted opening into a saved DirectShape wall, which keeps its outer
// extent. The update refuses whenever the element in the file is not the one
// the editor believes it is: another payload, facets changed by another
// application (their checksum), another bounding box, or faces other
// elements refer to. The element record is rewritten first and hands the
// stored checksum to its graphics record's rewrite.
//
// Refusals: "nonfinite DirectShape quantity" (before anything is
// committed), "DirectShape edit refused: {refused}", and as record-edit
// refusals "unexpected DirectShape application data or geometry", "a
// referenced DirectShape cannot change topology", "missing DirectShape
// application data", "missing DirectShape checksum", "missing DirectShape
// geometry", "missing application data", "DirectShape element record
// required", "missing DirectShape mesh topology", "DirectShape geometry
// changed outside this operation", "unexpected DirectShape facet class",
// "missing DirectShape mesh", "missing DirectShape nodes", "unexpected
// DirectShape nodes", "too many DirectShape objects"; errors of reading, the
// mesh encoding and the commit pass on unchanged.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/direct_shape/direct_shape_request.hpp"

namespace quelmar {

// (built-in parameter id, value): the element's length, area, volume, ...
using DirectShapeQuantities = std::vector<std::pair<std::int64_t, double>>;

// Only the name, vertices and triangles of `mesh` are used.
[[nodiscard]] RvtResult<std::vector<std::uint8_t>> update_direct_shapes(
    std::vector<std::uint8_t> bytes, std::int64_t element_id, const DirectShapeRequest& mesh,
    std::string_view expected_payload, std::string_view new_payload,
    const DirectShapeQuantities& quantities);

// Overwrites the facet objects the graphics element at `graphics_element`
// reaches with `new_facets` (`Obj` values) after proving that they still
// give `old_checksum` and exactly `expected_box` (min x, y, z, max x, y, z);
// facet objects beyond the stored ones are appended, each with a mesh node
// copied from the first, registered in the record as the decoder would
// have. The positions overwritten.
NumbersOrRefusal replace_faceted_topologies(DecodedRecord& record, std::uint64_t graphics_element,
                                            std::span<const ArchiveValue> new_facets,
                                            std::uint32_t old_checksum,
                                            const std::array<double, 6>& expected_box);

}  // namespace quelmar
