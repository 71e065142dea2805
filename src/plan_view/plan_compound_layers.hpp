#pragma once

// The layers of compound walls in a floor plan: a thin line wherever two
// neighbouring layers of a wall's type differ in function or material,
// running on around a corner into the same line of a joined wall of the
// same type, and, at such a corner, the outline lines along the seam between
// the two walls taken away, so that the pair reads as one layered wall.
// Plan millimetres; elevations in feet.

#include <span>
#include <unordered_map>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/wall_joints/wall_join_map.hpp"
#include "src/plan_view/plan_segment.hpp"

namespace dorvek {

// The document element every wall copied in this session was copied from,
// through chains of copies: the n-th copy command of the journal made the
// element -1 - n. Its layers and joins are the document's.
std::unordered_map<ElementId, ElementId> wall_copy_sources(const Model& model);

// Rewrites the plan lines of the given elements (`lists[k]` belongs to
// `elements[k]`) where two layered walls of one type meet at a corner, and
// returns the layer lines of every layered wall, drawn thin. Where a line
// runs on past its wall's outline into the joined wall, that part is drawn
// for the joined wall it lies in, so that every wall's lines stay inside its
// own outline for windows and picks. Joined walls are taken from their
// cleaned outlines in `joins`.
std::vector<PlanSegment> plan_compound_wall_layers(const Model& model,
                                                   std::span<const Element* const> elements,
                                                   std::span<std::vector<PlanSegment>> lists,
                                                   const WallJoinMap& joins, double cut_ft);

}  // namespace dorvek
