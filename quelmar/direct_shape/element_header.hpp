#pragma once

// The header record (frame kind 101) of a new DirectShape element: its
// "ElementHeader" object, the "Outline" with the mesh's bounding box and
// the "ElementParents" object, laid out by the file's class table and
// encoded into a verified archive that opens with the "ElementHeader" tag.
//
// The deletion parents are the category, the level (when there is one) and
// the element itself. The header's flag word is stored under the name the
// class declares: "m_abFlags4Bytes" in every release from 2019 to 2026,
// "m_abFlags4BytesOutline" where a class table names it so.

#include <array>
#include <cstdint>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/direct_shape/direct_shape_request.hpp"
#include "quelmar/direct_shape/faceted_topology.hpp"
#include "quelmar/direct_shape/schema_objects.hpp"

namespace quelmar {

// The visible-view flags of a new element: every bit but 7 and 12.
inline constexpr std::int64_t kNewElementVisibleViewFlags = -4225;
// The header flags of a new DirectShape (bits 3, 5, 8 and 13).
inline constexpr std::int64_t kNewDirectShapeHeaderFlags = 8488;

// Reads the request's `category` and `level` only.
[[nodiscard]] RvtResult<std::vector<std::uint8_t>> encode_direct_shape_header(
    const DirectShapeSchema& schema, std::int64_t element_id, const DirectShapeRequest& request,
    const std::array<double, 3>& bbox_min, const std::array<double, 3>& bbox_max);

}  // namespace quelmar
