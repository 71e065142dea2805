#pragma once

// A level's room plan keeps the boundaries of all its rooms as segments
// (each a polyline in plan), the circuits they close (one per room region
// or hole) as lists of segments, and which circuits lie inside which. A
// colour fill needs closed polygons: each circuit's segments are joined
// end to end, the gaps Revit leaves at corners closed where the two lines
// meet, and the result kept only where it agrees with the circuit's stored
// orientation, and, when a gap was closed, with its stored box and area.
// A circuit that cannot be rebuilt exactly is left out (its room is not
// filled); a plan whose lists are malformed gives nothing at all.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "quelmar/archive/archive_value.hpp"

namespace dorvek::native_sheet {

using FillPoint = std::array<double, 2>;  // model millimetres
using FillPolygon = std::vector<FillPoint>;

// A segment's key: its host's or link's id, the link reference, and its
// major and sub index. Ordered over the four.
using BoundaryKey = std::array<std::int64_t, 4>;

struct RoomFillBoundaries {
  std::vector<std::int64_t> rooms;  // the wanted rooms the plan places, in its order
  std::int64_t level_id = 0;
  // Closed (first point not repeated), at least three points, turning as
  // the circuit's stored area says.
  std::map<std::int64_t, FillPolygon> circuits;
  // An enclosing circuit → the outer circuits of what lies inside it.
  std::map<std::int64_t, std::vector<std::int64_t>> holes;
};

// A List of exactly two numbers in feet, as millimetres; none unless both are finite.
std::optional<FillPoint> read_topology_point(const quelmar::ArchiveValue& value);
std::optional<BoundaryKey> read_boundary_key(const quelmar::Object& key);

// None when the plan places none of `wanted` or its lists do not read.
std::optional<RoomFillBoundaries> read_room_fill_boundaries(const quelmar::Object& topology,
                                                            const std::set<std::int64_t>& wanted);
// The same for a topology whose level is known apart from it (the
// library's room plan reading keeps only its lists, keyed by level).
std::optional<RoomFillBoundaries> read_room_fill_boundaries(const quelmar::Object& topology,
                                                            const std::set<std::int64_t>& wanted,
                                                            std::int64_t level_id);

}  // namespace dorvek::native_sheet
