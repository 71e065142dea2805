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
#include <utility>
#include <vector>

#include "quelmar/arc_wall_record/arc_wall_data.hpp"
#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/nested_field_read.hpp"

namespace quelmar {

// Stored in `m_appGUID` of every DirectShape the editor writes.
inline constexpr std::string_view kDirectShapeAppGuid = "6741dc94-50e2-46c3-a182-ea6438fc5adc";
inline constexpr std::string_view kDirectShapeDataPrefix = "dorvek-";
inline constexpr std::size_t kMaxShapePayloadBytes = 16384;
inline constexpr std::string_view kShapeDataField = "m_oShapeData";
inline constexpr std::string_view kShapeAppGuidField = "m_appGUID";
inline constexpr std::string_view kShapeAppDataField = "m_appDataGUID";
inline constexpr std::string_view kShapeCategoryField = "m_categoryId";
// What the marking is read from below the root. Only a shape the editor
// marked has its facets read (`direct_shape_facet_objects`): a reader that
// kept the rest of the record's objects without values decodes such a
// record whole.
inline constexpr NestedFieldRead kShapeMarkingNestedReads[] = {
    {kShapeDataField, kShapeAppGuidField}, {kShapeDataField, kShapeAppDataField}};
// The built-in walls category: an arc wall is a DirectShape of it.
inline constexpr std::int64_t kWallsCategoryId = -2000011;

struct DirectShapeAppData {
  std::uint64_t shape_data = 0;  // position of the shape-data object
  std::string rest;              // after "dorvek-<id>": empty, or ":" and more
};

// The editor's marking of this very element (the id in the text must be
// the record's own), or none.
std::optional<DirectShapeAppData> read_direct_shape_app_data(const DecodedRecord& record);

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
std::optional<std::string> verified_app_payload(const DecodedRecord& record);

// The arc wall an element record carries: our data on a walls-category
// shape whose verified payload reads as arc-wall data. The position is the
// shape-data object's.
std::optional<std::pair<std::uint64_t, ArcWallData>> read_direct_shape_arc_wall(
    const DecodedRecord& record);

// Where a DirectShape of ours stands (feet), for recognising it again: an
// arc wall's first arc point at its base; a plain shape's first facet
// point. None for other payloads, payloads that do not verify, and
// non-identity placements.
std::optional<std::array<double, 3>> direct_shape_anchor(const DecodedRecord& record);

// A `List` of exactly three finite `F32` values, as facet points are stored.
std::optional<std::array<double, 3>> read_f32_point(const ArchiveValue& value);

// Exactly three finite numbers (`Int`, `F32` or `F64`, gathered through
// nested lists and objects), however the point is stored.
std::optional<std::array<double, 3>> read_finite_point(const ArchiveValue& value);

}  // namespace quelmar
