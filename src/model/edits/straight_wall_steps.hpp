#pragma once

// The steps a straight-wall edit is made of: the mesh of the wall's new box,
// its base level and the parameters that hang on it, its top level, and a
// vertical stretch of what it stands in. Each refuses (with a translated
// text, or the wall mesher's English one) before it changes anything. Feet.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The box of a one-layer straight wall on the plan line p1 -> p2, standing
// on p1's height, `height` high and `thickness` thick, all of one material.
// Refused for a height that is not positive and finite in single precision,
// for ends closer than 1e-6 ft and for a thickness that is not positive.
[[nodiscard]] std::expected<quelmar::GeometryMesh, std::string> straight_wall_mesh(
    const Point3d& p1, const Point3d& p2, double height, double thickness, std::int64_t material);

// Ties the wall's base to the level its new base `base_z` stands on: the
// level it has while that still holds its base offset (within 1e-6 ft),
// else the native level at or just below it (0.05 ft tolerance), and writes
// the base offset from that level. With `explicit_height`, the wall becomes
// unconnected at the top (a top level it names is set to none), `height`
// high. Nothing changes without a level.
void rebind_wall_base(Element& wall, std::span<const Level> levels, double base_z,
                      bool explicit_height, double height);

// Binds the wall's top to `level`, or leaves it unconnected (-1) without one.
void set_wall_top_level(Element& wall, std::optional<ElementId> level);

// Maps everything the wall stands in vertically onto `base_z` ..
// `base_z + height`. Refused when the wall's box has no positive finite
// height to map from.
[[nodiscard]] std::expected<void, std::string> stretch_wall_height(Element& wall, double base_z,
                                                                   double height);

}  // namespace dorvek
