#pragma once

// IFC placements as transforms: point and direction coordinates, axis
// placements in two and three dimensions, object placements stacked
// relative to each other, and the transformation operators of mapped items.
// Nothing fails: whatever cannot be read falls back to a fixed default
// (origin 0, the default axes, scale 1, the identity). Transforms are in the
// file's own length units.

#include <array>
#include <cstdint>
#include <optional>

#include "src/model/ifc_import/step_file.hpp"

namespace dorvek {

using IfcVec3 = std::array<double, 3>;

// Four columns: basis x, y, z and origin. A point p maps to
// origin + p.x·x + p.y·y + p.z·z; the bases need not be orthonormal.
struct IfcTransform {
  IfcVec3 x{1, 0, 0};
  IfcVec3 y{0, 1, 0};
  IfcVec3 z{0, 0, 1};
  IfcVec3 origin{0, 0, 0};

  // The transform that applies `inner` first, then `outer`.
  static IfcTransform compose(const IfcTransform& outer, const IfcTransform& inner);
  IfcVec3 apply_point(const IfcVec3& p) const;
  IfcVec3 apply_vector(const IfcVec3& v) const;
  friend bool operator==(const IfcTransform&, const IfcTransform&) = default;
};

// The coordinate list of a point or direction entity (missing entries 0).
std::optional<IfcVec3> ifc_read_coordinates(const StepFile& file, std::uint32_t id);
// The same, of unit length; none for a zero-length direction.
std::optional<IfcVec3> ifc_read_direction(const StepFile& file, std::uint32_t id);
// An axis placement (2D or 3D).
IfcTransform ifc_resolve_placement(const StepFile& file, std::uint32_t id);
// An object placement chain; callers start at depth 0. Chains deeper than 32
// (cyclic ones among them) end in the identity.
IfcTransform ifc_resolve_object_placement(const StepFile& file, std::uint32_t id,
                                          unsigned depth = 0);
// A Cartesian transformation operator (the target of a mapped item).
IfcTransform ifc_resolve_transform_operator(const StepFile& file, std::optional<std::uint32_t> id);

}  // namespace dorvek
