#pragma once

// A Revit 2023 arc-wall record becomes a straight wall of the building
// model: the chord from its start to its end point, 8 inches thick, as high
// as the record's two heights are apart (10 feet when they are not).

#include <array>
#include <cstdint>
#include <string_view>

#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

struct ArcWallRecord;

// Start x, y, z, then end x, y, z, in feet.
struct ArcWallChord {
  std::array<double, 6> values{};
};

inline constexpr double kArcWallChordDepthFeet = 2.0 / 3.0;

// "IFCWALL" named "ArcWall-<source>-<offset>". Without finite values or with
// a plan length below 0.01 feet the wall has no location, rotation or
// extrusion.
BuildingElement make_arc_wall_chord_element(std::string_view source_name, std::uint64_t offset,
                                            const ArcWallChord& chord);

// The same wall of a decoded record, named "ArcWall-<source>-<key>": the key
// locates the record as the caller knows it (its offset, or two numbers
// joined by "-").
BuildingElement arc_wall_record_to_ifc_wall(std::string_view source_label, std::string_view key,
                                            const ArcWallRecord& record);

}  // namespace quelmar
