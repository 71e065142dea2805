#pragma once

// Curtain walls drawn only by what they host. A curtain wall's own graphics
// hold no mesh: its panels and mullions, elements whose "m_hostId" names
// the wall, hold them. From Revit 2024 on the wall's header record keeps a
// box, which places it; before, nothing does, and the wall would be left
// out of the building model while its panels stay. Such a wall becomes an
// element on the box of its panels' and mullions' placed meshes, in the
// same form as the walls the headers place.

#include <cstdint>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/ordered_id_set.hpp"

namespace quelmar {

inline constexpr std::int64_t kCurtainPanelsCategoryId = -2000170;    // OST_CurtainWallPanels
inline constexpr std::int64_t kCurtainMullionsCategoryId = -2000171;  // OST_CurtainWallMullions

// Appends one element per wall of the Walls category that is no element
// yet, is no type, has no placed mesh of its own and hosts at least one
// panel or mullion with placed meshes; marks it seen. Returns how many.
std::uint64_t place_hosted_walls(const ModelGeometry& geometry,
                                 std::vector<BuildingElement>& elements, OrderedIdSet& seen);

}  // namespace quelmar
