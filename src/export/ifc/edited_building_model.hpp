#pragma once

// The building model of an edited project, for the IFC export: what the
// library's STEP writer writes, so that an edited project and an unchanged
// one are written by one writer with one GlobalId scheme, and an element
// that the edit did not touch keeps its GlobalId, class, properties and
// materials.
//
//   - The shared lists (units, materials, layer and profile sets,
//     classifications, representation maps) are the read building model's.
//   - One storey element per level of the editor model, native and working
//     levels alike, with the level's id and elevation.
//   - Every element of the editor model that is not removed: the read
//     model's entity of the same id when there is one, with the editor's
//     class, name and level; otherwise a new one. Its body is the editor's
//     meshes (the export geometry gathered over this model).
//   - Then the read model's elements that the editor model does not hold
//     (categories the editor does not list): levels and other spatial
//     entities excepted, which are not elements and are written as the
//     storeys above.
// Hosts are renumbered to the new positions; a host that is not written any
// more leaves its hosted element without an opening.

#include "quelmar/ifc/ifc_model.hpp"
#include "src/model/model.hpp"

namespace dorvek {

quelmar::IfcModel edited_building_model(const Model& model);

}  // namespace dorvek
