#pragma once

// Profiles and explicit solids of building elements as STEP entities, in the
// declared length unit. A shape that cannot be written soundly (a profile
// enclosing no area, a non-finite point, an operand tree past
// kMaxSolidNesting) gives none and is counted in the writer's report; the
// element then has no body rather than a broken one.

#include <cstdint>
#include <optional>
#include <string_view>

#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/step_writer/step_writer.hpp"

namespace quelmar {

struct StepSolid {
  std::uint64_t id = 0;
  std::string_view representation_type;  // "SweptSolid", "CSG" or "Brep"
};

// The profile of an extrusion (its override, else the width by depth
// rectangle centred on the placement).
std::optional<std::uint64_t> write_step_profile(StepWriter& w, const Extrusion& extrusion,
                                                std::uint64_t placement_2d);

// `position` places the solid, `direction` is the extrusion direction.
std::optional<StepSolid> write_step_solid(StepWriter& w, const SolidShape& shape,
                                          std::uint64_t position, std::uint64_t direction);

// How deep the Boolean operands nest (a shape that is no Boolean is 1),
// walked without recursion; stops counting past `limit`.
std::size_t solid_nesting(const SolidShape& shape, std::size_t limit);

}  // namespace quelmar
