#pragma once

// The application data of the DirectShapes this library writes: the text
// "dorvek-<id>" in the shape data, or "dorvek-<id>:<checksum>:<payload>"
// where the checksum (eight lower-case hex digits) is the facet checksum of
// the element's geometry as written. A payload is trusted only while the
// stored facets still give that checksum and the placement is the identity
// (the reading side lives with the geometry extraction,
// grep_mesh/direct_shape_app_data.hpp); this is the writing side and what
// the DirectShape edits read on top of it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"

namespace quelmar {

// "dorvek-<id>:<checksum as 8 hex digits>:<payload>". MalformedData "invalid
// DirectShape application data length or content" for an empty payload, one
// above 16384 bytes or one holding a NUL byte.
[[nodiscard]] RvtResult<std::string> format_direct_shape_app_data(std::int64_t element_id,
                                                                  std::uint32_t checksum,
                                                                  std::string_view payload);

// The facet checksum of `Obj` "FacetedTopology8" values (as
// `encode_faceted_topology` gives them). MalformedData "invalid DirectShape
// topology for application data" for malformed facets or none at all.
[[nodiscard]] RvtResult<std::uint32_t> topology_checksum(std::span<const ArchiveValue> topologies);

// The graphics element of an element record: the first target of the root's
// `m_oGeometryData`, then of that cell's `m_oGElement`.
std::optional<std::uint64_t> direct_shape_geometry_element(const DecodedRecord& record);

// The application data of an arc-wall DirectShape rewritten for a copy under
// `new_id` (the facets, and so the checksum, stay); the position of the
// changed shape-data object, or none when the record is no arc wall of ours.
std::optional<std::uint64_t> rekey_arc_wall_app_data(DecodedRecord& record, std::int64_t new_id);

}  // namespace quelmar
