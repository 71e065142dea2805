#pragma once

// The shown links' lines as a plan draws them: only what lies in the plan's
// height band, the band the plan draws its own elements in. A linked
// building of several storeys would otherwise show every storey on every
// plan, one over another.

#include "src/plan_view/plan_linework.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"
#include "src/view3d/linked_edges.hpp"
#include "src/view3d/scene_input.hpp"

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

// The box of the linked element the links window shows (model feet), as
// the 3D view marks it, outlined from above on a plan whose band it meets:
// the plan draws the links too, and the element would otherwise be marked
// only once the user went back to 3D. Whether the pointer lies over it.
bool paint_plan_marked_box(const PlanViewState& state, const Model& model, CanvasOverlay& overlay,
                           const PlanCanvasRect& rect, const ModelBox& box,
                           std::optional<std::array<float, 2>> pointer);

}  // namespace dorvek
