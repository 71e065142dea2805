#pragma once

// The geometry of a wall with drafted openings, built from its layout
// (src/model/records/wall_layout.hpp): a wall the editor keeps as a
// DirectShape whose openings it knows. The regeneration rebuilds such a
// wall from its layout once the layout is no longer the one the document
// stores; while it is, the document's own mesh stands.

#include <cstdint>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The wall with its openings cut out, in the layout's (document)
// coordinates, feet, in one material run of `material_id`. The wall is cut
// into a grid at every opening's ends along the axis and its sill and head
// heights; each solid cell is a box whose faces towards other solid cells
// are left out, so the mesh is closed and its faces point outwards.
quelmar::GeometryMesh drafted_wall_mesh(const WallLayout& layout, std::int64_t material_id);

// Writes the wall's length, area less the openings and volume into those
// of its parameters it has (CURVE_ELEM_LENGTH, HOST_AREA_COMPUTED,
// HOST_VOLUME_COMPUTED); none is added.
void set_drafted_wall_quantities(const WallLayout& layout, Element& wall);

// Gives `wall` one new mesh built from the layout of its `wall_bases`
// record, in the material of its first mesh, appended to the catalogue
// (copied first when shared), with its bounds and quantities. A layout that
// breaks the record's rules leaves the wall as it is.
void rebuild_wall_from_base_record(Model& model, const WallLayoutRecord& record, Element& wall);

}  // namespace dorvek
