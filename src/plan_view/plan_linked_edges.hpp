#pragma once

// The shown links' lines as a plan draws them: only what lies in the plan's
// height band, the band the plan draws its own elements in. A linked
// building of several storeys would otherwise show every storey on every
// plan, one over another.

#include "src/plan_view/plan_linework.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/linked_edges.hpp"

namespace dorvek {

// The part of each segment inside lo ≤ z ≤ hi, with the elements that keep
// at least one. A link set drawn as boxes keeps the elements whose box meets
// the band, each as the outline of its box seen from above, at the box's
// height clamped into the band.
LinkedEdges linked_edges_in_band(const LinkedEdges& edges, const PlanBand& band);

// The band a plan draws its own elements in: its level's floor plan band, or
// its ceiling plan band.
PlanBand plan_view_band(const Model& model, const PlanViewState& state);

// The shown links as the plan draws them, clipped to its band once and kept
// in the state until the links or the band change.
const LinkedEdges& plan_linked_edges(PlanViewState& state, const Model& model,
                                     const LinkedEdges& edges);

}  // namespace dorvek
