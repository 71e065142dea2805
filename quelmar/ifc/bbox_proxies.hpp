#pragma once

// Element boxes found directly in partition bytes. Besides the records it
// decodes, the building-model conversion looks for a byte pattern that holds
// an element id and its axis-aligned box, in records of any class and in
// damaged records alike, and makes a box-shaped proxy for each element it has
// not met before. These searches read bytes only: no class table, no
// decoding, and nothing in them fails.
//
// Element box entry at a marker position m (little-endian):
//   m - 16  i32      element code (classified search only; 0 when m < 16)
//   m - 8   id       u64 1..99,999,999 (proxy search); u32 of that range and
//                    four zero bytes (classified search)
//   m       marker   04, 80 or 88, 08, 00
//   m + 4   n        u32 1..50 (proxy search); u16 1..20 (classified search)
//   m + 8   6 x n    items; the u16 at m + 6 + 6n is the class tag
//   m + 8 + 6n       the box, six f64

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/ifc/bounding_box.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/ordered_id_set.hpp"

namespace quelmar {

// The second box marker: these eight bytes, then the box. Real element
// records hold 61 01 FF FF FF FF F1 05 (the 0xF0 variant occurs in no file).
inline constexpr std::array<std::uint8_t, 8> kMarkedBoxPrefix = {0x61, 0x01, 0xFF, 0xFF,
                                                                 0xFF, 0xFF, 0xF1, 0x05};
// Coordinates and extents beyond this many feet are not a building's.
inline constexpr double kMaxBoxFeet = 20'000;

// Finite, every magnitude and extent within 20,000 feet, every extent above
// 0.0001, the corners in order, and not every coordinate 99 feet or more from
// the origin (such boxes are mostly other numbers that happen to fit).
bool bbox_is_plausible(const BoundingBox& box);

// The proxy of one element: "IFCBUILDINGELEMENTPROXY" named "Element-<id>",
// standing at the box's centre in plan and at its bottom, each size at
// least 0.01 feet. The box's first corner is taken as its minimum.
BuildingElement bbox_proxy_entity(std::int64_t element_id, const BoundingBox& box);

// The element box entries of inflated kind-103 records, in the order found,
// one proxy per id not yet in `seen` (each id made is added to it). When
// `unit_prefixes` is given, every place in the bytes that holds the whole
// UTF-16 prefix of a unit identifier (kUtf16UnitPrefix) is added to it too,
// ascending: the graphics are most of a large project's bytes, and searched
// for the identifiers on their own they were read twice.
std::vector<BuildingElement> partition_bbox_proxies(
    std::span<const std::uint8_t> bytes, OrderedIdSet& seen,
    std::vector<std::size_t>* unit_prefixes = nullptr);

// The classified entries of a partition stream read without frames: the IFC
// class comes from the entry's element code or class tag, and a box with
// swapped corners is turned around. When `allowed` is given only its ids get
// a proxy (an empty set allows none).
std::vector<BuildingElement> partition_classified_proxies(std::span<const std::uint8_t> bytes,
                                                          const OrderedIdSet* allowed,
                                                          OrderedIdSet& seen);

// The IFC class of an element code, else of a class tag, else
// "IFCBUILDINGELEMENTPROXY".
std::string_view ifc_class_for_element_code(std::int32_t element_code, std::uint16_t class_tag);

// The first plausible box behind the second box marker.
std::optional<BoundingBox> find_marked_bbox(std::span<const std::uint8_t> bytes);

}  // namespace quelmar
