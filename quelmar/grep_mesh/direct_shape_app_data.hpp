#pragma once

// The editor's own marking of the DirectShape elements it writes, as the
// geometry extraction reads it back: the application GUID and the
// application-data text "dorvek-<id>[:<checksum>:<payload>]" in the shape
// data, the facet checksum that ties a payload to the facets it was written
// with, and the anchor point by which the editor recognises where a shape
// stands. A payload counts only while the stored facets still give its
// checksum and the shape keeps the identity placement: another application
// that moved a facet keeps the geometry but voids the payload's meaning.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {

// Stored in `m_appGUID` of every DirectShape the editor writes.
inline constexpr std::string_view kEditorShapeAppGuid = "6741dc94-50e2-46c3-a182-ea6438fc5adc";
inline constexpr std::string_view kEditorShapeDataPrefix = "dorvek-";
inline constexpr std::size_t kMaxShapePayloadBytes = 16384;

struct EditorShapeData {
  std::uint64_t shape_data = 0;  // position of the shape-data object
  std::string rest;              // after "dorvek-<id>": empty, or ":" and more
};

// The editor's marking of this very element (the id in the text must be
// the record's own), or none.
std::optional<EditorShapeData> editor_direct_shape_data(const DecodedRecord& record);

// No `m_position`, or exactly the identity matrix and a zero origin.
bool has_identity_position(const DecodedRecord& record);

// The CRC-32 of facet objects: per object its point count, its points as
// little-endian 32-bit floats, its facet count and the facets' indices as
// 16-bit integers; and the box of their points (feet). None when an object
// is malformed or no point is found.
struct TopologySummary {
  std::uint32_t checksum = 0;
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};
std::optional<TopologySummary> topology_summary(std::span<const Object* const> facet_objects);
// The same over the objects of a record at `positions`.
std::optional<TopologySummary> topology_summary_at(const DecodedRecord& record,
                                                   std::span<const std::uint64_t> positions);
std::optional<std::uint32_t> topology_checksum_at(const DecodedRecord& record,
                                                  std::span<const std::uint64_t> positions);

// The checksum text as stored: hexadecimal digits of either case, an
// optional "+", a value of 32 bits (leading zeros do not count).
std::optional<std::uint32_t> parse_topology_checksum(std::string_view text);

// The facet objects of an element record's shape: one per mesh node of its
// graphics element, in stored order; none when a node has not exactly one.
std::optional<std::vector<std::uint64_t>> direct_shape_facet_objects(const DecodedRecord& record);

// The payload of the application data, only when its checksum matches the
// facets now stored and the placement is the identity.
std::optional<std::string> read_direct_shape_app_data(const DecodedRecord& record);

// Where a plain editor shape stands: the first point of its first facet
// object (feet). Shapes that carry a payload are located by their payload's
// reader (arc walls), not here: none.
std::optional<std::array<double, 3>> read_direct_shape_anchor(const DecodedRecord& record);

}  // namespace quelmar
