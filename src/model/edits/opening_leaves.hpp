#pragma once

// The door or window that fills a drafted opening: frame members, sill,
// glass and mullions of a window, or jambs, head, threshold, leaf and
// handles of a door, as boxes in the wall's own frame (along the axis from
// its start, above its base, across it positive to the left). Sizes of the
// pieces are millimetres; the mesh is in feet, world coordinates.

#include "src/model/edits/mesh_builder.hpp"
#include "src/model/records/wall_layout.hpp"

namespace dorvek {

// A box of the wall's frame in millimetres, all six faces.
void mesh_add_axis_box(MeshBuilder& mesh, const WallLayout& layout, double along0, double along1,
                       double above0, double above1, double across0, double across1);

// The leaf of `opening` (a door when `is_door`, else a window) in the wall
// `layout`; a door too narrow or too low for a leaf has its frame alone.
MeshBuilder opening_leaf_mesh(const WallLayout& layout, const WallOpening& opening);

}  // namespace dorvek
