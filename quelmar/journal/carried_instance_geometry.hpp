#pragma once

// Whether an instance carried from one file into another reads, through the
// geometry extraction, as it read where it came from: the same type and
// level (or the ids they were mapped to), the same movable placement and the
// same placed meshes at the same places. A carried record that the
// extraction reads otherwise (another symbol's graphics, another level) is
// refused after the commit rather than handed out as placed.

#include <cstdint>
#include <map>
#include <string>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

// Within this, in feet and in transform numbers, two readings agree.
inline constexpr double kCarriedGeometryTolerance = 1e-9;

// What differs between element `from` of `source` and element `to` of
// `target`, ids of `source` read through `id_map` (an id it does not hold
// stays as it is): "type", "level", "placement", "meshes" or "mesh {i}";
// empty when nothing does.
std::string carried_instance_difference(const ModelGeometry& source, std::int64_t from,
                                        const ModelGeometry& target, std::int64_t to,
                                        const std::map<std::int64_t, std::int64_t>& id_map);

}  // namespace quelmar
